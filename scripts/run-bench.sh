#!/usr/bin/env bash
# Builds the bench preset (the release build with the benchmark) and prints the
# benchmark's table. Measures; fails nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target morvane-bench morvane-board-sim morvane-ctl morvane-bench-bare morvane-bench-bare-qt >/dev/null
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
exec build/bench/bench/morvane-bench "$@"
