#!/bin/sh
# Checks of the build itself, run by the Windows test pass:
#   check-build.sh reproducible   two clean builds in different folders give the same Purgex.exe and the
#                                 same PurgexCli.exe, with any signature removed: PURGEX_SIGN_PKCS12 and
#                                 PURGEX_SIGN_PASSWORD_FILE in the environment sign both builds
#   check-build.sh signed         a throwaway certificate signs Purgex.exe; the signature verifies, a
#                                 changed byte breaks it, and without it the image is an unsigned build's
#   check-build.sh recipe         PURGEX_RECIPE builds another recipe in; a recipe that is not
#                                 code page 949 text, or holds a NUL byte, is refused with a message;
#                                 one that breaks a recipe rule is refused with the rule's message,
#                                 at configure and at build time, unless PURGEX_RECIPE_ALLOW holds it;
#                                 and the build's own purgex-lint passes the checks below
#   check-build.sh lint-tool PROGRAM
#                                 purgex-lint on the fixtures: its exit codes and its output's form
#                                 (the native test pass runs this on its own purgex-lint)
#   check-build.sh allowed-imports LIST IMAGE...
#                                 each image imports only what LIST allows (one "dll function" a
#                                 line, # comments) and its headers let Windows XP load it
#   check-build.sh console-imports IMAGE...
#                                 each image imports nothing of the window system, the shell or COM
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {  # build DIR [cmake options...]: configures and builds Purgex.exe and PurgexCli.exe only
    dir=$1
    shift
    mkdir -p "$dir"
    cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >"$dir.log" 2>&1 &&
        cmake --build "$dir" --target Purgex PurgexCli --parallel "$(nproc)" >>"$dir.log" 2>&1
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

# Runs purgex-lint with "$@" and checks its exit code: expect CODE COMMAND...
expect() {
    code=$1
    shift
    set +e
    "$@" >"$work/out" 2>"$work/err"
    status=$?
    set -e
    [ "$status" -eq "$code" ] || fail "$* exited $status, not $code: $(cat "$work/out" "$work/err")"
}

check_lint_tool() {
    lint=$1
    variants="$root/tests/fixtures/variants"
    # The findings of the fixture are those the core tests record for it, the
    # same under Wine, one line each in the compilers' form.
    cd "$variants"
    expect 1 "$lint" lint-findings.ini
    cmp "$work/out" lint-findings.txt || fail "purgex-lint's report differs from lint-findings.txt: $(cat "$work/out")"
    if grep -Ev '^lint-findings\.ini:[0-9]+: (error|warning): \[[a-z0-9-]+\] \[' "$work/out"; then
        fail "purgex-lint printed lines not in the form FILE:LINE: error|warning: [rule-id] [SECTION] message"
    fi
    grep -q ': error: ' "$work/out" || fail "the fixture gave no error"
    grep -q ': warning: ' "$work/out" || fail "the fixture gave no warning"
    # Every error allowed, the same findings pass, each error shown as an allowed warning.
    errors=$(sed -n 's/.*: error: \[\([a-z0-9-]*\)\].*/\1/p' lint-findings.txt | sort -u | paste -sd, -)
    expect 0 "$lint" --allow "$errors" lint-findings.ini
    [ "$(wc -l <"$work/out")" -eq "$(wc -l <lint-findings.txt)" ] || fail "--allow changed the number of findings"
    if grep -q ': error: ' "$work/out"; then fail "--allow $errors left an error"; fi
    [ "$(grep -c ' (allowed)$' "$work/out")" -eq "$(grep -c ': error: ' lint-findings.txt)" ] ||
        fail "the allowed errors are not marked: $(cat "$work/out")"
    one=${errors%%,*}
    expect 1 "$lint" --allow "$one" lint-findings.ini
    expect 1 "$lint" --json lint-findings.ini
    grep -q '"file": "lint-findings.ini"' "$work/out" || fail "--json names no file: $(head -c 300 "$work/out")"
    [ "$(grep -c '"rule": ' "$work/out")" -eq "$(wc -l <lint-findings.txt)" ] || fail "--json holds other findings"
    # The built-in recipe passes; warnings alone do not fail.
    expect 0 "$lint" "$root/app/recipe/SearchEyeSE.ini"
    if grep -q ': error: ' "$work/out"; then fail "the built-in recipe breaks a rule: $(cat "$work/out")"; fi
    # What cannot run exits 2, saying why.
    expect 2 "$lint" no-such-recipe.ini
    grep -q 'no-such-recipe.ini' "$work/err" || fail "a missing recipe is not named: $(cat "$work/err")"
    expect 2 "$lint" --allow no-such-rule lint-findings.ini
    grep -q 'no-such-rule' "$work/err" || fail "an unknown rule id is not named: $(cat "$work/err")"
    expect 2 "$lint"
    expect 2 "$lint" --no-such-option lint-findings.ini
    # The recipe guide's rule table names every rule.
    expect 0 "$lint" --rules
    for id in $(cut -d' ' -f1 "$work/out"); do
        grep -q "^| \`$id\` |" "$root/doc/recipes.md" || fail "the rule table of doc/recipes.md lacks $id"
    done
    cd "$root"
}

imports_of() {  # imports_of IMAGE: one "dll function" line per import, the DLL's name in lower case
    i686-w64-mingw32-objdump -p "$1" | awk '
        /^The Import Tables/ { inside = 1; next }
        /^The |^PE File / { inside = 0 }
        inside && /DLL Name:/ { dll = tolower($3); next }
        inside && /^\t[0-9a-f]+\t/ { print dll, $NF }'
}

header_field() {  # header_field IMAGE NAME: a field of the optional header, as objdump prints it
    i686-w64-mingw32-objdump -p "$1" | awk -v name="$2" '$1 == name { print $2; exit }'
}

# Windows XP is version 5.1; its loader refuses an image that asks for a later
# system, and would not look at a delay-load table that this check cannot see.
check_loads_on_xp() {  # check_loads_on_xp IMAGE: prints what keeps XP from loading it
    for field in OSystem Subsystem; do
        major=$(header_field "$1" "Major${field}Version")
        minor=$(header_field "$1" "Minor${field}Version")
        if [ -z "$major" ] || [ "$major" -gt 5 ] || { [ "$major" -eq 5 ] && [ "$minor" -gt 1 ]; }; then
            echo "needs a later Windows: ${field} version ${major:-?}.${minor:-?}"
        fi
    done
    i686-w64-mingw32-objdump -p "$1" | awk '/^Entry d / && ($3 != "00000000" || $4 != "00000000") {
        print "has a delay-load import table" }'
}

check_imports() {  # check_imports LIST IMAGE...
    list=$1
    shift
    [ -f "$list" ] || fail "no list of allowed imports at $list"
    sed -e 's/#.*//' "$list" | awk 'NF == 2 { print tolower($1), $2 } NF != 2 && NF { print "bad line: " $0 > "/dev/stderr"; exit 1 }' |
        LC_ALL=C sort -u >"$work/allowed" || fail "$list has a line that is not \"dll function\""
    : >"$work/used"
    status=0
    for image in "$@"; do
        imports_of "$image" | LC_ALL=C sort -u >"$work/imports"
        name=$(basename "$image")
        # Every program imports from kernel32: none read means the listing was not understood.
        grep -q '^kernel32\.dll ' "$work/imports" || fail "$name: no imports read from objdump"
        LC_ALL=C comm -23 "$work/imports" "$work/allowed" >"$work/outside"
        if [ -s "$work/outside" ]; then
            sed "s/^/$name: not allowed: /" "$work/outside"
            status=1
        fi
        check_loads_on_xp "$image" >"$work/loader"
        if [ -s "$work/loader" ]; then
            sed "s/^/$name: /" "$work/loader"
            status=1
        fi
        echo "$name: $(wc -l <"$work/imports") imports from $(cut -d' ' -f1 "$work/imports" | sort -u | tr '\n' ' ')"
        cat "$work/imports" >>"$work/used"
    done
    LC_ALL=C sort -u -o "$work/used" "$work/used"
    LC_ALL=C comm -23 "$work/allowed" "$work/used" | sed 's/^/allowed, imported by none of them: /'
    [ "$status" -eq 0 ] || fail "an image imports what $(basename "$list") does not allow, or Windows XP cannot load it"
    echo "allowed-imports: every import is allowed and every image loads on Windows XP"
}

case "${1:-}" in
reproducible)
    # shellcheck disable=SC2046
    build "$work/first" $(signing_options) || fail "first build: $(tail -n 20 "$work/first.log")"
    # shellcheck disable=SC2046
    build "$work/second/in/another/folder" $(signing_options) ||
        fail "second build: $(tail -n 20 "$work/second/in/another/folder.log")"
    for program in Purgex PurgexCli; do
        unsigned_image "$work/first/$program.exe" "$work/first.exe"
        unsigned_image "$work/second/in/another/folder/$program.exe" "$work/second.exe"
        cmp "$work/first.exe" "$work/second.exe" || fail "two clean builds gave different bytes of $program.exe"
        if LC_ALL=C grep -q -a -F "$work" "$work/first.exe"; then fail "$program.exe holds its build path"; fi
        echo "reproducible: $program.exe $(sha256sum "$work/first.exe" | cut -d' ' -f1)"
    done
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
    # The first build made its own purgex-lint; the others check with it.
    lint="$work/other/host-lint/purgex-lint"
    [ -x "$lint" ] || fail "the build made no purgex-lint for the recipe checks"
    check_lint_tool "$lint"
    for bad in invalid-cp949:"is not valid code page 949 text" holds-nul:"holds a NUL byte" \
        deletes-too-much:"error: [broad-mask] [FILE] item1: the mask \"*.dll\" matches nearly every file in %SYSTEM%"; do
        name=${bad%%:*}
        why=${bad#*:}
        if build "$work/$name" -DPURGEX_HOST_LINT="$lint" -DPURGEX_RECIPE="$variants/$name.ini"; then
            fail "$name.ini was accepted"
        fi
        tr -s ' \n' '  ' <"$work/$name.log" | grep -q -F "$why" || fail "$name.ini refused without saying why: $(tail -n 5 "$work/$name.log")"
    done
    # Accepted knowingly, the rule lets the recipe in.
    build "$work/allowed" -DPURGEX_HOST_LINT="$lint" -DPURGEX_RECIPE="$variants/deletes-too-much.ini" \
        -DPURGEX_RECIPE_ALLOW="unreached;broad-mask" || fail "an allowed rule still refused the recipe: $(tail -n 20 "$work/allowed.log")"
    LC_ALL=C grep -q -a -F "title=deletes too much" "$work/allowed/Purgex.exe" || fail "the allowed recipe is not in Purgex.exe"
    grep -q -F "(allowed)" "$work/allowed.log" || fail "the allowed error was not shown"
    # A recipe that turns bad after configuring is refused by the build.
    cp "$variants/other-target.ini" "$work/changing.ini"
    build "$work/changing" -DPURGEX_HOST_LINT="$lint" -DPURGEX_RECIPE="$work/changing.ini" || fail "build of changing.ini"
    cp "$variants/deletes-too-much.ini" "$work/changing.ini"
    touch "$work/changing.ini"
    if cmake --build "$work/changing" --target Purgex >"$work/rebuild.log" 2>&1; then fail "the changed recipe was built in"; fi
    grep -q -F "[broad-mask]" "$work/rebuild.log" || fail "the changed recipe was refused without saying why: $(tail -n 5 "$work/rebuild.log")"
    echo "recipe: another recipe builds in; bad recipes and recipes that break a rule are refused"
    ;;
lint-tool)
    [ -n "${2:-}" ] || fail "usage: check-build.sh lint-tool PROGRAM"
    check_lint_tool "$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
    echo "lint-tool: exit codes and output form as expected"
    ;;
console-imports)
    # A console program that imports the window system, the shell or COM loads
    # them, and everything they need, at each of its starts.
    shift
    [ "$#" -ge 1 ] || fail "usage: check-build.sh console-imports IMAGE..."
    for image in "$@"; do
        imports_of "$image" >"$work/imports"
        grep -q '^kernel32\.dll ' "$work/imports" || fail "$(basename "$image"): no imports read from objdump"
        if grep -E '^(user32|gdi32|shell32|ole32|oleaut32|comctl32)\.dll ' "$work/imports" >"$work/window"; then
            sed "s/^/$(basename "$image"): imports what a console program does without: /" "$work/window"
            fail "$(basename "$image") imports the window system, the shell or COM"
        fi
        echo "$(basename "$image"): imports from $(cut -d' ' -f1 "$work/imports" | sort -u | tr '\n' ' ')"
    done
    ;;
allowed-imports)
    shift
    [ "$#" -ge 2 ] || fail "usage: check-build.sh allowed-imports LIST IMAGE..."
    check_imports "$@"
    ;;
*)
    echo "usage: check-build.sh reproducible|recipe|signed|lint-tool PROGRAM|allowed-imports LIST IMAGE...|console-imports IMAGE..." >&2
    exit 2
    ;;
esac
