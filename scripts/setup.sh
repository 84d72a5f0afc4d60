#!/usr/bin/env bash
# Installs the Debian packages Vantrel needs when some are missing (quiet when
# everything is there), then configures and builds. Sourced by run.sh and test.sh.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${VANTREL_BUILD_DIR:-$ROOT/build}"
# VANTREL_SANITIZE=ON builds with AddressSanitizer and UndefinedBehaviorSanitizer
# (use a build folder of its own, such as build-asan).
SANITIZE="${VANTREL_SANITIZE:-OFF}"
# ccache finds what an earlier build of any clone of the project compiled:
# paths inside the clone are hashed relative to it, the build folder's own
# path is left out, and the precompiled headers may come from the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
# The ordinary and the sanitized tree together outgrow ccache's default
# 5 GB: with less room, each build would evict what the other needs next
# (a limit of 0 is none).
if [ -z "${CCACHE_MAXSIZE:-}" ] && command -v ccache >/dev/null 2>&1; then
    case "$(ccache -k max_size 2>/dev/null)" in
        0* | *T | [2-9][0-9]*G | [1-9][0-9][0-9]*G) ;;
        *) export CCACHE_MAXSIZE=20G ;;
    esac
fi

install_packages() {
    local wanted=() missing=()
    mapfile -t wanted < <(grep -v '^\s*#' "$ROOT/scripts/debian-packages.txt" | sed '/^\s*$/d')
    for package in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    echo "Installation des paquets manquants : ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

configure_and_build() {
    if [ ! -f "$BUILD_DIR/build.ninja" ] || ! grep -q "^VANTREL_SANITIZE:BOOL=$SANITIZE\$" "$BUILD_DIR/CMakeCache.txt"; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_SANITIZE="$SANITIZE" >/dev/null
    fi
    cmake --build "$BUILD_DIR" "$@"
}
