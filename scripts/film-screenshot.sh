#!/usr/bin/env bash
# Pictures of a first start as a person sees it: a fresh profile opens on the
# intro film over the dimmed screen. Takes the whole screen about 0.3, 2,
# 4.5 and 7.9 s after the film window shows (start-up makes these times
# approximate), then Escape shows the setup stage (setup.png).
# Runs the built program under its own Xvfb.
#   scripts/film-screenshot.sh out-folder
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

if [ -z "${VANTREL_SCREENSHOT_INSIDE:-}" ]; then
    export VANTREL_SCREENSHOT_INSIDE=1
    exec "$ROOT/scripts/with-display.sh" "$0" "$@"
fi

output="$(realpath -m "${1:-film-screenshots}")"
mkdir -p "$output"

home="$(mktemp -d)"
trap 'kill "${program:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
"$BUILD_DIR/src/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!

browser="$(find_window Vantrel)" || { echo "The window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
start=$(date +%s.%N)
shoot() {
    local at="$1" name="$2"
    local wait
    wait=$(python3 -c "import time; print(max(0.0, $start + $at - time.time()))")
    sleep "$wait"
    import -window root "$output/$name.png"
}
shoot 0.3 film-0.3
shoot 2.0 film-2
shoot 4.5 film-4.5
shoot 7.9 film-7.9
xdotool windowfocus --sync "$browser" || true
xdotool key --clearmodifiers Escape
sleep 1.5
import -window root "$output/setup.png"
