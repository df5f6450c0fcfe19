#!/usr/bin/env bash
# lv2file (offline LV2 rendering, a host without options or bounded block lengths) renders a short file with two
# control values; the samples must equal the renderer's with the same settings and the latency kept, to the bit.
#   usage: lv2file-render-test.sh LV2_BUNDLE PLUGIN_URI VIVORAVI_RENDER
set -euo pipefail
bundle="$1"; uri="$2"; render="$3"

source "$(dirname "$0")/offline-host-setup.sh"
offline_host_setup lv2file lv2file "$bundle"

LV2_PATH="$work/lv2" lv2file -i "$work/in.wav" -o "$work/lv2file.wav" -p output:-6 -p clarity:45 "$uri" \
    > "$work/lv2file.log" 2>&1 || { cat "$work/lv2file.log" >&2; echo "lv2file failed" >&2; exit 1; }
"$render" --set output=-6 --set clarity=45 --keep-latency "$work/in.wav" "$work/render.wav" > "$work/render.log"

/usr/bin/python3 "$(dirname "$0")/compare_wav.py" lv2file "$work/lv2file.wav" "$work/render.wav"
