#!/usr/bin/env bash
# Pictures of the welcome wizard's layout and glass steps as a new user
# reaches them: a fresh profile with reduced motion (no film), Return through
# the first steps, then the whole screen on the layout step (layout.png) and
# on the glass step (glass.png). With --right, the sidebar is already on the
# right and the glass follows the daylight.
# Runs the built program under its own Xvfb.
#   scripts/welcome-look-screenshot.sh [--right] out-folder
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

if [ -z "${VANTREL_SCREENSHOT_INSIDE:-}" ]; then
    export VANTREL_SCREENSHOT_INSIDE=1
    exec "$ROOT/scripts/with-display.sh" "$0" "$@"
fi

extra=""
if [ "${1:-}" = "--right" ]; then
    extra=',"sidebarOnRight":true,"glassMode":"dayCycle"'
    shift
fi
output="$(realpath -m "${1:-welcome-look-screenshots}")"
mkdir -p "$output"

home="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Vantrel"
printf '{"reduceMotion":true%s}\n' "$extra" >"$XDG_CONFIG_HOME/Vantrel/preferences.json"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window Vantrel)" || { echo "The window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 2
xdotool windowfocus --sync "$browser" || true
# Moves are taken 0.45 s apart at most: one Return a second.
for _ in 1 2 3 4; do
    xdotool key --clearmodifiers Return
    sleep 1
done
sleep 0.5
import -window root "$output/layout.png"
xdotool key --clearmodifiers Return
sleep 1.5
import -window root "$output/glass.png"
