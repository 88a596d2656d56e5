#!/usr/bin/env bash
# Click to line on a desktop of its own (Xvfb + openbox), with the default
# map and with the French one: the real glypher window, Injecter clicked,
# beside `xdotool type` of the same texts. Prints Markdown.
#   bench/injection/click-to-line.sh BUILD_DIR [RUNS] [EXTRA click_to_line.py ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: click-to-line.sh BUILD_DIR [RUNS]}
runs=${2:-10}
extra=("${@:3}")
cmake --build "$build" --target glypher typist-driver injection-xlib-receiver injection-clicker injection-receiver >/dev/null
for layout in us fr; do
  echo "### Layout: $layout"
  echo
  "$root/tests/sessions/with-x11-session.sh" --layout "$layout" -- \
    python3 "$here/click_to_line.py" --glypher "$build/bin/glypher" --build "$build/bench/injection" --typist "$build/tests/shell/platform/typist-driver" \
    --qt-receiver "$build/tests/shell/platform/x11/injection-receiver" --runs "$runs" "${extra[@]}"
  echo
done
