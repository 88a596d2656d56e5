#!/usr/bin/env bash
# Runs a command on a desktop of its own: a fresh Xvfb server (1024x768x24,
# 96 dpi unless --dpi says otherwise, told to clients through Xft.dpi as a
# desktop does) with the openbox window manager, both ended afterwards.
#   with-x11-session.sh [--clipboard-manager] [--layout fr] [--dpi N] -- COMMAND [ARG...]
# --clipboard-manager also starts xfce4-clipman, which owns CLIPBOARD_MANAGER.
# The command sees DISPLAY; its exit status is this script's.
set -euo pipefail

clipboard_manager=0
layout=""
dpi=96
while [ $# -gt 0 ]; do
  case "$1" in
    --clipboard-manager) clipboard_manager=1; shift ;;
    --layout) layout="$2"; shift 2 ;;
    --dpi) dpi="$2"; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done

workdir=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT

# Xvfb picks a free display number itself and writes it to the pipe.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -dpi "$dpi" -nolisten tcp -noreset \
  >"$workdir/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 -u "$displayfd" display_number || { echo "Xvfb did not start" >&2; cat "$workdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY

if [ "$dpi" != 96 ]; then
  echo "Xft.dpi: $dpi" | xrdb -merge
fi

openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
pids+=($!)
# Up once it answers what frame a new window will get (when x11-probe is at
# hand): before that, openbox has named itself but still drops such requests.
frames_known() { [ -z "${GLYPHER_X11_PROBE:-}" ] || "$GLYPHER_X11_PROBE" frames-known; }
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && frames_known && break
  sleep 0.05
done

if [ -n "$layout" ]; then
  setxkbmap "$layout"
fi

if [ "$clipboard_manager" -eq 1 ]; then
  export XDG_CONFIG_HOME="$workdir/config"
  dbus-launch --exit-with-session xfce4-clipman >"$workdir/clipman.log" 2>&1 &
  pids+=($!)
  # Wait until it owns CLIPBOARD_MANAGER (x11-probe is built beside the tests).
  for _ in $(seq 200); do
    "${GLYPHER_X11_PROBE:?set GLYPHER_X11_PROBE to the x11-probe tool}" owner CLIPBOARD_MANAGER && break
    sleep 0.05
  done
fi

set +e
"$@"
status=$?
set -e
exit $status
