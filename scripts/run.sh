#!/usr/bin/env bash
# Builds the tool on a fresh Debian 12 machine and starts it on the current
# desktop, X11 or Wayland (DISPLAY or WAYLAND_DISPLAY must be set: run it
# from a terminal of the graphical session). Builds the tool and its helper
# programs only (the clipboard keepers, the keyboard guards), in build/run,
# with the packages they need (scripts/deps.sh run); no tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh run
cmake --preset run >/dev/null
cmake --build --preset run -j "$(nproc)"
exec build/run/bin/glypher "$@"
