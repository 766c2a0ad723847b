#!/usr/bin/env bash
# Builds the bench preset (the release build with the benchmark) and prints the
# benchmark's table. Measures; fails nothing.
#   scripts/run-bench.sh [exchanges]          the panel and morvane-ctl against the simulator
#   scripts/run-bench.sh store [limit-s]      the settings store on files of every shape
#   scripts/run-bench.sh service [puts]       morvaned: PUT round trip beside morvane-ctl, events' latency
#   scripts/run-bench.sh mqtt [commands]      morvaned's MQTT bridge: command to retained state, beside
#                                             mosquitto_pub -> mosquitto_sub (needs scripts/deps.sh test)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = mqtt ]; then scripts/deps.sh test; else scripts/deps.sh build; fi
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target morvane-bench morvane-board-sim morvane-ctl morvane-bench-bare morvane-bench-bare-qt morvane-bench-store morvane-bench-service morvane-bench-mqtt morvaned >/dev/null
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = store ]; then
    shift
    exec build/bench/bench/morvane-bench-store "$@"
fi
if [ "${1:-}" = service ]; then
    shift
    exec build/bench/bench/morvane-bench-service "$@"
fi
if [ "${1:-}" = mqtt ]; then
    shift
    exec build/bench/bench/morvane-bench-mqtt "$@"
fi
exec build/bench/bench/morvane-bench "$@"
