#!/usr/bin/env bash
# Installs what is missing, builds Vantrel (Release) and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
install_packages
configure_and_build --target vantrel
# The desktop learns of Vantrel, so that it can hand addresses over to it.
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
sed "s|^Exec=.*|Exec=\"$BUILD_DIR/src/vantrel\" %U|" "$ROOT/resources/studio.quilm.Vantrel.desktop" >"$applications/studio.quilm.Vantrel.desktop"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$applications" 2>/dev/null || true
exec "$BUILD_DIR/src/vantrel" "$@"
