#!/bin/sh
# Builds Purgex and runs it under Wine in a sandbox prefix of its own (never the
# user's ~/.wine). With a display the window shows there; without one it runs
# under a private Xvfb, a screenshot is saved and the window is closed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/tools/install-deps.sh"
. "$root/tools/xvfb.sh"

cmake --preset win32 >/dev/null
cmake --build --preset win32 --parallel "$(nproc)" --target Purgex

export WINEPREFIX="$root/build/run/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[ -f "$WINEPREFIX/system.reg" ] || "$root/tools/make-prefix.sh" "$WINEPREFIX"

if [ -n "${DISPLAY:-}" ]; then
    wine "$root/build/win32/Purgex.exe"
    wineserver -w
    exit 0
fi

cleanup() {
    wineserver -k 2>/dev/null || true
    purgex_stop_xvfb
}
trap cleanup EXIT INT TERM
purgex_start_xvfb
wine "$root/build/win32/Purgex.exe" &
tries=0
until xdotool search --name '^Purgex$' >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -le 150 ] || { echo "Purgex's window did not show" >&2; exit 1; }
    sleep 0.2
done
sleep 1
shot="$root/build/run/purgex.png"
import -window root "$shot"
echo "Purgex ran headless under Xvfb; screenshot: $shot"
wine taskkill /im Purgex.exe >/dev/null 2>&1 || true
wineserver -w
