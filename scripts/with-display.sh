#!/usr/bin/env bash
# Runs a command under its own Xvfb server and D-Bus session (for WebKit views,
# GTK widgets and AT-SPI), whatever display the caller has.
set -euo pipefail

tmp="$(mktemp -d)"
trap 'kill "${xvfb_pid:-}" 2>/dev/null || true; rm -rf "$tmp"' EXIT

# VANTREL_SCREEN_SIZE changes the screen (a benchmark at 1920x1080).
Xvfb -displayfd 6 -screen 0 "${VANTREL_SCREEN_SIZE:-1440x900}x24" -nolisten tcp +extension GLX 6>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [ -s "$tmp/display" ] && break
    sleep 0.05
done
if [ ! -s "$tmp/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$tmp/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$(head -n1 "$tmp/display")"
export GDK_BACKEND=x11
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=0
# A TERM or INT sent to this script (a run stopped by hand, a time limit)
# goes on to the command and what it started, so that a test program names
# the test it was in; dbus-run-session would leave its command running.
dbus-run-session -- "$@" <&0 &
session=$!
pass_on() {
    # Everything under the session, found before any of it ends.
    local found=() level=("$session") next=() pid
    while ((${#level[@]} > 0)); do
        next=()
        for pid in "${level[@]}"; do
            mapfile -t -O "${#next[@]}" next < <(pgrep -P "$pid" || true)
        done
        found+=("${next[@]}")
        level=("${next[@]}")
    done
    for pid in "${found[@]}"; do
        kill -s "$1" "$pid" 2>/dev/null || true
    done
}
trap 'pass_on TERM' TERM
trap 'pass_on INT' INT
status=0
while :; do
    wait "$session" && status=0 || status=$?
    kill -0 "$session" 2>/dev/null || break
done
exit "$status"
