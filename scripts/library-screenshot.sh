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

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
screenshot_begin library-screenshots "$@"
mkdir -p "$XDG_CONFIG_HOME/Vantrel"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"appearanceMode":"%s"}\n' "$appearance" \
    >"$XDG_CONFIG_HOME/Vantrel/preferences.json"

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
