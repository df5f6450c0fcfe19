#!/usr/bin/env bash
# Builds the threaded tests with ThreadSanitizer in a build dir of their own and runs them: the audio thread
# processes while other threads save, load and switch state, and the message thread cancels and re-arms
# live-input captures as the audio thread completes them; then the LV2 client's views under a private Xvfb while a
# host thread saves and restores state, two views of one instance, and cleanup on a worker while the UI thread
# waits. Any reported race fails the run. The test suite
# runs this as its CTest entry `tsan` (label tsan), in BUILD_DIR/tsan.
#   usage: scripts/run-tsan.sh [TSAN_BUILD_DIR]   (default: VIVORAVI_TSAN_BUILD_DIR, else build-tsan)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${VIVORAVI_TSAN_BUILD_DIR:-$root/build-tsan}}"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIVORAVI_BUILD_BENCH=OFF -DVIVORAVI_BUILD_TSAN_TEST=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_C_FLAGS="-fsanitize=thread" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$build" -j"$(nproc)" --target vivoravi_thread_tests vivoravi_lv2_thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$build/tests/vivoravi_thread_tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "$root/scripts/with-xvfb.sh" \
    "$build/tests/lv2/vivoravi_lv2_thread_tests" --gtest_filter='Lv2Ui.TwoViews*:Lv2Ui.StateSaved*:Lv2Ui.CleanupOnAWorker*'
