#!/usr/bin/env bash
# Throughput and peak memory of vivoravi-render on long files, for one or more renderer binaries in one run:
# a 10-minute stereo 48 kHz 24-bit file rendered with default settings, with and without --match-loudness, one
# file and a batch of four with --jobs 2; then the peak memory of one 60-minute file.
#   bench/render-bench.sh [--long] RENDERER [RENDERER...]
#     --long   also render the 60-minute file (with each renderer; about 4 GB resident for one that keeps the
#              whole file in memory)
# Prints one line per run: binary, case, wall seconds, times real time, peak resident memory (MB). Needs sox
# (Debian), awk and GNU time (/usr/bin/time). Scratch files go to ${VIVORAVI_BENCH_DIR:-/tmp/vivoravi-render-bench}.
set -euo pipefail
long=0
if [[ "${1:-}" == "--long" ]]; then long=1; shift; fi
[[ $# -ge 1 ]] || { echo "usage: $0 [--long] RENDERER [RENDERER...]" >&2; exit 2; }
work="${VIVORAVI_BENCH_DIR:-/tmp/vivoravi-render-bench}"
mkdir -p "$work/out"

make_input() { # NAME SECONDS
    [[ -f "$work/$1" ]] || sox -n -r 48000 -c 2 -b 24 "$work/$1" synth "$2" pinknoise synth "$2" sine mix 55 vol 0.4 2>/dev/null
}
make_input ten.wav 600
for i in 1 2 3 4; do ln -sf ten.wav "$work/ten-$i.wav"; done

run() { # LABEL BINARY SECONDS_OF_AUDIO ARGS...
    local label="$1" bin="$2" audio="$3"; shift 3
    rm -f "$work"/out/*.wav
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$bin" "$@" >/dev/null 2>"$work/stderr.txt" \
        || { echo "$label: failed"; cat "$work/stderr.txt"; return 1; }
    read -r wall kb <"$work/time.txt"
    awk -v b="$(basename "$bin")" -v l="$label" -v w="$wall" -v a="$audio" -v k="$kb" \
        'BEGIN { printf "%-28s %-34s %8.1f s %7.1fx %8.0f MB\n", b, l, w, a / w, k / 1024 }'
}

for bin in "$@"; do
    run "10 min"                       "$bin" 600  "$work/ten.wav" "$work/out/one.wav"
    run "10 min --match-loudness"      "$bin" 600  --match-loudness "$work/ten.wav" "$work/out/one.wav"
    run "4 x 10 min --jobs 2"          "$bin" 2400 --jobs 2 --out-dir "$work/out" "$work"/ten-[1-4].wav
    run "4 x 10 min --jobs 2 --match"  "$bin" 2400 --jobs 2 --match-loudness --out-dir "$work/out" "$work"/ten-[1-4].wav
done
if [[ $long == 1 ]]; then
    make_input sixty.wav 3600
    for bin in "$@"; do
        run "60 min" "$bin" 3600 "$work/sixty.wav" "$work/out/one.wav"
    done
fi
rm -f "$work"/out/*.wav
