#!/usr/bin/env bash
# Builds the bench preset (the release build with the benchmark) and prints the
# benchmark's table. Measures; fails nothing.
#   scripts/run-bench.sh [exchanges]          the panel and morvane-ctl against the simulator
#   scripts/run-bench.sh store [limit-s]      the settings store on files of every shape
#   scripts/run-bench.sh idle [runs] [secs]   the idle port window's CPU and system calls
#                                             beside the main and a bare Qt window, and how
#                                             soon a device coming or going shows
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
[ "${1:-}" != idle ] || scripts/deps.sh bench
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target morvane-bench morvane-board-sim morvane-ctl morvane-bench-bare morvane-bench-bare-qt morvane-bench-store morvane-bench-idle >/dev/null
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = idle ]; then
    shift
    exec build/bench/bench/morvane-bench-idle "$@"
fi
if [ "${1:-}" = store ]; then
    shift
    exec build/bench/bench/morvane-bench-store "$@"
fi
exec build/bench/bench/morvane-bench "$@"
