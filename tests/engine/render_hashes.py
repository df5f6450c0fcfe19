#!/usr/bin/python3
"""Pins the engine's output: renders a fixed set of cases through the engine driver (its own cases, with the code
chosen for this CPU, with the AVX2 code where the CPU has it, and with the portable code) and through the
renderer (setting groups, HQ off and on, three sample rates, odd block sizes, kept latency, a mono file,
bypass), and compares a SHA-256 of every output's samples with the hashes kept in render-hashes.txt beside this
script.

usage: render_hashes.py RENDERER ENGINE_DRIVER WORK_FOLDER [--write]
--write replaces the kept hashes by the current ones (only for a deliberate change of the output samples)."""

import hashlib
import math
import os
import struct
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
HASH_FILE = os.path.join(HERE, "render-hashes.txt")

EVERYTHING = ["input=3", "drive=60", "bassamount=50", "basscomp=60", "clarityfreq=0.25", "clarity=80",
              "midfocus=70", "airfreq=12000", "air=80", "harmonicsmode=1", "harmonicsamount=70", "width=90",
              "monobass=150", "monobasson=1", "output=-3", "mix=80", "outputdrive=70", "ceiling=-3"]

# name, input file, block size, options (--set values as ID=VALUE, other options as they are)
RENDER_CASES = [
    ("default-48k", "stereo-48000", 512, []),
    ("default-48k-hq", "stereo-48000", 512, ["oversample=1"]),
    ("preset2-44k-b331", "stereo-44100", 331, ["--preset", "2"]),
    ("preset2-44k-b331-hq", "stereo-44100", 331, ["--preset", "2", "oversample=1"]),
    ("everything-96k-b333", "stereo-96000", 333, EVERYTHING),
    ("everything-96k-b333-hq", "stereo-96000", 333, EVERYTHING + ["oversample=1"]),
    ("preset3-48k-b64-latency", "stereo-48000", 64, ["--preset", "3", "--keep-latency"]),
    ("preset3-48k-b64-latency-hq", "stereo-48000", 64, ["--preset", "3", "--keep-latency", "oversample=1"]),
    ("mono-even-48k", "mono-48000", 512, ["drive=40", "basscomp=80", "harmonicsmode=1", "harmonicsamount=50",
                                          "outputdrive=50"]),
    ("mono-even-48k-hq", "mono-48000", 512, ["drive=40", "basscomp=80", "harmonicsmode=1", "harmonicsamount=50",
                                             "outputdrive=50", "oversample=1"]),
    ("preset4-solo-44k-b77-hq", "stereo-44100", 77, ["--preset", "4", "monobasson=1", "monobassolo=1",
                                                     "oversample=1"]),
    ("bypass-48k-latency-hq", "stereo-48000", 512, ["bypass=1", "oversample=1", "--keep-latency"]),
]

INPUTS = {"stereo-44100": (44100, 2), "stereo-48000": (48000, 2), "stereo-96000": (96000, 2),
          "mono-48000": (48000, 1)}


def write_input(path, rate, channels):
    """Two seconds of tones, a sweep and noise with a swell, different per channel, as 16-bit PCM (whole
    numbers, so the file does not depend on the last bit of the maths library's sine)."""
    frames = 2 * rate
    noise = [12345 + 7919 * ch for ch in range(channels)]
    data = bytearray()
    for i in range(frames):
        t = i / rate
        swell = 0.5 + 0.5 * math.sin(2 * math.pi * 0.9 * t)
        for ch in range(channels):
            noise[ch] = (noise[ch] * 1664525 + 1013904223) % (1 << 32)
            white = (noise[ch] >> 8) / 8388608.0 - 1.0
            tone = 0.35 * math.sin(2 * math.pi * (70.0 + 25.0 * ch) * t)
            sweep = 0.2 * math.sin(2 * math.pi * (150.0 + 2500.0 * t) * t * (1.0 + 0.3 * ch))
            value = (tone + sweep + 0.12 * white) * (0.3 + 1.4 * swell)
            data += struct.pack("<h", max(-32768, min(32767, int(round(value * 32767.0)))))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(data))


def wav_samples(path):
    """The bytes of a WAV file's data chunk."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    pos = 12
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        if tag == b"data":
            return blob[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    raise ValueError(path + " has no data chunk")


def digest(data):
    return hashlib.sha256(data).hexdigest()


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        sys.stdout.write(result.stdout)
        raise SystemExit("failed (%d): %s" % (result.returncode, " ".join(command)))


def main():
    args = [a for a in sys.argv[1:] if a != "--write"]
    if len(args) != 3:
        raise SystemExit(__doc__)
    renderer, driver, work = args
    os.makedirs(work, exist_ok=True)

    hashes = {}
    for code, extra in (("chosen", []), ("avx2", ["--avx2"]), ("portable", ["--portable"])):
        folder = os.path.join(work, "engine-" + code)
        os.makedirs(folder, exist_ok=True)
        run([driver, "render", folder] + extra)
        for name in sorted(os.listdir(folder)):
            if name.endswith(".f32"):
                with open(os.path.join(folder, name), "rb") as f:
                    # Every code must give the hash of the one kept entry.
                    hashes.setdefault("engine/" + name[:-4], {})[code] = digest(f.read())

    for name, (rate, channels) in INPUTS.items():
        write_input(os.path.join(work, name + ".wav"), rate, channels)
    for name, source, block, options in RENDER_CASES:
        output = os.path.join(work, name + ".wav")
        command = [renderer, "--block", str(block)]
        for option in options:
            command += ["--set", option] if "=" in option else [option]
        run(command + [os.path.join(work, source + ".wav"), output])
        hashes["render/" + name] = {"renderer": digest(wav_samples(output))}

    if "--write" in sys.argv:
        with open(HASH_FILE, "w") as f:
            for key in sorted(hashes):
                values = set(hashes[key].values())
                if len(values) != 1:
                    raise SystemExit("%s: the codes differ, nothing written" % key)
                f.write("%s %s\n" % (values.pop(), key))
        print("wrote %d hashes to %s" % (len(hashes), HASH_FILE))
        return 0

    kept = {}
    with open(HASH_FILE) as f:
        for line in f:
            if line.strip():
                value, key = line.split()
                kept[key] = value

    failures = 0
    for key in sorted(set(kept) | set(hashes)):
        if key not in hashes:
            print("%-40s not rendered" % key)
            failures += 1
            continue
        if key not in kept:
            print("%-40s has no kept hash" % key)
            failures += 1
            continue
        for code, value in sorted(hashes[key].items()):
            same = value == kept[key]
            failures += not same
            print("%-40s %-9s %s" % (key, code, "same samples" if same else "DIFFERENT: " + value))
    if failures:
        print("%d of the outputs differ from the kept hashes" % failures)
        return 1
    print("every output matches its kept hash")
    return 0


if __name__ == "__main__":
    sys.exit(main())
