#!/usr/bin/env bash
# lv2file (offline LV2 rendering, a host without options or bounded block lengths) renders a short file with two
# control values; the samples must equal the renderer's with the same settings and the latency kept, to the bit.
#   usage: lv2file-render-test.sh LV2_BUNDLE PLUGIN_URI VIVORAVI_RENDER
set -euo pipefail
bundle="$1"; uri="$2"; render="$3"

for tool in lv2file sox; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed (Debian packages lv2file and sox)"
        exit 77
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/vivoravi.lv2"

# 1.5 s of stereo material, 32-bit float: a sweep on the left, a tone on the right.
sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/in.wav" synth 1.5 sine 60-9000 sine 2500 vol 0.5

LV2_PATH="$work/lv2" lv2file -i "$work/in.wav" -o "$work/lv2file.wav" -p output:-6 -p clarity:45 "$uri" \
    > "$work/lv2file.log" 2>&1 || { cat "$work/lv2file.log" >&2; echo "lv2file failed" >&2; exit 1; }
"$render" --set output=-6 --set clarity=45 --keep-latency "$work/in.wav" "$work/render.wav" > "$work/render.log"

/usr/bin/python3 "$(dirname "$0")/compare_wav.py" lv2file "$work/lv2file.wav" "$work/render.wav"
