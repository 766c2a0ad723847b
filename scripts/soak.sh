#!/usr/bin/env bash
# Endurance: exchanges in a row through the real main window and port against the board
# simulator, sampling open descriptors and resident memory; prints the table and whether
# either grew, and fails if so. Not part of the test suite: it measures for minutes.
#   scripts/soak.sh [EXCHANGES [SAMPLE_EVERY]]   release build (the bench preset), 2000
#                                                exchanges by default
#   SOAK_PRESET=asan scripts/soak.sh             the same under ASan, UBSan and LSan
# The preset must build the soak (MORVANE_BENCH): bench, test and asan do.
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${SOAK_PRESET:-bench}"
scripts/deps.sh bench
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(nproc)" --target morvane-soak morvane-board-sim >/dev/null
[ -n "${DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
if [ "$preset" = asan ]; then
    # ASan holds freed memory back to catch late use of it; without that hold the resident
    # figure means what it says, and LSan still reports leaks at the end.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
fi
exec "build/$preset/bench/morvane-soak" "$@"
