#!/bin/sh
# Builds Purgex and runs it under Wine in a sandbox prefix of its own (never the
# user's ~/.wine), on a machine where SearchEye SE has just been planted: its
# folder and files, its running program, its registered COM library, its Run
# values, program-list entries and registry keys, and neighbours that must stay.
# With a display the user presses Start; without one the run presses Start
# itself under a private Xvfb. Ends with a report: the log, every trace before
# and after, and screenshots of the window before and after the run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/tools/install-deps.sh"
. "$root/tools/xvfb.sh"

build="$root/build/win32"
out="$root/build/run"
cmake --preset win32 >/dev/null
cmake --build --preset win32 --parallel "$(nproc)" --target Purgex purgex_demo >/dev/null

export PURGEX_EXE="$build/Purgex.exe" PURGEX_FIXTURES_DIR="$build/fixtures"
export WINEPREFIX="$out/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
[ -f "$WINEPREFIX/system.reg" ] || "$root/tools/make-prefix.sh" "$WINEPREFIX"
# Headless, a Wine desktop of its own draws the window's frame for the screenshots.
explorer='HKCU\Software\Wine\Explorer'
if [ -n "${DISPLAY:-}" ]; then
    mode=/user
    wine reg delete "$explorer" /v Desktop /f >/dev/null 2>&1 || true
    wineserver -w
    purgex_wine_session "$WINEPREFIX" keep display
else
    mode=""
    wine reg add "$explorer" /v Desktop /d Default /f >/dev/null
    wine reg add "$explorer\\Desktops" /v Default /d 1024x768 /f >/dev/null
    wineserver -w
    purgex_wine_session "$WINEPREFIX" keep
fi
rm -f "$out/before.bmp" "$out/after.bmp" "$out/before.png" "$out/after.png"
# shellcheck disable=SC2086
{ wine "$build/fixtures/PurgexDemo.exe" "Z:$(echo "$out" | tr / '\\')" $mode; echo $? >"$out/status"; } |
    tr -d '\r' | tee "$out/report.md"
status=$(cat "$out/status")
for shot in before after; do
    [ -f "$out/$shot.bmp" ] && convert "$out/$shot.bmp" "$out/$shot.png" && rm -f "$out/$shot.bmp"
done
echo
echo "Report: $out/report.md"
echo "Screenshots: $out/before.png $out/after.png"
exit "$status"
