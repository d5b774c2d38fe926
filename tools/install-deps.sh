#!/bin/sh
# Installs what building and testing Purgex needs on Debian, when it is missing.
set -eu

packages="cmake make g++ git g++-mingw-w64-i686 wine wine32:i386 wine64 xvfb xauth xdotool fonts-nanum
imagemagick googletest libgtest-dev clang-14 libclang-rt-14-dev nlohmann-json3-dev libcli11-dev osslsigncode
openssl libstb-dev python3 python3-jsonschema zlib1g-dev libz-mingw-w64-dev"

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "install-deps: installing$missing" >&2
if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $as_root dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $missing
