#!/usr/bin/env bash
# Builds everything and runs every test on a fresh Debian 12 machine:
# the CI build (warnings are errors) with all tests, the shell's on their own
# Xvfb + openbox desktops; the engine and CLI tests again under
# AddressSanitizer + UndefinedBehaviorSanitizer (last, so that CTest's summary
# closes the output); a short libFuzzer run and the Windows build (mingw-w64,
# scripts/windows.sh) with its tests under Wine (tests/windows/run.sh) before them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test
jobs=$(nproc)

echo "== build (warnings are errors) and all tests"
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

echo "== short fuzz run"
bash scripts/fuzz.sh 30

echo "== Windows: cross-built with mingw-w64, tested under Wine"
bash scripts/windows.sh
bash tests/windows/run.sh

echo "== engine and CLI tests under ASan + UBSan"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
