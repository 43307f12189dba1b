#!/bin/sh
# Signs a Quorvane release for the update site.
#
#   scripts/sign-release.sh INSTALLER VERSION PRIVATE_KEY OUTPUT_FOLDER
#       writes OUTPUT_FOLDER/version.txt (VERSION, no line break), OUTPUT_FOLDER/QuorvaneSetup.exe
#       (a copy of INSTALLER) and OUTPUT_FOLDER/QuorvaneSetup.exe.sig (base64 of the Ed25519
#       signature of "Quorvane VERSION\n<lowercase hex SHA-256 of INSTALLER>\n"). Publish the
#       three under "/cloud/" on the update site.
#   scripts/sign-release.sh --public-key PRIVATE_KEY
#       prints the value for "clavepublica" in version.ini (base64 of the 32-byte public key).
#
# Make a key once with:  openssl genpkey -algorithm ed25519 -out quorvane-release.pem
set -eu

die() {
    echo "sign-release.sh: $*" >&2
    exit 2
}

command -v openssl >/dev/null || die "openssl is needed"

if [ "${1:-}" = "--public-key" ]; then
    [ $# -eq 2 ] || die "usage: $0 --public-key PRIVATE_KEY"
    # The DER form of an Ed25519 public key ends with the 32 raw key bytes.
    openssl pkey -in "$2" -pubout -outform DER | tail -c 32 | base64 -w0
    echo
    exit 0
fi

[ $# -eq 4 ] || die "usage: $0 INSTALLER VERSION PRIVATE_KEY OUTPUT_FOLDER"
installer=$1
version=$2
key=$3
out=$4

[ -f "$installer" ] || die "no installer at $installer"
[ -n "$version" ] || die "the version is empty"
# The program signs over the version without surrounding white space and compares the text as
# served: blanks or line breaks around it would make every check see a newer version.
case "$version" in
*[[:space:]]*) die "the version must not hold white space" ;;
esac

mkdir -p "$out"
statement=$(mktemp)
trap 'rm -f "$statement"' EXIT
digest=$(openssl dgst -sha256 -r "$installer" | cut -d' ' -f1)
printf 'Quorvane %s\n%s\n' "$version" "$digest" >"$statement"

# Each file is written beside its final name and renamed, so the site never serves half a file.
cp "$installer" "$out/QuorvaneSetup.exe.tmp"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$statement" | base64 -w0 >"$out/QuorvaneSetup.exe.sig.tmp"
printf '%s' "$version" >"$out/version.txt.tmp"
mv "$out/QuorvaneSetup.exe.tmp" "$out/QuorvaneSetup.exe"
mv "$out/QuorvaneSetup.exe.sig.tmp" "$out/QuorvaneSetup.exe.sig"
mv "$out/version.txt.tmp" "$out/version.txt"
echo "signed $version ($digest) into $out"
