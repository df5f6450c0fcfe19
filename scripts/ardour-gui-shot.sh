#!/usr/bin/env bash
# Shows the plug-in's own editor inside Ardour 7's GUI and takes screenshots of it: for each format, a session with
# one bus holding the plug-in is made headless (tests/ardour/vivoravi-session.lua, as in scripts/ardour-check.sh),
# marked as having the plug-in's window open (the state Ardour saves when a session is closed with a plug-in window
# showing), and opened in `ardour` on a private Xvfb server (scripts/with-xvfb.sh) with the dummy audio backend.
# Ardour then opens the plug-in's window itself, as it does for a user who left it open.
#
#   scripts/ardour-gui-shot.sh [OUTPUT_DIR [ARTEFACTS_DIR]]
#       OUTPUT_DIR     where the PNGs go (default /tmp/ardour-shots)
#       ARTEFACTS_DIR  default build/TalvexVivoravi_artefacts/Release
#   ARDOUR_GUI_SHOT_FORMATS="LV2 VST3"   the formats to show (default both)
#   ARDOUR_GUI_SHOT_TIMEOUT=240          seconds to wait for Ardour's plug-in window, per format
#
# Writes OUTPUT_DIR/ardour-lv2.png (the whole screen) and ardour-lv2-window.png (Ardour's plug-in window alone),
# and the same for vst3. Needs the Debian packages ardour, xvfb, x11-utils, xdotool and imagemagick.
# Everything runs in a private temporary folder (its own HOME, Ardour configuration and cache, LV2_PATH and
# VST3_PATH); it is removed after a successful run and kept, with Ardour's logs, after a failed one.
# Exit status 0 only when, for every format, Ardour's plug-in window appeared with the plug-in's own X window
# embedded in it and that window's area on screen is not mostly black; 1 otherwise.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

# Everything below runs with DISPLAY on a private Xvfb server, which with-xvfb.sh stops afterwards.
if [ -z "${ARDOUR_GUI_SHOT_ON_XVFB:-}" ]; then
    for tool in ardour ardour7-lua Xvfb xdpyinfo xwininfo xdotool import convert; do
        if ! command -v "$tool" > /dev/null; then
            echo "ardour-gui-shot: $tool not found (Debian packages: ardour xvfb x11-utils xdotool imagemagick)" >&2
            exit 1
        fi
    done
    ARDOUR_GUI_SHOT_ON_XVFB=1 exec "$root/scripts/with-xvfb.sh" "$0" "$@"
fi

started=$(date +%s)
out=${1:-/tmp/ardour-shots}
artefacts=${2:-$root/build/TalvexVivoravi_artefacts/Release}
formats=${ARDOUR_GUI_SHOT_FORMATS:-LV2 VST3}
limit=${ARDOUR_GUI_SHOT_TIMEOUT:-240}
mkdir -p "$out"
out=$(cd "$out" && pwd)

say() { echo "ardour-gui-shot: $*"; }
elapsed() { echo $(( $(date +%s) - started )); }

work=$(mktemp -d /tmp/ardour-gui-shot.XXXXXX)
mkdir -p "$work/home" "$work/lv2" "$work/vst3" "$work/config/ardour7"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
# LV2_PATH and VST3_PATH hold only our bundles (no other plug-in is visible to Ardour there).
export LV2_PATH="$work/lv2" VST3_PATH="$work/vst3"

ardourPid=""
stopArdour() {
    [ -n "$ardourPid" ] || return 0
    kill "$ardourPid" 2> /dev/null
    for _ in $(seq 1 150); do kill -0 "$ardourPid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$ardourPid" 2> /dev/null
    wait "$ardourPid" 2> /dev/null
    ardourPid=""
}
trap stopArdour EXIT

# Ardour's own files in the private configuration: ".a7" says the first-run wizard has been seen; the configuration
# shows the dummy backend (hidden by default), starts the engine of the last setup without the audio/MIDI dialog
# when a session is opened, and scans no plug-ins at start (Ardour reads its plug-in cache and the LV2 bundles).
touch "$work/config/ardour7/.a7"
cat > "$work/config/ardour7/config" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="discover-plugins-on-start" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="No MIDI I/O" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# A pointer left over a button shows a tooltip in the picture: keep it in the screen's corner.
read -r screenWidth screenHeight < <(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p')
xdotool mousemove "$((screenWidth - 1))" "$((screenHeight - 1))"

# X gives each client's resources one id range; the part of an id above this mask names the client (the default
# for Xvfb's 256 clients). The plug-in's editor opens its own X connection, so its window's ids differ from Ardour's.
clientMask=$(( ~0x1fffff ))

failed=0
results=()
for format in $formats; do
    lower=$(echo "$format" | tr '[:upper:]' '[:lower:]')
    case $format in
        LV2) bundle="$artefacts/LV2/TALVEX VIVORAVI.lv2" ;;
        VST3) bundle="$artefacts/VST3/TALVEX VIVORAVI.vst3" ;;
        *) say "unknown format $format (LV2 or VST3)"; failed=1; continue ;;
    esac
    say "== $format ($(elapsed) s)"
    if [ ! -d "$bundle" ]; then
        say "$bundle not found (build the plug-in first, or pass the artefacts folder)"
        failed=1; results+=("$format: bundle missing"); continue
    fi
    cp -r "$bundle" "$work/${lower}/"
    copy="$work/${lower}/$(basename "$bundle")"
    if [ "$format" = LV2 ]; then
        id=$(sed -n 's/^<\(https\?:[^>]*\)>$/\1/p' "$copy/manifest.ttl" | grep -v ':[A-Za-z0-9]*UI$' | head -n 1)
    else
        # As in ardour-check.sh: Ardour lists a VST3 once its scanner has written the cache entry, which must be
        # newer than the module (stamped in whole seconds, hence the copy dated back a minute).
        find "$copy" -exec touch -d '1 minute ago' {} +
        LD_LIBRARY_PATH=/usr/lib/ardour7 nice timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$copy" \
            > "$work/vst3-scan.log" 2>&1
        id=$(sed -n 's/.*VST3Info uid="\([0-9A-F]*\)".*/\1/p' "$work"/cache/ardour7/vst/*.v3i 2> /dev/null | head -n 1)
    fi
    if [ -z "$id" ]; then
        say "no plug-in id for the $format (see $work)"; failed=1; results+=("$format: no id"); continue
    fi

    dir="$work/session-$format"
    session="$dir/vivoravi-${lower}.ardour"
    say "creating the session with ardour7-lua ($id)"
    nice timeout 120 ardour7-lua "$root/tests/ardour/vivoravi-session.lua" create "$format" "$dir" "$id" \
        > "$work/$format-create.log" 2>&1
    if ! grep -q '^LOADED' "$work/$format-create.log" || [ ! -f "$session" ]; then
        say "ardour7-lua did not make the session (see $work/$format-create.log)"
        failed=1; results+=("$format: no session"); continue
    fi

    # The window state Ardour keeps for a plug-in window is named after the route's and the processor's ids.
    ids=$(awk -v id="$id" '
        /<Route / { if (match($0, / id="[0-9]+"/)) route = substr($0, RSTART + 5, RLENGTH - 6) }
        /<Processor / && index($0, "unique-id=\"" id "\"") { if (match($0, / id="[0-9]+"/)) { print route "-" substr($0, RSTART + 5, RLENGTH - 6); exit } }
    ' "$session")
    if [ -z "$ids" ] || grep -q '<Extra>' "$session"; then
        say "unexpected session file (no processor for $id, or already an <Extra> node): $session"
        failed=1; results+=("$format: session not as expected"); continue
    fi
    windowState="<Window name=\"P-$ids\" visible=\"1\" x-off=\"760\" y-off=\"440\" x-size=\"-1\" y-size=\"-1\" custom-ui=\"1\"/>"
    sed -i "s|^</Session>\$|  <Extra>\n    <UI>\n      $windowState\n    </UI>\n  </Extra>\n</Session>|" "$session"
    # Open the Mixer page, where the bus's strip shows the plug-in in its processor box.
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<instant>\n  <Main current-tab="mixer"/>\n</instant>\n' > "$dir/instant.xml"

    say "starting ardour on $DISPLAY with $session"
    nice ardour -n -a "$session" > "$work/$format-ardour.log" 2>&1 &
    ardourPid=$!

    # Ardour's plug-in windows are titled "ROUTE: PLUGIN (by MAKER) [FORMAT]".
    pattern="TALVEX VIVORAVI \\(by .*\\) \\[$format\\]\$"
    window=""; panel=""; black=""; shot=""; status="timeout"
    deadline=$(( $(date +%s) + limit ))
    while [ "$(date +%s)" -lt "$deadline" ]; do
        if ! kill -0 "$ardourPid" 2> /dev/null; then status="ardour exited"; break; fi
        [ -n "$window" ] || window=$(xdotool search --onlyvisible --name "$pattern" 2> /dev/null | head -n 1)
        if [ -n "$window" ]; then
            # The plug-in's editor: a viewable window inside Ardour's plug-in window created by another client.
            panel=""
            while read -r child _; do
                if (( (child & clientMask) != (window & clientMask) )); then panel=$child; break; fi
            done < <(xwininfo -tree -id "$window" 2> /dev/null | awk '$1 ~ /^0x[0-9a-f]+$/ { print $1 }')
            if [ -n "$panel" ] && xwininfo -id "$panel" 2> /dev/null | grep -q 'Map State: IsViewable'; then
                # Painted: the editor's area on screen is less than a quarter black (a window nobody has drawn
                # into stays black on Xvfb). Taken twice a second apart, so that a first paint in progress passes
                # only once it is complete.
                read -r px py pw ph < <(xwininfo -id "$panel" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }')
                import -window root "$work/$format-try.png" 2> /dev/null
                black=$(convert "$work/$format-try.png" -crop "${pw}x${ph}+${px}+${py}" +repage -colorspace gray \
                    -threshold 2% -format '%[fx:1-mean]' info: 2> /dev/null)
                if [ -n "$black" ] && awk -v b="$black" 'BEGIN { exit !(b < 0.25) }'; then
                    if [ "$shot" = painted ]; then status=found; break; fi
                    shot=painted
                else
                    shot=""
                fi
            fi
        fi
        sleep 1
    done

    screen="$out/ardour-${lower}.png"
    if [ "$status" = found ]; then
        mv "$work/$format-try.png" "$screen"
        read -r wx wy ww wh < <(xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } /^ *Width/ { w = $NF } /^ *Height/ { h = $NF } END { print x, y, w, h }')
        convert "$screen" -crop "${ww}x${wh}+${wx}+${wy}" +repage "$out/ardour-${lower}-window.png"
        title=$(xdotool getwindowname "$window")
        say "found \"$title\" (window $(printf '0x%x' "$window"), ${ww}x${wh} at $wx,$wy) after $(elapsed) s"
        say "the plug-in's editor inside it: window $panel, ${pw}x${ph} at $px,$py, $(awk -v b="$black" 'BEGIN { printf "%.1f", b * 100 }') % of it black"
        say "wrote $screen and $out/ardour-${lower}-window.png"
        results+=("$format: plug-in window shown ($title), editor ${pw}x${ph}")
    else
        import -window root "$out/ardour-${lower}-failed.png" 2> /dev/null
        say "$format: no plug-in window with the plug-in's editor drawn in it ($status after $(elapsed) s;" \
            "plug-in window: ${window:-none}, editor window: ${panel:-none}, black: ${black:-?})"
        say "windows on the screen:"
        xwininfo -root -tree | grep -E '^ {5,}0x' | grep -v 'has no name' | sed 's/^ */    /'
        say "screen as it was: $out/ardour-${lower}-failed.png; Ardour's log: $work/$format-ardour.log"
        failed=1; results+=("$format: FAILED ($status)")
    fi
    stopArdour
done

say "== summary ($(elapsed) s)"
for r in "${results[@]}"; do say "$r"; done
if [ $failed -eq 0 ]; then
    rm -rf "$work"
else
    say "work folder kept: $work"
fi
exit $failed
