#!/usr/bin/env bash
# Runs the window tests RUNS times in a row beside a CPU load (stress-ng) and reports passes and
# failures; the log of every failed run is kept and named.
# Usage: scripts/window-tests-under-load.sh [BUILD_DIR] [RUNS] [LOAD_WORKERS]
set -euo pipefail
build_dir=${1:-build}
runs=${2:-30}
workers=${3:-8}

if ! command -v stress-ng >/dev/null; then
  echo "window-tests-under-load: stress-ng is missing (apt-get install stress-ng)" >&2
  exit 2
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/window-tests-under-load-XXXXXX")

stress-ng --cpu "$workers" --timeout 0 --quiet &
load_pid=$!
trap 'kill "$load_pid" 2>/dev/null || true; wait "$load_pid" 2>/dev/null || true' EXIT

passes=0
failures=0
for run in $(seq 1 "$runs"); do
  started=$SECONDS
  log="$logs/run-$run.log"
  if ctest --test-dir "$build_dir" -R '^WindowSmokeTest\.' --no-tests=error --timeout 180 --output-on-failure \
    >"$log" 2>&1; then
    passes=$((passes + 1))
    echo "run $run/$runs: passed in $((SECONDS - started)) s"
  else
    failures=$((failures + 1))
    echo "run $run/$runs: FAILED after $((SECONDS - started)) s, log $log"
    grep -E '\*\*\*|Failure|Timeout|Exception' "$log" | head -n 5 | sed 's/^/    /' || true
  fi
done

echo "window tests under a load of $workers CPU workers: $passes passed, $failures failed of $runs runs (logs in $logs)"
[ "$failures" -eq 0 ]
