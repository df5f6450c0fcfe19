#!/usr/bin/env bash
# The Debian package test: builds the package from a finished build with CPack, checks it with lintian (no
# errors allowed), unpacks it into a temporary root with dpkg-deb and runs the renderer and both plug-ins from
# there (the VST3 by its bundle path, the LV2 by its URI with LV2_PATH pointing into the root).
#   scripts/test-package.sh BUILD_DIR HOST_PROBE [NATIVE_BUILD_DIR]
# The package of a cross build (scripts/package.sh --arch arm64) is checked in the same way, with its programs
# and the cross-built HOST_PROBE run under qemu-user on the build's sysroot, and compared with the package of the
# native build in NATIVE_BUILD_DIR: the same files, dependencies on the same packages, and the same demo rendered
# to the same bits.
# Exits with 77 (a skip for CTest) when one of the Debian tools it needs is missing.
set -euo pipefail
build="$(cd "$1" && pwd)"
probe="$2"
native_build="${3:-}"
uri="https://talvex.audio/plugins/vivoravi"
started=$SECONDS

for tool in cpack dpkg-deb dpkg-shlibdeps lintian lv2info sox; do
    if ! command -v "$tool" >/dev/null; then
        echo "package test skipped: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

# 1. The package builds.
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"; fail "cpack failed"
fi
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb="${debs[0]}"
echo "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB) in $((SECONDS - started)) s"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
[ -n "$depends" ] || fail "no runtime dependencies declared"

# A package for another architecture: its programs run under the emulator, on the build's sysroot.
arch="$(dpkg-deb -f "$deb" Architecture)"
run=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    emulator="qemu-$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_CPU 2>/dev/null)"
    if ! command -v "$emulator" >/dev/null; then
        echo "package test skipped: $emulator is not installed (scripts/install-deps.sh installs qemu-user)"
        exit 77
    fi
    sysroot="$(sed -n 's/^VIVORAVI_SYSROOT:INTERNAL=//p' "$build/CMakeCache.txt")"
    [ -d "$sysroot" ] || fail "the $arch build in $build names no sysroot"
    [ -n "$native_build" ] || fail "a package for $arch is compared with the native build's: give its folder"
    run=("$emulator" -L "$sysroot")
    echo "architecture $arch: programs run under $emulator"
fi

# 2. lintian: no errors; the tags it leaves are listed.
lintian_started=$SECONDS
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 && lintian_ok=1 || lintian_ok=0
grep -v '^N: ' "$work/lintian.log" | grep -v 'running with root privileges' || true
echo "lintian: $(grep -c '^E: ' "$work/lintian.log" || true) errors, $(grep -c '^W: ' "$work/lintian.log" || true) warnings ($((SECONDS - lintian_started)) s)"
[ "$lintian_ok" -eq 1 ] || fail "lintian reports errors"

# 3. The unpacked package holds what it should, and nothing that points into the build tree.
root="$work/root"
dpkg-deb -x "$deb" "$root"
vst3="$root/usr/lib/vst3/TALVEX VIVORAVI.vst3"
presets="$root/usr/share/vst3/presets/TALVEX/TALVEX VIVORAVI"
for f in "$vst3/Contents" "$root/usr/lib/lv2/TALVEX VIVORAVI.lv2/manifest.ttl" \
         "$root/usr/lib/lv2/talvex-vivoravi-presets.lv2/manifest.ttl" \
         "$presets/Mastering  -  Balanced.vstpreset" "$presets/Warm  &  Wide.vstpreset" \
         "$presets/Vocal Presence.vstpreset" "$presets/Tight Low End.vstpreset" \
         "$root/usr/bin/talvex-vivoravi" "$root/usr/bin/vivoravi-render" \
         "$root/usr/share/applications/talvex-vivoravi.desktop" \
         "$root/usr/share/icons/hicolor/256x256/apps/talvex-vivoravi.png" \
         "$root/usr/share/man/man1/vivoravi-render.1.gz" "$root/usr/share/man/man1/talvex-vivoravi.1.gz" \
         "$root/usr/share/doc/talvex-vivoravi/copyright" "$root/usr/share/doc/talvex-vivoravi/changelog.Debian.gz"; do
    [ -e "$f" ] || fail "missing from the package: ${f#"$root"}"
done
doc="$root/usr/share/doc/talvex-vivoravi"
[ -f "$doc/manual.md" ] || fail "missing from the package: /usr/share/doc/talvex-vivoravi/manual.md"
pictures=0
while IFS= read -r picture; do
    [ -f "$doc/$picture" ] || fail "the installed manual shows $picture, which is not installed beside it"
    pictures=$((pictures + 1))
done < <(grep -o '!\[[^]]*\]([^)]*)' "$doc/manual.md" | sed 's/^!\[[^]]*\](\(.*\))$/\1/' | sort -u)
echo "manual: installed with the $pictures pictures it shows"
if grep -rlF --binary-files=text "$build" "$root" >"$work/refs" 2>/dev/null; then
    cat "$work/refs"; fail "files in the package refer to the build tree $build"
fi

# 4. It works from there: the renderer renders, the VST3 loads (and takes an installed preset), the LV2 loads by
#    its URI from LV2_PATH, and lilv lists the four presets from the unpacked bundles only.
sox -q -n -r 48000 -c 2 -b 24 "$work/in.wav" synth 1 sine 220 sine 330 gain -6
"${run[@]}" "$root/usr/bin/vivoravi-render" --preset 2 "$work/in.wav" "$work/out.wav" || fail "the renderer failed"
frames="$(soxi -s "$work/out.wav" 2>/dev/null)"
[ "$frames" = "$(soxi -s "$work/in.wav" 2>/dev/null)" ] || fail "the rendered file has the wrong length"
echo "renderer: rendered $frames frames"

export HOME="$work/home"   # no plug-ins from the user's own folders
mkdir -p "$HOME"
"${run[@]}" "$probe" vst3 "$vst3" "$presets/Warm  &  Wide.vstpreset"
LV2_PATH="$root/usr/lib/lv2" "${run[@]}" "$probe" lv2 "$uri"
LV2_PATH="$root/usr/lib/lv2" lv2info "$uri" >"$work/lv2info.log" 2>&1 || { cat "$work/lv2info.log"; fail "lv2info failed"; }
grep -F "Bundle:" "$work/lv2info.log" | grep -qF "file://$root/" || fail "lv2info found the plug-in outside the unpacked root"
for name in "Mastering - Balanced" "Warm and Wide" "Vocal Presence" "Tight Low End"; do
    sed -n '/Presets:/,/^$/p' "$work/lv2info.log" | sed 's/^[[:space:]]*//' | grep -qxF "$name" \
        || fail "lilv does not list the preset \"$name\""
done
echo "lv2info: the plug-in and its 4 presets from the unpacked root"

# 5. Another architecture's package against the native build's: the same files (the VST3's binary folder named
#    for each architecture), dependencies on the same packages, and the main job's demo rendered to the same bits.
if [ ${#run[@]} -gt 0 ]; then
    if ! cpack -G DEB --config "$native_build/CPackConfig.cmake" -B "$work/native" >"$work/cpack-native.log" 2>&1; then
        cat "$work/cpack-native.log"; fail "cpack failed on the native build"
    fi
    native_deb="$(ls "$work"/native/*.deb)"
    native_root="$work/native-root"
    dpkg-deb -x "$native_deb" "$native_root"
    files() { (cd "$1" && find . | sed -E 's#/Contents/[a-z0-9_]+-linux#/Contents/ARCH-linux#' | LC_ALL=C sort); }
    diff <(files "$native_root") <(files "$root") \
        || fail "the files differ from the native package's ($(basename "$native_deb"))"
    names() { dpkg-deb -f "$1" Depends | sed -e 's/ *([^)]*)//g' -e 's/, */\n/g' | LC_ALL=C sort; }
    diff <(names "$native_deb") <(names "$deb") || fail "the dependencies differ from the native package's"
    echo "the same $(files "$root" | wc -l) files and dependencies as $(basename "$native_deb")"
    "$(dirname "${BASH_SOURCE[0]}")/demo-signal.sh" "$work/demo.wav"
    for hq in 0 1; do
        demo_settings=(--set clarity=45 --set bassamount=30 --set width=35 --set oversample=$hq)
        "$native_root/usr/bin/vivoravi-render" "${demo_settings[@]}" "$work/demo.wav" "$work/demo-native.wav" >/dev/null
        "${run[@]}" "$root/usr/bin/vivoravi-render" "${demo_settings[@]}" "$work/demo.wav" "$work/demo-$arch.wav" \
            >/dev/null
        cmp -s "$work/demo-native.wav" "$work/demo-$arch.wav" \
            || fail "the demo rendered with High Quality 4x $hq differs from the native package's render"
    done
    echo "the demo renders to the same bits as with the native package's renderer (High Quality 4x off and on)"
fi
echo "package test passed in $((SECONDS - started)) s"
