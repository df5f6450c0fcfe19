#!/usr/bin/env bash
# Installs dependencies, builds everything in Release and runs the whole test suite through CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIVORAVI_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"

# Tests and benchmarks are switched on explicitly: the build dir may have been configured by another command.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVIVORAVI_BUILD_TESTS=ON -DVIVORAVI_BUILD_BENCH=ON
cmake --build "$build" -j"$(nproc)"
# A run that finds no test is a failure, not a success.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)"
