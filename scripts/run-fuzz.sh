#!/usr/bin/env bash
# Builds the saved-state fuzz target with clang, libFuzzer and AddressSanitizer in its own build dir and
# runs it for a bounded time on a scratch copy of the kept corpus.
#   scripts/run-fuzz.sh [seconds]      (default 60; VIVORAVI_FUZZ_BUILD_DIR overrides the build dir)
# Inputs are limited to 4 kB: a complete saved state is about 3 kB, so every accepted structure fits.
# New findings are written to the build dir (crash-*, and new corpus entries in fuzz-corpus/); copy the
# interesting small ones into tests/fuzz/corpus/, where the normal test suite replays them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIVORAVI_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVIVORAVI_BUILD_FUZZ=ON -DVIVORAVI_BUILD_TESTS=OFF -DVIVORAVI_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target vivoravi_state_fuzzer

mkdir -p "$build/fuzz-corpus"
cp "$root"/tests/fuzz/corpus/* "$build/fuzz-corpus/" 2>/dev/null || true
cd "$build"
./tests/fuzz/vivoravi_state_fuzzer -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/tests/fuzz/state.dict" -print_final_stats=1 fuzz-corpus
