#!/usr/bin/env bash
# The stand-alone application on JACK: starts a JACK server of its own (dummy driver, 48 kHz, 256-frame
# periods, a name no other run uses) and the application under a private Xvfb, with JACK chosen in its saved
# settings (a temporary home folder) together with a non-default plug-in state. Checks that the application's
# two input and two output ports exist, patches a stereo sine through it with vivoravi-jack-loop, and compares
# the RMS level of what came back, per channel, with the renderer's output for the same input and settings.
# JACK's period alignment differs from the renderer's blocks, so the check is on levels, not samples.
#   scripts/test-standalone-jack.sh STANDALONE RENDERER JACK_LOOP
# Exits with 77 (a skip for CTest) when a tool it needs is missing; the server, the application and Xvfb are
# stopped at the end, whatever the result.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
standalone="$1"
renderer="$2"
jack_loop="$3"

for tool in jackd jack_lsp Xvfb xdpyinfo xprop sox /usr/bin/python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "JACK test skipped: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done
if ! /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
    echo "JACK test skipped: python3-numpy is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
if [ -z "${VIVORAVI_JACK_TEST_DISPLAY:-}" ]; then
    VIVORAVI_JACK_TEST_DISPLAY=1 exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi

rate=48000
frequencies=(220 3000)    # left, right
level=-12                 # dBFS peak of each sine
settle=2                  # seconds before the recording starts
seconds=3                 # seconds recorded
tolerance=0.1             # dB between the JACK recording and the render, per channel
settings=(--set input=2 --set clarity=60 --set air=45 --set width=50 --set drive=30 --set harmonicsamount=40
          --set output=-10)

work="$(mktemp -d)"
server="vivoravi-jack-test-$$-$RANDOM"
jackd_pid=""
app_pid=""
cleanup() {
    # The server first: in synchronous mode it would wait for a killed client until its timeout.
    for pid in $jackd_pid $app_pid; do
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "JACK test: $*" >&2
    for log in jackd app; do
        [ -s "$work/$log.log" ] && { echo "--- $log.log (last lines)"; tail -n 20 "$work/$log.log"; } >&2
    done
    exit 1
}
export JACK_DEFAULT_SERVER="$server"

# 1. The server.
jackd --no-realtime --sync --timeout 5000 -n "$server" -d dummy -r "$rate" -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
for _ in $(seq 1 100); do
    jack_lsp >/dev/null 2>&1 && break
    kill -0 "$jackd_pid" 2>/dev/null || fail "jackd stopped"
    sleep 0.1
done
jack_lsp >/dev/null 2>&1 || fail "jackd $server did not come up"

# 2. The application's saved settings: JACK, the server's own ports as its devices, input not muted, and the
#    plug-in state the renderer writes for the same settings (the framework's own base-64 form of the block).
"$renderer" "${settings[@]}" --save-state "$work/state.vstpreset" >/dev/null
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME"
/usr/bin/python3 - "$work/state.vstpreset" "$XDG_CONFIG_HOME/TALVEX VIVORAVI.settings" "$rate" <<'EOF'
import struct, sys
preset, out, rate = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(preset, "rb").read()
at = data.find(b"VC2!")  # the processor's block: magic, length, XML text, terminating zero
if at < 0:
    sys.exit("no plug-in state in " + preset)
block = data[at:at + 9 + struct.unpack_from("<I", data, at + 4)[0]]
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(block, "little")
encoded = "%d.%s" % (len(block), "".join(table[(bits >> (6 * i)) & 63] for i in range((len(block) * 8 + 5) // 6)))
open(out, "w").write(f"""<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="{rate}" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="{encoded}"/>
</PROPERTIES>
""")
EOF

# 3. The application, and its ports on the server.
"$standalone" >"$work/app.log" 2>&1 &
app_pid=$!
client="TALVEX VIVORAVI"
expected=("$client:in_1" "$client:in_2" "$client:out_1" "$client:out_2")
for _ in $(seq 1 300); do
    jack_lsp 2>/dev/null | grep -qxF "$client:out_2" && break
    kill -0 "$app_pid" 2>/dev/null || fail "the application stopped"
    sleep 0.1
done
jack_lsp >"$work/ports.txt" 2>/dev/null || fail "jack_lsp failed"
for port in "${expected[@]}"; do
    grep -qxF "$port" "$work/ports.txt" || { cat "$work/ports.txt"; fail "no port $port on the server"; }
done
echo "ports: ${expected[*]}"

# 4. A sine through the application, recorded by the loop client.
"$jack_loop" "$client" "${frequencies[@]}" "$level" "$settle" "$seconds" "$work/jack.f32" \
    || fail "the loop client failed"

# 5. The same input through the renderer, measured over the same stretch.
sox -R -n -r "$rate" -c 2 -b 32 -e floating-point "$work/in.wav" \
    synth $((settle + seconds)) sine "${frequencies[0]}" sine "${frequencies[1]}" gain "$level"
"$renderer" "${settings[@]}" "$work/in.wav" "$work/render.wav" >/dev/null
raw=(-t raw -e floating-point -b 32 -c 2)
sox -V1 "$work/render.wav" "${raw[@]}" "$work/render.f32" trim "$settle" "$seconds"
sox "$work/in.wav" "${raw[@]}" "$work/dry.f32" trim "$settle" "$seconds"
/usr/bin/python3 - "$work" "$tolerance" "${frequencies[@]}" <<'EOF' || fail "the level through JACK differs from the renderer's"
import sys
import numpy as np
work, tolerance, frequencies = sys.argv[1], float(sys.argv[2]), sys.argv[3:5]
def levels(name):  # RMS level of each channel in dBFS
    samples = np.fromfile(f"{work}/{name}.f32", dtype="<f4").reshape(-1, 2).astype(np.float64)
    return [10 * np.log10(np.mean(samples[:, ch] ** 2)) for ch in (0, 1)]
jack, render, dry = levels("jack"), levels("render"), levels("dry")
ok = True
for ch, name in enumerate(("left", "right")):
    difference = jack[ch] - render[ch]
    # The settings must change the level clearly, or an unprocessed signal would pass the check.
    changed = abs(render[ch] - dry[ch]) >= 1.0
    good = changed and abs(difference) <= tolerance
    ok = ok and good
    print(f"{name:5} {frequencies[ch]:>5} Hz: dry {dry[ch]:.3f} dBFS, renderer {render[ch]:.3f} dBFS, "
          f"through JACK {jack[ch]:.3f} dBFS, difference {difference:+.4f} dB (tolerance {tolerance} dB): "
          + ("ok" if good else "FAIL" if changed else "FAIL (the settings change the level by under 1 dB)"))
sys.exit(0 if ok else 1)
EOF
echo "JACK test passed"
