#!/usr/bin/env bash
# The offer to install, as a person sees it after unpacking a download: the
# built program is made into a sealed "Vantrel" folder (with a throwaway
# signing key) in the Downloads folder of a throwaway home, and started from
# there. Takes a picture of the window with the offer, then presses
# "Installer" and checks that the program landed in ~/Applications/Vantrel
# and the desktop entry starts it. Runs under its own Xvfb.
#   scripts/install-prompt-screenshot.sh out-folder            # light
#   scripts/install-prompt-screenshot.sh --dark out-folder     # dark
# Writes install-prompt.png in the folder.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"

source "$(dirname "${BASH_SOURCE[0]}")/screenshot-support.sh"
screenshot_begin install-prompt-screenshots "$@"
export HOME="$home"
mkdir -p "$XDG_CONFIG_HOME/Vantrel" "$home/Téléchargements"
printf '{"hasOnboardedV3":true,"termsAcceptedV1":true,"appearanceMode":"%s","autoCheckUpdates":false}\n' "$appearance" \
    >"$XDG_CONFIG_HOME/Vantrel/preferences.json"
"$ROOT/scripts/make-update-bundle.sh" --new-key "$home/key.pem" >/dev/null
"$ROOT/scripts/make-update-bundle.sh" --key "$home/key.pem" --build-dir "$BUILD_DIR" --unit-out "$home/Téléchargements" >/dev/null

"$home/Téléchargements/Vantrel/bin/vantrel" >"$home/vantrel.log" 2>&1 &
program=$!
browser="$(find_window Vantrel)" || { echo "The browser window did not open." >&2; cat "$home/vantrel.log" >&2; exit 1; }
sleep 3
xdotool windowfocus --sync "$browser" || true
import -window "$browser" "$output/install-prompt.png"

# "Installer" is the right one of the two buttons under the card's texts:
# found on the picture as the dark capsule in the lower middle.
eval "$(xdotool getwindowgeometry --shell "$browser" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
xdotool mousemove --window "$browser" $((WIDTH / 2 + 52)) $((HEIGHT / 2 + 125)) click 1
for _ in $(seq 1 100); do
    [ -x "$home/Applications/Vantrel/bin/vantrel" ] && break
    sleep 0.1
done
[ -x "$home/Applications/Vantrel/bin/vantrel" ] || { echo "Installer did not copy the program." >&2; exit 1; }
grep -q "^Exec=\"$home/Applications/Vantrel/bin/vantrel\"" "$XDG_DATA_HOME/applications/studio.quilm.Vantrel.desktop" \
    || { echo "The desktop entry does not start the installed program." >&2; exit 1; }
echo "$output"
