#!/usr/bin/env bash
# The NSIS installer under Wine: a silent install (/S) for the current user
# under %LOCALAPPDATA%\Programs, its Start-menu entry and its uninstall entry
# (HKCU), the installed program at work (it decorates a message, types it
# into a Win32 EDIT control with its Enter and leaves it on the clipboard),
# then a silent uninstall that leaves none of it behind.
# Runs inside tests/windows/run.sh's Wine session.
#   installer.sh SETUP_EXE PROGRAMS_DIR
set -uo pipefail
setup=$1 programs=$2
failures=0
pass() { echo "PASS installer: $1"; }
fail() { echo "FAIL installer: $1"; failures=$((failures + 1)); }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Glypher'
local_appdata=$(winepath -u "$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)
start_menu=$(winepath -u "$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')" 2>/dev/null)/Microsoft/Windows/Start\ Menu/Programs
installed=$local_appdata/Programs/Glypher
shortcut=$start_menu/Gl¥Ph€R.lnk

wine "$setup" /S; code=$?
[ "$code" -eq 0 ] && pass "silent install exits 0" || fail "silent install exits $code"
[ -f "$installed/glypher.exe" ] && [ -f "$installed/glypher-cli.exe" ] && [ -f "$installed/platforms/qwindows.dll" ] &&
  pass "installed under $installed" || fail "nothing installed under $installed"
[ -f "$shortcut" ] && pass "Start-menu entry" || fail "no Start-menu entry at $shortcut"
grep -aq 'glypher.exe' "$shortcut" 2>/dev/null && pass "the entry starts glypher.exe" || fail "the entry does not name glypher.exe"
wine reg query "$key" /v UninstallString 2>/dev/null | grep -q 'uninstall.exe' &&
  pass "uninstaller registered under HKCU" || fail "no uninstall entry under HKCU"

# The installed program itself, driven as a user would.
GLYPHER_EXE=$(winepath -w "$installed/glypher.exe") \
  wine "$programs/glypher-wine-desktop-tests.exe" --gtest_filter='Tool.DecoratedResultTypedAndPasteableAfterTheClose' \
  >"$programs/../installed-program.log" 2>&1 &&
  pass "the installed program decorates, types and leaves its result pasteable" ||
  { tail -20 "$programs/../installed-program.log"; fail "the installed program at work"; }

wine "$installed/uninstall.exe" /S
# The uninstaller runs from a copy of itself and returns at once: its work is awaited.
for _ in $(seq 100); do [ -e "$installed" ] || break; sleep 0.2; done
[ ! -e "$installed" ] && pass "program folder removed" || { fail "left behind:"; find "$installed" | head; }
[ ! -e "$shortcut" ] && pass "Start-menu entry removed" || fail "Start-menu entry left behind"
wine reg query "$key" >/dev/null 2>&1 && fail "uninstall entry left behind" || pass "uninstall entry removed"
[ "$failures" -eq 0 ]
