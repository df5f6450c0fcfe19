#!/usr/bin/env bash
# Writes the demo signal the main job renders: a plucked bass line and chord over a soft noise bed, stereo,
# 48 kHz, 24 bit, 8 seconds; sox -R makes its noise repeatable, so every run writes the same file.
#   scripts/demo-signal.sh OUT.wav
set -euo pipefail
sox -q -R -n -r 48000 -c 2 -b 24 "$1" \
    synth 8 pluck A1 pluck E3 pluck A3 pluck C#4 pinknoise \
    remix 1,3v0.6,5v0.05 2,4v0.6,5v0.05 tremolo 2 40 fade 0.05 8 0.5 gain -n -3
