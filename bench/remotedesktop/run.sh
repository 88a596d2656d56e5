#!/usr/bin/env bash
# Benchmarks the remote-desktop typist on headless KWin (through the desktop
# portal, xdg-desktop-portal-kde) and mutter (its own remote-desktop
# service), under US and French layouts, into a native Wayland Qt field;
# plain portal keysym typing (every character as a keysym, what other portal
# typists do) runs beside it as the yardstick. Prints Markdown.
#   bench/remotedesktop/run.sh BUILD_DIR [RUNS]
# For a 2-core machine's figures: taskset -c 0,1 bench/remotedesktop/run.sh ...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR [RUNS]}" && pwd)
runs=${2:-5}
cmake --build "$build" --target typist-driver injection-receiver session-probe output-size-shim \
  glypher-mutter-test >/dev/null
export GLYPHER_SESSION_PROBE="$build/tests/session-probe"
export GLYPHER_OUTPUT_SIZE_SHIM="$build/tests/liboutput-size-shim.so"
export GLYPHER_MUTTER_PLUGIN="$build/tests/libglypher-mutter-test.so"
for compositor in kwin mutter; do
  for layout in us fr; do
    echo "### $compositor, layout $layout"
    echo
    "$root/tests/sessions/with-wayland-session.sh" --compositor "$compositor" --layout "$layout" --portal -- \
      /usr/bin/python3 "$here/measure.py" --driver "$build/tests/shell/platform/typist-driver" \
      --receiver "$build/tests/shell/platform/x11/injection-receiver" --runs "$runs"
    echo
  done
done
