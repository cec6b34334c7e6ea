#!/usr/bin/env bash
# The release step of an update: the signed manifest the program holds a
# downloaded installer against (version, file name, size, SHA-256).
#
#   scripts/sign-update.sh --new-key KEY.pem
#       makes an Ed25519 release key (keep it off the update server) and
#       prints its public half for the setting "Hosts"/"UpdateKey".
#   scripts/sign-update.sh KEY.pem INSTALLER VERSION
#       writes INSTALLER.manifest and INSTALLER.manifest.sig beside the
#       installer. VERSION is the number the version check announces (381
#       for v3.81); it must be newer than every release in use, or the
#       manifest is refused. Upload all three next to each other:
#       down/Setup.exe, down/Setup.exe.manifest, down/Setup.exe.manifest.sig.
#
# Needs OpenSSL 1.1.1 or later (raw Ed25519, as libsodium checks it).
set -euo pipefail

usage() {
    sed -n '5,13p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

public_hex() {
    # The last 32 bytes of the DER public key are the raw Ed25519 key.
    openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | od -An -v -tx1 | tr -d ' \n'
    echo
}

if [[ $# -eq 2 && $1 == --new-key ]]; then
    [[ -e $2 ]] && { echo "$2 exists; not overwritten" >&2; exit 1; }
    (umask 077 && openssl genpkey -algorithm ed25519 -out "$2")
    public_hex "$2"
    exit 0
fi
[[ $# -eq 3 ]] || usage
key=$1 installer=$2 version=$3
[[ $version =~ ^[0-9]+$ ]] || { echo "VERSION must be a whole number, e.g. 381" >&2; exit 2; }
[[ -f $installer ]] || { echo "no installer at $installer" >&2; exit 1; }

manifest=$installer.manifest
size=$(stat -c %s -- "$installer")
sha=$(sha256sum -- "$installer" | cut -d' ' -f1)
# The file name is the one the update server serves it under.
printf 'version=%s\nfile=Setup.exe\nsize=%s\nsha256=%s\n' "$version" "$size" "$sha" >"$manifest"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$manifest" -out "$manifest.sig"
echo "signed $manifest (version $version, $size bytes) with the key"
public_hex "$key"
