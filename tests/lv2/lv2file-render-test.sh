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

/usr/bin/python3 - "$work/lv2file.wav" "$work/render.wav" <<'PY'
import struct, sys

def samples(path):
    """The format and the sample bytes of a WAV file, whatever other chunks it carries."""
    data = open(path, 'rb').read()
    assert data[:4] == b'RIFF' and data[8:12] == b'WAVE', path + ': not a WAV file'
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        if tag == b'fmt ':
            fmt = struct.unpack('<HHIIHH', data[pos + 8:pos + 24])
        elif tag == b'data':
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    return fmt, body

(fa, a), (fb, b) = samples(sys.argv[1]), samples(sys.argv[2])
for name, fmt in (('lv2file', fa), ('renderer', fb)):
    tag, channels, rate, _, _, bits = fmt
    assert tag in (3, 0xFFFE) and bits == 32 and channels == 2 and rate == 48000, name + ': not 32-bit float stereo: %r' % (fmt,)
assert len(a) == len(b), 'lengths differ: %d and %d bytes' % (len(a), len(b))
if a != b:
    first = next(i for i in range(0, len(a), 4) if a[i:i + 4] != b[i:i + 4])
    sys.exit('samples differ from frame %d on' % (first // 8))
floats = struct.unpack('<%df' % (len(a) // 4), a)
assert max(abs(x) for x in floats) > 0.05, 'the output is silent'
print('lv2file and vivoravi-render: %d frames, equal to the bit' % (len(a) // 8))
PY
