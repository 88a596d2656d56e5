#!/usr/bin/env bash
# glypher-clipboard-keeper beside clipboard managers that misbehave, forged
# events, and the Wayland bridges that claim to save what they never keep:
#   keeper-managers.sh KEEPER SELECTION_CLIENT CLIPBOARD_WATCH CASE
# CASE: silent, clipman-stopped, forged-clear, cleared, no-manager, bridge,
# server-gone, clipman (the "clipman" cases need xfce4-clipman on the desktop).
# Whatever a manager does, the text must be pasteable at every moment until
# another client takes CLIPBOARD: a watcher pastes it without pause.
set -euo pipefail
KEEPER="$1"
CLIENT="$2"
WATCH="$3"
case_name="$4"
probe="${GLYPHER_X11_PROBE:?}"
# shellcheck source=keeper-lib.sh
source "$(dirname "$0")/keeper-lib.sh"

text_file="$workdir/text"
printf '%s' 'Déco ><((((°> €uro ✓' >"$text_file"
expected=$(cat "$text_file")
check_served() {
  [ "$(timeout 10 xclip -o -selection clipboard -target UTF8_STRING)" = "$expected" ] || fail "the text is not served"
  keeper_running || fail "the keeper ended ($(cat "$workdir/status")) while it should hold the text"
}

# A fake manager of ours (MODE silent|saving); SIGTERM gets its count.
start_manager() {
  "$CLIENT" manager "$1" >"$workdir/manager" &
  manager_pid=$!
  cleanups+=("kill $manager_pid 2>/dev/null")
  for _ in $(seq 200); do grep -qx ready "$workdir/manager" 2>/dev/null && break; sleep 0.05; done
  grep -qx ready "$workdir/manager" || fail "the fake manager did not start"
}
# expect_saves N: the fake manager ends, having been asked to save N times.
expect_saves() {
  local status=0 saves
  kill -TERM "$manager_pid"
  wait "$manager_pid" || status=$?
  [ "$status" -eq 0 ] || fail "the fake manager ended with $status"
  saves=$(sed -n 's/^save-requests //p' "$workdir/manager")
  [ "$saves" = "$1" ] || fail "the manager was asked to save ${saves:-?} times, not $1"
}

# The keeper must hold the text without a moment's gap, well past the time
# a manager has ever been given to answer (1 s), then still serve it.
held_without_gap() {
  local status=0
  "$WATCH" "$text_file" >"$workdir/watch" 2>"$workdir/watch.err" &
  local watcher=$!
  cleanups+=("kill $watcher 2>/dev/null")
  for _ in $(seq 200); do grep -qx ready "$workdir/watch" 2>/dev/null && break; sleep 0.05; done
  grep -qx ready "$workdir/watch" || fail "the watcher did not start: $(cat "$workdir/watch.err")"
  sleep 2.5
  kill -TERM "$watcher"
  wait "$watcher" || status=$?
  cat "$workdir/watch"
  [ "$status" -eq 0 ] || fail "the text went missing: $(cat "$workdir/watch.err")"
  check_served
}

clipman_pid() {
  local pid
  for pid in $(pgrep -x xfce4-clipman || true); do
    tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "DISPLAY=$DISPLAY" && { echo "$pid"; return 0; }
  done
  return 1
}

case "$case_name" in
  silent)
    start_manager silent
    start_keeper "$text_file"
    held_without_gap
    expect_saves 1
    take_over ;;
  clipman-stopped)
    pid=$(clipman_pid) || fail "no xfce4-clipman on this desktop"
    kill -STOP "$pid"
    cleanups+=("kill -CONT $pid")
    start_keeper "$text_file"
    held_without_gap
    # Still stopped, so that what it does with the requests it missed cannot
    # blur the hand-over; it goes on when the test ends.
    take_over ;;
  forged-clear)
    start_keeper "$text_file"
    timeout 10 "$CLIENT" forge-clear || fail "could not send the forged SelectionClear"
    check_served
    take_over ;;
  cleared)
    # A client that empties CLIPBOARD on purpose is obeyed.
    start_keeper "$text_file"
    timeout 10 "$CLIENT" clear || fail "could not empty CLIPBOARD"
    await_keeper_end 0
    if "$probe" owner CLIPBOARD; then fail "CLIPBOARD has an owner again"; fi ;;
  no-manager)
    # A bridge answers "saved" and keeps nothing: with --no-manager it is never asked.
    start_manager saving
    start_keeper "$text_file" --no-manager
    check_served
    expect_saves 0
    check_served
    take_over ;;
  bridge)
    # The same bridge, asked: "saved" is no reason to let go (a manager
    # puts a text back only once CLIPBOARD is left ownerless, and this one
    # never does), so the keeper holds on; --no-manager spares the question.
    start_manager saving
    start_keeper "$text_file"
    held_without_gap
    expect_saves 1
    take_over ;;
  server-gone)
    # On an X server of its own that then goes away, the keeper ends too.
    exec {displayfd}<> <(:)
    Xvfb -displayfd "$displayfd" -screen 0 320x200x24 -nolisten tcp >"$workdir/xvfb.log" 2>&1 &
    xvfb=$!
    cleanups+=("kill $xvfb 2>/dev/null")
    read -r -t 20 -u "$displayfd" number || fail "the private Xvfb did not start"
    DISPLAY=":$number" start_keeper "$text_file"
    kill "$xvfb"
    await_keeper_end 1 ;;
  clipman)
    # A working manager: the keeper holds the text all the same (clipman
    # puts its copy back only once CLIPBOARD has been ownerless), and
    # clipman has its copy, which it puts back should the keeper die.
    "$probe" owner CLIPBOARD_MANAGER || fail "no clipboard manager on this desktop"
    start_keeper "$text_file"
    held_without_gap
    kill -KILL "$(cat "$workdir/pid")"
    await_keeper_end 137
    restored=""
    for _ in $(seq 100); do
      restored=$(timeout 10 xclip -o -selection clipboard -target UTF8_STRING 2>/dev/null || true)
      [ "$restored" = "$expected" ] && break
      sleep 0.05
    done
    [ "$restored" = "$expected" ] || fail "the clipboard manager does not offer the text: '$restored'" ;;
  *) fail "unknown case $case_name" ;;
esac
echo PASS
