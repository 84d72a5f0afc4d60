#!/usr/bin/env bash
# Pictures of the simple mode as a person sees it in a fresh profile: the
# home with its greeting, the help sheet opened from "Aide", and a page
# typed in the big field and opened with Return (served from 127.0.0.1).
# Runs the built program under its own Xvfb.
#   scripts/simple-screenshot.sh out-folder            # light
#   scripts/simple-screenshot.sh --dark out-folder     # dark
# Writes home.png, help.png and page.png in the folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
screenshot_begin simple-screenshots "$@"
mkdir -p "$XDG_CONFIG_HOME/Vantrel" "$home/site"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"simpleMode":true,"userName":"Jeanne","appearanceMode":"%s"}\n' "$appearance" \
    >"$XDG_CONFIG_HOME/Vantrel/preferences.json"
cat >"$home/site/page.html" <<'PAGE'
<!doctype html><html><head><meta charset="utf-8"><title>Recette des crêpes</title></head>
<body style="font-family:sans-serif;max-width:40em;margin:2em auto"><h1>Recette des crêpes</h1>
<p>Pour 15 crêpes : 250 g de farine, 4 œufs, un demi-litre de lait, une pincée de sel.</p>
<p>Mélangez la farine et les œufs, ajoutez le lait peu à peu, laissez reposer une heure.</p></body></html>
PAGE
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$home/site" >/dev/null 2>&1 &
server=$!

"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 2
xdotool windowfocus --sync "$browser"
import -window "$browser" "$output/home.png"

eval "$(xdotool getwindowgeometry --shell "$browser")"
# "Aide" is the last button of the bar, at its right end.
xdotool mousemove --window "$browser" $((WIDTH - 50)) 42 click 1
help="$(find_window "Comment ça marche")" || { echo "Aide opened no help sheet." >&2; exit 1; }
sleep 1
import -window "$help" "$output/help.png"
xdotool key --clearmodifiers Escape
sleep 1

# The big field, right of "Retour", "Recharger" and "Accueil".
xdotool mousemove --window "$browser" $((WIDTH / 2)) 42 click 1
sleep 0.5
xdotool type --delay 20 "127.0.0.1:$port/page.html"
xdotool key Return
sleep 4
import -window "$browser" "$output/page.png"
echo "$output"
