#!/usr/bin/env bash
# A picture of a browser window showing the new-tab page over a chosen
# backdrop, in a fresh profile:
#   scripts/newtab-screenshot.sh [--dark] KIND OUTPUT.png [FILE]
# KIND is mountain, none, white, scene, image or video; FILE is the picture
# or video for image and video (copied into the profile's "Media" first).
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
kind="${1:?backdrop kind}"
output="$(realpath -m "${2:?output file}")"
file="${3:-}"

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
mkdir -p "$XDG_CONFIG_HOME/Vantrel" "$XDG_DATA_HOME/Vantrel/Media"
image=""
video=""
if [ -n "$file" ]; then
    cp "$file" "$XDG_DATA_HOME/Vantrel/Media/"
    copied="$XDG_DATA_HOME/Vantrel/Media/$(basename "$file")"
    [ "$kind" = video ] && video="$copied" || image="$copied"
fi
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"appearanceMode":"%s","backgroundKindVantrel":"%s","customImagePath":"%s","customVideoPath":"%s"}\n' \
    "$appearance" "$kind" "$image" "$video" >"$XDG_CONFIG_HOME/Vantrel/preferences.json"
# The window runs for a few seconds first, so a video has shown its frames.
source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!
trap 'kill "$program" 2>/dev/null || true; rm -rf "$home"' EXIT
window="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 4
import -window "$window" "$output"
echo "$output"
