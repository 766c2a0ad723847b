#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (tests/fuzz, a project of its own, in build/fuzz)
# and runs each for a bounded time, then prints what each did.
#   scripts/fuzz.sh [SECONDS]    per target; 60 by default, or FUZZ_SECONDS
# The working corpus grows in build/fuzz/corpus/<target>, seeded from tests/fuzz/corpus.
# A crash, a sanitizer report or a broken property is saved in build/fuzz/findings/ and
# fails the script; add the input as a row of the matching unit-test table when fixing it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
scripts/deps.sh test
cmake -S tests/fuzz -B build/fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j"$(nproc)" --target fuzz_reply fuzz_settings fuzz_store fuzz_api >/dev/null

status=0
for target in fuzz_reply fuzz_settings fuzz_store fuzz_api; do
    corpus="build/fuzz/corpus/$target"
    mkdir -p "$corpus" build/fuzz/findings
    before=$(find "$corpus" -type f | wc -l)
    log="build/fuzz/$target.log"
    set +e
    "build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="build/fuzz/findings/$target-" "$corpus" "tests/fuzz/corpus/${target#fuzz_}" >"$log" 2>&1
    result=$?
    set -e
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    after=$(find "$corpus" -type f | wc -l)
    if [ "$result" -eq 0 ]; then
        found="no findings"
    else
        found="FINDING (exit $result): see $log and build/fuzz/findings/"
        status=1
    fi
    printf '%-14s %ss, %s runs (%s/s), corpus %s -> %s inputs, %s\n' \
        "$target" "$seconds" "${runs:-?}" "${speed:-?}" "$before" "$after" "$found"
done
exit "$status"
