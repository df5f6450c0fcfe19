#!/usr/bin/env bash
# Builds the Debian package: installs the dependencies, builds what the package holds in Release and runs
# `cpack -G DEB`. The package lands in build/package/ (talvex-vivoravi_<version>-1_<arch>.deb).
#   scripts/package.sh [--arch arm64]
# With --arch arm64 the package is cross-built for ARM64 (scripts/arm64-cross-build.sh --build-only, in the work
# folder build-arm64/ or VIVORAVI_ARM64_DIR), its dependencies computed by dpkg-shlibdeps against the arm64
# sysroot; it lands in build-arm64/build/package/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIVORAVI_BUILD_DIR:-$root/build}"
arch="$(dpkg --print-architecture)"
if [ "${1:-}" = "--arch" ]; then
    arch="${2:-}"
    shift 2 || true
fi
if [ $# -gt 0 ] || { [ "$arch" != "$(dpkg --print-architecture)" ] && [ "$arch" != arm64 ]; }; then
    echo "usage: package.sh [--arch arm64]" >&2
    exit 2
fi

"$root/scripts/install-deps.sh"

if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    work="$(realpath -m "${VIVORAVI_ARM64_DIR:-$root/build-arm64}")"
    "$root/scripts/arm64-cross-build.sh" --build-only "$work"
    build="$work/build"
else
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build "$build" -j"$(nproc)" --target TalvexVivoravi_VST3 TalvexVivoravi_LV2 TalvexVivoravi_Standalone \
        vivoravi-render vivoravi_presets vivoravi_package_files
fi
(cd "$build" && cpack -G DEB -B "$build/package")
ls "$build"/package/*.deb
