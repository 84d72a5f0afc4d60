#!/usr/bin/env bash
# A picture of the settings window's extensions pane with two installed
# extensions (one from the store, switched off, and one developer folder),
# as a person sees it after pressing Ctrl+, and choosing "Extensions":
# runs the built program under its own Xvfb, presses the keys, clicks the
# pane and captures the window.
#   scripts/extensions-screenshot.sh pane.png          # light
#   scripts/extensions-screenshot.sh --dark pane.png   # dark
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
output="$(realpath -m "${1:-extensions.png}")"

home="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null && wait "${program:-}" 2>/dev/null; rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
mkdir -p "$XDG_CONFIG_HOME/Vantrel"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"appearanceMode":"%s"}\n' "$appearance" >"$XDG_CONFIG_HOME/Vantrel/preferences.json"

# Two extensions as earlier installations left them.
profile="$XDG_DATA_HOME/Vantrel"
fixture="$ROOT/tests/extensions/fixtures/hello-extension"
mkdir -p "$profile/Extensions"
cp -r "$fixture" "$profile/Extensions/bgbfmmmgabgdbikgdlhjhohnhfhgaell"
cp -r "$fixture" "$profile/Extensions/local-hello-extension"
cat >"$profile/extensions.json" <<JSON
[{"id":"bgbfmmmgabgdbikgdlhjhohnhfhgaell","name":"Bonjour le monde","enabled":false,"folder":"$profile/Extensions/bgbfmmmgabgdbikgdlhjhohnhfhgaell"},{"id":"local-hello-extension","name":"Bonjour le monde","enabled":true,"folder":"$profile/Extensions/local-hello-extension"}]
JSON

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
# "Extensions" is the fourth line of the pane list.
xdotool mousemove --window "$settings" 75 164 click 1
find_window Extensions >/dev/null || { echo "The extensions pane did not open." >&2; exit 1; }
# Something to show in the failure line: a link that holds no extension.
sleep 0.5
xdotool mousemove --window "$settings" 480 236 click 1
xdotool type --delay 10 "abc"
xdotool mousemove --window "$settings" 778 236 click 1
sleep 1
import -window "$settings" "$output"
echo "$output"
