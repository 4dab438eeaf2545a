#!/usr/bin/env bash
# The board server's benchmark (docs/performance.md, "The board server"), on the release build:
#   bench/server/run.sh [--seconds S] [PLAYERS...]      (PLAYERS defaults to 1000 100000 1000000)
# For each board size: a board of that many players with heavy ties (checkout-shift-make-board, kept in
# $CS_BENCH_BOARDS, default /tmp/cs-server-bench, and reused), a server on it with its per-request log on
# and its rate limits raised, then status, top-100, own entry and submissions from 1, 16 and 64 clients on
# kept-alive and on new connections. Then the slow-client runs, on a board in memory. One line a run.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=3
if [ "${1:-}" = "--seconds" ]; then seconds="$2"; shift 2; fi
sizes=("${@:-1000 100000 1000000}")
read -r -a sizes <<< "${sizes[*]}"
bin=build/release
boards="${CS_BENCH_BOARDS:-/tmp/cs-server-bench}"
load="$bin/bench/checkout-shift-server-load"
mkdir -p "$boards"

server_pid=""
start_server() {  # DATA_DIR_OR_EMPTY LOG
    local args=(--port 0 --requests-per-minute 100000000)
    [ -n "$1" ] && args+=(--data-dir "$1")
    "$bin/server/checkout-shift-server" "${args[@]}" > "$2" 2>/dev/null &
    server_pid=$!
    for _ in $(seq 200); do
        port="$(sed -n 's|^listening on http://127.0.0.1:\([0-9]*\)$|\1|p' "$2")"
        [ -n "$port" ] && return 0
        sleep 0.05
    done
    echo "the server did not start" >&2
    exit 1
}
stop_server() { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; }
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true' EXIT

for n in "${sizes[@]}"; do
    dir="$boards/board-$n"
    if [ ! -f "$dir/tokens.txt" ]; then
        rm -rf "$dir"
        "$bin/bench/checkout-shift-make-board" --players "$n" --data-dir "$dir" --tokens 1024
    fi
    start_server "$dir" "$dir/server.log"
    echo "# $n players"
    # Submissions last: they change the board the others read.
    for op in status top own submit; do
        for connections in kept new; do
            for clients in 1 16 64; do
                flag=()
                [ "$connections" = new ] && flag=(--new-connections)
                printf 'players=%s ' "$n"
                "$load" --port "$port" --op "$op" --clients "$clients" --seconds "$seconds" "${flag[@]}" \
                    --tokens "$dir/tokens.txt" --players-per-client 16 --score-range 10000 || true
            done
        done
    done
    stop_server
done

echo "# slow clients"
log="$(mktemp)"
start_server "" "$log"
# 64 dripping connections from 127.0.0.2 to .65, then 64 from 127.0.0.2 alone; the measured client is
# at 127.0.0.1, on a kept connection and then on new ones.
for flag in "" --new-connections; do
    for spread in "" --drip-one-address; do
        "$load" --port "$port" --op top --clients 1 --seconds 12 --drip 64 $spread $flag --players-per-client 1 || true
    done
done
stop_server
rm -f "$log"
