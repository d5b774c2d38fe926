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

purgex_wine_session "$root/build/win32/wine-prefix" fresh
ctest --preset win32 --parallel "$jobs"
