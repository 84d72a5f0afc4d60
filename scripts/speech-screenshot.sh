#!/usr/bin/env bash
# Pictures of the agents' panel as a new user sees it with the local engine
# chosen and no Ollama on the machine: Ctrl+E opens the panel, whose setup
# card offers to install Ollama with the recommended model; the microphone
# beside the field is greyed in a French session (no recogniser). Runs the
# built program under its own Xvfb with a fresh profile; nothing is
# downloaded (the card is only looked at).
#   scripts/speech-screenshot.sh out-folder
# Writes panel.png in the folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

if [ -z "${VANTREL_SCREENSHOT_INSIDE:-}" ]; then
    export VANTREL_SCREENSHOT_INSIDE=1
    exec "$ROOT/scripts/with-display.sh" "$0" "$@"
fi

output="$(realpath -m "${1:-speech-screenshots}")"
mkdir -p "$output"

home="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export LANGUAGE=fr_FR LANG=fr_FR.UTF-8
mkdir -p "$XDG_CONFIG_HOME/Vantrel"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"aiBackendV2":"ollama"}\n' >"$XDG_CONFIG_HOME/Vantrel/preferences.json"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 2
xdotool windowfocus --sync "$browser"
xdotool key --clearmodifiers ctrl+e
# The card examines the machine first (a silent server on 127.0.0.1:11434).
sleep 5
import -window "$browser" "$output/panel.png"
echo "$output"
