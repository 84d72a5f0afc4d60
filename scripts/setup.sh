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

# Real published declarativeNetRequest rulesets for the blocker tests and
# benchmarks: AdGuard's (Base, Tracking Protection, Social Media and Russian
# filters, 251,299 rules), as its npm package ships them, at a pinned version
# checked against its digest, with the package's licence (GPL-3.0) beside
# them. The package is kept in the cache folder, so a new build folder does
# not fetch it again; only the four rulesets are unpacked.
REAL_RULESETS_PACKAGE="@adguard/dnr-rulesets"
REAL_RULESETS_VERSION="3.3.20260320140136"
REAL_RULESETS_INTEGRITY="sha512-n0DqlWWlDYs4P6UdG1H5HQR/nVCMMxq6B6JMj6gvcP4uMvjmLKQw6rPg07vy5+Mn0ty9Q/3OYQldiHsqNSPzuQ=="

real_rulesets_digest() {
    echo "sha512-$(openssl dgst -sha512 -binary "$1" | base64 -w0)"
}

fetch_real_rulesets() {
    local target="$BUILD_DIR/test-data/real-rulesets"
    if [ -f "$target/.unpacked-$REAL_RULESETS_VERSION" ]; then
        return 0
    fi
    local cache="${XDG_CACHE_HOME:-$HOME/.cache}/vantrel-test-data"
    local tarball="$cache/adguard-dnr-rulesets-$REAL_RULESETS_VERSION.tgz"
    mkdir -p "$cache"
    if [ ! -f "$tarball" ] || [ "$(real_rulesets_digest "$tarball")" != "$REAL_RULESETS_INTEGRITY" ]; then
        if ! command -v npm >/dev/null; then
            local sudo=""
            [ "$(id -u)" -ne 0 ] && sudo="sudo"
            $sudo apt-get update -qq
            DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq npm >/dev/null
        fi
        echo "Téléchargement des règles publiées de $REAL_RULESETS_PACKAGE@$REAL_RULESETS_VERSION"
        local fetched
        fetched=$(mktemp -d)
        (cd "$fetched" && npm pack --silent "$REAL_RULESETS_PACKAGE@$REAL_RULESETS_VERSION" >/dev/null)
        mv "$fetched"/*.tgz "$tarball"
        rm -rf "$fetched"
    fi
    if [ "$(real_rulesets_digest "$tarball")" != "$REAL_RULESETS_INTEGRITY" ]; then
        echo "Le paquet $REAL_RULESETS_PACKAGE@$REAL_RULESETS_VERSION n'a pas l'empreinte attendue : il est écarté." >&2
        rm -f "$tarball"
        return 1
    fi
    rm -rf "$target"
    mkdir -p "$target"
    local wanted=(package/LICENSE package/README.md)
    for number in 1 2 3 4; do
        wanted+=("package/dist/filters/declarative/ruleset_$number/ruleset_$number.json")
    done
    tar -xzf "$tarball" -C "$target" --no-same-owner "${wanted[@]}"
    touch "$target/.unpacked-$REAL_RULESETS_VERSION"
}

configure_and_build() {
    if [ ! -f "$BUILD_DIR/build.ninja" ] || ! grep -q "^VANTREL_SANITIZE:BOOL=$SANITIZE\$" "$BUILD_DIR/CMakeCache.txt"; then
        cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_SANITIZE="$SANITIZE" >/dev/null
    fi
    cmake --build "$BUILD_DIR" "$@"
}
