#!/usr/bin/env bash
# Benchmarks the X11 injection on a desktop of its own (Xvfb + openbox), once
# with the default map and once with the French one; prints Markdown.
#   bench/injection/run.sh BUILD_DIR [RUNS] [DELAYS_US] [--without-xdotool]
# BUILD_DIR is a configured build tree (the typist and receiver are built here).
# For a 2-core machine's figures: taskset -c 0,1 bench/injection/run.sh ...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:?usage: run.sh BUILD_DIR [RUNS] [DELAYS_US]}
runs=${2:-5}
delays=${3:-0,250,500,1000,2000}
extra=("${@:4}")
cmake --build "$build" --target typist-driver injection-xlib-receiver injection-receiver >/dev/null
tools="$build/bench/injection"
for layout in us fr; do
  echo "### Layout: $layout"
  echo
  "$root/tests/sessions/with-x11-session.sh" --layout "$layout" -- \
    python3 "$here/measure.py" --build "$tools" --typist "$build/tests/shell/platform/typist-driver" --qt-receiver "$build/tests/shell/platform/x11/injection-receiver" --runs "$runs" --delays-us "$delays" "${extra[@]}"
  echo
done
