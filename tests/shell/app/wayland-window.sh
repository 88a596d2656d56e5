#!/usr/bin/env bash
# The real glypher on a Wayland test desktop (with-wayland-session.sh), as a
# user meets it, in each window mode given:
#   wayland-window.sh GLYPHER WAYLAND_CLIPBOARD_WATCH PICKED_KIND MODE...
# MODE is "auto" (the tool picks the platform; its windows must then be
# PICKED_KIND, native or xwayland), "native" or "xwayland" (forced through
# QT_QPA_PLATFORM, as a user may); with "+killed" after it, the process is
# killed while the window shrinks instead of ending by itself; with
# "+destroyed" (X11 clients only), another X client destroys the main window
# (xdotool windowclose) instead of the compositor asking it to close, and all
# that follows a close must follow all the same. In each mode:
#   - the splash opens first, borderless, and the main window after it; in the
#     picked mode both are centred as the compositor centres (sway: the client
#     area; KWin, mutter: the frame) and the main window has the compositor's
#     own title bar; screenshots of both in $GLYPHER_SCREENSHOT_DIR;
#   - "Salut" typed into the message box, "Ajouter vagues" clicked until the
#     result holds characters outside ASCII: wl-paste gives it at once;
#   - closed as its close button would close it: the process is gone within
#     2 s (about 0.05-0.6 s; the tool ends at most 0.75 s into its closing,
#     but a loaded machine passes the close on late), and wl-paste still gives the result byte for byte 2 s and 5 s after
#     the close, held by the keeper this desktop calls for (the Wayland one where
#     wlr-data-control exists, the X11 one on mutter's XWayland, none without
#     XWayland on mutter), and only that one; where wlr-data-control exists
#     (sway, KWin), a watcher pastes it without pause from before the close
#     to 2 s after it, and the clipboard is never empty nor a paste missed;
#   - with XWayland, an X11 client with the focus reads the same text;
#   - a text copied by another program replaces it, and the keeper ends.
set -euo pipefail

glypher=$1
watcher=$2
picked=$3
shift 3
tool=${GLYPHER_SESSION_TOOL:?run inside with-wayland-session.sh}
compositor=${GLYPHER_TEST_COMPOSITOR:?}
xwayland=${GLYPHER_TEST_XWAYLAND:-1}
shots=${GLYPHER_SCREENSHOT_DIR:-/tmp}
main_title='Gl¥Ph€R'
mode=setup
work=$(mktemp -d)
started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL ($compositor, $mode): $*" >&2; "$tool" windows >&2 || true; exit 1; }
note() { echo "-- $compositor, $mode: $*"; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }
alive() { kill -0 "$1" 2>/dev/null; }
# poll TENTHS COMMAND...: bounded wait (TENTHS tenths of a second, however long
# each try takes) for COMMAND to succeed.
poll() {
  local deadline=$(($(now_ms) + $1 * 100))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# The line of the toplevel whose title starts with $1 (the splash's title has
# the application's name after it), tab-separated as "session-tool.sh windows" gives it.
window_line() { "$tool" windows | awk -F '\t' -v t="$1" 'index($11, t) == 1' | head -n 1; }
listed() { [ -n "$(window_line "$1")" ]; }
# Keepers of this session (its own PID namespace): pids by program name.
keepers() { pgrep -x "$1" || true; }
pasted() { timeout 3 wl-paste -n 2>/dev/null; }
pasted_is() { [ "$(pasted)" = "$1" ]; }

# centred WHAT X Y W H: the rectangle's centre is the output's (1280x800), to 1 px.
centred() {
  local what=$1 x=$2 y=$3 w=$4 h=$5
  local dx=$((2 * x + w - 1280)) dy=$((2 * y + h - 800))
  [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] || fail "$what at $x,$y ${w}x$h is not centred on the 1280x800 output"
}

# looks_painted FILE X Y W H: the screenshot shows something there, not a bare background.
looks_painted() {
  local spread
  spread=$(convert "$1" -crop "${4}x${5}+${2}+${3}" +repage -colorspace Gray -format '%[fx:standard_deviation]' info:)
  python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) > 0.05 else 1)' "$spread"
}
# screenshot_of FILE X Y W H: a screenshot, taken again (bounded) until the window is painted on it.
screenshot_of() {
  local tries=30
  until "$tool" screenshot "$1" && looks_painted "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}

run_mode() {
  mode=$1
  local kind env_mode=() in_picked_mode=0 killed=0
  # MODE+killed: the process is killed while its window shrinks (XWayland
  # windows take half a second): the result must be kept all the same.
  local destroyed=0
  if [[ "$mode" == *+killed ]]; then killed=1; fi
  if [[ "$mode" == *+destroyed ]]; then destroyed=1; fi
  case "${mode%+*}" in
    auto) kind=$picked; in_picked_mode=1; env_mode=(env -u QT_QPA_PLATFORM) ;;
    native) kind=native; env_mode=(env QT_QPA_PLATFORM=wayland) ;;
    xwayland) kind=xwayland; env_mode=(env QT_QPA_PLATFORM=xcb) ;;
  esac
  # Without XWayland the picked mode is native: placed as the compositor pleases.
  [ "$xwayland" -eq 1 ] || [ "$compositor" != mutter ] || in_picked_mode=0

  "${env_mode[@]}" "$glypher" >"$work/glypher.out" 2>"$work/glypher.err" &
  local pid=$!
  started+=("$pid")

  # The splash first, alone, borderless.
  poll 100 listed Form2 || fail "no splash window"
  local splash main
  splash=$(window_line Form2)
  [ -z "$(window_line "$main_title")" ] || fail "the main window opened with the splash"
  local skind sx sy sw sh sfx sfy sfw sfh
  IFS=$'\t' read -r skind sx sy sw sh sfx sfy sfw sfh _ <<<"$splash"
  [ "$skind" = "$kind" ] || fail "the splash is a $skind window, not $kind"
  [ "$sw" -eq 306 ] && [ "$sh" -eq 132 ] || fail "the splash is ${sw}x$sh, not 306x132"
  local shot=$shots/app-wayland-$compositor-${mode/+/-}$([ "$xwayland" -eq 1 ] || echo -no-xwayland)
  if [ "$in_picked_mode" -eq 1 ]; then
    centred "the splash" "$sx" "$sy" "$sw" "$sh"
    [ "$sfw" -eq "$sw" ] && [ "$sfh" -eq "$sh" ] || fail "the splash has a frame: ${sfw}x$sfh around ${sw}x$sh"
  fi
  screenshot_of "$shot-splash.png" "$sx" "$sy" "$sw" "$sh" || fail "the splash picture is not on the screenshot"
  [ -z "$(window_line "$main_title")" ] || fail "the main window opened before the splash was painted"
  note "splash: $splash"

  # Then the main window, and the splash gone.
  poll 50 listed "$main_title" || fail "no main window 5 s after the splash"
  poll 20 eval '! listed Form2' || fail "the splash stayed"
  local mkind x y w h fx fy fw fh
  # Placement settles with the first frame: read it once the window has the focus.
  focused_main() { "$tool" focused | grep -qF "$main_title"; }
  poll 50 focused_main || fail "the main window did not get the keyboard focus"
  main=$(window_line "$main_title")
  IFS=$'\t' read -r mkind x y w h fx fy fw fh _ <<<"$main"
  [ "$mkind" = "$kind" ] || fail "the main window is a $mkind window, not $kind"
  [ "$w" -eq 345 ] && [ "$h" -eq 136 ] || [ "$in_picked_mode" -eq 0 ] || fail "the main window's client area is ${w}x$h, not 345x136"
  if [ "$in_picked_mode" -eq 1 ]; then
    if [ "$compositor" = sway ]; then centred "the main window" "$x" "$y" "$w" "$h"; else centred "the main window's frame" "$fx" "$fy" "$fw" "$fh"; fi
    [ "$fy" -lt "$y" ] && [ "$fh" -gt "$h" ] || fail "no title bar of the compositor's above the client area (frame $fx,$fy ${fw}x$fh)"
  fi
  screenshot_of "$shot-main.png" "$x" "$y" "$w" "$h" || fail "the main window is not on the screenshot"
  note "main window: $main"
  # Where Qt draws its own title bar (mutter's native windows), the compositor's
  # client area holds it: the form sits at the bottom, between equal side borders.
  local cx=0 cy=0
  if [ "$w" -gt 345 ] && [ "$fw" -eq "$w" ]; then
    cx=$(((w - 345) / 2))
    cy=$((h - 136 - cx))
  fi

  # A result with characters outside ASCII, read by a native Wayland client.
  "$tool" key shift+s a l u t
  local result="" previous="" unanswered=0
  for _ in $(seq 30); do
    previous=$result
    "$tool" click $((x + cx + 88)) $((y + cy + 96))
    got_new() { result=$(pasted); [[ "$result" == *' Salut '* && "$result" != "$previous" ]]; }
    # On a loaded machine a click may get lost on its way: the next one counts.
    if ! poll 30 got_new; then
      unanswered=$((unanswered + 1))
      [ "$unanswered" -lt 3 ] || fail "wl-paste never gave a new result with ' Salut ' (last: '$result')"
      "$tool" screenshot "$shot-unanswered-click-$unanswered.png" || true
      note "no new result 3 s after a click (wl-paste: '$result'), clicking again"
      result=$previous
      continue
    fi
    LC_ALL=C grep -q $'[\x80-\xff]' <<<"$result" && break
  done
  LC_ALL=C grep -q $'[\x80-\xff]' <<<"$result" || fail "no result outside ASCII: '$result'"
  printf '%s' "$result" >"$work/result"
  note "result: $result"
  local watching=0
  if [ "$compositor" != mutter ] && [ "$killed" -eq 0 ]; then
    "$watcher" "$work/result" >"$work/watch" 2>"$work/watch.err" &
    watching=$!
    started+=("$watching")
    poll 100 grep -qx ready "$work/watch" || fail "the clipboard watcher did not start: $(cat "$work/watch.err")"
  fi

  # Closed as by its close button; gone within 2 s.
  # Timed from the moment the compositor has passed the request on (the close
  # command returns then), to the process gone.
  local asked closed gone
  asked=$(now_ms)
  if [ "$destroyed" -eq 1 ]; then
    local x_window=""
    # Qt's other windows (its client leader) bear the title too: the one on screen.
    find_x_window() { x_window=$(xdotool search --onlyvisible --name "^${main_title}\$" 2>/dev/null | head -n 1 || true); [ -n "$x_window" ]; }
    poll 50 find_x_window || fail "no X11 window of that title to destroy"
    xdotool windowclose "$x_window"
  else
    "$tool" close "$main_title" || fail "the compositor found no window to close"
  fi
  closed=$(now_ms)
  if [ "$killed" -eq 1 ]; then
    sleep 0.15
    if alive "$pid"; then
      kill -KILL "$pid"
      wait "$pid" 2>/dev/null || true
      note "killed 150 ms into the closing"
    else
      # On a loaded machine the compositor may pass the close request on so
      # late that the closing is over by now: what follows still holds.
      wait "$pid" 2>/dev/null || true
      note "the closing was over before the kill: checked as a plain close"
    fi
  else
    local deadline=$((closed + 3000))
    while alive "$pid" && [ "$(now_ms)" -lt "$deadline" ]; do sleep 0.01; done
    gone=$(now_ms)
    alive "$pid" && fail "the process still runs $((gone - closed)) ms after the close"
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "glypher ended with status $status: $(cat "$work/glypher.err")"
    [ $((gone - closed)) -le 2000 ] || fail "the process took $((gone - closed)) ms to end after the close"
    note "gone $((gone - closed)) ms after the close request ($((gone - asked)) ms with the close command)"
  fi

  # The keeper this desktop calls for, and no other.
  local wanted=glypher-wayland unwanted=glypher-clipboa
  if [ "$compositor" = mutter ]; then wanted=glypher-clipboa; unwanted=glypher-wayland; fi
  [ "$compositor" != mutter ] || [ "$xwayland" -eq 1 ] || wanted=""
  [ -z "$(keepers "$unwanted")" ] || fail "$unwanted... runs: not the keeper for this desktop"
  if [ -n "$wanted" ]; then
    [ -n "$(keepers "$wanted")" ] || fail "no $wanted... keeper holds the result"
  else
    [ -z "$(keepers glypher-clipboa)$(keepers glypher-wayland)" ] || fail "a keeper runs where mutter keeps the text"
  fi

  # Still pasteable, byte for byte, 2 s and 5 s after the close.
  local at
  for at in 2 5; do
    sleep "$(python3 -c 'import sys; print(max(0, int(sys.argv[1]) / 1000 + int(sys.argv[2]) - int(sys.argv[3]) / 1000))' "$asked" "$at" "$(now_ms)")"
    timeout 10 wl-paste -n >"$work/pasted" 2>/dev/null || fail "wl-paste got nothing $at s after the close"
    cmp -s "$work/pasted" "$work/result" || fail "wl-paste gave '$(cat "$work/pasted")' $at s after the close"
    note "wl-paste gives the result $at s after the close"
    if [ "$at" = 2 ] && [ "$watching" -ne 0 ]; then
      local watched=0
      kill -TERM "$watching"
      wait "$watching" || watched=$?
      note "watcher: $(tr '\n' ' ' <"$work/watch")"
      [ "$watched" -eq 0 ] || fail "the result went missing across the close: $(cat "$work/watch.err")"
      grep -q '^pastes [1-9]' "$work/watch" || fail "the watcher pasted nothing"
    fi
  done

  if [ "$xwayland" -eq 1 ]; then
    # An X11 client reads it too, once an X window has the focus (KWin hands
    # the clipboard to XWayland only then).
    xterm -geometry 30x4 -title glypher-x11-reader -e sleep 60 >/dev/null 2>&1 &
    local reader=$!
    started+=("$reader")
    poll 100 listed glypher-x11-reader || fail "the X11 reader's window did not open"
    local rline rx ry rw rh
    rline=$(window_line glypher-x11-reader)
    IFS=$'\t' read -r _ rx ry rw rh _ <<<"$rline"
    "$tool" click $((rx + rw / 2)) $((ry + rh / 2))
    x11_has_it() { [ "$(timeout 5 xclip -o -selection clipboard -target UTF8_STRING 2>/dev/null)" = "$result" ]; }
    poll 50 x11_has_it || fail "an X11 client does not get the result: '$(timeout 5 xclip -o -selection clipboard 2>&1)'"
    note "an X11 client reads the result through XWayland"
    kill "$reader" 2>/dev/null || true
    wait "$reader" 2>/dev/null || true
  fi

  # Another program copies: its text wins, and the keeper lets go.
  wl-copy "autre $mode"
  poll 50 pasted_is "autre $mode" || fail "wl-copy's text did not replace the result"
  if [ -n "$wanted" ]; then
    poll 50 eval '[ -z "$(keepers '"$wanted"')" ]' || fail "the keeper did not end when another program copied"
  fi
  wl-copy --clear
  note "PASS"
}

for m in "$@"; do run_mode "$m"; done
echo PASS
