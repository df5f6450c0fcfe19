#!/usr/bin/env bash
# The stand-alone application against damaged settings files (~/.config/TALVEX VIVORAVI.settings, in a temporary
# home folder): a plug-in state whose length lies, an element nested 40,000 deep, a file of another kind and the
# framework's compressed binary form must each be moved aside (kept as *.damaged) with the application running on;
# a sound file must be read and kept.
#   usage: test-standalone-settings.sh STANDALONE
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="$1"
for tool in Xvfb xdpyinfo xprop /usr/bin/python3; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
if [ -z "${VIVORAVI_SETTINGS_TEST_DISPLAY:-}" ]; then
    VIVORAVI_SETTINGS_TEST_DISPLAY=1 exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A sound state: the framework's base-64 form of a saved block, written by the renderer's state writer's reader.
sound_state="$(/usr/bin/python3 - <<'PY'
import struct
xml = b'<?xml version="1.0" encoding="UTF-8"?> <ParametersMk3 aiAnalysisDurationSeconds="3"><PARAM id="mix" value="37.0"/></ParametersMk3>'
block = struct.pack('<II', 0x21324356, len(xml)) + xml + b'\0'
alphabet = '.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+'
bits = int.from_bytes(block, 'little')
print('%d.%s' % (len(block), ''.join(alphabet[(bits >> (6 * i)) & 63] for i in range((len(block) * 8 + 5) // 6))))
PY
)"

write_settings() { # NAME CONTENT
    mkdir -p "$work/$1/.config"
    printf '%s' "$2" > "$work/$1/.config/TALVEX VIVORAVI.settings"
}
write_settings sound "<?xml version=\"1.0\" encoding=\"UTF-8\"?><PROPERTIES><VALUE name=\"filterState\" val=\"$sound_state\"/></PROPERTIES>"
write_settings lying-length '<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="filterState" val="4294967295.AAAA"/></PROPERTIES>'
write_settings negative-length '<?xml version="1.0" encoding="UTF-8"?><PROPERTIES><VALUE name="filterState" val="-1.AAAA"/></PROPERTIES>'
write_settings deep "$(/usr/bin/python3 -c 'print("<PROPERTIES>" + "<a>" * 40000 + "</a>" * 40000 + "</PROPERTIES>")')"
write_settings not-xml "$(head -c 3000 /dev/urandom | base64)"
# The framework's compressed binary settings form ("CPRP", then deflated data), which its reader would inflate:
# we never write it, so it is moved aside before anything decompresses it.
mkdir -p "$work/compressed/.config"
/usr/bin/python3 -c 'import sys, zlib; sys.stdout.buffer.write(b"CPRP" + zlib.compress(b"\x01\x00\x00\x00" * 64))' \
    > "$work/compressed/.config/TALVEX VIVORAVI.settings"

failed=0
for case in sound lying-length negative-length deep not-xml compressed; do
    HOME="$work/$case" "$app" > "$work/$case.log" 2>&1 &
    pid=$!
    sleep 4
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" || true
        echo "$case: the application ended by itself"; cat "$work/$case.log"; failed=1; continue
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true
    damaged=$(ls "$work/$case/.config" | grep -c '\.damaged$' || true)
    if [ "$case" = sound ]; then
        [ "$damaged" = 0 ] && grep -q 'filterState' "$work/$case/.config/TALVEX VIVORAVI.settings" \
            || { echo "$case: a sound settings file was not kept"; failed=1; continue; }
    else
        [ "$damaged" = 1 ] && grep -q 'was not read' "$work/$case.log" \
            || { echo "$case: the damaged settings file was not moved aside with a message"; cat "$work/$case.log"; failed=1; continue; }
    fi
    echo "$case: ok"
done
exit $failed
