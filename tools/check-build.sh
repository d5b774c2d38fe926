#!/bin/sh
# Checks of the build itself, run by the Windows test pass:
#   check-build.sh reproducible   two clean builds in different folders give the same Purgex.exe, with
#                                 any signature removed: PURGEX_SIGN_PKCS12 and PURGEX_SIGN_PASSWORD_FILE
#                                 in the environment sign both builds
#   check-build.sh signed         a throwaway certificate signs Purgex.exe; the signature verifies, a
#                                 changed byte breaks it, and without it the image is an unsigned build's
#   check-build.sh recipe         PURGEX_RECIPE builds another recipe in, and a recipe that is not
#                                 code page 949 text, or holds a NUL byte, is refused with a message
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {  # build DIR [cmake options...]: configures and builds Purgex.exe only
    dir=$1
    shift
    mkdir -p "$dir"
    cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >"$dir.log" 2>&1 &&
        cmake --build "$dir" --target Purgex --parallel "$(nproc)" >>"$dir.log" 2>&1
}

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# unsigned_image IN OUT: IN without its Authenticode signature; a copy when unsigned.
unsigned_image() {
    if ! osslsigncode remove-signature -in "$1" -out "$2" >/dev/null 2>&1; then
        rm -f "$2"
        cp "$1" "$2"
    fi
}

# The signing settings from the environment, as options for build.
signing_options() {
    if [ -n "${PURGEX_SIGN_PKCS12:-}" ]; then
        echo "-DPURGEX_SIGN_PKCS12=$PURGEX_SIGN_PKCS12 -DPURGEX_SIGN_PASSWORD_FILE=${PURGEX_SIGN_PASSWORD_FILE:-}"
    fi
}

case "${1:-}" in
reproducible)
    # shellcheck disable=SC2046
    build "$work/first" $(signing_options) || fail "first build: $(tail -n 20 "$work/first.log")"
    # shellcheck disable=SC2046
    build "$work/second/in/another/folder" $(signing_options) || fail "second build"
    unsigned_image "$work/first/Purgex.exe" "$work/first.exe"
    unsigned_image "$work/second/in/another/folder/Purgex.exe" "$work/second.exe"
    cmp "$work/first.exe" "$work/second.exe" || fail "two clean builds gave different bytes"
    if LC_ALL=C grep -q -a -F "$work" "$work/first.exe"; then fail "Purgex.exe holds its build path"; fi
    echo "reproducible: $(sha256sum "$work/first.exe" | cut -d' ' -f1)"
    ;;
signed)
    keys="$work/keys"
    mkdir -p "$keys"
    printf 'throwaway %s\n' "$$" >"$keys/password"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Purgex throwaway signer" \
        -addext "extendedKeyUsage=codeSigning" -keyout "$keys/key.pem" -out "$keys/cert.pem" >"$keys/openssl.log" 2>&1 ||
        fail "making the certificate: $(cat "$keys/openssl.log")"
    openssl pkcs12 -export -inkey "$keys/key.pem" -in "$keys/cert.pem" -out "$keys/signer.p12" \
        -passout "file:$keys/password" >>"$keys/openssl.log" 2>&1 || fail "making the PKCS#12 file: $(cat "$keys/openssl.log")"
    build "$work/signed" -DPURGEX_SIGN_PKCS12="$keys/signer.p12" -DPURGEX_SIGN_PASSWORD_FILE="$keys/password" ||
        fail "signed build: $(tail -n 20 "$work/signed.log")"
    build "$work/unsigned" || fail "unsigned build: $(tail -n 20 "$work/unsigned.log")"
    signed="$work/signed/Purgex.exe"
    unsigned="$work/unsigned/Purgex.exe"

    osslsigncode verify -in "$signed" -CAfile "$keys/cert.pem" >"$work/verify.log" 2>&1 ||
        fail "the signature does not verify: $(tail -n 20 "$work/verify.log")"
    grep -q -F "Subject: /CN=Purgex throwaway signer" "$work/verify.log" || fail "signed by someone else"
    if osslsigncode verify -in "$unsigned" -CAfile "$keys/cert.pem" >/dev/null 2>&1; then
        fail "a build without a certificate is signed"
    fi
    # One changed byte of code, and the signature no longer holds.
    cp "$signed" "$work/changed.exe"
    byte=$(od -An -tu1 -j4096 -N1 "$work/changed.exe" | tr -d ' ')
    # shellcheck disable=SC2059
    printf "\\$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc 2>/dev/null
    cmp -s "$signed" "$work/changed.exe" && fail "the byte was not changed"
    if osslsigncode verify -in "$work/changed.exe" -CAfile "$keys/cert.pem" >/dev/null 2>&1; then
        fail "a changed image still verifies"
    fi
    unsigned_image "$signed" "$work/stripped.exe"
    cmp "$work/stripped.exe" "$unsigned" || fail "without its signature the image differs from the unsigned build"

    # A password that does not open the certificate fails the build and leaves no program behind.
    printf 'wrong\n' >"$keys/wrong-password"
    cmake "$work/signed" -DPURGEX_SIGN_PASSWORD_FILE="$keys/wrong-password" >>"$work/signed.log" 2>&1 ||
        fail "reconfiguring the signed build"
    rm -f "$signed"
    if cmake --build "$work/signed" --target Purgex >>"$work/signed.log" 2>&1; then
        fail "signing with a wrong password succeeded"
    fi
    [ ! -e "$signed" ] || fail "a failed signing left an image behind"
    echo "signed: the signature verifies; unsigned, the image is $(sha256sum "$unsigned" | cut -d' ' -f1)"
    ;;
recipe)
    variants="$root/tests/fixtures/variants"
    build "$work/other" -DPURGEX_RECIPE="$variants/other-target.ini" || fail "build with another recipe"
    LC_ALL=C grep -q -a -F "category=second category" "$work/other/Purgex.exe" ||
        fail "the other recipe is not in Purgex.exe"
    if LC_ALL=C grep -q -a -F "searcheye se.exe" "$work/other/Purgex.exe"; then
        fail "the built-in recipe is still in Purgex.exe"
    fi
    for bad in invalid-cp949:"is not valid code page 949 text" holds-nul:"holds a NUL byte"; do
        name=${bad%%:*}
        why=${bad#*:}
        if build "$work/$name" -DPURGEX_RECIPE="$variants/$name.ini"; then fail "$name.ini was accepted"; fi
        tr -s ' \n' '  ' <"$work/$name.log" | grep -q -F "$why" || fail "$name.ini refused without saying why: $(tail -n 5 "$work/$name.log")"
    done
    echo "recipe: another recipe builds in; bad recipes are refused"
    ;;
*)
    echo "usage: check-build.sh reproducible|recipe|signed" >&2
    exit 2
    ;;
esac
