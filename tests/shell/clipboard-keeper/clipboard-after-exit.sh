#!/usr/bin/env bash
# Runs the real glypher on the test desktop, decorates a message, closes the
# tool through the window manager and checks that another client still reads
# the exact result once the process has gone, and that it went promptly.
# From the result's copy on, a watcher pastes it without pause and follows
# CLIPBOARD's owner: the text must never be missing, not even for an instant.
#   clipboard-after-exit.sh GLYPHER CLIPBOARD_WATCH SELECTION_CLIENT MODE [RECEIVER]
# MODE: manager, silent, none, minimised, taken, destroyed, destroyed-typing.
# "manager": xfce4-clipman owns CLIPBOARD_MANAGER (it never answers, and puts
# back the last text it saw when CLIPBOARD is left ownerless): the keeper
# holds the text all the same, and clipman has its copy; "silent": a fake
# manager of ours owns CLIPBOARD_MANAGER and does nothing at all; "none": no
# manager; "minimised": no manager, the window is closed while minimised (as
# after Injecter), so no animation runs; in these four the keeper holds
# CLIPBOARD until another client takes it. "taken": another client took CLIPBOARD before the close, so no
# keeper starts. "destroyed": no close request, another client destroys the
# main window (xdotool windowclose, XDestroyWindow): the tool must end as
# after a close, within 2 s. "destroyed-typing": the same while Injecter
# types a long result into RECEIVER (injection-receiver), which had the
# focus before the tool: the typing stops with the tool, no key stays down,
# the keyboard map is as found, and no Enter was sent.
set -euo pipefail
glypher="$1"
watcher="$2"
client="$3"
mode="$4"
receiver="${5:-}"
probe="${GLYPHER_X11_PROBE:?}"
title='Gl¥Ph€R'
fail() { echo "FAIL: $*" >&2; exit 1; }
workdir=$(mktemp -d)
cleanups=()
cleanup() {
  local step
  for step in "${cleanups[@]}"; do eval "$step" || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT

# Keepers started on this display (other test desktops may run their own).
our_keepers() {
  local pid
  for pid in $(pgrep -x glypher-clipboa || true); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "DISPLAY=$DISPLAY" && echo "$pid"
  done
  return 0
}
read_clipboard() { timeout 10 xclip -o -selection clipboard -target "$1"; }

if [ "$mode" = manager ]; then
  "$probe" owner CLIPBOARD_MANAGER || fail "no clipboard manager on this desktop"
else
  if "$probe" owner CLIPBOARD_MANAGER; then fail "a clipboard manager is running"; fi
fi
if [ "$mode" = silent ]; then
  "$client" manager silent >"$workdir/manager" &
  manager_pid=$!
  cleanups+=("kill $manager_pid 2>/dev/null")
  for _ in $(seq 200); do grep -qx ready "$workdir/manager" 2>/dev/null && break; sleep 0.05; done
  grep -qx ready "$workdir/manager" || fail "the fake manager did not start"
fi

if [ "$mode" = destroyed-typing ]; then
  "$receiver" "$workdir/received" >"$workdir/receiver" 2>&1 &
  cleanups+=("kill $! 2>/dev/null")
  for _ in $(seq 200); do grep -q '^ready ' "$workdir/receiver" 2>/dev/null && break; sleep 0.05; done
  receiver_window=$(sed -n 's/^ready //p' "$workdir/receiver")
  [ -n "$receiver_window" ] || fail "the receiver did not open"
  xmodmap -pke >"$workdir/keymap-before"
fi

"$glypher" &
pid=$!
window=""
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
  [ -n "$window" ] && xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable' && break
  window=""
  sleep 0.05
done
[ -n "$window" ] || fail "the main window did not open"

# A message, then "Ajouter vagues" (Command3: left 120, top 1320, 2415 x 255
# twips), whose waves hold Latin-1 symbols such as ° ¸ ´ ¤.
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
if [ "$mode" = destroyed-typing ]; then
  # Long enough to take seconds to type (several key-map changes on the way),
  # pasted into the message box (Text1: left 120, top 240 twips).
  long="Salut $(for _ in $(seq 120); do printf '%s' 'àéè çù ¤°± ²³µ ABC xyz '; done)"
  printf '%s' "$long" | xclip -i -selection clipboard
  xdotool mousemove --window "$window" 150 25 click 1 key ctrl+v
else
  xdotool type --delay 20 'Salut'
fi
# Some waves are plain ASCII: click again until the result holds others.
before=""
for _ in $(seq 30); do
  previous="$before"
  xdotool mousemove --window "$window" 88 96 click 1
  for _ in $(seq 100); do
    before=$(read_clipboard UTF8_STRING 2>/dev/null || true)
    [[ "$before" == *' Salut '* && "$before" != "$previous" ]] && break
    sleep 0.05
  done
  LC_ALL=C grep -q $'[\x80-\xff]' <<<"$before" && break
done
[[ "$before" == *' Salut '* ]] || fail "the tool did not put its result on the clipboard: '$before'"
LC_ALL=C grep -q $'[\x80-\xff]' <<<"$before" || fail "no result with an ornament outside ASCII: '$before'"
echo "result: $before"
if [ "$mode" = taken ]; then
  printf 'autre' | xclip -i -selection clipboard
  before=autre
fi

if [ "$mode" != taken ]; then
  printf '%s' "$before" >"$workdir/expected"
  "$watcher" "$workdir/expected" >"$workdir/watch" 2>"$workdir/watch.err" &
  watcher_pid=$!
  cleanups+=("kill $watcher_pid 2>/dev/null")
  for _ in $(seq 200); do grep -qx ready "$workdir/watch" 2>/dev/null && break; sleep 0.05; done
  grep -qx ready "$workdir/watch" || fail "the watcher did not start: $(cat "$workdir/watch.err")"
fi

if [ "$mode" = destroyed-typing ]; then
  # "Injecter" (Command5: left 3960, top 960, 1095 x 255 twips): the window
  # goes down and the receiver, active before it, gets the keys.
  xdotool mousemove --window "$window" 300 72 click 1
  for _ in $(seq 100); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$receiver_window" ] && break
    sleep 0.02
  done
  sleep 0.4
  [ ! -s "$workdir/received" ] || fail "the receiver already has a whole line: typing was over too soon"
fi

if [ "$mode" = minimised ]; then
  xdotool windowminimize --sync "$window"
fi

start=$(date +%s%N)
case "$mode" in
  destroyed*) xdotool windowclose "$window"; wait_tenths=20 ;;
  # The animation and the hand-over take well under a second; Qt's own
  # clipboard-manager wait alone would take five.
  *) wmctrl -i -c "$window"; wait_tenths=40 ;;
esac
ended=0
for _ in $(seq $(( wait_tenths * 2 ))); do
  if ! kill -0 "$pid" 2>/dev/null; then ended=1; break; fi
  sleep 0.05
done
[ "$ended" -eq 1 ] || { kill "$pid"; fail "the tool was still running $(( wait_tenths / 10 )) s after the close"; }
wait "$pid" || fail "the tool ended with status $?"
echo "ended $(( ($(date +%s%N) - start) / 1000000 )) ms after the close request"

if [ "$mode" = destroyed-typing ]; then
  keys=$("$probe" keys-down) || fail "keys still held down after the tool ended: $keys"
  xmodmap -pke >"$workdir/keymap-after"
  cmp -s "$workdir/keymap-before" "$workdir/keymap-after" \
    || fail "the key map differs from the one found: $(diff "$workdir/keymap-before" "$workdir/keymap-after" | head -5)"
  [ ! -s "$workdir/received" ] || fail "the tool sent an Enter: $(cat "$workdir/received")"
  # What the receiver's field holds now is all the tool typed: our Enter
  # sends it; nothing more comes later.
  xdotool key --window "$receiver_window" Return
  sleep 0.5
  xdotool key --window "$receiver_window" Return
  for _ in $(seq 100); do [ "$(wc -l <"$workdir/received")" -ge 2 ] && break; sleep 0.05; done
  typed=$(sed -n 1p "$workdir/received")
  [ -n "$typed" ] || fail "nothing was typed before the window was destroyed"
  [ "$typed" != " $before" ] || fail "the whole result was typed before the window was destroyed"
  [[ " $before" == "$typed"* ]] || fail "the receiver got '$typed', not the start of the result"
  [ -z "$(sed -n 2p "$workdir/received")" ] || fail "keys still came after the tool ended: $(sed -n 2p "$workdir/received")"
  echo "typed ${#typed} of $(( ${#before} + 1 )) characters before the window was destroyed"
fi

if [ "$mode" != taken ]; then
  # Past every hand-over a manager could be given (1 s to answer): the
  # text was there all along.
  sleep 2.5
  kill -TERM "$watcher_pid"
  watched=0
  wait "$watcher_pid" || watched=$?
  cat "$workdir/watch"
  [ "$watched" -eq 0 ] || fail "the result went missing across the close: $(cat "$workdir/watch.err")"
  grep -q '^pastes [1-9]' "$workdir/watch" || fail "the watcher pasted nothing"
fi

after=$(read_clipboard UTF8_STRING) || fail "nothing on the clipboard after the tool ended"
[ "$after" = "$before" ] || fail "UTF8_STRING after: '$after', before: '$before'"
mime=$(read_clipboard 'text/plain;charset=utf-8') || fail "no text/plain;charset=utf-8"
[ "$mime" = "$before" ] || fail "text/plain after: '$mime'"

if [ "$mode" = taken ]; then
  [ -z "$(our_keepers)" ] || fail "a keeper was started for a clipboard the tool no longer owned"
elif [ "$mode" = manager ]; then
  # The keeper holds it; clipman has its copy, and puts it back should the
  # keeper die.
  keeper=$(our_keepers)
  [ -n "$keeper" ] || fail "no keeper holds the clipboard beside the clipboard manager"
  kill -KILL $keeper
  for _ in $(seq 100); do
    after=$(read_clipboard UTF8_STRING 2>/dev/null || true)
    [ "$after" = "$before" ] && break
    sleep 0.05
  done
  [ "$after" = "$before" ] || fail "the clipboard manager has no copy: '$after'"
else
  [ -n "$(our_keepers)" ] || fail "no keeper holds the clipboard"
  targets=$(read_clipboard TARGETS)
  for target in UTF8_STRING TEXT 'text/plain;charset=utf-8'; do
    grep -qx "$target" <<<"$targets" || fail "TARGETS lacks $target: $targets"
  done
  grep -qx STRING <<<"$targets" || fail "TARGETS lacks STRING: $targets"
  # STRING is the same text in Latin-1.
  [ "$(read_clipboard STRING | od -An -tx1)" = "$(printf '%s' "$before" | iconv -f UTF-8 -t LATIN1 | od -An -tx1)" ] \
    || fail "STRING is not the Latin-1 text"
  # Another client takes the clipboard: the keeper lets go and ends.
  printf 'autre' | xclip -i -selection clipboard
  for _ in $(seq 100); do [ -z "$(our_keepers)" ] && break; sleep 0.05; done
  [ -z "$(our_keepers)" ] || fail "the keeper did not end when another client took the clipboard"
  [ "$(read_clipboard UTF8_STRING)" = autre ] || fail "the new owner's text is not served"
fi
echo "PASS"
