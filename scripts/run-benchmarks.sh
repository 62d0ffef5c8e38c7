#!/usr/bin/env bash
# Runs every benchmark of a built tree; each prints its own figures.
set -euo pipefail
build_dir=${1:-build}
for bench in "$build_dir"/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done

# The page's benchmarks drive the real page in Chromium against the core through the test bridge.
export QUORVEL_TEST_BRIDGE=${QUORVEL_TEST_BRIDGE:-$build_dir/tests/tools/quorvel_bridge}
for bench in bench/bench_*.mjs; do
  echo "== $(basename "$bench")"
  node "$bench"
done
