#!/bin/sh
# Builds the rules' fuzz targets (preset fuzz: clang 14, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for a bounded time on a copy of
# its seed corpus in fuzz/corpus/, so that nothing it finds is written into the
# repository. Any crash, hang, leak, broken invariant or sanitizer report fails.
#   PURGEX_FUZZ_SECONDS   time per target (default 30); the targets run side by side
#   PURGEX_FUZZ_BUILD     build folder (default build/fuzz)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${PURGEX_FUZZ_SECONDS:-30}
build=${PURGEX_FUZZ_BUILD:-$root/build/fuzz}

cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --parallel "$(nproc)"

work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work"
targets="recipe_reader section_limits section_walk placeholders removal_rules"
targets="$targets recipe_lint"
targets="$targets pe_image"
targets="$targets json_document"
for target in $targets; do
    cp -R "$root/fuzz/corpus/$target" "$work/corpus-$target"
    set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$target-"
    [ -f "$root/fuzz/$target.dict" ] && set -- "$@" -dict="$root/fuzz/$target.dict"
    "$build/fuzz/fuzz_$target" "$@" "$work/corpus-$target" >"$work/$target.log" 2>&1 &
    echo $! >"$work/$target.pid"
done

failed=""
for target in $targets; do
    if wait "$(cat "$work/$target.pid")"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log")
        echo "fuzz $target: ${runs:-?} inputs in ${seconds}s, no findings"
    else
        failed="$failed $target"
        echo "fuzz $target: FAILED; the input that broke it: $(ls "$work/$target-"* 2>/dev/null || echo none)" >&2
        tail -n 40 "$work/$target.log" >&2
    fi
done
[ -z "$failed" ] || { echo "fuzz: findings in$failed" >&2; exit 1; }
