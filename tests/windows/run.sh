#!/usr/bin/env bash
# The Windows build's tests, under Debian's wine64 on an X11 desktop of their
# own (tests/sessions/with-x11-session.sh: Xvfb + openbox), in a Wine prefix
# private to the run (build/windows/tests/prefix, made anew each time):
#   - the engine and CLI GoogleTests built with mingw;
#   - glypher-cli.exe: UTF-8 through pipes and on a console, its exit codes,
#     its results byte for byte those of the Linux build;
#   - the real glypher.exe of the zip typing into a Win32 EDIT control and a
#     Qt line edit (glypher-wine-desktop-tests.exe), screenshots of its windows
#     into build/windows/screenshots, its result read from X11 after its close;
#   - the installer: a silent install, the Start-menu entry, the installed
#     program at work, a silent uninstall that leaves nothing.
# Needs scripts/windows.sh to have run. Wine keeps a clipboard of a program
# that has gone only while another Wine process keeps its session alive, as a
# desktop's own programs do: one waits in the background for the whole run.
#   run.sh [GTEST_FILTER]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
if [ -z "${GLYPHER_WINE_SESSION:-}" ]; then
  bash scripts/deps.sh only xvfb xauth openbox x11-utils xclip xdotool imagemagick unzip wine64 wine
  GLYPHER_WINE_SESSION=1 exec bash tests/sessions/with-x11-session.sh -- bash "$0" "$@"
fi
filter=${1:-*}
build=$root/build/windows/build
stage=$(ls -d "$root"/build/windows/dist/glypher-*-windows-x64 | head -1)
setup=$(ls "$root"/build/windows/dist/glypher-*-setup.exe | head -1)
work=$root/build/windows/tests
shots=$root/build/windows/screenshots
rm -rf "$work" && mkdir -p "$work/programs" "$work/out" "$shots"

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
# No Mono nor Gecko installer dialogs: nothing here uses them.
export WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1
# Windows' dialog font (MS Shell Dlg) is Tahoma, which Wine ships but leaves
# out of the prefix's font list, where Qt looks: without it Qt fell back to a
# serif face whose descenders the buttons cut off.
fonts_key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts'
for face in "Tahoma:tahoma.ttf" "Tahoma Bold:tahomabd.ttf"; do
  [ -f "/usr/share/wine/fonts/${face#*:}" ] &&
    wine reg add "$fonts_key" /v "${face%%:*} (TrueType)" /t REG_SZ /d "$(winepath -w "/usr/share/wine/fonts/${face#*:}")" /f \
      >/dev/null 2>&1
done
wineserver -w
failures=0
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# The programs with the zip's DLLs beside them (Wine passes no QT_* variable
# on, so Qt finds its plugins only there).
cp -r "$stage"/. "$work/programs/"
cp "$build"/tests/engine/glypher-engine-tests.exe "$build"/tests/cli/glypher-cli-tests.exe \
  "$build"/tests/windows/*.exe "$build"/bench/windows/*.exe "$work/programs/"
cp "$root"/build/windows/dist/*.zip "$work/"
(cd "$work" && unzip -q -o ./*.zip -d zip-check && cmp zip-check/*/glypher.exe "$stage/glypher.exe") &&
  pass "zip holds the program" || fail "zip holds the program"

# The desktop's browser, as Wine's URL handler starts it: records the address.
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\n' "$work/out/browser.txt" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
programs=$work/programs
win() { winepath -w "$1" 2>/dev/null; }
export GLYPHER_EXE GLYPHER_EDIT_RECEIVER GLYPHER_QT_RECEIVER GLYPHER_TEST_OUT
GLYPHER_EXE=$(win "$programs/glypher.exe")
GLYPHER_EDIT_RECEIVER=$(win "$programs/glypher-edit-receiver.exe")
GLYPHER_QT_RECEIVER=$(win "$programs/glypher-qt-receiver.exe")
GLYPHER_TEST_OUT=$(win "$work/out")
wine "$programs/glypher-edit-receiver.exe" "$(win "$work/out/keepalive.txt")" "session keeper" 700 &
keeper=$!
trap 'kill $keeper 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
# Its window shown before any test's: one mapped later takes the focus from the tests' windows.
for _ in $(seq 200); do xdotool search --name '^session keeper$' >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1

if [ -n "${GLYPHER_WINE_BENCH:-}" ]; then # bench/windows/run.sh
  wine "$programs/glypher-wine-typing-bench.exe"
  exit
fi

echo "== engine, CLI and Windows back-end tests (mingw, under Wine)"
for suite in glypher-engine-tests glypher-cli-tests glypher-windows-platform-tests; do
  if wine "$programs/$suite.exe" --gtest_brief=1 >"$work/$suite.log" 2>&1; then
    pass "$suite ($(grep -o '[0-9]* tests* from [0-9]* test suites* ran' "$work/$suite.log" | head -1))"
  else
    tail -30 "$work/$suite.log"; fail "$suite"
  fi
done

echo "== glypher-cli.exe"
bash "$root/tests/windows/cli.sh" "$programs/glypher-cli.exe" "$root/build/windows/host/cli/glypher-cli" ||
  failures=$((failures + 1))

echo "== glypher.exe on the Wine desktop"
desktop_tests() {
  wine "$programs/glypher-wine-desktop-tests.exe" --gtest_filter="$1" >"$work/$2.log" 2>&1
  grep -E '^\[ +(OK|FAILED|RUN) +\]|Failure|Expected|Which is|Value of|actual' "$work/$2.log" || true
  grep -q '^\[  PASSED  \] [1-9]' "$work/$2.log" && ! grep -q '^\[  FAILED  \]' "$work/$2.log"
}
# First the result left on the clipboard at the close, read from X11 before
# any other test copies something.
if [[ "$filter" == "*" || "$filter" == *Decorated* ]]; then
  desktop_tests 'Tool.DecoratedResultTypedAndPasteableAfterTheClose' decorated-result &&
    pass "the tool decorates, types, and its result stays on the clipboard" || fail "the decorated result"
  # Through Wine's X11 clipboard, as a Linux program beside it would paste it.
  if [ -f "$work/out/clipboard-after-close.txt" ] &&
    [ "$(xclip -o -selection clipboard 2>/dev/null)" == "$(cat "$work/out/clipboard-after-close.txt")" ]; then
    pass "result readable from X11 after the close"
  else
    fail "result readable from X11 after the close"
  fi
fi
desktop_tests "$filter:-Tool.DecoratedResultTypedAndPasteableAfterTheClose" desktop-tests &&
  pass "glypher.exe on the Wine desktop" || fail "glypher.exe on the Wine desktop"
for bmp in "$work"/out/*.bmp; do
  [ -e "$bmp" ] && convert "$bmp" "$shots/$(basename "${bmp%.bmp}").png"
done

echo "== installer"
bash "$root/tests/windows/installer.sh" "$setup" "$programs" || failures=$((failures + 1))

echo "== $failures failed"
[ "$failures" -eq 0 ]
