#!/bin/sh
# Checks of the build itself, run by the Windows test pass:
#   check-build.sh reproducible   two clean builds in different folders give the same Purgex.exe
#   check-build.sh recipe         PURGEX_RECIPE builds another recipe in, and a recipe that is not
#                                 code page 949 text, or holds a NUL byte, is refused with a message
#   check-build.sh imports EXE    EXE imports only libraries that the system always takes from its own
#                                 folder (its known libraries), never from the program's folder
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
    exe=${2:?usage: check-build.sh imports EXE}
    names=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$names" ] || fail "no imports read from $exe"
    for name in $names; do
        case "$name" in
            kernel32.dll|user32.dll|gdi32.dll|advapi32.dll|shell32.dll|ole32.dll|msvcrt.dll) ;;
            *) fail "$exe imports $name, which the loader would look for in the program's folder first" ;;
        esac
    done
    echo "imports: only known libraries:" $names
    ;;
*)
    echo "usage: check-build.sh reproducible|recipe|imports EXE" >&2
    exit 2
    ;;
esac
