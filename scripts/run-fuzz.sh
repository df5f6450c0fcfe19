#!/usr/bin/env bash
# Builds a fuzz target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in its own build dir
# and runs it on a scratch copy of its kept corpus.
#   scripts/run-fuzz.sh [TARGET] [SECONDS] [-- LIBFUZZER_OPTIONS...]
#     TARGET   state      setStateInformation (default)            corpus tests/fuzz/corpus/
#              statefile  the renderer's --state reader            corpus tests/fuzz/statefile-corpus/
#              options    the renderer's command-line parser       corpus tests/fuzz/options-corpus/
#              lv2state   the LV2 client's state restore            corpus tests/fuzz/lv2-state-corpus/
#              audio      the renderer's audio reader (WAV, RF64,   corpus tests/fuzz/audio-corpus/
#                         AIFF, FLAC, Ogg Vorbis)
#     SECONDS  time limit, default 60; 0 for none (then give -runs=N after --)
#   e.g. nice -n 10 scripts/run-fuzz.sh statefile 0 -- -runs=10000000
# VIVORAVI_FUZZ_BUILD_DIR overrides the build dir (default build-fuzz/). VIVORAVI_FUZZ_FRAMEWORK_CMP=OFF builds the
# framework's sources without comparison tracing (edge coverage stays), kept in that build dir until set ON again:
# the state targets then run about 1.7 times as many inputs a second, for a long run in a build dir of its own.
# Inputs are limited in length: a complete saved state is about 3 kB (4 kB for state, 8 kB for a preset file), a
# command line well under 1 kB, and the audio corpus holds headers with a few frames (8 kB).
# Findings are written to the build dir (crash-*, and new corpus entries in fuzz-corpus-TARGET/); copy the
# interesting small ones into the kept corpus, where the normal test suite replays them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIVORAVI_FUZZ_BUILD_DIR:-$root/build-fuzz}"

target=state
if [[ $# -gt 0 && "$1" =~ ^[a-z][a-z0-9]*$ ]]; then target="$1"; shift; fi
seconds=60
if [[ $# -gt 0 && "$1" =~ ^[0-9]+$ ]]; then seconds="$1"; shift; fi
if [[ $# -gt 0 && "$1" == "--" ]]; then shift; fi

case "$target" in
    state)     exe=vivoravi_state_fuzzer;     corpus=corpus;           max_len=4096; dict=state.dict ;;
    statefile) exe=vivoravi_statefile_fuzzer; corpus=statefile-corpus; max_len=8192; dict=statefile.dict ;;
    options)   exe=vivoravi_options_fuzzer;   corpus=options-corpus;   max_len=1024; dict=options.dict ;;
    lv2state)  exe=vivoravi_lv2_state_fuzzer; corpus=lv2-state-corpus; max_len=4096; dict=state.dict ;;
    audio)     exe=vivoravi_audio_fuzzer;     corpus=audio-corpus;     max_len=8192; dict=audio.dict ;;
    *) echo "run-fuzz.sh: unknown target '$target' (state, statefile, options, lv2state or audio)" >&2; exit 2 ;;
esac

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVIVORAVI_BUILD_FUZZ=ON -DVIVORAVI_BUILD_TESTS=OFF -DVIVORAVI_BUILD_BENCH=OFF \
    ${VIVORAVI_FUZZ_FRAMEWORK_CMP:+-DVIVORAVI_FUZZ_FRAMEWORK_CMP="$VIVORAVI_FUZZ_FRAMEWORK_CMP"} >/dev/null
cmake --build "$build" -j2 --target "$exe"

work="$build/fuzz-corpus-$target"
mkdir -p "$work"
cp "$root/tests/fuzz/$corpus"/* "$work/" 2>/dev/null || true
limit=()
[[ "$seconds" != 0 ]] && limit=(-max_total_time="$seconds")
cd "$build"
ubsan_suppressions=""
[[ "$target" == audio ]] && ubsan_suppressions=":suppressions=$root/tests/fuzz/audio-ubsan.supp"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1$ubsan_suppressions}"
"./tests/fuzz/$exe" "${limit[@]}" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/tests/fuzz/$dict" -print_final_stats=1 "$@" "$work"
