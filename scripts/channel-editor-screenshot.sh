#!/usr/bin/env bash
# A picture of the channel editor as a person opens it: the settings window
# on "Vantrel Cinéma", scrolled to the channels, a click on the first tile
# (or on "Ajouter" with --new), then the sheet captured.
#   scripts/channel-editor-screenshot.sh editor.png
#   scripts/channel-editor-screenshot.sh --dark --new editor-new.png
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

if [ -z "${VANTREL_SCREENSHOT_INSIDE:-}" ]; then
    export VANTREL_SCREENSHOT_INSIDE=1
    exec "$ROOT/scripts/with-display.sh" "$0" "$@"
fi

appearance=light
new=0
while [ $# -gt 1 ]; do
    case "$1" in
        --dark) appearance=dark; shift ;;
        --new) new=1; shift ;;
        *) break ;;
    esac
done
output="$(realpath -m "${1:-channel-editor.png}")"

home="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
mkdir -p "$XDG_CONFIG_HOME/Vantrel"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"appearanceMode":"%s"}\n' "$appearance" >"$XDG_CONFIG_HOME/Vantrel/preferences.json"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 1
xdotool windowfocus --sync "$browser"
xdotool mousemove --window "$browser" 400 300
settings=""
for _ in 1 2 3; do
    xdotool key --clearmodifiers ctrl+comma
    settings="$(find_window Général)" && break
done
[ -n "$settings" ] || { echo "Ctrl+, opened no settings window." >&2; exit 1; }
sleep 1
# "Vantrel Cinéma" is the eighth row of the pane list.
xdotool mousemove --window "$settings" 90 $((27 + 46 * 7)) click 1
settings="$(find_window "Vantrel Cinéma")" || { echo "The TV pane did not open." >&2; exit 1; }
sleep 3
xdotool mousemove --window "$settings" 520 400
# To the end of the pane, where the grid and "Ajouter" are.
for _ in $(seq 1 40); do
    xdotool click 5
    sleep 0.05
done
sleep 0.8
if [ "$new" = 1 ]; then
    # "Ajouter" is the last cell: the bottom row of the scrolled pane.
    xdotool mousemove --window "$settings" 525 545 click 1
    title="Nouvelle chaîne"
else
    xdotool mousemove --window "$settings" 325 60 click 1
    title="Modifier la chaîne"
fi
sheet="$(find_window "$title")" || { echo "No editor sheet opened." >&2; exit 1; }
sleep 1.5
import -window "$sheet" "$output"
echo "$output"
