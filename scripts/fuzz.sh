#!/usr/bin/env bash
# Fuzzes one parser of outside input with libFuzzer for a while:
#
#   scripts/fuzz.sh NAME SECONDS     e.g. scripts/fuzz.sh history 600
#   scripts/fuzz.sh --list           the targets
#
# Builds the fuzz build (clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# in build-fuzz or $VANTREL_FUZZ_BUILD_DIR) when needed, starts from the
# checked-in seeds of fuzz/seeds/NAME plus what earlier runs found, and runs
# at a low priority (the build too; CMAKE_BUILD_PARALLEL_LEVEL=3 keeps it to
# three jobs on a shared machine). A crash, a hang (10 s for one input), a
# leak or memory beyond 2 GB stops the run: the input is kept under
# build-fuzz/findings/NAME and the script exits non-zero. Not part of CI.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
TARGETS_FILE="$ROOT/fuzz/CMakeLists.txt"

targets() {
    sed -n 's/^vantrel_fuzz_target(\([a-z_]*\).*/\1/p' "$TARGETS_FILE"
}

usage() {
    echo "usage: scripts/fuzz.sh NAME SECONDS (targets: $(targets | tr '\n' ' '))" >&2
    exit 2
}

if [ "${1:-}" = "--list" ]; then
    targets
    exit 0
fi
[ $# -eq 2 ] || usage
NAME="$1"
SECONDS_TO_RUN="$2"
targets | grep -qx "$NAME" || usage
[[ "$SECONDS_TO_RUN" =~ ^[0-9]+$ ]] || usage

for tool in clang-14 clang++-14; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: apt-get install clang-14 libclang-rt-14-dev" >&2
        exit 1
    fi
done

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_FUZZ=ON >/dev/null
fi
nice -n 10 cmake --build "$BUILD_DIR" --target "$NAME"

corpus="$BUILD_DIR/corpus/$NAME"
findings="$BUILD_DIR/findings/$NAME"
mkdir -p "$corpus" "$findings"
options=(-max_total_time="$SECONDS_TO_RUN" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=2048
    -artifact_prefix="$findings/" -print_final_stats=1)
case "$NAME" in
    url|search_query|download_name|dropzone|import_safari_bookmarks|import_password_csv|now_playing_artwork|crx_package|extension_archive) ;;
    *) options+=(-dict="$ROOT/fuzz/dictionaries/json.dict") ;;
esac
# Large enough for a few records of each stored form.
options+=(-max_len=16384)

log="$BUILD_DIR/findings/$NAME.log"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
before="$(find "$findings" -type f | wc -l)"
status=0
nice -n 10 "$BUILD_DIR/fuzz/bin/$NAME" "${options[@]}" "$corpus" "$ROOT/fuzz/seeds/$NAME" 2>"$log" || status=$?
after="$(find "$findings" -type f | wc -l)"

executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)"
rate="$(grep -o 'exec/s: [0-9]*' "$log" | tail -n1 | cut -d' ' -f2)"
coverage="$(grep -o 'cov: [0-9]*' "$log" | tail -n1 | cut -d' ' -f2)"
echo "$NAME: ${executions:-0} inputs in ${SECONDS_TO_RUN} s, ${rate:-0} exec/s, coverage ${coverage:-0}, corpus $(find "$corpus" -type f | wc -l) files"
if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
    echo "$NAME: FOUND a crash, hang, leak or memory exhaustion (libFuzzer status $status):" >&2
    grep -E "ERROR|SUMMARY|fuzz check failed|Test unit written" "$log" | head -n 20 >&2 || true
    echo "full log: $log" >&2
    exit 1
fi
echo "$NAME: nothing found"
