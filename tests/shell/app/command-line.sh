#!/usr/bin/env bash
# glypher's command line: --help and --version answer at once, without any
# display, in the user's language (English for en_US, French for fr_FR and
# C), and end with status 0; Qt's own options (-style, -platform, -reverse)
# go to Qt and the window opens; unknown options and stray arguments end it
# with one line on stderr and status 1, before any window.
#   command-line.sh GLYPHER VERSION   (on an X11 desktop: DISPLAY set)
set -uo pipefail
glypher=$1
version=$2
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# What Qt says about the test desktop itself (no runtime folder) is not the tool's.
said() { grep -v '^QStandardPaths: ' "$err"; }
# run LANG ARGS...: glypher with no display and that locale (LANGUAGE unset)
run() {
  local lang=$1; shift
  timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$lang" \
    "$glypher" "$@" >"$out" 2>"$err"
}

for option in --version -v; do
  run C.UTF-8 "$option"
  check "$option: status 0 without a display" test $? -eq 0
  check "$option prints the name and version" test "$(cat "$out")" = "glypher $version"
done
# -reverse is Qt's, one word: not -r -e -v.
run C.UTF-8 -reverse --version
check "Qt's -reverse before --version does not stand for -v" test "$(cat "$out")" = "glypher $version"

while read -r lang usage description; do
  run "$lang" --help
  check "--help under $lang: status 0 without a display" test $? -eq 0
  check "--help under $lang starts with '$usage'" grep -q "^$usage" "$out"
  check "--help under $lang says what the tool does" grep -qF "$description" "$out"
  check "--help under $lang lists --version" grep -q -- '--version' "$out"
  check "--help under $lang writes nothing to stderr" test ! -s "$err"
done <<'EOF_CASES'
en_US.UTF-8 Usage: Dresses up a one-line message for the chat
de_DE.UTF-8 Usage: Dresses up a one-line message for the chat
fr_FR.UTF-8 Utilisation Décore un message d'une ligne pour le chat
C.UTF-8 Utilisation Décore un message d'une ligne pour le chat
EOF_CASES
# --help-all lists Qt's options for windows, which only a GUI application knows.
LANG=en_US.UTF-8 timeout 10 "$glypher" --help-all >"$out" 2>"$err"
check "--help-all: status 0" test $? -eq 0
check "--help-all lists Qt's own options" grep -q -- '-platform' "$out"

# With a display: Qt's options are Qt's, and the splash opens.
timeout 10 "$glypher" -style fusion -platform xcb -reverse >"$out" 2>"$err" &
pid=$!
sleep 2.5
check "Qt's options (-style, -platform, -reverse) leave the tool running" kill -0 "$pid"
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
check "and it said nothing about them" test -z "$(said)"

while read -r lang args expected; do
  # shellcheck disable=SC2086
  timeout 10 env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$lang" "$glypher" $args >"$out" 2>"$err"
  status=$?
  check "'$args' under $lang: status 1" test "$status" -eq 1
  check "'$args' under $lang: one line on stderr naming it" \
    test "$(said | wc -l)" -eq 1 -a -n "$(said | grep -F "$expected")"
done <<'EOF_CASES'
C.UTF-8 --bogus "bogus"
en_US.UTF-8 --bogus 'bogus'
C.UTF-8 stray argument inattendu : stray
en_US.UTF-8 stray unexpected argument: stray
EOF_CASES

echo "command line: $failures failed"
[ "$failures" -eq 0 ]
