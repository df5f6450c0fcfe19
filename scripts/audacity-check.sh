#!/usr/bin/env bash
# Runs the built LV2 in Audacity (the Debian package, 3.2), driven through Audacity's mod-script-pipe under a private
# Xvfb server: imports a stereo test signal, applies the plug-in with the settings below, exports 32-bit float WAV
# and compares the export sample for sample with the renderer's output for the same input and settings (the renderer
# removes the reported latency; Audacity must too, with its "Enable compensation" setting on, its default).
#
#   scripts/audacity-check.sh [ARTEFACTS_DIR [RENDERER]]
#       (defaults: build/TalvexVivoravi_artefacts/Release, build/vivoravi-render)
#
# Needs the Debian packages audacity, xvfb, sox and python3-numpy (install-deps.sh does not install audacity). Not in
# CTest: Audacity's script pipe has one fixed name per user (/tmp/audacity_script_pipe.*.UID), so two runs, or a
# running Audacity, cannot share a machine, and the script refuses to start beside a running Audacity.
# Everything else runs in a private temporary folder (its own HOME, configuration, LV2_PATH); the folder is kept
# and named at the end. Exit status: 0 when every case lines up with the renderer, 1 otherwise, 2 when it cannot run.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
artefacts=${1:-$root/build/TalvexVivoravi_artefacts/Release}
renderer=${2:-$root/build/vivoravi-render}
bundle="$artefacts/LV2/TALVEX VIVORAVI.lv2"
python=/usr/bin/python3

# Audacity 3.2 lists no script parameters for an LV2 effect ("Help: Command=TalvexVivoravi" shows none, and
# parameters given to the command are ignored), so the plug-in runs with its defaults: one case, the renderer without
# --set.
cases=(
    "defaults||"
)

if [ "${1:-}" != "--inside-xvfb" ]; then
    for tool in audacity sox Xvfb; do
        command -v "$tool" > /dev/null || { echo "audacity-check: $tool not found" >&2; exit 2; }
    done
    [ -d "$bundle" ] || { echo "audacity-check: $bundle not found (build the LV2 first)" >&2; exit 2; }
    [ -x "$renderer" ] || { echo "audacity-check: $renderer not found (build vivoravi-render first)" >&2; exit 2; }
    if pgrep -u "$(id -u)" -x audacity > /dev/null; then
        echo "audacity-check: an Audacity of this user is running; its script pipe would be shared" >&2
        exit 2
    fi
    exec "$root/scripts/with-xvfb.sh" "$0" --inside-xvfb "$artefacts" "$renderer"
fi
artefacts=$2
renderer=$3
bundle="$artefacts/LV2/TALVEX VIVORAVI.lv2"

work=$(mktemp -d /tmp/audacity-check.XXXXXX)
# The bundle folder is not called "lv2": Debian's Audacity appends the relative folder "lv2" to LV2_PATH, and lilv
# 0.24.14 crashes on a bundle found through a relative path, so the working folder must not hold one.
mkdir -p "$work/home" "$work/config/audacity" "$work/tmp" "$work/plugins"
cp -r "$bundle" "$work/plugins/"
pipeTo=/tmp/audacity_script_pipe.to.$(id -u)
pipeFrom=/tmp/audacity_script_pipe.from.$(id -u)
rm -f "$pipeTo" "$pipeFrom" # left by an Audacity that did not exit; a new one makes fresh ones

moduleDate=$(date -u -r /usr/lib/audacity/modules/mod-script-pipe.so +%Y-%m-%dT%H:%M:%S)
version=$(dpkg-query -W -f='${Version}' audacity 2> /dev/null | sed 's/^[0-9]*://; s/[+~-].*//')
IFS=. read -r vMajor vMinor vMicro <<< "$version"
# Without PrefsVersion and Version Audacity resets its settings at first start; the module entries switch the
# script pipe on without asking; the export format is WAV with 32-bit float samples (SF_FORMAT_WAV | SF_FORMAT_FLOAT,
# and the WAV encoding SF_FORMAT_FLOAT), without dither.
cat > "$work/config/audacity/audacity.cfg" << EOF
PrefsVersion=1.1.1r1
[Version]
Major=$vMajor
Minor=$vMinor
Micro=$vMicro
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$work/tmp
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=/usr/lib/audacity/modules/mod-script-pipe.so
[ModuleDateTime]
mod-script-pipe=$moduleDate
[FileFormats]
ExportFormat_SF1=65542
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
[Quality]
DitherAlgorithm=0
HQDitherAlgorithm=0
EOF

sox -q -R -n -r 48000 -c 2 -b 32 -e floating-point "$work/in.wav" \
    synth 3 pluck A2 pinknoise remix 1,2v0.3 1v0.2,2v0.5 gain -n -6

(cd "$work/home" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_CACHE_HOME="$work/cache" LV2_PATH="$work/plugins" audacity > "$work/audacity.log" 2>&1) &
audacityPid=$!
trap 'kill $audacityPid 2> /dev/null' EXIT

cat > "$work/pipe.py" << 'EOF'
# Sends each argument as one command through Audacity's script pipe and prints the answers. Audacity 3.2 leaves the
# first connection after its start unanswered (every fresh start here), so the script first knocks with a harmless
# command, connecting again until one is answered.
import os, select, sys, time
to_name, from_name = sys.argv[1], sys.argv[2]

def connect():
    deadline = time.time() + 60
    while not (os.path.exists(to_name) and os.path.exists(from_name)):
        if time.time() > deadline:
            sys.exit("audacity-check: Audacity made no script pipe within 60 s")
        time.sleep(0.2)
    return os.open(to_name, os.O_WRONLY), os.open(from_name, os.O_RDONLY)

def ask(pipe, command, seconds):
    os.write(pipe[0], (command + "\n").encode())
    answer, end = b"", time.time() + seconds
    while not answer.endswith(b"\n\n"):
        if not select.select([pipe[1]], [], [], max(0.0, end - time.time()))[0]:
            return None
        data = os.read(pipe[1], 65536)
        if not data:
            return None
        answer += data
    return answer.decode(errors="replace").strip()

for _ in range(10):
    pipe = connect()
    if ask(pipe, "Help: Command=Help", 5) is not None:
        break
    os.close(pipe[0]); os.close(pipe[1]); time.sleep(1)
else:
    sys.exit("audacity-check: Audacity does not answer on its script pipe")

for command in sys.argv[3:]:
    text = ask(pipe, command, 120) or "(no answer)"
    print(f"{command}\n  {text}")
    if not text.endswith("BatchCommand finished: OK"):
        sys.exit(1)
EOF

cat > "$work/compare.py" << 'EOF'
# Compares two float WAV files (raw float32 after sox) sample for sample; prints the verdict, exits 1 on a mismatch.
import sys, numpy as np
a = np.fromfile(sys.argv[1], dtype="<f4").reshape(-1, 2)
b = np.fromfile(sys.argv[2], dtype="<f4").reshape(-1, 2)
if len(a) != len(b):
    print(f"  frames: Audacity {len(a)}, renderer {len(b)}")
n = min(len(a), len(b))
diff = np.abs(a[:n] - b[:n]).max()
shift_best = min(range(-32, 33), key=lambda s: np.abs(a[max(0, s):n + min(0, s)] - b[max(0, -s):n - max(0, s)]).max())
print(f"  frames {len(a)} / {len(b)}; largest difference {diff:.3g}; best alignment at a shift of {shift_best} samples")
sys.exit(0 if len(a) == len(b) and diff <= 1e-6 else 1)
EOF

failed=0
first=1
for entry in "${cases[@]}"; do
    IFS='|' read -r name params sets <<< "$entry"
    echo "== $name: ${params:-the defaults}"
    commands=()
    [ $first = 1 ] || commands+=("SelectAll:" "RemoveTracks:")
    commands+=("Import2: Filename=$work/in.wav" "SelectAll:" "TalvexVivoravi: $params"
               "Export2: Filename=$work/audacity-$name.wav NumChannels=2")
    first=0
    if ! timeout 120 "$python" "$work/pipe.py" "$pipeTo" "$pipeFrom" "${commands[@]}" > "$work/pipe-$name.log" 2>&1; then
        sed 's/^/  /' "$work/pipe-$name.log"
        failed=1
        continue
    fi
    # shellcheck disable=SC2086
    "$renderer" $sets "$work/in.wav" "$work/renderer-$name.wav" > "$work/renderer-$name.log" 2>&1 \
        || { echo "  the renderer failed:"; sed 's/^/  /' "$work/renderer-$name.log"; failed=1; continue; }
    echo "  Audacity's export: $(soxi -V1 -e "$work/audacity-$name.wav" 2> /dev/null), $(soxi -V1 -s "$work/audacity-$name.wav") frames"
    sox -V1 "$work/audacity-$name.wav" -t f32 "$work/audacity-$name.f32"
    sox -V1 "$work/renderer-$name.wav" -t f32 "$work/renderer-$name.f32"
    if "$python" "$work/compare.py" "$work/audacity-$name.f32" "$work/renderer-$name.f32"; then
        echo "  PASS: Audacity's output lines up with the renderer's sample for sample"
    else
        echo "  FAIL"
        failed=1
    fi
done
echo "work folder: $work"
exit $failed
