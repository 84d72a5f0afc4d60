#!/usr/bin/env bash
# Pictures of the library panel as a person opens it in a fresh profile:
# its shortcut opens it on the Notebook, the Logbook and history shortcuts
# switch it. Runs the built program under its own Xvfb.
#   scripts/library-screenshot.sh out-folder            # light
#   scripts/library-screenshot.sh --dark out-folder     # dark
# Writes notebook.png, logbook.png and history.png in the folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

if [ -z "${VANTREL_SCREENSHOT_INSIDE:-}" ]; then
    export VANTREL_SCREENSHOT_INSIDE=1
    exec "$ROOT/scripts/with-display.sh" "$0" "$@"
fi

appearance=light
if [ "${1:-}" = "--dark" ]; then
    appearance=dark
    shift
fi
output="$(realpath -m "${1:-library-screenshots}")"
mkdir -p "$output"

home="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
mkdir -p "$XDG_CONFIG_HOME/Vantrel"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"appearanceMode":"%s"}\n' "$appearance" \
    >"$XDG_CONFIG_HOME/Vantrel/preferences.json"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 2
xdotool windowfocus --sync "$browser"
xdotool key --clearmodifiers ctrl+j
sleep 1.5
import -window "$browser" "$output/notebook.png"
xdotool key --clearmodifiers ctrl+shift+l
sleep 1.5
import -window "$browser" "$output/logbook.png"
xdotool key --clearmodifiers ctrl+y
sleep 1.5
import -window "$browser" "$output/history.png"
echo "$output"
