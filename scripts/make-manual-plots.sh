#!/usr/bin/env bash
# Renders the response and harmonics plots the user's manual shows (docs/plot-*.png) with the renderer:
#   scripts/make-manual-plots.sh [RENDERER]     (default build/vivoravi-render)
# Each plot's settings are the ones the manual's caption gives. Look at every picture before committing it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
render="${1:-$root/build/vivoravi-render}"
docs="$root/docs"

plot() { local name="$1"; shift; "$render" "$@" --plot "$docs/$name"; }

plot plot-bass-tight.png --set bassamount=100 --set basscomp=100 --set clarity=100 --set clarityfreq=0 --set air=0
plot plot-bass-soft.png --set bassamount=-100 --set basscomp=0 --set clarity=100 --set clarityfreq=0 --set air=0
plot plot-process.png --set clarity=100 --set air=0
plot plot-focus.png --set midfocus=100 --set clarity=0 --set air=0
plot plot-lceq.png --set air=100 --set clarity=0
plot plot-harmonics-odd.png --set drive=50 --set harmonicsamount=100 --set clarity=0 --set air=0
plot plot-harmonics-even.png --set drive=50 --set harmonicsamount=100 --set harmonicsmode=1 --set clarity=0 --set air=0
