#!/usr/bin/env bash
# Runs the built VST3 and LV2 plug-ins in Ardour 7, headless (ardour7-lua with the dummy backend), and reports
# whether Ardour loads them, whether audio goes through them, whether their state survives a session reload, and
# what Ardour's own parameter controls read compared with the values the plug-in holds. A framework-free LV2 probe
# (tests/ardour/probe) shows how Ardour treats LV2 parameter properties in general, and a copy of the LV2 bundle
# with the other kind of number literals in its TTL shows whether that changes what Ardour reads.
#
#   scripts/ardour-check.sh [ARTEFACTS_DIR]     (default: build/TalvexVivoravi_artefacts/Release)
#
# Needs the Debian package `ardour` (not installed by install-deps.sh) and a C compiler with lv2-dev for the probe.
# Everything runs in a private temporary folder (its own HOME, configuration, cache, LV2_PATH and VST3_PATH);
# nothing is installed into ~/.lv2 or ~/.vst3. The logs stay in that folder, printed at the end.
# Exit status: 0 when both formats load, pass audio and restore their state after a reload; 1 otherwise.
# The control read-back and the VST3 preset load are reported, not judged: see tests/ardour/README.md.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
artefacts=${1:-$root/build/TalvexVivoravi_artefacts/Release}
lv2Bundle="$artefacts/LV2/TALVEX VIVORAVI.lv2"
vst3Bundle="$artefacts/VST3/TALVEX VIVORAVI.vst3"

if ! command -v ardour7-lua > /dev/null; then
    echo "ardour-check: ardour7-lua not found (install the Debian package ardour)" >&2
    exit 1
fi
for bundle in "$lv2Bundle" "$vst3Bundle"; do
    if [ ! -d "$bundle" ]; then
        echo "ardour-check: $bundle not found (build the plug-in first, or pass the artefacts folder)" >&2
        exit 1
    fi
done

work=$(mktemp -d /tmp/ardour-check.XXXXXX)
mkdir -p "$work/home" "$work/lv2" "$work/lv2-variant" "$work/vst3"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export VST3_PATH="$work/vst3" LV2_PATH="$work/lv2:/usr/lib/lv2"
cp -r "$lv2Bundle" "$work/lv2/"
cp -r "$vst3Bundle" "$work/vst3/"

lv2Uri=$(sed -n 's/^<\(https\?:[^>]*\)>$/\1/p' "$work/lv2/$(basename "$lv2Bundle")/manifest.ttl" | grep -v ':UI$' | head -n 1)

# Ardour lists a VST3 only once its scanner has written the plug-in's cache entry, and only while that entry is
# newer than the module: the scanner stamps it in whole seconds, so the fresh copy is dated back a minute first.
find "$work/vst3" -exec touch -d '1 minute ago' {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$work/vst3/$(basename "$vst3Bundle")" \
    > "$work/vst3-scan.log" 2>&1
vst3Uid=$(sed -n 's/.*VST3Info uid="\([0-9A-F]*\)".*/\1/p' "$work"/cache/ardour7/vst/*.v3i 2> /dev/null | head -n 1)

# The probe is built here rather than by CMake: it only serves this check.
probeBuilt=no
mkdir -p "$work/lv2/probe.lv2"
if cc -O1 -shared -fPIC -o "$work/lv2/probe.lv2/probe.so" "$root/tests/ardour/probe/probe.c" > "$work/probe-build.log" 2>&1; then
    cp "$root/tests/ardour/probe/manifest.ttl" "$root/tests/ardour/probe/probe.ttl" "$work/lv2/probe.lv2/"
    probeBuilt=yes
else
    rm -rf "$work/lv2/probe.lv2"
fi

session="$root/tests/ardour/vivoravi-session.lua"
run() { # log-name timeout-seconds command...
    local log="$work/$1.log" limit=$2
    shift 2
    timeout "$limit" "$@" > "$log" 2>&1
    local status=$?
    [ $status -eq 124 ] && echo "TIMEOUT after ${limit} s" >> "$log"
    grep -E '^(LOADED|SUMMARY|DESCRIPTOR|CONTROL|METER|PRESET|PROBE|STEP|ERROR|TIMEOUT|probe:)' "$log" | sed 's/^/  /'
    return $status
}
meter() { sed -n "s/^METER $2 *\(-\?[0-9.inf]*\)$/\1/p" "$work/$1.log" | head -n 1; }
within() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(a != "" && b != "" && d <= t) }'; }

failed=0
declare -A verdict
for format in LV2 VST3; do
    id=$lv2Uri
    [ "$format" = VST3 ] && id=$vst3Uid
    echo "== $format ($id)"
    dir="$work/session-$format"
    for step in create reload stateload; do
        echo " -- $step"
        run "$format-$step" 90 ardour7-lua "$session" "$step" "$format" "$dir" "$id"
    done

    loads=no; audio=no; restored=no
    grep -q '^LOADED' "$work/$format-create.log" && grep -q '^LOADED' "$work/$format-reload.log" && loads=yes
    defaults=$(meter "$format-create" defaults); written=$(meter "$format-create" host-written)
    reloaded=$(meter "$format-reload" reloaded)
    if [ -n "$defaults" ] && awk -v d="$defaults" 'BEGIN { exit !(d > -40) }' && within "$written" "$(awk -v d="$defaults" 'BEGIN { print d - 12 }')" 1; then
        audio=yes
    fi
    within "$reloaded" "$written" 0.5 && restored=yes
    different=$(grep -c '^CONTROL .*DIFFERENT' "$work/$format-create.log" "$work/$format-reload.log" "$work/$format-stateload.log" | awk -F: '{ s += $2 } END { print s }')
    total=$(grep -c '^CONTROL ' "$work/$format-create.log" "$work/$format-reload.log" "$work/$format-stateload.log" | awk -F: '{ s += $2 } END { print s }')
    preset="returned"
    grep -q '^PRESET loaded' "$work/$format-stateload.log" || preset="did not return (see $work/$format-stateload.log)"
    verdict[$format]="loads: $loads; processes audio: $audio (defaults ${defaults:-?} dBFS, output -12 dB gives ${written:-?}); state after reload: $restored (${reloaded:-?} dBFS); controls differing from the plug-in: $different of $total read-backs; preset load: $preset"
    [ "$loads$audio$restored" = yesyesyes ] || failed=1
done

# The same LV2 bundle with the other kind of number literal for lv2:default, lv2:minimum and lv2:maximum.
echo "== LV2 with the other kind of TTL number literals"
cp -r "$work/lv2/$(basename "$lv2Bundle")" "$work/lv2-variant/"
variantTtl="$work/lv2-variant/$(basename "$lv2Bundle")/dsp.ttl"
if grep -qE '^\s*lv2:(default|minimum|maximum)\s+-?[0-9]+\s*[;.]\s*$' "$variantTtl"; then
    variant="integer literals written as floats"
    sed -E -i 's/^(\s*lv2:(default|minimum|maximum)\s+-?[0-9]+)(\s*[;.]\s*)$/\1.0\3/' "$variantTtl"
else
    variant="float literals with an integral value written as integers"
    sed -E -i 's/^(\s*lv2:(default|minimum|maximum)\s+-?[0-9]+)\.0+(\s*[;.]\s*)$/\1\3/' "$variantTtl"
fi
echo " -- $variant"
LV2_PATH="$work/lv2-variant:/usr/lib/lv2" run LV2-variant 120 ardour7-lua "$session" create LV2 "$work/session-variant" "$lv2Uri"

if [ $probeBuilt = yes ]; then
    echo "== LV2 probe (tests/ardour/probe)"
    PROBE_SPONTANEOUS_RUN=100 run probe-create 120 ardour7-lua "$root/tests/ardour/lv2-probe.lua" create "$work/session-probe"
    PROBE_SPONTANEOUS_RUN=100 PROBE_ANNOUNCE_ON_RESTORE=1 run probe-reload 120 ardour7-lua "$root/tests/ardour/lv2-probe.lua" reload "$work/session-probe"
    if grep -q 'received .*patch#Get' "$work/probe-create.log" "$work/probe-reload.log"; then
        echo "  headless Ardour sent patch:Get"
    else
        echo "  headless Ardour sent no patch:Get"
    fi
else
    echo "== LV2 probe not built (see $work/probe-build.log)"
fi

echo "== Summary"
for format in LV2 VST3; do echo "$format: ${verdict[$format]}"; done
echo "logs: $work"
exit $failed
