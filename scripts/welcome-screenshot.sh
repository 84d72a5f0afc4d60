#!/usr/bin/env bash
# Pictures of the whole welcome as a new user meets it, on a 1440 × 900
# screen: a fresh profile opens on the intro film, held on its last frame
# (welcome-intro.png), then Return leads through the nine steps of the
# wizard, one picture each (welcome-step-1-name.png … welcome-step-9-finale.png),
# a name typed on the first.
# Runs the built program under its own Xvfb.
#   scripts/welcome-screenshot.sh out-folder
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

if [ -z "${VANTREL_SCREENSHOT_INSIDE:-}" ]; then
    export VANTREL_SCREENSHOT_INSIDE=1
    export VANTREL_SCREEN_SIZE=1440x900
    exec "$ROOT/scripts/with-display.sh" "$0" "$@"
fi

output="$(realpath -m "${1:-welcome-screenshots}")"
mkdir -p "$output"

home="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
mkdir -p "$HOME"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window Vantrel)" || { echo "The window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
xdotool mousemove --window "$browser" 4 4
# The film's last frame holds from about 8.2 s.
sleep 10
import -window root "$output/welcome-intro.png"
xdotool key --clearmodifiers Return
sleep 2.5
names=(name browser search import layout glass agents terms finale)
for index in "${!names[@]}"; do
    if [ "$index" -eq 0 ]; then
        xdotool type --delay 40 "Camille"
        sleep 0.8
    fi
    import -window root "$output/welcome-step-$((index + 1))-${names[$index]}.png"
    if [ "$index" -lt 8 ]; then
        xdotool key --clearmodifiers Return
        sleep 2
    fi
done
ls "$output"
