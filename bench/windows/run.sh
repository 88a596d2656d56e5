#!/usr/bin/env bash
# glypher.exe's typing figures under Wine (glypher-wine-typing-bench), on the
# test desktop and Wine prefix of tests/windows/run.sh. Needs scripts/windows.sh
# to have run; prints a Markdown table (BENCHMARKS.md has the figures).
set -euo pipefail
cd "$(dirname "$0")/../.."
GLYPHER_WINE_BENCH=1 exec bash tests/windows/run.sh
