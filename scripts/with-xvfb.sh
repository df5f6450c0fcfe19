#!/usr/bin/env bash
# Runs a command with DISPLAY pointing at a private Xvfb server, which is stopped afterwards.
set -euo pipefail
# The server picks a free display number itself and writes it to fd 3 once clients can connect (-displayfd):
# two runs started at once can no longer choose the same number, share one server, and have the first to finish
# stop the other's display under it. -noreset keeps atoms and properties alive between the short-lived clients.
number_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$number_file"' EXIT
for _ in $(seq 1 200); do
    if grep -q '^[0-9][0-9]*$' "$number_file" 2>/dev/null || ! kill -0 "$xvfb_pid" 2>/dev/null; then break; fi
    sleep 0.05
done
grep -q '^[0-9][0-9]*$' "$number_file" || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
display=":$(head -n 1 "$number_file")"
export DISPLAY="$display"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# Without a window manager, the window-manager atoms that JUCE looks up (and then uses) do not exist yet:
# create them, as a window manager would; VIVORAVI_BARE_X=1 leaves the server bare (no atom created).
[ -n "${VIVORAVI_BARE_X:-}" ] || for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING _NET_WM_STATE \
             _NET_WM_STATE_HIDDEN _NET_WM_STATE_FULLSCREEN _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_ABOVE \
             _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_WINDOW_TYPE_COMBO _NET_WM_ALLOWED_ACTIONS \
             _NET_FRAME_EXTENTS _NET_WORKAREA _NET_WM_NAME _NET_WM_PID _NET_WM_ICON _NET_ACTIVE_WINDOW \
             _MOTIF_WM_HINTS _WIN_HINTS KWM_WIN_DECORATION _KDE_NET_WM_WINDOW_TYPE_OVERRIDE XdndAware \
             UTF8_STRING _NET_WM_ACTION_CLOSE _NET_WM_ACTION_FULLSCREEN _NET_WM_ACTION_MINIMIZE \
             _NET_WM_ACTION_RESIZE; do
    xprop -root -f VIVORAVI_ATOM_PROBE 32a -set VIVORAVI_ATOM_PROBE "$atom" >/dev/null 2>&1 || true
done
"$@"
