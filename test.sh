#!/usr/bin/env bash
# Installs what is missing, builds the debug preset (sanitizers on), builds the whole tree with clang too
# (the second compiler; its tests are not run) and runs every test of the debug build.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(nproc)"
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$(nproc)"
# The window's smoke test needs a display: without one, a virtual one (it skips itself when none opens).
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --preset debug "$@"
else
  ctest --preset debug "$@"
fi
