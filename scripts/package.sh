#!/usr/bin/env bash
# Builds the Debian package: installs the dependencies, builds what the package holds in Release and runs
# `cpack -G DEB`. The package lands in build/package/ (talvex-vivoravi_<version>-1_<arch>.deb).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${VIVORAVI_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target TalvexVivoravi_VST3 TalvexVivoravi_LV2 TalvexVivoravi_Standalone \
    vivoravi-render vivoravi_presets vivoravi_package_files
(cd "$build" && cpack -G DEB -B "$build/package")
ls "$build"/package/*.deb
