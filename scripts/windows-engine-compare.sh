#!/usr/bin/env bash
# Cross-builds the engine driver (tests/engine) for Windows x86-64 with MinGW-w64, runs it under wine64 with the
# code chosen for this CPU, the AVX2 code and the portable code, and compares each output with the native driver's,
# sample by sample. Exits 77 (a skip for CTest) when MinGW-w64 or wine64 is missing.
# usage: windows-engine-compare.sh NATIVE_DRIVER WORK_FOLDER
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="$(realpath "$1")"
work="$(realpath -m "$2")"
wine=/usr/lib/wine/wine64

if ! command -v x86_64-w64-mingw32-g++-posix > /dev/null; then
    echo "SKIP: x86_64-w64-mingw32-g++-posix is not installed (scripts/install-deps.sh installs it)"
    exit 77
fi
if [ ! -x "$wine" ]; then
    echo "SKIP: $wine is not installed (scripts/install-deps.sh installs wine64)"
    exit 77
fi

mkdir -p "$work"
start=$SECONDS
cmake -S "$root/tests/engine" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-x86_64.cmake" > "$work/configure.log"
cmake --build "$work/build" -j"$(nproc)" > "$work/build.log" || { cat "$work/build.log"; exit 1; }
echo "cross build: $((SECONDS - start)) s"

# A wine prefix of this run's own, removed at the end; no dialogs, no Mono or Gecko installers.
export WINEPREFIX="$work/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX" "$work/x86_64" "$work/windows-"*
# The prefix's server is stopped before the prefix goes, so it writes nothing into a removed folder.
trap '/usr/lib/wine/wineserver -k 2> /dev/null || true; rm -rf "$WINEPREFIX"' EXIT

mkdir -p "$work/x86_64"
start=$SECONDS
"$native" render "$work/x86_64"
echo "native render: $((SECONDS - start)) s"

status=0
for code in chosen avx2 portable; do
    option=()
    if [ "$code" != chosen ]; then option=("--$code"); fi
    mkdir -p "$work/windows-$code"
    start=$SECONDS
    # Z: is the Unix root in every wine prefix.
    "$wine" "$work/build/vivoravi-engine-render.exe" render "Z:${work//\//\\}\\windows-$code" "${option[@]}"
    echo "windows render ($code code) under wine: $((SECONDS - start)) s"
    if "$native" compare "$work/x86_64" "$work/windows-$code"; then
        echo "windows ($code code): the same samples as the native driver"
    else
        echo "windows ($code code): DIFFERENT from the native driver"
        status=1
    fi
done
exit $status
