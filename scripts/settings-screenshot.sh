#!/usr/bin/env bash
# A picture of the settings window on "Général", as a new user sees it after
# pressing Ctrl+, in a fresh profile: runs the built program under its own
# Xvfb, presses the keys and captures the window.
#   scripts/settings-screenshot.sh settings.png          # light
#   scripts/settings-screenshot.sh --dark settings.png   # dark
#   scripts/settings-screenshot.sh --pane shield --scroll 10 shield.png
# --pane chooses a pane of the list by its name (general, appearance,
# importer, extensions, shield, passwords, ai, tv, updates, shortcuts,
# legal); --scroll turns the mouse wheel down that many steps over the pane.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

if [ -z "${VANTREL_SCREENSHOT_INSIDE:-}" ]; then
    export VANTREL_SCREENSHOT_INSIDE=1
    exec "$ROOT/scripts/with-display.sh" "$0" "$@"
fi

appearance=light
pane=general
scroll=0
while [ $# -gt 1 ]; do
    case "$1" in
        --dark) appearance=dark; shift ;;
        --pane) pane="$2"; shift 2 ;;
        --scroll) scroll="$2"; shift 2 ;;
        *) break ;;
    esac
done
panes=(general appearance importer extensions shield passwords ai tv updates shortcuts legal)
titles=("Général" "Apparence" "Importer" "Extensions" "Bouclier" "Mots de passe" "Narvés" "Vantrel Cinéma" "Mises à jour" "Raccourcis" "Légal")
index=-1
for i in "${!panes[@]}"; do
    [ "${panes[$i]}" = "$pane" ] && index=$i
done
[ "$index" -ge 0 ] || { echo "No pane named $pane." >&2; exit 1; }
output="$(realpath -m "${1:-settings.png}")"

home="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
mkdir -p "$XDG_CONFIG_HOME/Vantrel"
# Past the first-run screens, in the chosen appearance.
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"appearanceMode":"%s"}\n' "$appearance" >"$XDG_CONFIG_HOME/Vantrel/preferences.json"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 1
xdotool windowfocus --sync "$browser"
xdotool mousemove --window "$browser" 400 300
# The first key press may come while the window is still settling: press
# again when nothing opened.
settings=""
for _ in 1 2 3; do
    xdotool key --clearmodifiers ctrl+comma
    settings="$(find_window Général)" && break
done
[ -n "$settings" ] || { echo "Ctrl+, opened no settings window." >&2; exit 1; }
sleep 1
if [ "$index" -gt 0 ]; then
    # The rows of the pane list are 46 points apart from the first one's
    # centre; the window's title follows the chosen pane.
    xdotool mousemove --window "$settings" 90 $((27 + 46 * index)) click 1
    settings="$(find_window "${titles[$index]}")" || { echo "The pane ${pane} did not open." >&2; exit 1; }
    # The title follows at once; a busy machine may take longer to draw the
    # pane itself.
    sleep 3
fi
if [ "$scroll" -gt 0 ]; then
    xdotool mousemove --window "$settings" 520 400
    for _ in $(seq 1 "$scroll"); do
        xdotool click 5
        sleep 0.05
    done
    sleep 0.6
fi
import -window "$settings" "$output"
echo "$output"
