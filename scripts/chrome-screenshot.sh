#!/usr/bin/env bash
# Pictures of the window chrome as a person sees it in a fresh profile: the
# browser window in the top layout with a few tabs (pages served from
# 127.0.0.1, one nested under another), the colour workshop opened from the
# palette button, and the space editor opened from the space switcher's
# "plus". Runs the built program under its own Xvfb.
#   scripts/chrome-screenshot.sh out-folder            # light
#   scripts/chrome-screenshot.sh --dark out-folder     # dark
# Writes topbar.png, workshop.png and space-editor.png in the folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
screenshot_begin chrome-screenshots "$@"
mkdir -p "$XDG_CONFIG_HOME/Vantrel" "$home/site"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"layout":"top","appearanceMode":"%s"}\n' "$appearance" \
    >"$XDG_CONFIG_HOME/Vantrel/preferences.json"
for page in crepes marche jardin; do
    printf '<!doctype html><html><head><meta charset="utf-8"><title>%s</title></head><body style="font-family:sans-serif;margin:3em"><h1>%s</h1><p>Une page servie sur 127.0.0.1.</p></body></html>\n' \
        "${page^}" "${page^}" >"$home/site/$page.html"
done
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$home/site" >/dev/null 2>&1 &
server=$!

"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 2
xdotool windowfocus --sync "$browser"
for page in crepes marche jardin; do
    xdotool key --clearmodifiers ctrl+t
    sleep 0.6
    xdotool type --delay 15 "127.0.0.1:$port/$page.html"
    xdotool key Return
    sleep 1.5
done
sleep 1

# The palette button and the switcher's "plus" stand at these places of the
# tool row in a fresh profile's 1200-point window with these four tabs (no
# favourites, two spaces).
xdotool mousemove --window "$browser" 805 57 click 1
sleep 1.5
import -window root "$output/workshop.png"
xdotool key --clearmodifiers Escape
sleep 0.8
xdotool mousemove --window "$browser" 775 57 click 1
sleep 1.5
xdotool type --delay 20 "Voyages"
sleep 0.5
import -window root "$output/space-editor.png"
xdotool key --clearmodifiers Escape
sleep 1

# "Jardin" dragged onto "Crepes" becomes its sub-tab: the badge shows 1.
xdotool mousemove --window "$browser" 585 57 mousedown 1
for x in 560 520 480 440 410 400; do
    xdotool mousemove --window "$browser" "$x" 57
    sleep 0.1
done
xdotool mouseup 1
sleep 1
import -window "$browser" "$output/topbar.png"
echo "$output"
