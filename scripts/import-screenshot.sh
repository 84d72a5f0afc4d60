#!/usr/bin/env bash
# Pictures of the settings' import pane as a new user sees it, with a
# Firefox profile and a Chromium profile (built from the test fixtures) in a
# fresh home: runs the built program under its own Xvfb, opens the settings
# with Ctrl+, chooses "Importer" and captures the window, scrolled to the top
# and to the bottom. With --import, "Tout importer" is pressed first.
#   scripts/import-screenshot.sh import.png                  # light
#   scripts/import-screenshot.sh --dark import.png           # dark
#   scripts/import-screenshot.sh --import import.png         # after "Tout importer"
# Writes import.png (top) and import-bottom.png.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"
FIXTURES="$ROOT/tests/fixtures/import"

if [ -z "${VANTREL_SCREENSHOT_INSIDE:-}" ]; then
    export VANTREL_SCREENSHOT_INSIDE=1
    exec "$ROOT/scripts/with-display.sh" "$0" "$@"
fi

appearance=light
press_import=""
while [ $# -gt 1 ]; do
    case "$1" in
        --dark) appearance=dark ;;
        --import) press_import=1 ;;
        *) break ;;
    esac
    shift
done
output="$(realpath -m "${1:-import.png}")"
bottom="${output%.png}-bottom.png"

home="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home/home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Vantrel"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"appearanceMode":"%s"}\n' "$appearance" >"$XDG_CONFIG_HOME/Vantrel/preferences.json"

# The other browsers' profiles, in WAL mode with their newest rows left in
# the write-ahead log, as a running browser leaves them.
database() {
    sqlite3 "$1" ".dbconfig no_ckpt_on_close on" "PRAGMA journal_mode=WAL;" ".read $FIXTURES/$2" "PRAGMA wal_checkpoint(TRUNCATE);" \
        "PRAGMA wal_autocheckpoint=0;" ".read $FIXTURES/$3" >/dev/null
}
chromium="$XDG_CONFIG_HOME/chromium/Default"
mkdir -p "$chromium"
database "$chromium/History" chromium-history.sql chromium-history-wal.sql
cp "$FIXTURES/chromium-Bookmarks.json" "$chromium/Bookmarks"
firefox="$HOME/.mozilla/firefox/k2x9q1aa.default-release"
mkdir -p "$firefox"
database "$firefox/places.sqlite" firefox-places.sql firefox-places-wal.sql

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
sleep 0.5
# "Importer" is the third line of the pane list.
xdotool mousemove --window "$settings" 70 118 click 1
settings="$(find_window Importer)" || { echo "The import pane did not open." >&2; exit 1; }
sleep 1
if [ -n "$press_import" ]; then
    # "Tout importer", at the top of the browsers' card.
    xdotool mousemove --window "$settings" 290 394 click 1
    sleep 3
fi
import -window "$settings" "$output"
xdotool mousemove --window "$settings" 500 400
for _ in $(seq 1 15); do xdotool click 5; done
sleep 0.8
import -window "$settings" "$bottom"
echo "$output"
echo "$bottom"
