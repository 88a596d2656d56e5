#!/usr/bin/env bash
# Which key pastes which selection into which program, on headless KWin and
# mutter (US layout): Shift+Insert, Ctrl+V and Ctrl+Shift+V into a Qt field
# (native Wayland and XWayland), a GTK field (zenity --entry, GTK 3, both
# ways), foot, xterm, a VTE terminal (xfce4-terminal, both ways), Konsole
# and Chromium's field (both ways each; left out when konsole or chromium is
# not installed, they are not among the test packages). Prints Markdown.
#   bench/remotedesktop/paste-keys.sh BUILD_DIR [RECEIVER,...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: paste-keys.sh BUILD_DIR [RECEIVER,...]}" && pwd)
only=${2:-}
cmake --build "$build" --target injection-receiver typist-driver offer-selections session-probe output-size-shim glypher-mutter-test >/dev/null
export GLYPHER_SESSION_PROBE="$build/tests/session-probe"
export GLYPHER_OUTPUT_SIZE_SHIM="$build/tests/liboutput-size-shim.so"
export GLYPHER_MUTTER_PLUGIN="$build/tests/libglypher-mutter-test.so"
command -v chromium >/dev/null || echo "chromium is not installed (apt-get install --no-install-recommends chromium): its rows are left out" >&2
for compositor in kwin mutter; do
  echo "### $compositor"
  echo
  "$root/tests/sessions/with-wayland-session.sh" --compositor "$compositor" --layout us --portal -- \
    /usr/bin/python3 "$here/paste-keys.py" --receiver "$build/tests/shell/platform/x11/injection-receiver" \
    --page "$here/../../tests/shell/platform/wayland/browser-field.html" \
    --offer "$build/bench/remotedesktop/offer-selections" --driver "$build/tests/shell/platform/typist-driver" --only "$only"
  echo
done
