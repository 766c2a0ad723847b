#!/usr/bin/env bash
# Builds the bench preset (the release build with the benchmark) and prints the
# benchmark's table. Measures; fails nothing.
#   scripts/run-bench.sh [exchanges]          the panel and morvane-ctl against the simulator
#   scripts/run-bench.sh store [limit-s]      the settings store on files of every shape
#   scripts/run-bench.sh ctl [rounds]         morvane-ctl against the bare switches, and over
#                                             settings files up to 1 MB, run by run in turn
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = ctl ]; then scripts/deps.sh bench; else scripts/deps.sh build; fi
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target morvane-bench morvane-board-sim morvane-ctl morvane-bench-bare morvane-bench-bare-qt morvane-bench-store morvane-bench-ctl >/dev/null
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = ctl ]; then
    shift
    exec build/bench/bench/morvane-bench-ctl "$@"
fi
if [ "${1:-}" = store ]; then
    shift
    exec build/bench/bench/morvane-bench-store "$@"
fi
exec build/bench/bench/morvane-bench "$@"
