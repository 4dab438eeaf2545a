#!/usr/bin/env bash
# Installs what is missing, builds the release preset and starts the board server
# (127.0.0.1:8470 unless --host/--port say otherwise; Ctrl-C stops it).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target checkout-shift-server
exec ./build/release/server/checkout-shift-server "$@"
