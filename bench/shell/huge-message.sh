#!/usr/bin/env bash
# A huge paste into the real main window, then every button, on a fresh
# Xvfb + openbox desktop; the text is offered by xclip, another X11 client.
#   bench/shell/huge-message.sh [BUILD_DIR] [MEBIBYTES...]   (default build/default, 1 10 30)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/default}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 10 30)
cmake --build "$build" --target huge-message-bench x11-probe >/dev/null
for size in "${sizes[@]}"; do
  GLYPHER_X11_PROBE="$build/tests/x11-probe" QT_QPA_PLATFORM=xcb \
    tests/sessions/with-x11-session.sh -- "$build/bench/shell/huge-message-bench" "$size"
done
