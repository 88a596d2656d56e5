#!/usr/bin/env bash
# glypher-clipboard-keeper on its own, on a desktop without clipboard manager:
# what it offers for a text outside Latin-1 and for one inside, the exact
# bytes of each target, its report on stdout, and its refusals.
#   keeper-protocol.sh KEEPER SELECTION_CLIENT
set -euo pipefail
keeper="$1"
client="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }
read_clipboard() { timeout 10 xclip -o -selection clipboard -target "$1"; }
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT

# Arguments other than a lone --no-manager and a missing display are
# refused, with one line and no report.
for args in extra --bogus '--no-manager extra' '--no-manager --no-manager' --no-manager=1; do
  set +e
  # shellcheck disable=SC2086 # the words of $args are the arguments
  "$keeper" $args </dev/null >"$workdir/out" 2>"$workdir/err"; status=$?
  set -e
  [ "$status" -eq 2 ] && [ ! -s "$workdir/out" ] && [ "$(wc -l <"$workdir/err")" -eq 1 ] || fail "'$args' not refused ($status)"
done
set +e
printf 'x' | env -u DISPLAY "$keeper" >"$workdir/out" 2>"$workdir/err"; status=$?
set -e
[ "$status" -eq 1 ] && [ ! -s "$workdir/out" ] && [ "$(wc -l <"$workdir/err")" -eq 1 ] || fail "missing display not refused ($status)"

# Starts the keeper with TEXT, waits for its "1", leaves its pid in $keeper_pid.
start_keeper() {
  exec {report}< <(printf '%s' "$1" | "$keeper"; echo "exit:$?")
  read -r -n1 -t 10 -u "$report" first || fail "no report from the keeper"
  [ "$first" = 1 ] || fail "the keeper reported '$first'"
}
wait_report_end() {
  local rest
  read -r -t 10 -u "$report" rest || fail "the keeper did not end"
  [ "$rest" = "exit:0" ] || fail "the keeper ended with '$rest'"
}

# Outside Latin-1: UTF-8 targets only; TEXT answers in UTF-8; STRING is refused.
text='Déco ><((((°> €uro ✓'
start_keeper "$text"
[ "$(read_clipboard UTF8_STRING)" = "$text" ] || fail "UTF8_STRING"
[ "$(read_clipboard 'text/plain;charset=utf-8')" = "$text" ] || fail "text/plain;charset=utf-8"
[ "$(read_clipboard TEXT)" = "$text" ] || fail "TEXT"
targets=$(read_clipboard TARGETS)
if grep -qx STRING <<<"$targets"; then fail "STRING offered: $targets"; fi
if read_clipboard STRING >/dev/null 2>&1; then fail "STRING served for a text outside Latin-1"; fi
if read_clipboard image/png >/dev/null 2>&1; then fail "an unknown target was served"; fi
# MULTIPLE converts each pair, refusing what it cannot.
expected=$(printf 'UTF8_STRING %s\nimage/png None\nSTRING None\nTARGETS atoms:' "$text")
got=$(timeout 10 "$client" multiple) || fail "MULTIPLE request failed"
[[ "$got" == "$expected"* ]] || fail "MULTIPLE answered: $got"
stamp=$(timeout 10 "$client" timestamp) || fail "TIMESTAMP refused"
[[ "$stamp" =~ ^TIMESTAMP\ [1-9][0-9]*$ ]] || fail "TIMESTAMP: $stamp"
[ "$(timeout 10 "$client" no-property)" = "UTF8_STRING $text" ] || fail "request without property"
# Taken by another client: the keeper ends.
printf 'autre' | xclip -i -selection clipboard
wait_report_end

# Inside Latin-1: STRING and TEXT give the Latin-1 bytes; an empty text stays empty.
text='><((((°> Salut ¤ ÿ'
start_keeper "$text"
latin1=$(printf '%s' "$text" | iconv -f UTF-8 -t LATIN1 | od -An -tx1)
[ "$(read_clipboard STRING | od -An -tx1)" = "$latin1" ] || fail "STRING bytes"
[ "$(read_clipboard TEXT | od -An -tx1)" = "$latin1" ] || fail "TEXT bytes"
[ "$(read_clipboard UTF8_STRING)" = "$text" ] || fail "UTF8_STRING (Latin-1 text)"
grep -qx STRING <<<"$(read_clipboard TARGETS)" || fail "STRING not offered"
printf 'autre' | xclip -i -selection clipboard
wait_report_end

start_keeper ''
empty=$(read_clipboard UTF8_STRING) || fail "empty text not served"
[ -z "$empty" ] || fail "empty text served as '$empty'"
printf 'autre' | xclip -i -selection clipboard
wait_report_end
echo PASS
