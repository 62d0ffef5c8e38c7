#!/usr/bin/env bash
# Runs every test of a built tree. CTest's summary is the last thing printed.
#
# The credential-store tests need a real Secret Service. The whole run therefore happens inside a
# private D-Bus session (dbus-run-session) with its own gnome-keyring-daemon, keeping its keyring in
# a temporary home, so that no user's keyring is ever read or written. Works as root and without a
# display.
set -euo pipefail
build_dir=${1:-build}
jobs=$(nproc)

if [ -z "${QUORVEL_TEST_SESSION:-}" ]; then
  if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
    echo "run-tests: dbus-run-session or gnome-keyring-daemon missing (scripts/install-deps.sh installs them);" \
      "the credential-store tests will fail" >&2
    exec ctest --test-dir "$build_dir" --output-on-failure --timeout 900 -j "$jobs"
  fi
  export QUORVEL_TEST_SESSION=1
  exec dbus-run-session -- "$0" "$@" 2> >(grep -v "Failed to set fd limit" >&2)
fi

keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-keyring-XXXXXX")
mkdir -m 700 "$keyring_home/runtime"
keyring_pid=""
cleanup() {
  if [ -n "$keyring_pid" ]; then kill "$keyring_pid" 2>/dev/null || true; wait "$keyring_pid" 2>/dev/null || true; fi
  rm -rf "$keyring_home"
}
trap cleanup EXIT

# The password on standard input creates and unlocks the login keyring, the default collection.
# An empty one is not enough: the daemon then creates no keyring and every write fails. The
# password is random and dies with the temporary keyring.
head -c 18 /dev/urandom | base64 | tr -d '\n' |
  env HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" XDG_CONFIG_HOME="$keyring_home/config" \
  XDG_RUNTIME_DIR="$keyring_home/runtime" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$keyring_home/daemon.log" 2>&1 &
keyring_pid=$!

for _ in $(seq 1 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    break
  fi
  sleep 0.1
done

status=0
# The fuzz targets run first and on their own, so that their execution counts can be shown: CTest
# keeps a passing test's output to itself.
if ctest --test-dir "$build_dir" -N -R '^fuzz\.' | grep -q 'Total Tests: [1-9]'; then
  fuzz_log="$keyring_home/fuzz.log"
  ctest --test-dir "$build_dir" -V -R '^fuzz\.' --timeout 900 -j "$jobs" >"$fuzz_log" 2>&1 || status=$?
  names=$(sed -nE 's/^([0-9]+): Test command: .*\/fuzz_([a-z_]+)".*/\1 \2/p' "$fuzz_log")
  while read -r number name; do
    [ -n "$number" ] || continue
    runs=$(sed -nE "s/^$number: stat::number_of_executed_units: *([0-9]+).*/\1/p" "$fuzz_log" | tail -n 1)
    speed=$(sed -nE "s/^$number: stat::average_exec_per_sec: *([0-9]+).*/\1/p" "$fuzz_log" | tail -n 1)
    echo "fuzz.$name: ${runs:-?} executions, ${speed:-?} per second"
  done <<<"$names"
  if [ "$status" -ne 0 ]; then cat "$fuzz_log"; fi
fi
ctest --test-dir "$build_dir" --output-on-failure --timeout 900 -j "$jobs" -E '^fuzz\.' || status=$?
if [ "$status" -ne 0 ] && [ -s "$keyring_home/daemon.log" ]; then
  echo "== gnome-keyring-daemon log" >&2
  cat "$keyring_home/daemon.log" >&2
fi
exit "$status"
