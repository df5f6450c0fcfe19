#!/usr/bin/env bash
# jalv (the LV2 reference host) in its console, under a private JACK dummy server: `controls` lists the parameters
# with their real defaults, `set` changes a port, a factory preset sets its port values, and the plug-in reports
# its latency on its monitor port.
#   usage: jalv-console-test.sh LV2_BUNDLE PRESET_BUNDLE PLUGIN_URI
set -euo pipefail
bundle="$1"; presets="$2"; uri="$3"

for tool in jalv jackd jack_wait; do
    if ! command -v "$tool" > /dev/null; then
        echo "skipped: $tool is not installed (Debian packages jalv and jackd2)"
        exit 77
    fi
done

work="$(mktemp -d)"
server="vivoravi-jalv-$$"
jackPid=""
cleanup() {
    if [ -n "$jackPid" ]; then kill "$jackPid" 2> /dev/null || true; wait "$jackPid" 2> /dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "jalv-console-test: $*" >&2; echo "--- jalv output:" >&2; cat "$work/jalv.log" >&2 || true; exit 1; }

mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/vivoravi.lv2"
ln -s "$presets" "$work/lv2/presets.lv2"
export LV2_PATH="$work/lv2" JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1

jackd --no-realtime -n "$server" -d dummy -r 48000 -p 512 > "$work/jackd.log" 2>&1 &
jackPid=$!
jack_wait -w -t 20 > /dev/null 2>&1 || { cat "$work/jackd.log" >&2; fail "the JACK dummy server did not start"; }

# The console reads one command per line; the pauses let the plug-in run blocks in between.
{
    sleep 1; echo "controls"
    sleep 0.5; echo "set clarity 45"
    sleep 0.5; echo "output = -6"
    sleep 0.5; echo "controls"
    echo "presets" # lists them, and loads their documents for `preset`
    sleep 0.5; echo "preset $uri/presets/warm-wide"
    sleep 1; echo "controls"
    echo "monitors"
    sleep 0.5
} | timeout 60 jalv -x -n "$server-client" "$uri" > "$work/jalv.log" 2>&1 || true

# The "SYMBOL = VALUE" lines of one listing of all parameters, in port order ("input" first, "drive" next). jalv
# lists them at start (1), for each `controls` (2: the defaults, 3: after `set`) and after applying a preset; the
# last one is the `controls` after the preset.
listing() {
    sed 's/^> //' "$work/jalv.log" | awk -v want="$1" '
        { line[NR] = $0 }
        END {
            for (i = 1; i <= NR; i++) if (line[i] ~ /^input = / && line[i + 1] ~ /^drive = /) total++
            if (want == "last") want = total
            for (i = 1; i <= NR; i++) {
                if (line[i] ~ /^input = / && line[i + 1] ~ /^drive = /) { n++; inside = (n == want) }
                else if (line[i] !~ / = /) inside = 0
                if (inside) print line[i]
            }
        }'
}
expect() { # listing symbol value
    listing "$1" | grep -qx "$2 = $3" || fail "listing $1: expected $2 = $3"
}

[ "$(listing 2 | wc -l)" -ge 21 ] || fail "controls did not list the 21 parameters"
for pair in input=0.000000 basscomp=8.000000 clarityfreq=0.540000 clarity=20.000000 airfreq=9500.000000 \
            air=10.000000 width=12.000000 monobass=100.000000 mix=100.000000 bypass=0.000000; do
    expect 2 "${pair%%=*}" "${pair#*=}"
done
echo "controls: the real defaults (Bass Comp 8, Dry / Wet 100, LC-EQ Frequency 9500, ...)"

expect 3 clarity 45.000000
expect 3 output -6.000000
echo "set: clarity 45 and output -6"

for name in "Mastering - Balanced" "Warm and Wide" "Vocal Presence" "Tight Low End"; do
    grep -qF "$uri/presets/" "$work/jalv.log" && grep -qF "($name)" "$work/jalv.log" || fail "presets: $name is not listed"
done
for pair in bassamount=-35.000000 basscomp=12.000000 clarityfreq=0.620000 clarity=24.000000 airfreq=6800.000000 \
            air=24.000000 width=22.000000 output=0.000000; do
    expect last "${pair%%=*}" "${pair#*=}"
done
echo "preset Warm and Wide: its port values"

# Silence from the dummy server: the output peaks read the floor of their range.
for symbol in outpeakl outpeakr; do
    sed 's/^> //' "$work/jalv.log" | grep -qx "$symbol = -100.000000" || fail "monitors: no $symbol at -100 dBFS"
done
echo "monitors: the output peak ports"
