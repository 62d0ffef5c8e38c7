#!/usr/bin/env bash
# Runs every benchmark of a built tree; each prints its own figures.
set -euo pipefail
build_dir=${1:-build}
for bench in "$build_dir"/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench"
done
