#!/usr/bin/env bash
# The long soak: the random player of tests/soak for DAYS day ends in all, under the sanitizers, split over
# SHARDS processes with seeds 1..SHARDS. Usage: scripts/soak.sh [DAYS] [SHARDS]
set -euo pipefail
cd "$(dirname "$0")/.."
days=${1:-1000}
shards=${2:-$(nproc)}
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(nproc)" --target soak_tests >/dev/null
per=$(((days + shards - 1) / shards))
logdir=$(mktemp -d)
start=$(date +%s)
for seed in $(seq 1 "$shards"); do
  CS_SOAK_DAYS=$per CS_SOAK_SEED=$seed ./build/debug/tests/soak_tests --gtest_brief=1 >"$logdir/$seed.log" 2>&1 &
done
failed=0
for job in $(jobs -p); do wait "$job" || failed=1; done
grep -h "^soak:" "$logdir"/*.log || true
if [ "$failed" -ne 0 ]; then
  echo "soak FAILED; logs in $logdir" >&2
  exit 1
fi
echo "soak passed: $shards shards x $per day ends in $(($(date +%s) - start)) s"
rm -rf "$logdir"
