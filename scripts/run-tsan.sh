#!/usr/bin/env bash
# Builds the cross-thread state test with ThreadSanitizer in its own build dir and runs it: the audio
# thread processes while other threads save, load and switch state. Any reported race fails the run.
#   scripts/run-tsan.sh            (VIVORAVI_TSAN_BUILD_DIR overrides the build dir)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIVORAVI_TSAN_BUILD_DIR:-$root/build-tsan}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIVORAVI_BUILD_BENCH=OFF -DVIVORAVI_BUILD_TSAN_TEST=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j2 --target vivoravi_state_thread_test
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$build/tests/vivoravi_state_thread_test"
