#!/bin/sh
# Checks that the test prefix at $1 (or $PURGEX_WINEPREFIX) keeps the tests in
# it: no file or folder of its drive C: links outside the prefix, and the
# user's own folders are real folders. Lists what is wrong and fails.
set -eu
prefix=${PURGEX_WINEPREFIX:-${1:?usage: check-prefix.sh PREFIX}}
if [ ! -d "$prefix/drive_c" ]; then
    echo "check-prefix: no prefix at $prefix" >&2
    exit 1
fi
prefix=$(cd "$prefix" && pwd -P)
status=0
outside=$(find "$prefix/drive_c" -type l | while IFS= read -r link; do
    target=$(readlink -f "$link" || true)
    case "$target" in
        "$prefix"/*) ;;
        *) echo "  $link -> ${target:-$(readlink "$link")}" ;;
    esac
done)
if [ -n "$outside" ]; then
    echo "check-prefix: links out of the prefix:" >&2
    echo "$outside" >&2
    status=1
fi
for user in "$prefix"/drive_c/users/*/; do
    [ "$(basename "$user")" = Public ] && continue
    for folder in Desktop Documents Downloads Music Pictures Videos; do
        if [ -L "$user$folder" ] || [ ! -d "$user$folder" ]; then
            echo "check-prefix: $user$folder is not a real folder" >&2
            status=1
        fi
    done
done
exit "$status"
