#!/bin/sh
# Checks of the build itself, run by the Windows test pass:
#   check-build.sh reproducible   two clean builds in different folders give the same Purgex.exe and
#                                 the same PurgexCli.exe
#   check-build.sh recipe         PURGEX_RECIPE builds another recipe in, and a recipe that is not
#                                 code page 949 text, or holds a NUL byte, is refused with a message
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

case "${1:-}" in
reproducible)
    build "$work/first" || fail "first build: $(tail -n 20 "$work/first.log")"
    build "$work/second/in/another/folder" || fail "second build"
    for program in Purgex.exe PurgexCli.exe; do
        cmp "$work/first/$program" "$work/second/in/another/folder/$program" ||
            fail "two clean builds gave different bytes of $program"
        if LC_ALL=C grep -q -a -F "$work" "$work/first/$program"; then fail "$program holds its build path"; fi
        echo "reproducible: $program $(sha256sum "$work/first/$program" | cut -d' ' -f1)"
    done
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
    echo "usage: check-build.sh reproducible|recipe" >&2
    exit 2
    ;;
esac
