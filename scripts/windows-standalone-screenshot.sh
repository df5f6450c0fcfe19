#!/usr/bin/env bash
# Starts the Windows Standalone (from scripts/windows-cross-build.sh) under wine64 on a private Xvfb server, waits
# for its window and saves a screenshot of the screen, to compare the Windows panel with the Linux one by eye.
# usage: windows-standalone-screenshot.sh [WORK_FOLDER] OUT.png
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -eq 1 ]; then set -- "${VIVORAVI_WINDOWS_DIR:-$root/build-windows}" "$1"; fi
work="$(realpath "$1")"
out="$(realpath -m "$2")"
app="$work/build/TalvexVivoravi_artefacts/Release/Standalone/TALVEX VIVORAVI.exe"
[ -f "$app" ] || { echo "no Windows Standalone at $app (run scripts/windows-cross-build.sh first)" >&2; exit 1; }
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
install_missing wine64 xvfb x11-utils imagemagick xdotool

run() {
    export WINEPREFIX
    WINEPREFIX="$(mktemp -d)"
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    /usr/lib/wine/wine64 "$app" > "$WINEPREFIX.log" 2>&1 &
    local app_pid=$!
    local window=""
    for _ in $(seq 1 120); do
        window="$(xdotool search --name '^TALVEX VIVORAVI$' 2> /dev/null | head -n 1 || true)"
        [ -n "$window" ] && break
        sleep 1
    done
    local status=0
    if [ -n "$window" ]; then
        sleep 5 # the first paint and the images
        import -window root "$out"
        echo "the window appeared: screenshot in $out"
    else
        echo "the Standalone's window did not appear within 120 s" >&2
        status=1
    fi
    kill "$app_pid" 2> /dev/null || true
    /usr/lib/wine/wineserver -k 2> /dev/null || true
    rm -rf "$WINEPREFIX" "$WINEPREFIX.log"
    return $status
}
export -f run
export app out
"$root/scripts/with-xvfb.sh" bash -c run
