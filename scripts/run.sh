#!/usr/bin/env bash
# Builds the tool on a fresh Debian 12 machine and starts it on the current
# X11 desktop (DISPLAY must be set: an X11 session, or XWayland).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
exec build/default/bin/glypher
