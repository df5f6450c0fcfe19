#!/usr/bin/env bash
# The plug-in's main job on a fresh machine: install dependencies, build Release, install the VST3 and LV2
# bundles into the user's plug-in folders and render a demo signal through the plug-in.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIVORAVI_BUILD_DIR:-$root/build}"
out="${VIVORAVI_OUT_DIR:-$root/out}"

"$root/scripts/install-deps.sh"

# The build dir is shared with the test command: configure it without switching parts off, and build only
# what this job needs, so that neither command undoes or repeats the other's work.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target TalvexVivoravi_VST3 TalvexVivoravi_LV2 TalvexVivoravi_Standalone vivoravi-render \
    vivoravi_presets

artefacts="$build/TalvexVivoravi_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/TALVEX VIVORAVI.vst3" "$HOME/.lv2/TALVEX VIVORAVI.lv2"
cp -r "$artefacts/VST3/TALVEX VIVORAVI.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/TALVEX VIVORAVI.lv2" "$HOME/.lv2/"
echo "installed: $HOME/.vst3/TALVEX VIVORAVI.vst3"
echo "installed: $HOME/.lv2/TALVEX VIVORAVI.lv2"

# The factory presets for the hosts' preset browsers: VST3 preset files and the LV2 preset bundle.
presets="$build/presets"
vst3_presets="$HOME/.vst3/presets/TALVEX/TALVEX VIVORAVI"
rm -rf "$vst3_presets" "$HOME/.lv2/talvex-vivoravi-presets.lv2"
mkdir -p "$vst3_presets"
cp "$presets"/vst3/*.vstpreset "$vst3_presets/"
cp -r "$presets/lv2/talvex-vivoravi-presets.lv2" "$HOME/.lv2/"
echo "installed: $vst3_presets (4 presets)"
echo "installed: $HOME/.lv2/talvex-vivoravi-presets.lv2"
echo "standalone: $artefacts/Standalone/TALVEX VIVORAVI"

# The demo signal (the same every run) through the plug-in.
mkdir -p "$out"
demo="$out/demo-input.wav"
"$root/scripts/demo-signal.sh" "$demo"

"$build/vivoravi-render" --set clarity=45 --set bassamount=30 --set width=35 "$demo" "$out/demo-output.wav"
echo "demo rendered: $out/demo-output.wav"
