#!/usr/bin/env bash
# ecasound (a headless host that passes the plug-in no features at all, not even urid:map) renders a short file with
# three control values; the samples must equal the renderer's with the same settings and the latency kept, to the
# bit. ecasound sets the control ports in port order from its command line: every input control port is given, the
# ones not under test at their defaults from the plug-in's description.
#   usage: ecasound-render-test.sh LV2_BUNDLE PLUGIN_URI VIVORAVI_RENDER
set -euo pipefail
bundle="$1"; uri="$2"; render="$3"

source "$(dirname "$0")/offline-host-setup.sh"
offline_host_setup ecasound ecasound "$bundle"

# The input control ports in index order, at their defaults, with the values under test in place.
values="$(/usr/bin/python3 - "$bundle/dsp.ttl" <<'PY'
import re, sys
ttl = open(sys.argv[1]).read()
ports = []
for block in re.split(r'\]\s*[,;.]', ttl):
    if 'lv2:InputPort' not in block or 'lv2:ControlPort' not in block:
        continue
    index = int(re.search(r'lv2:index\s+(\d+)', block).group(1))
    symbol = re.search(r'lv2:symbol\s+"([^"]+)"', block).group(1)
    default = re.search(r'lv2:default\s+([-0-9.eE+]+)', block).group(1)
    ports.append((index, symbol, default))
ports.sort()
settings = {'input': '-3', 'bassamount': '30', 'clarity': '45'}
assert all(s in [p[1] for p in ports] for s in settings), 'a port under test is missing: %r' % ports
print(','.join(settings.get(symbol, default) for _, symbol, default in ports))
PY
)"

LV2_PATH="$work/lv2" ecasound -q -f:f32_le,2,48000 -i "$work/in.wav" -o "$work/ecasound.wav" -elv2:"$uri,$values" \
    > "$work/ecasound.log" 2>&1 || { cat "$work/ecasound.log" >&2; echo "ecasound failed" >&2; exit 1; }
[ -s "$work/ecasound.wav" ] || { cat "$work/ecasound.log" >&2; echo "ecasound wrote nothing" >&2; exit 1; }
"$render" --set input=-3 --set bassamount=30 --set clarity=45 --keep-latency "$work/in.wav" "$work/render.wav" > "$work/render.log"

/usr/bin/python3 "$(dirname "$0")/compare_wav.py" ecasound "$work/ecasound.wav" "$work/render.wav"
