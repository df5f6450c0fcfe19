#!/usr/bin/env bash
# Cross-builds the plug-in for Windows x86-64 with Debian's MinGW-w64: the VST3, the Standalone, the renderer
# (vivoravi-render.exe) and the host probe of tests/host, with the C and C++ runtimes linked statically. Then, unless
# --build-only, checks the result under wine64: the binaries import Windows system DLLs only, the files the build's
# own programs wrote (run under wine) equal the native build's when one is given, the kept render hashes
# (tests/engine/render-hashes.txt) hold for the Windows renderer and engine driver, the VST3 SDK's validator built for
# Windows passes on the bundle, and the host probe loads the VST3, processes, takes a factory preset and restores
# its state.
#
# Debian's framework package leaves out the copies of zlib, libpng, libjpeg, FLAC and Ogg/Vorbis the framework
# ships with, and Debian has none of them built for MinGW (libz-mingw-w64-dev is not used: it is another source
# package than the zlib Debian's security team updates). So they, and libebur128 for the renderer, are built here
# from Debian's source packages, fetched with apt-get source through an apt state of the work folder's own (the
# machine's mirrors, read as deb-src: nothing changes on the machine), verified and unpacked by dpkg-source (which
# checks every file against the .dsc's checksums, while apt checked the .dsc against the signed index) with
# Debian's patches applied, every one of them.
#
# The libraries that parse users' files (zlib, FLAC, Ogg, Vorbis) must be built from the newest revision Debian
# publishes for this release (the one with its security fixes): when the mirror cannot serve that revision whole,
# the build refuses, unless VIVORAVI_WINDOWS_ACCEPT_SOURCE names the older revision to take instead, as
# "package=version" (space-separated for several): a decision made by a person, visible in the build's log.
# libpng and libjpeg-turbo only decode the plug-in's own embedded artwork: the newest revision the mirror serves
# whole is taken. libebur128 reads no file (it measures samples): where its Debian patches cannot be had, it is
# built from the upstream release in its source package, checked against the .dsc's checksum.
#
# With --hashes-only (the suite's renderer_windows check) only the renderer and the engine driver are built, and
# only the kept render hashes are checked. Such a build is for that check alone and is never packaged
# (windows-package.sh refuses its folder): a library that reads users' files is then taken at the newest revision
# the mirror serves whole, said in the list of libraries, instead of refusing.
#
# usage: windows-cross-build.sh [--build-only | --hashes-only] [WORK_FOLDER [NATIVE_BUILD]]
#        WORK_FOLDER: default $VIVORAVI_WINDOWS_DIR or build-windows; NATIVE_BUILD (default build): a native build
#        whose presets and manual table the Windows build's own must equal (skipped when it has none)
# Installs what it needs from Debian (as root, or through sudo).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_only=0
hashes_only=0
if [ "${1:-}" = "--build-only" ]; then
    build_only=1
    shift
elif [ "${1:-}" = "--hashes-only" ]; then
    hashes_only=1
    shift
fi
work="$(realpath -m "${1:-${VIVORAVI_WINDOWS_DIR:-$root/build-windows}}")"
native_build="$(realpath -m "${2:-$root/build}")"
jobs="${VIVORAVI_JOBS:-$(nproc)}"
wine=/usr/lib/wine/wine64
started=$SECONDS

# 1. What the build needs from Debian.
needed=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 cmake ninja-build make pkg-config dpkg-dev
        apt file python3 juce-modules-source binutils-mingw-w64-x86-64)
missing=()
for package in "${needed[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo=sudo; fi
    echo "windows-cross-build: installing ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

mkdir -p "$work"
# A folder with this mark holds a build for the hash check only, which windows-package.sh refuses.
if [ "$hashes_only" -eq 1 ]; then
    date -u > "$work/hashes-only"
else
    rm -f "$work/hashes-only"
fi
prefix="$work/prefix"
sources="$work/sources"
apt_dir="$work/apt"
manifest="$work/third-party.txt"

# 2. Debian's source packages, through an apt state of our own that reads the machine's mirrors as deb-src.
apt_options=(-o Dir::State="$apt_dir" -o Dir::State::Lists="$apt_dir/lists" -o Dir::State::status="$apt_dir/status"
             -o Dir::Cache="$apt_dir/cache" -o Dir::Etc::SourceList="$apt_dir/sources.list"
             -o Dir::Etc::SourceParts=/nonexistent -o Dir::Etc::PreferencesParts="$apt_dir/preferences.d"
             -o Debug::NoLocking=1 -o APT::Sandbox::User=root -q)
if [ ! -s "$apt_dir/lists.complete" ]; then
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/preferences.d"
    : > "$apt_dir/status"
    {
        # one-line sources: every "deb" line again as "deb-src"
        sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2> /dev/null || true
        # deb822 sources: every stanza with Types: deb, one deb-src line per suite
        for file in /etc/apt/sources.list.d/*.sources; do
            [ -f "$file" ] || continue
            awk 'function flush() { if (types ~ /(^| )deb( |$)/ && uris != "" && enabled != "no") {
                     n = split(suites, s, " "); m = split(uris, u, " ");
                     for (j = 1; j <= m; j++) for (i = 1; i <= n; i++) print "deb-src " u[j] " " s[i] " " comps }
                     types = uris = suites = comps = enabled = "" }
                 /^[ \t]*$/ { flush(); next }
                 /^Types:/ { types = substr($0, 8) } /^URIs:/ { uris = substr($0, 7) }
                 /^Suites:/ { suites = substr($0, 9) } /^Components:/ { comps = substr($0, 13) }
                 /^Enabled:/ { enabled = $2 }
                 END { flush() }' "$file"
        done
    } | sort -u > "$apt_dir/sources.list"
    apt-get "${apt_options[@]}" update > "$work/apt-update.log" 2>&1 || { cat "$work/apt-update.log"; exit 1; }
    date -u > "$apt_dir/lists.complete"
fi

# The versions of a source package in the index, newest first.
versions_of() {
    local list=() version i j
    mapfile -t list < <(apt-cache "${apt_options[@]}" showsrc --only-source "$1" | awk '/^Version:/ { print $2 }' | sort -u)
    for ((i = 0; i < ${#list[@]}; i++)); do
        for ((j = i + 1; j < ${#list[@]}; j++)); do
            if dpkg --compare-versions "${list[j]}" gt "${list[i]}"; then
                version="${list[i]}"; list[i]="${list[j]}"; list[j]="$version"
            fi
        done
    done
    printf '%s\n' "${list[@]}"
}

# Fetches and unpacks one source package with Debian's patches applied; sets source_dir. $2 is the library's class:
# user-files, artwork or no-files (see the top of this script).
fetch_source() {
    local package="$1" class="$2" newest version folder dsc series applied
    local -a versions
    mapfile -t versions < <(versions_of "$package")
    if [ ${#versions[@]} -eq 0 ] || [ -z "${versions[0]}" ]; then
        echo "windows-cross-build: the source index has no $package" >&2
        exit 1
    fi
    newest="${versions[0]}"
    for version in "${versions[@]}"; do
        if [ "$class" = user-files ] && [ "$version" != "$newest" ] && [ "$hashes_only" -eq 0 ] \
           && [[ " ${VIVORAVI_WINDOWS_ACCEPT_SOURCE:-} " != *" $package=$version "* ]]; then
            continue
        fi
        folder="$sources/$package-$version"
        if [ -f "$folder/.complete" ]; then
            source_dir="$folder/src"
            return 0
        fi
        rm -rf "$folder"
        mkdir -p "$folder"
        if ! (cd "$folder" && apt-get "${apt_options[@]}" source --download-only "$package=$version" \
                > "$folder/download.log" 2>&1); then
            echo "windows-cross-build: $package $version cannot be had whole from the mirror:" \
                 "$(grep -m 1 '^E:' "$folder/download.log")"
            if [ "$class" = no-files ] && dsc="$(ls "$folder"/*.dsc 2> /dev/null | head -n 1)" && [ -n "$dsc" ]; then
                unpack_upstream "$package" "$version" "$folder" "$dsc"
                return 0
            fi
            continue
        fi
        dsc="$(ls "$folder"/*.dsc | head -n 1)"
        # dpkg-source checks every file against the .dsc's sizes and checksums and applies the patches.
        dpkg-source --no-copy -x "$dsc" "$folder/src" > "$folder/unpack.log" 2>&1 \
            || { cat "$folder/unpack.log"; echo "windows-cross-build: $package $version failed its checks" >&2; exit 1; }
        series="$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$folder/src/debian/patches/series" 2> /dev/null || true)"
        applied="$(cat "$folder/src/.pc/applied-patches" 2> /dev/null || true)"
        if [ "$series" != "$applied" ]; then
            echo "windows-cross-build: $package $version: not every Debian patch is applied" >&2
            exit 1
        fi
        echo "$package $version ($class): Debian source package, $(echo -n "$series" | grep -c . || true) patches" \
             "applied: $(echo $series)" >> "$manifest"
        if [ "$version" != "$newest" ]; then
            echo "  not the newest revision ($newest, which the mirror could not serve whole)$(
                  [ "$class" = user-files ] && if [ "$hashes_only" -eq 1 ]; then echo ": taken for the hash check only"
                  else echo ": accepted by VIVORAVI_WINDOWS_ACCEPT_SOURCE"; fi)" >> "$manifest"
        fi
        touch "$folder/.complete"
        source_dir="$folder/src"
        return 0
    done
    if [ "$class" = user-files ]; then
        echo "windows-cross-build: REFUSED: $package reads users' files and its newest Debian revision ($newest)," \
             "which carries Debian's security fixes, cannot be had whole from the mirror. To build with an older" \
             "revision after checking what it lacks, name it: VIVORAVI_WINDOWS_ACCEPT_SOURCE=\"$package=VERSION\"" >&2
    else
        echo "windows-cross-build: no revision of $package can be had from the mirror" >&2
    fi
    exit 1
}

# The upstream release inside a source package whose Debian part is missing, checked against the .dsc.
unpack_upstream() {
    local package="$1" version="$2" folder="$3" dsc="$4" orig line sum
    orig="$(ls "$folder"/*.orig.tar.* | head -n 1)"
    line="$(grep -E "^ [0-9a-f]{64} [0-9]+ $(basename "$orig")\$" "$dsc" | head -n 1)"
    sum="$(sha256sum "$orig" | cut -d ' ' -f 1)"
    if [ -z "$line" ] || [ "$(echo "$line" | awk '{ print $1 }')" != "$sum" ]; then
        echo "windows-cross-build: $(basename "$orig") does not match its .dsc" >&2
        exit 1
    fi
    mkdir -p "$folder/src"
    tar -xf "$orig" -C "$folder/src" --strip-components=1
    echo "$package $version (no-files): upstream release from the source package (sha256 checked against the" \
         ".dsc); its Debian patches could not be had from the mirror" >> "$manifest"
    touch "$folder/.complete"
    source_dir="$folder/src"
}

# 3. The libraries, static, into the prefix.
cross=(-DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -G Ninja)
export VIVORAVI_WINDOWS_PREFIX="$prefix"
cmake_library() { # name source-dir options...
    local name="$1" dir="$2"
    shift 2
    cmake -S "$dir" -B "$work/libs/$name" "${cross[@]}" "$@" > "$work/libs/$name.log" 2>&1 \
        && cmake --build "$work/libs/$name" -j"$jobs" >> "$work/libs/$name.log" 2>&1 \
        && cmake --install "$work/libs/$name" >> "$work/libs/$name.log" 2>&1 \
        || { tail -n 40 "$work/libs/$name.log"; echo "windows-cross-build: $name failed" >&2; exit 1; }
}

start=$SECONDS
libraries="zlib:user-files libpng1.6:artwork libjpeg-turbo:artwork libogg:user-files libvorbis:user-files
           flac:user-files libebur128:no-files"
library_choice="$libraries ${VIVORAVI_WINDOWS_ACCEPT_SOURCE:-}$([ "$hashes_only" -eq 1 ] && echo " hashes-only")"
if [ "$(cat "$prefix/.complete" 2> /dev/null)" != "$library_choice" ]; then
    rm -rf "$prefix" "$work/libs" "$manifest"
    mkdir -p "$prefix" "$work/libs"
    for entry in $libraries; do
        fetch_source "${entry%%:*}" "${entry#*:}"
        case "${entry%%:*}" in
        zlib)
            # zlib's own configure (its CMake build has no static-only mode); a copy, so the source stays clean.
            rm -rf "$work/libs/zlib"
            cp -a "$source_dir" "$work/libs/zlib"
            (cd "$work/libs/zlib" \
                && CHOST=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix AR=x86_64-w64-mingw32-ar \
                   RANLIB=x86_64-w64-mingw32-ranlib CFLAGS="-O2" ./configure --static --prefix="$prefix" \
                && make -j"$jobs" libz.a && make install) > "$work/libs/zlib.log" 2>&1 \
                || { tail -n 40 "$work/libs/zlib.log"; exit 1; } ;;
        libpng1.6)
            cmake_library libpng "$source_dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
                -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" ;;
        libjpeg-turbo)
            # Without the SIMD code (it needs nasm); the plug-in decodes one embedded JPEG with it.
            cmake_library libjpeg "$source_dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
                -DWITH_SIMD=OFF
            # Debian's framework reads libjpeg's internals (it defines JPEG_INTERNALS), which upstream does not
            # install. And MinGW's jconfig.h leaves "boolean" out when the Windows headers came first, while the
            # framework wants libjpeg's own inside its namespace: the same type (unsigned char) either way.
            cp "$source_dir/jpegint.h" "$prefix/include/"
            sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* declared in the includer'"'"'s namespace too */|' \
                "$prefix/include/jconfig.h"
            grep -q 'typedef unsigned char boolean' "$prefix/include/jconfig.h" \
                || { echo "windows-cross-build: libjpeg's jconfig.h has changed" >&2; exit 1; } ;;
        libogg)
            cmake_library libogg "$source_dir" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF ;;
        libvorbis)
            cmake_library libvorbis "$source_dir" -DBUILD_TESTING=OFF ;;
        flac)
            # The library alone; FLAC's own fortify and stack-protector settings would pull in MinGW's libssp DLL.
            cmake_library flac "$source_dir" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
                -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=OFF \
                -DWITH_FORTIFY_SOURCE=OFF -DWITH_STACK_PROTECTOR=OFF ;;
        libebur128)
            cmake_library libebur128 "$source_dir" -DBUILD_STATIC_LIBS=ON -DENABLE_INTERNAL_QUEUE_H=ON ;;
        esac
    done
    echo "$library_choice" > "$prefix/.complete"
    echo "third-party libraries: $((SECONDS - start)) s"
fi
cat "$manifest"

# 4. The plug-in, the renderer and the host probe (the renderer alone for --hashes-only).
juce_dir="$(dirname "$(dpkg -L juce-modules-source | grep '/JUCEConfig.cmake$' | head -n 1)")"
start=$SECONDS
host_probe=ON
targets=()
if [ "$hashes_only" -eq 1 ]; then
    host_probe=OFF
    targets=(--target vivoravi-render)
fi
PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:$prefix/share/pkgconfig" \
cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-x86_64.cmake" -DJUCE_DIR="$juce_dir" \
      -DVIVORAVI_BUILD_TESTS=OFF -DVIVORAVI_BUILD_BENCH=OFF -DVIVORAVI_BUILD_HOST_PROBE=$host_probe \
      > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
WINEPREFIX="$work/wineprefix-build" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    cmake --build "$work/build" -j"$jobs" "${targets[@]}" > "$work/build.log" 2>&1 \
    || { tail -n 60 "$work/build.log"; exit 1; }
WINEPREFIX="$work/wineprefix-build" /usr/lib/wine/wineserver -k 2> /dev/null || true
echo "cross build: $((SECONDS - start)) s"

artefacts="$work/build/TalvexVivoravi_artefacts/Release"
vst3="$artefacts/VST3/TALVEX VIVORAVI.vst3"
binaries=("$vst3/Contents/x86_64-win/TALVEX VIVORAVI.vst3" "$artefacts/Standalone/TALVEX VIVORAVI.exe"
          "$work/build/vivoravi-render.exe" "$work/build/tests/host/vivoravi_host_probe.exe")
if [ "$hashes_only" -eq 1 ]; then
    binaries=("$work/build/vivoravi-render.exe")
fi
# Only Windows' own DLLs may be imported: no MinGW runtime DLL is shipped.
system_dlls='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|shlwapi|version|winmm|imm32|ws2_32|wsock32|wininet|rpcrt4|msvcrt|dwmapi|uxtheme|d2d1|d3d11|dxgi|dwrite|opengl32|setupapi|crypt32|iphlpapi|winspool\.drv|bcrypt|shcore|dsound|avrt|api-ms-win-[a-z0-9-]+)\.dll$'
for binary in "${binaries[@]}"; do
    if ! file -b "$binary" | grep -q 'PE32+ executable.*x86-64'; then
        echo "windows-cross-build: $binary is not a Windows x86-64 binary: $(file -b "$binary")" >&2
        exit 1
    fi
    foreign="$(x86_64-w64-mingw32-objdump -p "$binary" | awk '/DLL Name:/ { print tolower($3) }' | grep -Ev "$system_dlls" || true)"
    if [ -n "$foreign" ]; then
        echo "windows-cross-build: $(basename "$binary") imports DLLs Windows does not have: $foreign" >&2
        exit 1
    fi
done
if [ "$hashes_only" -eq 0 ]; then
    exports="$(x86_64-w64-mingw32-objdump -p "${binaries[0]}" | awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 } on { print $NF }' | sort | tr '\n' ' ')"
    echo "the VST3 exports: $exports"
    if [ "$exports" != "ExitDll GetPluginFactory InitDll " ]; then
        echo "windows-cross-build: the VST3 must export GetPluginFactory, InitDll and ExitDll only" >&2
        exit 1
    fi
fi
echo "binaries: Windows x86-64, importing Windows system DLLs only"
if [ "$hashes_only" -eq 0 ]; then
    # What a host built with MSVC calls through: nothing in the VST3 interfaces that GCC lays out or calls differently.
    modules="$(sed -n 's/^JUCE_MODULES_DIR:INTERNAL=//p' "$work/build/CMakeCache.txt")"
    python3 "$root/scripts/vst3-abi-scan.py" "$modules/juce_audio_processors/format_types/VST3_SDK" \
        || { echo "windows-cross-build: the VST3 interfaces hold something MSVC and GCC treat differently" >&2; exit 1; }
fi
if [ "$build_only" -eq 1 ]; then
    echo "cross build done: $work/build (total $((SECONDS - started)) s)"
    exit 0
fi

# 5. Checks under wine, in a wine prefix of this run's own.
export WINEPREFIX="$work/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
trap '/usr/lib/wine/wineserver -k 2> /dev/null || true; rm -rf "$WINEPREFIX"' EXIT
windows_path() { echo "Z:${1//\//\\}"; }

# The files the build wrote with its own programs, run under wine, equal the native build's.
if [ "$hashes_only" -eq 0 ] && [ -d "$native_build/presets" ]; then
    diff -r "$work/build/presets" "$native_build/presets" > /dev/null \
        || { echo "windows-cross-build: the factory preset files differ from the native build's" >&2; exit 1; }
    cmp "$work/build/docs/control-table.md" "$native_build/docs/control-table.md" \
        || { echo "windows-cross-build: the manual's control table differs from the native build's" >&2; exit 1; }
    echo "factory preset files and the manual's control table: the same as the native build's"
fi

# The kept hashes, through small wrappers that run the Windows programs under wine with Windows paths.
wrappers="$work/wrappers"
mkdir -p "$wrappers"
for program in vivoravi-render:build/vivoravi-render.exe vivoravi-engine-render:engine-driver/vivoravi-engine-render.exe; do
    cat > "$wrappers/${program%%:*}" <<EOF
#!/usr/bin/env bash
args=()
for a in "\$@"; do
    case "\$a" in /*) args+=("Z:\${a//\\//\\\\}") ;; *) args+=("\$a") ;; esac
done
exec "$wine" "$work/${program#*:}" "\${args[@]}"
EOF
    chmod +x "$wrappers/${program%%:*}"
done
cmake -S "$root/tests/engine" -B "$work/engine-driver" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-x86_64.cmake" > "$work/engine-driver.log" 2>&1 \
    && cmake --build "$work/engine-driver" -j"$jobs" >> "$work/engine-driver.log" 2>&1 \
    || { tail -n 40 "$work/engine-driver.log"; exit 1; }
start=$SECONDS
rm -rf "$work/render-hashes"
python3 "$root/tests/engine/render_hashes.py" "$wrappers/vivoravi-render" "$wrappers/vivoravi-engine-render" \
    "$work/render-hashes"
echo "render hashes under wine: $((SECONDS - start)) s"
if [ "$hashes_only" -eq 1 ]; then
    echo "windows renderer and engine driver: the kept hashes hold (total $((SECONDS - started)) s)"
    exit 0
fi

# The VST3 SDK's validator, built for Windows, on the bundle.
validator="${VIVORAVI_VALIDATORS_DIR:-$root/../shared/tools}/windows/vst3-validator.exe"
if [ -f "$validator" ]; then
    start=$SECONDS
    "$wine" "$validator" -e "$(windows_path "$vst3")" > "$work/vst3-validator.log" 2>&1 \
        || { tail -n 60 "$work/vst3-validator.log"; echo "windows-cross-build: the VST3 validator failed" >&2; exit 1; }
    echo "vst3-validator -e under wine: $(grep -Eo '[0-9]+ tests passed, [0-9]+ tests failed' "$work/vst3-validator.log" | tail -n 1) ($((SECONDS - start)) s)"
else
    echo "vst3-validator.exe not found at $validator: not run"
fi

# The host probe loads the VST3 as a host would, processes, takes a factory preset and restores the state. It is
# given the module inside the bundle: the framework's VST3 hosting on Windows (7.0.5) loads a path as a DLL and
# finds no plug-in in a bundle folder (the SDK's validator above takes the bundle).
start=$SECONDS
"$wine" "$work/build/tests/host/vivoravi_host_probe.exe" vst3 "$(windows_path "${binaries[0]}")" \
    "$(windows_path "$work/build/presets/vst3/$(ls "$work/build/presets/vst3" | head -n 1)")" --state
echo "host probe under wine: $((SECONDS - start)) s"
echo "windows cross build and checks done (total $((SECONDS - started)) s)"
