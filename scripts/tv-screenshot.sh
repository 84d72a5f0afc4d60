#!/usr/bin/env bash
# A picture of the TV mode's home as a new user sees it: runs the built
# program in a fresh profile under its own Xvfb, presses Ctrl+Super+T and
# captures the screen. With --logo, the channel "arte" is given that picture
# file as its logo in "tv-channels.json" (the other channels as seeded) and
# its tile has the focus.
#   scripts/tv-screenshot.sh tv.png
#   scripts/tv-screenshot.sh --logo logo.png tv.png
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

if [ -z "${VANTREL_SCREENSHOT_INSIDE:-}" ]; then
    export VANTREL_SCREENSHOT_INSIDE=1
    exec "$ROOT/scripts/with-display.sh" "$0" "$@"
fi

logo=""
if [ "${1:-}" = "--logo" ]; then
    logo="$(realpath "$2")"
    shift 2
fi
output="$(realpath -m "${1:-tv.png}")"

home="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null && wait "${program:-}" 2>/dev/null; rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
mkdir -p "$XDG_CONFIG_HOME/Vantrel" "$XDG_DATA_HOME/Vantrel"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true}\n' >"$XDG_CONFIG_HOME/Vantrel/preferences.json"
if [ -n "$logo" ]; then
    python3 - "$logo" >"$XDG_DATA_HOME/Vantrel/tv-channels.json" <<'PY'
import json, sys
services = [
    ("youtube", "YouTube", "https://www.youtube.com", "#FF3B30", "#7A0010"),
    ("netflix", "Netflix", "https://www.netflix.com", "#E50914", "#2A0003"),
    ("prime", "Prime Video", "https://www.primevideo.com", "#1FA2FF", "#06204F"),
    ("disney", "Disney+", "https://www.disneyplus.com", "#1E3C8C", "#060B26"),
    ("canal", "Canal+", "https://www.canalplus.com", "#3A3A3A", "#000000"),
    ("arte", "Arte", "https://www.arte.tv/fr/", "#FF6B2C", "#5A1A05"),
    ("francetv", "france.tv", "https://www.france.tv", "#2563EB", "#0E0B33"),
    ("twitch", "Twitch", "https://www.twitch.tv", "#9146FF", "#24104F"),
    ("spotify", "Spotify", "https://open.spotify.com", "#1ED760", "#05301A"),
    ("appletv", "Apple TV+", "https://tv.apple.com", "#4B5563", "#0B0F17"),
]
channels = []
for id, name, url, start, end in services:
    channel = {"id": id, "name": name, "url": url, "start": start, "end": end, "enabled": True}
    if id == "arte":
        channel["logoPath"] = sys.argv[1]
    channels.append(channel)
print(json.dumps(channels))
PY
fi

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 1
xdotool windowfocus --sync "$browser"
xdotool mousemove --window "$browser" 400 300
tv=""
for _ in 1 2 3; do
    xdotool key --clearmodifiers ctrl+super+t
    tv="$(find_window "Vantrel Cinéma")" && break
done
[ -n "$tv" ] || { echo "Ctrl+Super+T opened no TV window." >&2; cat "$home/vantrel.log" >&2; exit 1; }
# The four-second intro, the crossfade and the artwork search.
sleep 5.5
# One step right; with a logo, to the "arte" tile (the sixth).
steps=1
[ -n "$logo" ] && steps=5
for _ in $(seq 1 "$steps"); do
    xdotool key Right
    sleep 0.3
done
sleep 1.5
import -window root "$output"
echo "Favicons: $(ls "$XDG_DATA_HOME/Vantrel/Favicons" 2>/dev/null | tr '\n' ' ')"
echo "$output"
