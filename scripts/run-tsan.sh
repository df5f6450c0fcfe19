#!/usr/bin/env bash
# Builds the test executable with ThreadSanitizer in its own build dir and runs the test in which the
# audio thread processes while other threads save, load and switch state. Any reported race fails it.
#   scripts/run-tsan.sh            (VIVORAVI_TSAN_BUILD_DIR overrides the build dir)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIVORAVI_TSAN_BUILD_DIR:-$root/build-tsan}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIVORAVI_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j2 --target vivoravi_tests
TSAN_OPTIONS="halt_on_error=1 abort_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
    "$build/tests/vivoravi_tests" --gtest_filter='StateThreads.*'
