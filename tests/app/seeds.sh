#!/bin/bash
# Usage: seeds.sh GAME. Two headless play runs name different seeds; a given one and a script's stay.
set -eu
game=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
seed_of() {  # the seed line of a run's log
    grep -o ' seed [0-9]*$' "$1/game.log" | head -n 1 | awk '{print $2}'
}
for run in a b; do "$game" --headless --frames 2 --data-dir "$dir/$run"; done
first=$(seed_of "$dir/a")
second=$(seed_of "$dir/b")
[ -n "$first" ] && [ -n "$second" ] || { echo "no seed in the log"; exit 1; }
[ "$first" != "$second" ] || { echo "two launches played seed $first"; exit 1; }
"$game" --headless --frames 2 --seed 7 --data-dir "$dir/given"
[ "$(seed_of "$dir/given")" = 7 ] || { echo "--seed 7 logged $(seed_of "$dir/given")"; exit 1; }
printf 'frames 1\n' > "$dir/one.script"
"$game" --headless --script "$dir/one.script" --data-dir "$dir/script" > /dev/null
[ "$(seed_of "$dir/script")" = 24301 ] || { echo "a script logged $(seed_of "$dir/script")"; exit 1; }
echo "seeds $first and $second"
