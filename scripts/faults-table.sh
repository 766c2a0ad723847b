#!/usr/bin/env bash
# Makes docs/faults.md from the fault suites' own output. Every case of test_faults_e2e and
# test_badsettings_e2e prints one line "FAULT<tab>area<tab>case<tab>what the program did
# <tab>what was lost", made from what the case saw; a skipped case prints its reason. This
# script runs the two suites and turns those lines into the table.
#   scripts/faults-table.sh [BUILD_DIR]   the test preset's build/test by default
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/test}"
if [ "$build" = build/test ]; then
    scripts/deps.sh test
    cmake --preset test >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target test_faults_e2e test_badsettings_e2e >/dev/null
if ! output=$(ctest --test-dir "$build" -R '^test_(faults|badsettings)_e2e$' -V 2>&1); then
    printf '%s\n' "$output" | grep -E 'FAIL!|HANG|Loc:' >&2 || true
    echo "faults-table.sh: the fault suites failed, so no table was made" >&2
    exit 1
fi

qt=$(printf '%s\n' "$output" | sed -n 's/.*Using QtTest library \([0-9.]*\).*/\1/p' | head -n 1)
who=$([ "$(id -u)" -eq 0 ] && echo "as root" || echo "as an ordinary user")

{
    cat <<HEADER
# Faults and bad input

Every fault and bad input that the fault suites try, what the program did, and what was
lost. Made by \`scripts/faults-table.sh\` from the suites' own output: each case of
\`tests/e2e/test_faults_e2e.cpp\` and \`tests/e2e/test_badsettings_e2e.cpp\` prints one line
from what it saw, and the case fails if the program did not end as it should. Do not edit
this file by hand; to make it again, run \`scripts/faults-table.sh\` (it builds the test
preset and runs the two suites).

Last made on Linux with Qt ${qt:-6}, ${who}. \`<pty>\` stands for the board simulator's
pseudo-terminal and \`<temp>\` for a temporary folder. A line fault holds for the first
command only, so that "next click" is a click on the same line after it.

| Area | Fault or bad input | What the program did | What was lost |
|---|---|---|---|
HEADER
    printf '%s\n' "$output" | awk -F'\t' '
        function cell(text) {
            # A "<pty>" would be taken for an HTML tag.
            gsub(/\|/, "\\|", text); gsub(/</, "\\&lt;", text)
            return text
        }
        {
            at = index($0, "FAULT\t")
            if (at > 0) {
                n = split(substr($0, at), f, "\t")
                row = "| " cell(f[2]) " | " cell(f[3]) " | " cell(f[4]) " | " cell(f[5]) " |"
                rows[f[2]] = rows[f[2]] row "\n"
                if (!(f[2] in seen)) { seen[f[2]] = 1; order[++areas] = f[2] }
                next
            }
            # "SKIP   : TestFaultsE2E::deviceHeldByAnotherProcess(row) reason"
            if (match($0, /SKIP +: [A-Za-z0-9_]+::[A-Za-z0-9_]+\(.*\) /)) {
                line = substr($0, RSTART, RLENGTH); reason = substr($0, RSTART + RLENGTH)
                sub(/^SKIP +: [A-Za-z0-9_]+::[A-Za-z0-9_]+\(/, "", line); sub(/\) $/, "", line)
                skipped = skipped "| Not shown here | " cell(line) " | not run: " cell(reason) " | - |\n"
            }
        }
        END {
            # The areas in the order a reader meets them, then any the suites add later.
            n = split("Line Port Window", fixed, " ")
            fixed[++n] = "Stored settings"
            for (i = 1; i <= n; i++) if (fixed[i] in rows) { printf "%s", rows[fixed[i]]; done[fixed[i]] = 1 }
            for (i = 1; i <= areas; i++) if (!(order[i] in done)) printf "%s", rows[order[i]]
            printf "%s", skipped
        }'
} > docs/faults.md
echo "docs/faults.md: $(grep -c '^| [A-Z]' docs/faults.md) rows" >&2
