#!/usr/bin/env bash
# Cross-builds the whole plug-in (VST3, LV2, Standalone, renderer) for ARM64, runs the ARM64 renderer under
# qemu-user on a fixed multi-setting test signal and compares every render with the native renderer's, byte
# for byte. Too slow for the test suite on two cores, which runs the engine-level comparison instead
# (scripts/arm64-engine-compare.sh, CTest engine_arm64).
#
# The arm64 libraries come from Debian's archive into a sysroot inside WORK_FOLDER, with an apt state of its
# own: nothing is installed on the build machine and no root access is needed.
#
# The sysroot also gets the package database dpkg would have written had it installed the packages there, so that
# a package made from the cross build (scripts/package.sh --arch arm64) has its dependencies computed for arm64.
#
# usage: arm64-cross-build.sh [--build-only] [WORK_FOLDER [NATIVE_RENDERER]]
#        defaults: build-arm64 and build/vivoravi-render (the main job or the test command builds it)
#        --build-only: the sysroot and the cross build (with the host probe of tests/host) only, no comparison
#        with the native build
# Exits 77 when the cross toolchain or qemu is missing (scripts/install-deps.sh installs both).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_only=0
if [ "${1:-}" = "--build-only" ]; then
    build_only=1
    shift
fi
work="$(realpath -m "${1:-$root/build-arm64}")"
native="$(realpath -m "${2:-$root/build/vivoravi-render}")"

for tool in aarch64-linux-gnu-g++ qemu-aarch64 apt-get dpkg-deb sox cmake ninja; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done
if [ "$build_only" -eq 0 ] && [ ! -x "$native" ]; then
    echo "arm64-cross-build: no native renderer at $native (build it first: see the README)" >&2
    exit 1
fi

# The arm64 development packages of everything the plug-in and the renderer link or include, and the C++
# runtime the programs the build runs under qemu need.
packages=(
    libc6-dev libstdc++6 libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libebur128-dev libjack-jackd2-dev lv2-dev
)

sysroot="$work/sysroot"
apt_dir="$work/apt"
started=$SECONDS

# 1. The sysroot, made once per work folder and package list.
start=$SECONDS
if [ "$(cat "$sysroot/.complete" 2>/dev/null)" != "${packages[*]}" ]; then
    rm -rf "$sysroot" "$apt_dir"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/preferences.d" "$sysroot"
    : > "$apt_dir/status"
    # The machine's own Debian sources, read as arm64.
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null > "$apt_dir/sources.list" || true
    apt_options=(
        -o APT::Architecture=arm64 -o APT::Architectures=arm64
        -o Dir::State="$apt_dir" -o Dir::State::Lists="$apt_dir/lists" -o Dir::State::status="$apt_dir/status"
        -o Dir::Cache="$apt_dir/cache" -o Dir::Etc::SourceList="$apt_dir/sources.list"
        -o Dir::Etc::SourceParts=/etc/apt/sources.list.d -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d"
        -o Debug::NoLocking=1 -q)
    apt-get "${apt_options[@]}" update > "$work/apt-update.log"
    apt-get "${apt_options[@]}" install -y --download-only --no-install-recommends "${packages[@]}" \
        > "$work/apt-download.log"
    for deb in "$apt_dir"/cache/archives/*.deb; do
        dpkg-deb -x "$deb" "$sysroot"
    done
    # Absolute links (libz.so -> /lib/...) point into the sysroot instead of the build machine.
    find "$sysroot" -type l -lname '/*' | while read -r link; do
        ln -sfn "$sysroot$(readlink "$link")" "$link"
    done
    echo "${packages[*]}" > "$sysroot/.complete"
fi

# The sysroot's package database: status, and for every package its file list (with the sysroot's paths, where
# dpkg-shlibdeps finds the libraries) and its symbols and shlibs files.
dpkg_dir="$sysroot/var/lib/dpkg"
if [ ! -s "$dpkg_dir/status" ]; then
    rm -rf "$dpkg_dir"
    mkdir -p "$dpkg_dir/info" "$dpkg_dir/updates"
    echo 1 > "$dpkg_dir/info/format"   # info files of Multi-Arch: same packages are named package:arch
    control="$work/control"
    for deb in "$apt_dir"/cache/archives/*.deb; do
        rm -rf "$control"
        dpkg-deb -e "$deb" "$control"
        name="$(awk -F': ' '$1 == "Package" { p = $2 } $1 == "Architecture" { a = $2 } $1 == "Multi-Arch" { m = $2 }
                             END { print (m == "same" ? p ":" a : p) }' "$control/control")"
        { sed -n '/^Package:/p' "$control/control"; echo "Status: install ok installed"
          sed '/^Package:/d' "$control/control"; echo; } >> "$dpkg_dir/status.new"
        dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\.||' -e 's|/$||' -e '/^$/d' -e "s|^|$sysroot|" \
            > "$dpkg_dir/info/$name.list"
        for file in symbols shlibs; do
            if [ -f "$control/$file" ]; then cp "$control/$file" "$dpkg_dir/info/$name.$file"; fi
        done
    done
    rm -rf "$control"
    mv "$dpkg_dir/status.new" "$dpkg_dir/status"
fi
echo "sysroot: $(find "$apt_dir/cache/archives" -name '*.deb' | wc -l) arm64 packages, $((SECONDS - start)) s"

# 2. The cross build: the plug-in in its three formats, the renderer and the host probe (which loads the plug-ins
#    as a host would), without tests and benchmarks.
juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -n 1)")"
start=$SECONDS
export VIVORAVI_ARM64_SYSROOT="$sysroot"
cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/scripts/aarch64-sysroot.cmake" -DJUCE_DIR="$juce_dir" \
      -DVIVORAVI_BUILD_TESTS=OFF -DVIVORAVI_BUILD_BENCH=OFF -DVIVORAVI_BUILD_HOST_PROBE=ON > "$work/configure.log" \
    || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j"$(nproc)" > "$work/build.log" || { tail -n 60 "$work/build.log"; exit 1; }
echo "cross build: $((SECONDS - start)) s"

arm64_renderer="$work/build/vivoravi-render"
artefacts="$work/build/TalvexVivoravi_artefacts/Release"
for binary in "$arm64_renderer" "$artefacts/VST3/TALVEX VIVORAVI.vst3/Contents/aarch64-linux/TALVEX VIVORAVI.so" \
              "$artefacts/LV2/TALVEX VIVORAVI.lv2/libTALVEX VIVORAVI.so" "$artefacts/Standalone/TALVEX VIVORAVI" \
              "$work/build/tests/host/vivoravi_host_probe"; do
    if ! file -b "$binary" | grep -q 'ARM aarch64'; then
        echo "arm64-cross-build: $binary is not an ARM64 binary: $(file -b "$binary")" >&2
        exit 1
    fi
done
if [ "$build_only" -eq 1 ]; then
    echo "cross build done: $work/build (total $((SECONDS - started)) s)"
    exit 0
fi
# The files the build writes with its own programs (run under qemu here) must match the native build's.
native_build="$(dirname "$native")"
native_lv2="$native_build/TalvexVivoravi_artefacts/Release/LV2/TALVEX VIVORAVI.lv2"
for ttl in "$native_lv2"/*.ttl; do
    ttl="$(basename "$ttl")"
    if ! cmp -s "$artefacts/LV2/TALVEX VIVORAVI.lv2/$ttl" "$native_lv2/$ttl"; then
        echo "arm64-cross-build: the LV2 $ttl differs from the native build's ($native_lv2)" >&2
        exit 1
    fi
done
if ! diff -r "$work/build/presets" "$native_build/presets" > /dev/null; then
    echo "arm64-cross-build: the factory preset files differ from the native build's" >&2
    exit 1
fi
echo "LV2 description and factory preset files: the same as the native build's"

# 3. Renders of one fixed test signal, native and ARM64, with HQ off and on.
renders="$work/renders"
rm -rf "$renders"
mkdir -p "$renders/x86_64" "$renders/aarch64"
input="$renders/input.wav"
# 4 s of stereo test signal in sox's repeatable mode: a low tone left, a high tone right, a sweep and noise on both.
sox -R -n -r 48000 -b 32 -e floating-point -c 2 "$input" \
    synth 4 sine 55 sine 3100 synth 4 sine mix 40-16000 synth 4 pinknoise mix gain -6

settings=(
    "default|"
    "every|--set bassamount=60 --set basscomp=100 --set clarity=100 --set midfocus=100 --set air=100 --set drive=60 --set harmonicsamount=80 --set width=100 --set monobasson=1 --set outputdrive=60 --set ceiling=-3 --set clarityfreq=0.8 --set airfreq=12000 --set input=3 --set mix=85 --set output=4"
    "even|--set harmonicsmode=1 --set drive=50 --set harmonicsamount=70 --set outputdrive=40 --set bassamount=-40"
    "mono-solo|--set monobasson=1 --set monobassolo=1 --set monobass=160"
    "loud-block331|--set output=12 --set ceiling=-1 --set midfocus=30 --block 331"
    "preset3-block64-keep|--preset 3 --block 64 --keep-latency"
)
native_time=0
arm64_time=0
count=0
for hq in 0 1; do
    for entry in "${settings[@]}"; do
        name="${entry%%|*}-hq$hq"
        read -r -a options <<< "${entry#*|}"
        start=$SECONDS
        "$native" --set oversample=$hq "${options[@]}" "$input" "$renders/x86_64/$name.wav" > /dev/null
        native_time=$((native_time + SECONDS - start))
        start=$SECONDS
        qemu-aarch64 -L "$sysroot" "$arm64_renderer" --set oversample=$hq "${options[@]}" "$input" \
            "$renders/aarch64/$name.wav" > /dev/null
        arm64_time=$((arm64_time + SECONDS - start))
        count=$((count + 1))
    done
done
echo "renders: native $native_time s, aarch64 under qemu $arm64_time s"

different=0
for native_render in "$renders"/x86_64/*.wav; do
    name="$(basename "$native_render")"
    if ! cmp -s "$native_render" "$renders/aarch64/$name"; then
        echo "DIFFERS: $name"
        different=1
    fi
done
if [ "$different" -ne 0 ]; then
    exit 1
fi
echo "all $count renders bit-identical between x86-64 and aarch64 (total $((SECONDS - started)) s)"
