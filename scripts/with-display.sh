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
dbus-run-session -- "$@"
