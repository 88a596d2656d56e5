#!/usr/bin/env bash
# Start-up and closing figures on a fresh Xvfb + openbox desktop, as Markdown.
#   bench/lifecycle/run.sh [BUILD_DIR] [RUNS]   (default build/default, 10)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/default}
runs=${2:-10}
cmake --build "$build" --target lifecycle-bench glypher-clipboard-keeper x11-probe >/dev/null
keeper=$(find "$build" -path '*libexec/glypher/glypher-clipboard-keeper' -type f | head -n1)
GLYPHER_X11_PROBE="$build/tests/x11-probe" QT_QPA_PLATFORM=xcb \
  tests/sessions/with-x11-session.sh -- "$build/bench/lifecycle/lifecycle-bench" "$keeper" "$runs"
