#!/usr/bin/env bash
# Installs the Debian packages needed to build, test and run the plug-in. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source lv2-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxtst-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxcomposite-dev libgl-dev libcurl4-gnutls-dev libgtk-3-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev libebur128-dev
    libjack-jackd2-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev valgrind
    lilv-utils liblilv-dev sox xvfb x11-utils xauth imagemagick
    # LV2 hosts the suite runs the plug-in in (jalv's console under a JACK dummy server, lv2file, ecasound); the JACK server
    # and its tools also serve the stand-alone application's JACK test (CTest standalone_jack)
    jalv jackd2 lv2file ecasound
    python3-pil python3-numpy
    dpkg-dev lintian
    # the manual's signal-flow picture, rendered from docs/signal-flow.dot
    graphviz
    # runtime of the independent validators (pluginval, vst3-validator, lv2lint) that the suite runs
    libasound2 libfreetype6 libpng16-16 libjpeg62-turbo zlib1g libbrotli1 libflac12 libvorbis0a libvorbisenc2
    libvorbisfile3 libogg0 libx11-6 libxext6 libxinerama1 libxrandr2 libxcursor1 libxss1 liblilv-0-0 libelf1
    # the ARM64 cross build and emulator of the engine comparison (CTest engine_arm64) and of
    # scripts/arm64-cross-build.sh, which also checks its binaries with file
    g++-aarch64-linux-gnu qemu-user file
    # the Windows cross build of the engine comparison (CTest engine_windows) and of scripts/windows-cross-build.sh,
    # and wine64, which runs what it builds
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
