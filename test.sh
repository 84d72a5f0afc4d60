#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless:
# plain tests directly, display tests under their own Xvfb, secret-store tests
# in a private D-Bus session with an unlocked gnome-keyring.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
install_packages
configure_and_build
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
