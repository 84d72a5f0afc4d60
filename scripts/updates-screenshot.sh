#!/usr/bin/env bash
# The first start after an update, as a person sees it in a fresh profile:
# the what's-new card for a "justInstalled" record of the running version
# with three highlights, Return to close it, and a second start that shows
# nothing. Checks that the key is gone. Runs the built program under its
# own Xvfb.
#   scripts/updates-screenshot.sh out-folder            # light
#   scripts/updates-screenshot.sh --dark out-folder     # dark
# Writes whats-new.png and after-restart.png in the folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
screenshot_begin updates-screenshots "$@"
mkdir -p "$XDG_CONFIG_HOME/Vantrel"
preferences="$XDG_CONFIG_HOME/Vantrel/preferences.json"
version="$(sed -n 's/^project(Vantrel VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
record="$(printf '{"version":"%s","url":"https://github.com/quilm/vantrel/releases/download/v%s/Vantrel.zip","sha256":"%s","highlights":["Des onglets plus vifs","Un bouclier plus sage","Des espaces colorés"]}' \
    "$version" "$version" "$(printf 'a%.0s' $(seq 1 64))" | base64 -w0)"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"appearanceMode":"%s","justInstalled":"%s"}\n' "$appearance" "$record" >"$preferences"

start() {
    "$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
    program=$!
    browser="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
    sleep 3
    xdotool windowfocus --sync "$browser" || true
}

start
import -window "$browser" "$output/whats-new.png"
xdotool key Return
sleep 1
kill "$program"
wait "$program" 2>/dev/null || true
if grep -q '"justInstalled"' "$preferences"; then
    echo "Return left \"justInstalled\" in the preferences." >&2
    exit 1
fi

start
import -window "$browser" "$output/after-restart.png"
echo "$output"
