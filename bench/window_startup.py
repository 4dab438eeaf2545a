#!/usr/bin/env python3
"""Time to the window's first frame: the median of several starts, each on a fresh data folder.

Run it under an X server (xvfb-run -a -s "-screen 0 1920x1080x24" bench/window_startup.py GAME [GAME...]).
For each start it reads the game's own line "first frame shown T ms after the program started (parts)"
and checks it against an outside clock: from spawning the process to the line arriving on its output.
Prints the median of every part, the game's own share (building the first scene, starting its sprites,
its first frame and its first draw) and the outside figure. Figures: docs/performance.md.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

LINE = re.compile(r"first frame shown ([\d.]+) ms after the program started \((.*)\)")
PART = re.compile(r"(.+?) ([\d.]+) ms$")
OWN_SHARE = ("scene", "sprites started", "to the first frame", "first frame", "first draw")


def start_once(game, args, env):
    with tempfile.TemporaryDirectory() as data:
        began = time.monotonic()
        proc = subprocess.Popen([game, "--frames", "1", "--verbose", "--data-dir", data] + args,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env)
        found = None
        for line in proc.stdout:
            match = LINE.search(line)
            if match:
                outside = (time.monotonic() - began) * 1000
                parts = {}
                for part in match.group(2).split(", "):
                    name, ms = PART.match(part).groups()
                    parts[re.sub(r"^renderer .*", "renderer", name)] = float(ms)
                found = (float(match.group(1)), outside, parts)
        proc.wait()
        if found is None:
            raise SystemExit(f"{game} showed no first frame (exit code {proc.returncode})")
        return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("games", nargs="+", metavar="game",
                        help="the checkout-shift executable; several are started in turn, for a fair comparison "
                             "on a busy machine")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--sound", action="store_true", help="SDL's dummy sound device (default: none)")
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1:] if "--" in argv else []
    options = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)
    options.game_args = extra  # more options for the game, after --
    env = dict(os.environ)
    if options.sound:
        env["SDL_AUDIODRIVER"] = "dummy"
    runs = {game: [] for game in options.games}
    for _ in range(options.runs):
        for game in options.games:
            runs[game].append(start_once(game, options.game_args, env))
    med = statistics.median
    for game, done in runs.items():
        print(f"{game}: {options.runs} starts, medians in ms")
        print(f"  first frame (game's own clock)  {med(r[0] for r in done):7.1f}")
        print(f"  first frame (outside clock)     {med(r[1] for r in done):7.1f}")
        for name in done[0][2]:
            print(f"  {name:<31} {med(r[2].get(name, 0) for r in done):7.1f}")
        print(f"  game's share                    {med(sum(r[2].get(n, 0) for n in OWN_SHARE) for r in done):7.1f}")

if __name__ == "__main__":
    main()
