# Sourced by the offline-host render tests (lv2file, ecasound): skips (77) unless the host and sox are installed,
# makes a private LV2_PATH holding the bundle in $work (removed on exit) and writes the input both hosts render,
# $work/in.wav: 1.5 s of stereo 32-bit float, a sweep on the left and a tone on the right.
#   offline_host_setup HOST DEBIAN_PACKAGE LV2_BUNDLE
offline_host_setup() {
    local host="$1" package="$2" bundle="$3" tool
    for tool in "$host" sox; do
        if ! command -v "$tool" > /dev/null; then
            echo "skipped: $tool is not installed (Debian packages $package and sox)"
            exit 77
        fi
    done
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/lv2"
    ln -s "$bundle" "$work/lv2/vivoravi.lv2"
    sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/in.wav" synth 1.5 sine 60-9000 sine 2500 vol 0.5
}
