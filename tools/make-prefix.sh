#!/bin/sh
# Makes a fresh Wine prefix for Purgex at $1: headless, no crash dialog, a font
# link that shows Hangul in Tahoma labels, and no folder that links out of it.
set -eu
export WINEPREFIX="$1"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY
case "$WINEPREFIX" in
    "$HOME/.wine"|"$HOME/.wine/") echo "make-prefix: refusing to replace the user's own prefix" >&2; exit 2 ;;
esac
rm -rf "$WINEPREFIX"
mkdir -p "$(dirname "$WINEPREFIX")"
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v Tahoma /t REG_MULTI_SZ /d 'NanumGothic.ttf,NanumGothic' /f /reg:64 >/dev/null
wineserver -w
# Wine links the user's Desktop, Documents, Downloads, Music, Pictures, Videos
# and Templates to the host's home: a test planting or deleting there would
# touch the developer's own files. Each such link becomes an empty folder.
prefix=$(cd "$WINEPREFIX" && pwd -P)
find "$WINEPREFIX/drive_c" -type l | while IFS= read -r link; do
    case "$(readlink -f "$link" || true)" in
        "$prefix"/*) ;;
        *) rm "$link" && mkdir "$link" ;;
    esac
done
"$(dirname "$0")/check-prefix.sh" "$WINEPREFIX"
