#!/usr/bin/env bash
# Makes a signed update of Vantrel: the install unit, a folder "Vantrel"
# holding the program, "vantrel-bundle.json" {identifier, version, build},
# the seal "vantrel-seal.json" (every file's path, SHA-256 and mode) and the
# seal's Ed25519 signature "vantrel-seal.sig", packed in a zip archive.
# Releases and tests both make their archives with this one recipe.
#
#   make-update-bundle.sh --key KEY.pem (--build-dir BUILD | --program-dir DIR)
#                         [--out ARCHIVE.zip] [--unit-out FOLDER]
#                         [--version V] [--build N] [--identifier ID]
#       --build-dir    installs that CMake build into the unit (its version
#                      and build number come from the build's cache)
#       --program-dir  takes that folder's content as the unit's
#                      (bin/vantrel, share/vantrel/...)
#       --out          writes the archive and prints its SHA-256
#       --unit-out     also leaves the signed unit at FOLDER/Vantrel
#   make-update-bundle.sh --new-key KEY.pem
#       makes a new signing key (keep it secret, off the build machines)
#   make-update-bundle.sh --public-key KEY.pem
#       prints the public key to pin: cmake -DVANTREL_UPDATE_PUBLIC_KEY=<it>
#
# Needs bash, coreutils, findutils, openssl and zip.
set -euo pipefail

die() {
    echo "make-update-bundle: $*" >&2
    exit 1
}

public_key_hex() {
    openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n'
}

key="" build_dir="" program_dir="" out="" unit_out=""
version="" build="" identifier="studio.quilm.Vantrel"
while [ $# -gt 0 ]; do
    case "$1" in
        --new-key)
            [ $# -ge 2 ] || die "--new-key needs a file"
            [ ! -e "$2" ] || die "$2 exists already"
            (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
            exit 0 ;;
        --public-key)
            [ $# -ge 2 ] || die "--public-key needs a file"
            public_key_hex "$2"
            echo
            exit 0 ;;
        --key) key="${2:?}"; shift ;;
        --build-dir) build_dir="${2:?}"; shift ;;
        --program-dir) program_dir="${2:?}"; shift ;;
        --out) out="${2:?}"; shift ;;
        --unit-out) unit_out="${2:?}"; shift ;;
        --version) version="${2:?}"; shift ;;
        --build) build="${2:?}"; shift ;;
        --identifier) identifier="${2:?}"; shift ;;
        *) die "unknown argument: $1" ;;
    esac
    shift
done

[ -n "$key" ] || die "--key is required"
[ -r "$key" ] || die "cannot read the key $key"
[ -n "$build_dir" ] || [ -n "$program_dir" ] || die "--build-dir or --program-dir is required"
[ -z "$build_dir" ] || [ -z "$program_dir" ] || die "--build-dir and --program-dir exclude each other"
[ -n "$out" ] || [ -n "$unit_out" ] || die "--out or --unit-out is required"

if [ -n "$build_dir" ]; then
    cache="$build_dir/CMakeCache.txt"
    [ -f "$cache" ] || die "$build_dir is not a CMake build"
    [ -n "$version" ] || version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$cache")"
    [ -n "$build" ] || build="$(sed -n 's/^VANTREL_BUILD_NUMBER:[A-Z]*=//p' "$cache")"
fi
[ -n "$version" ] || die "no version (--version)"
[ -n "$build" ] || build=1
for value in "$version" "$build" "$identifier"; do
    [[ "$value" =~ ^[A-Za-z0-9._+-]+$ ]] || die "unexpected characters in \"$value\""
done

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
unit="$stage/Vantrel"
umask 022
if [ -n "$build_dir" ]; then
    cmake --install "$build_dir" --prefix "$unit" >/dev/null
else
    [ -d "$program_dir" ] || die "$program_dir is not a folder"
    mkdir "$unit"
    cp -R "$program_dir"/. "$unit"/
fi
rm -f "$unit/vantrel-bundle.json" "$unit/vantrel-seal.json" "$unit/vantrel-seal.sig"

# A unit holds plain files and the folders around them, nothing else.
if [ -n "$(find "$unit" ! -type f ! -type d -print -quit)" ]; then
    die "links and special files cannot be sealed: $(find "$unit" ! -type f ! -type d -print -quit)"
fi
find "$unit" -mindepth 1 -type d -empty -delete

printf '{"identifier":"%s","version":"%s","build":"%s"}\n' "$identifier" "$version" "$build" >"$unit/vantrel-bundle.json"

# The seal: every file but the seal and its signature, by path.
seal="$unit/vantrel-seal.json"
entries=()
while IFS= read -r -d '' path; do
    path="${path#./}"
    file="$unit/$path"
    [[ "$path" =~ ^[A-Za-z0-9._@+=,/-]+$ ]] || die "unexpected characters in the file name \"$path\""
    mode="$(stat -c %a "$file")"
    [ "${#mode}" -le 3 ] || die "special permission bits on $path"
    digest="$(sha256sum "$file" | cut -d' ' -f1)"
    entries+=("$(printf '{"path":"%s","sha256":"%s","mode":"%04d"}' "$path" "$digest" "$mode")")
done < <(cd "$unit" && find . -type f -print0 | LC_ALL=C sort -z)
{
    printf '{"files":['
    separator=""
    for entry in "${entries[@]}"; do
        printf '%s%s' "$separator" "$entry"
        separator=","
    done
    printf ']}\n'
} >"$seal"

openssl pkeyutl -sign -rawin -inkey "$key" -in "$seal" -out "$unit/vantrel-seal.sig"
[ "$(stat -c %s "$unit/vantrel-seal.sig")" -eq 64 ] || die "the key is not an Ed25519 key"
chmod 0644 "$seal" "$unit/vantrel-seal.sig"

if [ -n "$out" ]; then
    mkdir -p "$(dirname "$out")"
    out_path="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
    rm -f "$out_path"
    (cd "$stage" && zip -q -r -X "$out_path" Vantrel)
    sha256sum "$out_path" | cut -d' ' -f1
fi
if [ -n "$unit_out" ]; then
    mkdir -p "$unit_out"
    [ ! -e "$unit_out/Vantrel" ] || die "$unit_out/Vantrel exists already"
    cp -a "$unit" "$unit_out/Vantrel"
fi
