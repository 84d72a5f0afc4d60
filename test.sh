#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless:
# plain tests directly, display tests under their own Xvfb, secret-store tests
# in a private D-Bus session with an unlocked gnome-keyring.
#
# A program that fails is run once more on its own: a display program can lose
# a race with the rest of the suite on a busy machine, while a real fault fails
# both times. The failed assertions are listed again at the very end, so that
# they stay readable where only the end of a long log is kept.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
install_packages
configure_and_build
cd "$BUILD_DIR"
# The tests hand French text to other programs (secret-tool, xdotool): a
# machine without any locale set still gets UTF-8.
if [ -z "${LC_ALL:-}${LC_CTYPE:-}${LANG:-}" ]; then
    export LANG=C.UTF-8
fi
# A sanitized build's stack frames are several times larger: the readers of
# deeply nested stored files get the stack room the ordinary build has.
if [ "$SANITIZE" = "ON" ]; then
    ulimit -s 65536 2>/dev/null || true
fi
status=0
# Half the cores: the display programs animate and drive real pointers,
# and a machine loaded with every program at once makes their waits race.
jobs=$(( $(nproc) / 2 ))
ctest --output-on-failure -j "$(( jobs > 2 ? jobs : 2 ))" --repeat until-pass:2 "$@" || status=$?
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTest.log ]; then
    echo "---- Assertions qui ont échoué ----"
    grep -E -A4 "(: Failure$|^\[  FAILED  \]|AddressSanitizer|runtime error:|Segmentation|Aborted)" Testing/Temporary/LastTest.log \
        | grep -v "^--$" | head -n 30 || true
    echo "---- Programmes en échec ----"
    cat Testing/Temporary/LastTestsFailed.log 2>/dev/null || true
fi
exit "$status"
