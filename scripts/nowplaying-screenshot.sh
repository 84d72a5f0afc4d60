#!/usr/bin/env bash
# The sidebar's now-playing card as a person sees it in a fresh profile: a
# page served from 127.0.0.1 plays a tone with media-session metadata after
# a click, and the card shows its title, artist and equaliser. Runs the
# built program under its own Xvfb; the sound goes to GStreamer's fake
# audio sink.
#   scripts/nowplaying-screenshot.sh out-folder            # light
#   scripts/nowplaying-screenshot.sh --dark out-folder     # dark
# Writes playing.png, hover.png and paused.png in the folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
screenshot_begin nowplaying-screenshots "$@"
export GST_PLUGIN_FEATURE_RANK="fakeaudiosink:MAX"
mkdir -p "$XDG_CONFIG_HOME/Vantrel" "$home/site"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"appearanceMode":"%s"}\n' "$appearance" \
    >"$XDG_CONFIG_HOME/Vantrel/preferences.json"
python3 - "$home/site/tone.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1); out.setsampwidth(2); out.setframerate(8000)
    out.writeframes(b"".join(struct.pack("<h", int(3000 * math.sin(2 * math.pi * 440 * i / 8000))) for i in range(8000 * 60)))
PY
cat >"$home/site/index.html" <<'PAGE'
<!doctype html><html><head><meta charset="utf-8"><title>Radio du matin</title></head>
<body style="margin:0;font-family:sans-serif">
<button id="play" style="position:fixed;inset:0;width:100%;height:100%;font-size:32px;border:none;background:#F4EFE6">Écouter</button>
<audio id="tone" src="tone.wav" loop></audio>
<script>
document.getElementById('play').addEventListener('click', () => {
  navigator.mediaSession.metadata = new MediaMetadata({ title: 'Les Feuilles mortes', artist: 'Orchestre du Matin' });
  const tone = document.getElementById('tone');
  if (tone.paused) tone.play(); else tone.pause();
});
</script></body></html>
PAGE
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$home/site" >/dev/null 2>&1 &
server=$!

"$BUILD_DIR/src/vantrel" "http://127.0.0.1:$port/" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window "Radio du matin")" || browser="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 3
xdotool windowfocus --sync "$browser" || true
eval "$(xdotool getwindowgeometry --shell "$browser")"
# The page fills the area right of the sidebar: a click there plays.
xdotool mousemove --window "$browser" $((WIDTH * 3 / 4)) $((HEIGHT / 2)) click 1
sleep 3
import -window "$browser" "$output/playing.png"
# The card sits at the foot of the sidebar: the pointer over it shows
# "Masquer"; its middle button pauses the page.
card_y=$((HEIGHT - 115))
xdotool mousemove --window "$browser" 120 "$card_y"
sleep 1
import -window "$browser" "$output/hover.png"
xdotool mousemove --window "$browser" 200 "$card_y" click 1
sleep 2
import -window "$browser" "$output/paused.png"
echo "$output"
