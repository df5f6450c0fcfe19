#!/usr/bin/env bash
# Cross-builds the engine driver (tests/engine) for ARM64, runs it under qemu-user and compares its output with
# the native driver's, sample by sample. Exits 77 (a skip for CTest) when the cross toolchain or qemu is missing.
# usage: arm64-engine-compare.sh NATIVE_DRIVER WORK_FOLDER
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
native="$1"
work="$2"

for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
        exit 77
    fi
done

mkdir -p "$work"
start=$SECONDS
cmake -S "$root/tests/engine" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/tests/engine/aarch64-linux-gnu.cmake" > "$work/configure.log"
cmake --build "$work/build" -j"$(nproc)" > "$work/build.log" || { cat "$work/build.log"; exit 1; }
echo "cross build: $((SECONDS - start)) s"

rm -rf "$work/x86_64" "$work/aarch64"
mkdir -p "$work/x86_64" "$work/aarch64"
start=$SECONDS
"$native" render "$work/x86_64"
echo "native render: $((SECONDS - start)) s"
start=$SECONDS
qemu-aarch64 -L /usr/aarch64-linux-gnu "$work/build/vivoravi-engine-render" render "$work/aarch64"
echo "aarch64 render under qemu: $((SECONDS - start)) s"

"$native" compare "$work/x86_64" "$work/aarch64"
