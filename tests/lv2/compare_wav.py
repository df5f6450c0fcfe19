#!/usr/bin/env python3
"""Compares a host's render with the renderer's, to the bit: both 32-bit float stereo at 48 kHz, the same length,
the same samples, not silent.
   usage: compare_wav.py HOST_NAME HOST.wav RENDERER.wav"""
import struct
import sys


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


host = sys.argv[1]
(fa, a), (fb, b) = samples(sys.argv[2]), samples(sys.argv[3])
for name, fmt in ((host, fa), ('renderer', fb)):
    tag, channels, rate, _, _, bits = fmt
    assert tag in (3, 0xFFFE) and bits == 32 and channels == 2 and rate == 48000, name + ': not 32-bit float stereo: %r' % (fmt,)
assert len(a) == len(b), 'lengths differ: %d and %d bytes' % (len(a), len(b))
if a != b:
    first = next(i for i in range(0, len(a), 4) if a[i:i + 4] != b[i:i + 4])
    sys.exit('samples differ from frame %d on' % (first // 8))
floats = struct.unpack('<%df' % (len(a) // 4), a)
assert max(abs(x) for x in floats) > 0.05, 'the output is silent'
print('%s and vivoravi-render: %d frames, equal to the bit' % (host, len(a) // 8))
