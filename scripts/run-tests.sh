#!/usr/bin/env bash
# Installs what is missing, builds the test preset and runs the whole suite with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh test
cmake --preset test >/dev/null
cmake --build --preset test -j"$(nproc)"
ctest --preset test -j"$(nproc)" "$@"
