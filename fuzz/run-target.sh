#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time over its committed seeds and prints the execution
# count. New inputs and crash files go beside the binary, never into the seeds.
# Usage: fuzz/run-target.sh BINARY SECONDS SEED_DIR
set -euo pipefail
binary=$1 seconds=$2 seeds=$3
work="$(dirname "$binary")/work/$(basename "$binary")"
mkdir -p "$work/corpus" "$work/artifacts"
# These targets make many small allocations: ASan's fill of each and its 256 MB quarantine cost more
# than half of the time. Use-after-free is still caught, over a shorter window.
export ASAN_OPTIONS=${ASAN_OPTIONS:-max_malloc_fill_size=0:quarantine_size_mb=16}
exec "$binary" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
