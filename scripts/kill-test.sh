#!/usr/bin/env bash
# Kill test of the preference store: runs the saving driver, kills it with SIGKILL at a random moment, and
# checks that the next start finds a whole store holding at least the last durable save. Repeats N times.
#   scripts/kill-test.sh [N] [DRIVER]   (N defaults to 200; DRIVER to the debug build's prefs_kill_driver)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-200}"
driver="${2:-build/debug/tests/prefs_kill_driver}"
[ -x "$driver" ] || { echo "kill test: no driver at $driver (build first)" >&2; exit 2; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
for ((round = 1; round <= rounds; round++)); do
  "$driver" play "$dir" &
  pid=$!
  # 50-549 ms: past the start-up, into the saving.
  sleep "$(printf '0.%03d' $((50 + RANDOM % 500)))"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  if ! result="$("$driver" check "$dir")"; then
    echo "kill test: round $round of $rounds failed" >&2
    exit 1
  fi
done
echo "kill test: $rounds rounds passed (${result:-nothing durable yet})"
