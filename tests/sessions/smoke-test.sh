#!/usr/bin/env bash
# Checks a desktop of with-wayland-session.sh as the window, clipboard and
# typing tests will use it:
#   smoke-test.sh EXPECTED_LAYOUT
# the session's variables, the globals the tests rely on, a clipboard round
# trip through wl-copy/wl-paste, XWayland (or its absence), the layout in force,
# a terminal typed into through the test input and found in the window list,
# and a screenshot of it all in $GLYPHER_SCREENSHOT_DIR.
set -euo pipefail

expected_layout=${1:?expected layout}
tool=${GLYPHER_SESSION_TOOL:?run inside with-wayland-session.sh}
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
poll() {  # poll SECONDS COMMAND...: bounded wait for the command to succeed
  local deadline=$((SECONDS + $1)); shift
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

for variable in WAYLAND_DISPLAY XDG_RUNTIME_DIR DBUS_SESSION_BUS_ADDRESS GLYPHER_TEST_COMPOSITOR; do
  check "$variable is set" test -n "${!variable:-}"
done
check "XDG_SESSION_TYPE is wayland" test "${XDG_SESSION_TYPE:-}" = wayland
check "the session bus answers" dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId

globals=$(wayland-info | sed -n "s/^interface: '\([^']*\)'.*/\1/p")
wanted=(wl_compositor wl_seat wl_output wl_data_device_manager xdg_wm_base)
case "$GLYPHER_TEST_COMPOSITOR" in
  sway) wanted+=(zwlr_data_control_manager_v1 zwlr_virtual_pointer_manager_v1 zwp_virtual_keyboard_manager_v1) ;;
  # KWin shows fake input only to session-probe; the typing below checks it.
  kwin) wanted+=(zwlr_data_control_manager_v1) ;;
  mutter) ;;
esac
for global in "${wanted[@]}"; do
  check "wayland-info lists $global" grep -qx "$global" <<<"$globals"
done

# The clipboard: a short text with non-ASCII letters and a big one, both whole.
text='Gl¥Ph€R ✓ déjà vu 🙂'
printf '%s' "$text" | wl-copy
check "wl-paste gives back what wl-copy set" test "$(wl-paste --no-newline)" = "$text"
big=$(head -c 300000 /dev/zero | tr '\0' 'x')
printf '%s' "$big" | wl-copy
check "a 300 kB text comes back whole" test "$(wl-paste --no-newline | wc -c)" -eq 300000
wl-copy --clear

if [ "${GLYPHER_TEST_XWAYLAND:-1}" -eq 1 ]; then
  check "XWayland answers on $DISPLAY" xprop -root _NET_SUPPORTING_WM_CHECK
  check "X clients get the $expected_layout layout" test "$("$tool" layout --x11)" = "$expected_layout"
else
  check "no DISPLAY without XWayland" test -z "${DISPLAY:-}"
  check "no X socket without XWayland" test -z "$(compgen -G '/tmp/.X11-unix/X*' || true)"
fi
check "Wayland clients get the $expected_layout layout" test "$("$tool" layout)" = "$expected_layout"

# Typing through the test input into a real terminal: what arrives must be what
# was asked for, on this layout (the probe picks each key from the keymap).
typed=$(mktemp)
rm -f "$typed"
reader=(sh -c 'IFS= read -r line && printf "%s" "$line" >"$1"' reader "$typed")
if [ "${GLYPHER_TEST_XWAYLAND:-1}" -eq 1 ]; then
  terminal=(xterm -geometry 60x10 -title glypher-smoke -e "${reader[@]}")
else
  terminal=(foot --title glypher-smoke "${reader[@]}")
  # foot divides by the output's physical size, which KWin's virtual one gives as -1 mm.
  [ "$GLYPHER_TEST_COMPOSITOR" != kwin ] || terminal=(env LD_PRELOAD="${GLYPHER_OUTPUT_SIZE_SHIM:?}" "${terminal[@]}")
fi
"${terminal[@]}" >/tmp/terminal.log 2>&1 &
terminal_pid=$!
listed() { "$tool" windows | grep -q 'glypher-smoke'; }
check "the terminal shows up in the window list" poll 20 listed
window=$("$tool" windows | grep 'glypher-smoke' | head -n 1 || true)
echo "window: $window"
IFS=$'\t' read -r kind x y width height _ <<<"$window" || true
inside() { [ "${width:-0}" -gt 0 ] && [ "${height:-0}" -gt 0 ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] &&
           [ $((x + width)) -le 1280 ] && [ $((y + height)) -le 800 ]; }
check "its geometry lies on the 1280x800 output" inside
if [ "${GLYPHER_TEST_XWAYLAND:-1}" -eq 1 ]; then want_kind=xwayland; else want_kind=native; fi
check "it is listed as $want_kind" test "${kind:-}" = "$want_kind"
shot_dir=${GLYPHER_SCREENSHOT_DIR:-/tmp}
suffix=""
[ "${GLYPHER_TEST_XWAYLAND:-1}" -eq 1 ] || suffix=-no-xwayland
shot="$shot_dir/sessions-$GLYPHER_TEST_COMPOSITOR-$expected_layout$suffix.png"
rm -f "$shot"
if inside && [ "$kind" = xwayland ]; then
  # The pointer lands on the very pixel asked for (XWayland reports where it is).
  for spot in "$((x + 10)) $((y + 10))" "$((x + width / 2 + 1)) $((y + height / 2 + 3))"; do
    "$tool" move $spot || echo "the move failed"
    at_spot() { [ "$(xdotool getmouselocation | sed 's/^x:\([0-9]*\) y:\([0-9]*\).*/\1 \2/')" = "$spot" ]; }
    if ! poll 3 at_spot; then
      # A busy KWin may lose the first event of its fake input: a second
      # move must land all the same.
      "$tool" move $spot || echo "the move failed"
    fi
    check "the pointer moves to $spot" poll 5 at_spot
  done
fi
if inside; then
  "$tool" click $((x + width / 2)) $((y + height / 2)) || echo "the click failed"
  focused() { "$tool" focused | grep -q glypher-smoke; }
  check "the clicked terminal has the keyboard focus" poll 10 focused
  "$tool" key a z q m 1 shift+a || echo "the keys failed"
  sleep 0.3  # only so that the screenshot shows the line: nothing is asserted on it
  # A screenshot with the typed line on it, kept for a person to look at.
  "$tool" screenshot "$shot" || true
  "$tool" key Return || echo "the Return key failed"
fi
typed_ok() { [ -f "$typed" ] && [ "$(cat "$typed")" = "azqm1A" ]; }
check "keys typed through the compositor arrive as asked (azqm1A)" poll 10 typed_ok
[ -f "$typed" ] && echo "typed: $(cat "$typed")"
[ -f "$shot" ] || "$tool" screenshot "$shot" || true
check "the screenshot is a 1280x800 PNG" test "$(identify -format '%m %wx%h' "$shot" 2>/dev/null)" = "PNG 1280x800"
check "the screenshot is not blank" test "$(identify -format '%k' "$shot" 2>/dev/null || echo 0)" -gt 2
echo "screenshot: $shot"

kill "$terminal_pid" 2>/dev/null || true
jobs -p | xargs -r kill 2>/dev/null || true
rm -f "$typed"
echo "$GLYPHER_TEST_COMPOSITOR ($expected_layout): $failures failed"
[ "$failures" -eq 0 ]
