# Shared by the screenshot scripts (sourced): waits for a visible window whose
# title is exactly $1 and prints its X id; fails after ten seconds.
find_window() {
    for _ in $(seq 1 100); do
        if id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)" && [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# The common start of a screenshot script, called with its default output
# folder and the script's arguments: re-runs the script under its own Xvfb,
# reads "--dark" and the output folder, and makes a throwaway profile whose
# XDG folders the program then uses. Sets appearance, output and home; the
# program and server started later (their pids in $program and $server) are
# stopped on exit.
screenshot_begin() {
    local default="$1"
    shift
    if [ -z "${VANTREL_SCREENSHOT_INSIDE:-}" ]; then
        export VANTREL_SCREENSHOT_INSIDE=1
        exec "$ROOT/scripts/with-display.sh" "$0" "$@"
    fi
    appearance=light
    if [ "${1:-}" = "--dark" ]; then
        appearance=dark
        shift
    fi
    output="$(realpath -m "${1:-$default}")"
    mkdir -p "$output"
    home="$(mktemp -d)"
    trap 'kill "${program:-}" "${server:-}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$home"' EXIT
    export XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
}
