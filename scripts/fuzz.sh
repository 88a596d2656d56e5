#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz", clang 14) and runs each of them
# in turn, sharing SECONDS between them (default 30). Each run starts from the
# seed inputs in fuzz/corpus/<name> and keeps what it finds in
# build/fuzz/corpus/<name>; a crashing input is saved in build/fuzz/artifacts/.
# Exits non-zero when a target crashes, fails a check or overruns its time.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."

total=${1:-30}
if ! [[ "$total" =~ ^[0-9]+$ ]] || [ "$total" -lt 1 ]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi

targets=(utf8 actions cli)
build=build/fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset fuzz >/dev/null
fi
cmake --build --preset fuzz -j "$(nproc)" >/dev/null

share=$(( total / ${#targets[@]} ))
[ "$share" -ge 1 ] || share=1
mkdir -p "$build/artifacts"
status=0
for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  log="$build/artifacts/$name.log"
  echo "fuzz: glypher-fuzz-$name for ${share}s"
  # libFuzzer stops itself after max_total_time; timeout is the hard bound.
  if timeout --kill-after=5 $(( share + 20 )) "$build/fuzz/glypher-fuzz-$name" \
      -max_total_time="$share" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$name-" \
      "$corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/fuzz: $name /"
  else
    status=1
    echo "fuzz: glypher-fuzz-$name FAILED; see $log and $build/artifacts/" >&2
    grep -E 'check failed|ERROR|SUMMARY' "$log" | head -5 >&2 || true
  fi
done
exit "$status"
