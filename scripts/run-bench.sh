#!/usr/bin/env bash
# Builds the bench preset (the release build with the benchmark) and prints the
# benchmark's table. Measures; fails nothing.
#   scripts/run-bench.sh [exchanges [delay]]  the panel and morvane-ctl; the panel's lamp and
#                                             start-up as the X server draws them (on Xvfb
#                                             when there is no display), the board answering
#                                             delay ms after the command (5)
#   scripts/run-bench.sh store [limit-s]      the settings store on files of every shape
#   scripts/run-bench.sh ctl [rounds]         morvane-ctl against the bare switches, and over
#                                             settings files up to 1 MB, run by run in turn
#   scripts/run-bench.sh service [puts]       morvaned: PUT round trip beside morvane-ctl, events' latency
#   scripts/run-bench.sh idle [runs] [secs]   the idle port window's CPU and system calls
#                                             beside the main and a bare Qt window, and how
#                                             soon a device coming or going shows
#   scripts/run-bench.sh mqtt [commands]      morvaned's MQTT bridge: command to retained state, beside
#                                             mosquitto_pub -> mosquitto_sub
#   scripts/run-bench.sh autooff [runs [ms]]  morvaned's MaxOn off against its time (1000 runs of 150 ms)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh bench
[ "${1:-}" != mqtt ] || scripts/deps.sh test
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)" --target morvane-bench morvane-board-sim morvane-ctl morvane-bench-bare morvane-bench-bare-qt morvane-bench-bare-panel morvane morvane-bench-store morvane-bench-ctl morvane-bench-service morvaned morvane-bench-idle morvane-bench-mqtt morvane-bench-autooff >/dev/null
if [ "${1:-}" = ctl ] || [ "${1:-}" = service ] || [ "${1:-}" = idle ] || [ "${1:-}" = mqtt ] || [ "${1:-}" = autooff ]; then
    bench=build/bench/bench/morvane-bench-$1
    shift
    [ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
    exec "$bench" "$@"
fi
if [ "${1:-}" = store ]; then
    shift
    exec build/bench/bench/morvane-bench-store "$@"
fi
# The panel's figures watch the screen: without a display, a private Xvfb of its own.
if [ -n "${DISPLAY:-}" ]; then
    exec build/bench/bench/morvane-bench "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" build/bench/bench/morvane-bench "$@"
