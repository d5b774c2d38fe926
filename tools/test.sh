#!/bin/sh
# Builds Purgex and runs every test: the rules natively under the sanitizers,
# then everything for Windows under Wine, in a prefix made afresh, with a
# private Xvfb for the window tests.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/tools/install-deps.sh"
. "$root/tools/xvfb.sh"

jobs=$(nproc)
cmake --preset native
cmake --build --preset native --parallel "$jobs"
ctest --preset native --parallel "$jobs"
"$root/tools/fuzz.sh"  # the rules' fuzz targets, 30 s each, side by side

cmake --preset win32
cmake --build --preset win32 --parallel "$jobs"

export WINEPREFIX="$root/build/win32/wine-prefix"
export WINEDEBUG=-all
"$root/tools/make-prefix.sh" "$WINEPREFIX"
cleanup() {
    wineserver -k 2>/dev/null || true
    purgex_stop_xvfb
}
trap cleanup EXIT INT TERM
purgex_start_xvfb
wineserver -p
# Wine's services start with the first program and inherit its output: start
# them here, attached to nothing, so that they hold no test's pipes.
wine cmd /c exit </dev/null >/dev/null 2>&1
ctest --preset win32 --parallel "$jobs"
