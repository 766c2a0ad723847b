#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole suite with ctest twice: on the
# test preset, then on the asan preset (AddressSanitizer with LeakSanitizer, and
# UndefinedBehaviorSanitizer). Fails on the first failing test or sanitizer report.
#   scripts/run-tests.sh [CTEST_ARGS...]        both presets
#   MORVANE_PRESETS=test scripts/run-tests.sh   the plain build alone (or asan alone)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
for preset in ${MORVANE_PRESETS:-test asan}; do
    echo "=== preset $preset" >&2
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$(nproc)"
    ctest --preset "$preset" -j"$(nproc)" "$@"
done
