#!/usr/bin/env bash
# The last result on mutter (GNOME), which offers no wlr-data-control, against
# wl-clipboard's wl-copy and wl-paste:
#   - glypher-wayland-clipboard-keeper says so in French and ends (status 1, no "1");
#   - mutter keeps a text that a native client (wl-copy) set once that client is
#     gone: byte for byte, 2 s and 5 s later, up to 4 MiB (its own limit);
#   - past that limit mutter keeps only the first 4 MiB, so a bigger text needs a
#     live owner: the X11 keeper on mutter's XWayland serves 5 MiB whole.
#   mutter-test.sh WAYLAND_KEEPER X11_KEEPER
set -euo pipefail

wayland_keeper=$1
x11_keeper=$2
work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }
alive() { kill -0 "$1" 2>/dev/null; }

# paste_becomes FILE SECONDS: bounded poll until wl-paste gives FILE's bytes.
paste_becomes() {
  local tenths=$(($2 * 10))
  until timeout 60 wl-paste -n 2> /dev/null | cmp -s - "$1"; do
    tenths=$((tenths - 1))
    [ "$tenths" -gt 0 ] || return 1
    sleep 0.1
  done
}

pasted_is() {
  timeout 60 wl-paste -n > "$work/pasted" || fail "wl-paste failed"
  cmp -s "$work/pasted" "$1" || fail "wl-paste gave $(stat -c %s "$work/pasted") bytes, not the $(stat -c %s "$1") of $1"
}

# sleep_until T0 SECONDS: sleeps until SECONDS after the date +%s.%N T0.
sleep_until() { sleep "$(python3 -c 'import sys, time; print(max(0.0, float(sys.argv[1]) + float(sys.argv[2]) - time.time()))' "$1" "$2")"; }

[ -n "${WAYLAND_DISPLAY:-}" ] || fail "no WAYLAND_DISPLAY"

status=0
printf 'Gl¥Ph€R' | "$wayland_keeper" > "$work/said" 2> "$work/said.err" || status=$?
[ "$status" -eq 1 ] || fail "the Wayland keeper ended with status $status"
[ ! -s "$work/said" ] || fail "the Wayland keeper said '$(cat "$work/said")' without data control"
grep -q 'zwlr_data_control_manager_v1' "$work/said.err" || fail "no clear message: $(cat "$work/said.err")"
note "no data control here: the Wayland keeper says so and ends"

python3 - "$work" <<'EOF'
import sys
pattern = "><((((°> Gl¥Ph€R æøå <°))))><\n".encode()
def text(size):
    return (pattern * (size // len(pattern) + 1))[:size - 1] + b"."
open(sys.argv[1] + "/short", "wb").write("°¥€ æøå Gl¥Ph€R".encode())
open(sys.argv[1] + "/limit", "wb").write(text(4 * 1024 * 1024 - 64))
open(sys.argv[1] + "/over", "wb").write(text(5 * 1024 * 1024))
EOF

for name in short limit; do
  text=$work/$name
  wl-copy --foreground < "$text" > /dev/null 2>&1 &
  copier=$!
  started+=("$copier")
  paste_becomes "$text" 30 || fail "wl-copy's $name text never came through"
  kill "$copier"
  wait "$copier" 2> /dev/null || true
  t0=$(date +%s.%N)
  paste_becomes "$text" 10 || fail "mutter did not keep the $name text ($(stat -c %s "$text") bytes) after wl-copy ended"
  for at in 2 5; do
    sleep_until "$t0" "$at"
    pasted_is "$text"
  done
  note "mutter kept the $name text ($(stat -c %s "$text") bytes) byte for byte, 2 s and 5 s after wl-copy ended"
done

if [ -n "${DISPLAY:-}" ]; then
  text=$work/over
  "$x11_keeper" < "$text" > "$work/x11.said" 2> "$work/x11.err" &
  keeper=$!
  started+=("$keeper")
  tenths=300
  until [ -s "$work/x11.said" ] || [ "$tenths" -eq 0 ]; do sleep 0.1; tenths=$((tenths - 1)); done
  [ "$(cat "$work/x11.said")" = 1 ] || fail "the X11 keeper did not take CLIPBOARD: $(cat "$work/x11.err")"
  t0=$(date +%s.%N)
  pasted_is "$text"
  for at in 2 5; do
    sleep_until "$t0" "$at"
    pasted_is "$text"
  done
  alive "$keeper" || fail "the X11 keeper ended"
  note "the X11 keeper on XWayland served $(stat -c %s "$text") bytes whole to wl-paste, at once, 2 s and 5 s on"
  kill "$keeper"
  wait "$keeper" 2> /dev/null || true
  sleep 1
  kept=$(timeout 60 wl-paste -n 2> /dev/null | wc -c)
  note "figure: once that owner is gone mutter keeps $kept of those $(stat -c %s "$text") bytes"
fi
echo PASS
