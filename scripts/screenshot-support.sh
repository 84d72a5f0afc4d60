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
