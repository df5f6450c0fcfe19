#!/usr/bin/env bash
# The renderer's memory does not grow with the file: a WAV whose header honestly gives three hours of 96 kHz
# stereo 24-bit audio (a sparse file of about 6 GB; its audio is silence) is rendered under a virtual-memory limit
# of 1 GB, far less than the 8 GB of float samples a whole-file render would hold. After a few seconds of
# rendering the process must still be running (not refused for memory) with a peak resident size under 100 MB;
# then it is interrupted (its temporary output is removed by its own cleanup). The same again into a pipe, whose
# reader must have had the audio as it was rendered.
#   long_file_memory.sh RENDERER WORK_FOLDER
# Exits 77 (skipped, with one line) where the limit cannot be set or the sparse file cannot be made.
set -euo pipefail
renderer="$1"
work="$2"
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

if ! (ulimit -v 1048576) 2>/dev/null; then
    echo "skipped: ulimit -v cannot be set here"; exit 77
fi
if [[ ! -r /proc/self/status ]]; then
    echo "skipped: no /proc to read the peak resident size from"; exit 77
fi

frames=$((3 * 3600 * 96000))
python3 - "$work/long.wav" "$frames" <<'PY'
import struct, sys
path, frames = sys.argv[1], int(sys.argv[2])
data = frames * 2 * 3
header = b"RIFF" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE"  # RIFF size too large for 32 bits: read to the end
header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 2, 96000, 96000 * 6, 6, 24)
header += b"data" + struct.pack("<I", data if data < 0xFFFFFFFF else 0xFFFFFFFF)
with open(path, "wb") as f:
    f.write(header)
    f.truncate(len(header) + data)
PY
[[ -f "$work/long.wav" ]] || { echo "skipped: cannot make the sparse input file"; exit 77; }

# Renders OUTPUT for eight seconds under the limit, then interrupts it; fails when the renderer ended early or its
# peak resident size reached 100 MB.
bounded_render() {
    local output="$1" what="$2"
    ( ulimit -v 1048576; exec "$renderer" --bits 16 "$work/long.wav" "$output" >"$work/log.txt" 2>&1 ) &
    local pid=$! peak=0 kb
    for _ in $(seq 1 40); do
        sleep 0.2
        kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
        [[ -n "$kb" ]] || break
        (( kb > peak )) && peak=$kb
    done
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "FAILED ($what): the renderer ended early under the limit:"; cat "$work/log.txt"; exit 1
    fi
    kill -INT "$pid"
    wait "$pid" || true
    echo "$what: peak resident size after 8 s of a three-hour file: $((peak / 1024)) MB (limit 100 MB)"
    if (( peak >= 100 * 1024 )); then
        echo "FAILED ($what): more than 100 MB"; exit 1
    fi
}

bounded_render "$work/out.wav" "to a file"
leftovers=$(find "$work" -name '.vivoravi-*' | wc -l)
if (( leftovers != 0 )); then
    echo "FAILED: the interrupted render left its temporary behind"; exit 1
fi

# A pipe cannot be gone back over: its file is streamed as it is rendered, so the reader has audio long before the
# end, and nothing of it is held.
mkfifo "$work/out.fifo"
cat "$work/out.fifo" > "$work/received" &
bounded_render "$work/out.fifo" "to a pipe"
wait
received=$(stat -c %s "$work/received")
echo "to a pipe: the reader had $((received / 1048576)) MB when the render was interrupted"
if (( received < 1048576 )); then
    echo "FAILED: the pipe's reader had less than 1 MB after 8 s of rendering (the file is held back)"; exit 1
fi
