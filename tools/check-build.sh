#!/bin/sh
# Checks of the build itself, run by the Windows test pass:
#   check-build.sh reproducible   two clean builds in different folders give the same Purgex.exe
#   check-build.sh recipe         PURGEX_RECIPE builds another recipe in, and a recipe that is not
#                                 code page 949 text, or holds a NUL byte, is refused with a message
#   check-build.sh imports LIST IMAGE...
#                                 each image imports only what LIST allows (one "dll function" a
#                                 line, # comments) and its headers let Windows XP load it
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
    echo "imports: every import is allowed and every image loads on Windows XP"
}

case "${1:-}" in
reproducible)
    build "$work/first" || fail "first build: $(tail -n 20 "$work/first.log")"
    build "$work/second/in/another/folder" || fail "second build"
    cmp "$work/first/Purgex.exe" "$work/second/in/another/folder/Purgex.exe" ||
        fail "two clean builds gave different bytes"
    if LC_ALL=C grep -q -a -F "$work" "$work/first/Purgex.exe"; then fail "Purgex.exe holds its build path"; fi
    echo "reproducible: $(sha256sum "$work/first/Purgex.exe" | cut -d' ' -f1)"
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
imports)
    shift
    [ "$#" -ge 2 ] || fail "usage: check-build.sh imports LIST IMAGE..."
    check_imports "$@"
    ;;
*)
    echo "usage: check-build.sh reproducible|recipe|imports LIST IMAGE..." >&2
    exit 2
    ;;
esac
