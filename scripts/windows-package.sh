#!/usr/bin/env bash
# Packs the Windows cross build (scripts/windows-cross-build.sh) as a zip and as an installer made with Debian's
# nsis, then exercises the installer under wine64 in a wine prefix of its own: a silent install puts every file
# where it belongs, the installed renderer runs, and the uninstaller removes everything it installed.
# usage: windows-package.sh [WORK_FOLDER]      (default $VIVORAVI_WINDOWS_DIR or build-windows)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
work="$(realpath "${1:-${VIVORAVI_WINDOWS_DIR:-$root/build-windows}}")"
wine=/usr/lib/wine/wine64
if [ -f "$work/hashes-only" ]; then
    echo "windows-package: $work holds a build for the hash check only (windows-cross-build.sh --hashes-only)," \
         "which may hold libraries older than Debian's newest: build it in full first" >&2
    exit 1
fi
install_missing() { # Debian packages the script needs, installed when missing (as root, or through sudo)
    local missing=() package sudo=""
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
    echo "installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
install_missing nsis zip wine64
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/build/CMakeCache.txt")"
artefacts="$work/build/TalvexVivoravi_artefacts/Release"
out="$work/package"
stage="$out/talvex-vivoravi-$version-windows-x64"
rm -rf "$out"
mkdir -p "$stage/presets" "$stage/docs" "$stage/licenses"

cp -a "$artefacts/VST3/TALVEX VIVORAVI.vst3" "$stage/"
cp "$artefacts/Standalone/TALVEX VIVORAVI.exe" "$work/build/vivoravi-render.exe" "$stage/"
cp "$work/build/presets/vst3/"*.vstpreset "$stage/presets/"
cp "$root/docs/manual.md" "$stage/docs/"
# the pictures the manual shows
grep -o '([a-z0-9-]*\.png)' "$root/docs/manual.md" | tr -d '()' | sort -u | while read -r picture; do
    cp "$root/docs/$picture" "$stage/docs/"
done
cp "$root/packaging/copyright" "$stage/copyright.txt"
cp "$work/third-party.txt" "$stage/"
# the terms of the libraries linked in, from their source packages
for folder in "$work"/sources/*/src; do
    name="$(basename "$(dirname "$folder")")"
    name="${name//:/_}" # an epoch's colon is not allowed in a Windows file name
    if [ -f "$folder/debian/copyright" ]; then
        cp "$folder/debian/copyright" "$stage/licenses/$name.txt"
    else
        cat "$folder"/COPYING* "$folder"/LICENSE* > "$stage/licenses/$name.txt" 2> /dev/null || true
    fi
    [ -s "$stage/licenses/$name.txt" ] || { echo "windows-package: no licence text for $name" >&2; exit 1; }
done

(cd "$out" && zip -q -r -X "$(basename "$stage").zip" "$(basename "$stage")")
installer="$out/talvex-vivoravi-$version-windows-x64-setup.exe"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$installer" "$root/packaging/windows/installer.nsi"
echo "zip: $out/$(basename "$stage").zip ($(du -h "$out/$(basename "$stage").zip" | cut -f1))"
echo "installer: $installer ($(du -h "$installer" | cut -f1))"

# The installer under wine: install silently, check the files, run the installed renderer, uninstall, check.
export WINEPREFIX="$out/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap '/usr/lib/wine/wineserver -k 2> /dev/null || true; rm -rf "$WINEPREFIX"' EXIT
"$wine" "$installer" /S
/usr/lib/wine/wineserver -w
drive="$WINEPREFIX/drive_c"
expected=(
    "Program Files/Common Files/VST3/TALVEX VIVORAVI.vst3/Contents/x86_64-win/TALVEX VIVORAVI.vst3"
    "Program Files/TALVEX VIVORAVI/TALVEX VIVORAVI.exe"
    "Program Files/TALVEX VIVORAVI/vivoravi-render.exe"
    "Program Files/TALVEX VIVORAVI/uninstall.exe"
    "Program Files/TALVEX VIVORAVI/docs/manual.md"
    "Program Files/TALVEX VIVORAVI/licenses/flac-1.4.2+ds-2.txt"
    "ProgramData/VST3 Presets/TALVEX/TALVEX VIVORAVI/$(ls "$stage/presets" | head -n 1)"
)
for file in "${expected[@]}"; do
    [ -f "$drive/$file" ] || { echo "windows-package: the installer did not install C:/$file" >&2; exit 1; }
done
cmp "$drive/${expected[0]}" "$stage/${expected[0]#Program Files/Common Files/VST3/}"
presets="$(ls "$drive/ProgramData/VST3 Presets/TALVEX/TALVEX VIVORAVI" | wc -l)"
echo "installed under wine: the VST3, the application, the renderer, the manual, $presets presets, the uninstaller"
"$wine" "C:\\Program Files\\TALVEX VIVORAVI\\vivoravi-render.exe" --preset 2 --plot "Z:${out//\//\\}\\installed-plot.png" > /dev/null
[ -s "$out/installed-plot.png" ] || { echo "windows-package: the installed renderer did not run" >&2; exit 1; }
echo "the installed renderer runs"
"$wine" "C:\\Program Files\\TALVEX VIVORAVI\\uninstall.exe" /S
/usr/lib/wine/wineserver -w
sleep 2 # the uninstaller copies itself to a temporary folder and finishes from there
left="$( { find "$drive/Program Files/TALVEX VIVORAVI" "$drive/Program Files/Common Files/VST3/TALVEX VIVORAVI.vst3" \
             "$drive/ProgramData/VST3 Presets/TALVEX" 2> /dev/null || true; } | head -n 5)"
if [ -n "$left" ]; then
    echo "windows-package: the uninstaller left: $left" >&2
    exit 1
fi
echo "uninstalled under wine: nothing left"
