#!/usr/bin/env bash
# Installs what is missing, builds Vantrel (Release) and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
install_packages
configure_and_build --target vantrel
exec "$BUILD_DIR/src/vantrel" "$@"
