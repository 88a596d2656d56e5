#!/usr/bin/env bash
# Benchmarks the Wayland typist on headless sway (tests/sessions), once with
# the US layout and once with the French one; prints Markdown:
#   characters per second and exact runs for a 500-character mixed text, with
#   wtype as yardstick in the same run; click on Injecter to Enter arriving
#   for a wave result of about 60 characters, with the real window.
#   the same text with emoji beyond U+FFFF (pasted into native windows);
#   bench/wayland-injection/run.sh BUILD_DIR [RUNS] [emoji]   (emoji: that table only)
# BUILD_DIR is a configured build tree. For a 2-core machine's figures:
#   taskset -c 0,1 bench/wayland-injection/run.sh ...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
only=${3:-}
cmake --build "$build" --target glypher injection-receiver wayland-user-keyboard typist-driver \
  session-probe x11-probe >/dev/null
export GLYPHER_SESSION_PROBE=$build/tests/session-probe GLYPHER_X11_PROBE=$build/tests/x11-probe
for layout in us fr; do
  echo "### Layout: $layout"
  echo
  "$root/tests/sessions/with-wayland-session.sh" --compositor sway --layout "$layout" -- \
    /usr/bin/python3 "$here/measure.py" "$build/bin/glypher" "$build/tests/shell/platform/x11/injection-receiver" \
    "$build/tests/shell/platform/wayland/wayland-user-keyboard" "$build/tests/shell/platform/typist-driver" \
    "$runs" $only
  echo
done
