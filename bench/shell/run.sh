#!/usr/bin/env bash
# Runs the main window's figures on a fresh Xvfb + openbox desktop.
#   bench/shell/run.sh [BUILD_DIR]   (default build/default)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/default}
cmake --build "$build" --target main-window-bench x11-probe >/dev/null
GLYPHER_X11_PROBE="$build/tests/x11-probe" QT_QPA_PLATFORM=xcb \
  tests/sessions/with-x11-session.sh -- "$build/bench/shell/main-window-bench"
