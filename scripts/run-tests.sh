#!/usr/bin/env bash
# Runs every test of a built tree. CTest's summary is the last thing printed.
set -euo pipefail
build_dir=${1:-build}
jobs=$(nproc)
exec ctest --test-dir "$build_dir" --output-on-failure --timeout 900 -j "$jobs"
