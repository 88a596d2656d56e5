#!/usr/bin/env bash
# Builds the tool on a fresh Debian 12 machine and starts it on the current
# X11 desktop. Arguments are handed to glypher-cli when there is no shell yet.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh build
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
if [ -x build/default/shell/glypher ]; then
  exec build/default/shell/glypher
fi
exec build/default/cli/glypher-cli "$@"
