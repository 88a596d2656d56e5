#!/usr/bin/env bash
# glypher without a reachable X11 display or Wayland compositor: one French line on stderr, a
# non-zero status, at once, and none of Qt's own abort text. The display is
# looked for before Qt reads its options: -platform cannot change that.
#   no-display.sh GLYPHER
set -euo pipefail
glypher="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
err=$(mktemp)
trap 'rm -f "$err"' EXIT
for display in unset wayland-gone ':4242' 'nowhere.invalid:0'; do
  for args in '' '-platform offscreen'; do
    set +e
    if [ "$display" = unset ]; then
      # shellcheck disable=SC2086
      timeout 10 env -u DISPLAY -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$glypher" $args 2>"$err" >/dev/null
    elif [ "$display" = wayland-gone ]; then
      # A Wayland name whose compositor has gone, and no X11 display.
      # shellcheck disable=SC2086
      timeout 10 env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=glypher-gone-$$ "$glypher" $args 2>"$err" >/dev/null
    else
      # shellcheck disable=SC2086
      timeout 10 env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY="$display" "$glypher" $args 2>"$err" >/dev/null
    fi
    status=$?
    set -e
    what="DISPLAY=$display args='$args'"
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "$what: status $status"
    [ "$(wc -l <"$err")" -eq 1 ] || fail "$what: stderr is not one line: $(cat "$err")"
    grep -q 'écran X11' "$err" || fail "$what: unexpected message: $(cat "$err")"
    if grep -qi 'qt\.qpa\|could not connect\|abort' "$err"; then fail "$what: Qt's message leaked: $(cat "$err")"; fi
  done
done
echo PASS
