#!/bin/sh
# Makes a fresh Wine prefix for Purgex at $1: headless, no crash dialog, and a
# font link that shows Hangul in Tahoma labels.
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
