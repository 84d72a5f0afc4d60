#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test headless:
# plain tests directly, display tests under their own Xvfb, secret-store tests
# in a private D-Bus session with an unlocked gnome-keyring.
#
# A test that fails is run once more, alone, once every program has finished:
# a display test can lose a race with the rest of the suite on a busy machine,
# while a real fault fails both times. Only the failed tests of a program run
# again (the whole program when it crashed or was stopped before its summary).
# A test that passes only on its retry counts as passed, but the end of the
# run names it, so that a test that depends on the machine's load is seen
# and mended. The failed assertions are listed again at the very end, so that
# they stay readable where only the end of a long log is kept.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/scripts/setup.sh"
install_packages
configure_and_build
fetch_real_rulesets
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
failed_programs=()
passed_on_retry=()
rm -f Testing/Temporary/LastTestsFailed.log Testing/Temporary/Retries.log
# Half the cores: the display programs animate and drive real pointers,
# and a machine loaded with every program at once makes their waits race.
jobs=$(( $(nproc) / 2 ))
ctest --output-on-failure -j "$(( jobs > 2 ? jobs : 2 ))" "$@" || status=$?
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTestsFailed.log ]; then
    cp Testing/Temporary/LastTest.log Testing/Temporary/FirstRun.log
    cp Testing/Temporary/LastTestsFailed.log Testing/Temporary/FirstRunFailed.log
    status=0
    failed_programs=()
    while IFS=: read -r _ program; do
        [ -n "$program" ] || continue
        # The program's own output in the first run: its failed tests, and
        # whether it reached gtest's closing summary.
        output=$(awk -v name="$program" '
            $0 ~ ("^[0-9]+/[0-9]+ Testing: " name "$") { inside = 1; next }
            inside && $0 == "<end of output>" { inside = 0 }
            inside { print }' Testing/Temporary/FirstRun.log)
        cases=""
        if grep -qE "^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran" <<<"$output"; then
            # None listed (a program stopped after its summary): all again.
            cases=$(grep -E "^\[  FAILED  \] [^ ]+( \(|, where )" <<<"$output" | awk '{ sub(/,$/, "", $4); print $4 }' | sort -u | paste -sd: - || true)
        fi
        echo "---- Nouvel essai, seul : $program (${cases:-tout le programme}) ----"
        if GTEST_FILTER="${cases:-*}" ctest --output-on-failure "$@" -R "^${program}\$" </dev/null; then
            retried=ok
        else
            retried=failed
            failed_programs+=("$program")
            cat Testing/Temporary/LastTest.log >>Testing/Temporary/Retries.log
            status=8
        fi
        # The first run's failed tests that the retry passed; for a program
        # stopped before its summary, the test it was in when it stopped.
        if [ -n "$cases" ]; then
            while IFS= read -r name; do
                if grep -qxE "\[       OK \] ${name//./\\.} \([0-9]+ ms\)" Testing/Temporary/LastTest.log; then
                    passed_on_retry+=("$program : $name")
                fi
            done < <(tr ':' '\n' <<<"$cases")
        elif [ "$retried" = ok ]; then
            stopped_in=$(awk '/^\[ RUN      \] / { name = $4 } /^\[ +(OK|FAILED|SKIPPED) +\] / { name = "" } END { print name }' <<<"$output")
            passed_on_retry+=("$program : ${stopped_in:-tout le programme}")
        fi
    done <Testing/Temporary/FirstRunFailed.log
fi
if ((${#passed_on_retry[@]} > 0)); then
    echo "---- Réussis seulement au nouvel essai ----"
    printf '%s\n' "${passed_on_retry[@]}"
fi
if [ "$status" -ne 0 ]; then
    echo "---- Assertions qui ont échoué ----"
    grep -E -A4 "(: Failure$|^\[  FAILED  \]|AddressSanitizer|runtime error:|Segmentation|Aborted)" Testing/Temporary/Retries.log 2>/dev/null \
        | grep -v "^--$" | head -n 30 || true
    echo "---- Programmes en échec ----"
    printf '%s\n' "${failed_programs[@]}"
fi
exit "$status"
