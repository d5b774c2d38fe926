#!/bin/sh
# Runs Purgex's benchmarks and writes bench/REPORT.md (Markdown tables) and
# bench/report.png (the plots), both made by tools/bench-report.py. Not part of the test pass: the figures belong to
# the machine they were taken on, which the report names.
#
#   sh tools/bench.sh            build, run every benchmark, write the report
#   sh tools/bench.sh --report   write the report again from the last run's results
#
#   PURGEX_BENCH_BUILD    Windows build folder (default build/win32)
#   PURGEX_BENCH_NATIVE   native Release build folder (default build/bench-native)
#   PURGEX_BENCH_WORK     Wine prefix and raw results (default build/bench)
#   PURGEX_BENCH_OUT      where REPORT.md and report.png go (default bench/)
#   PURGEX_BENCH_CORE     the processor the timed parts run on (default: the
#                         idlest one this process may use, over one second)
#
# The Windows benchmarks run under Wine in a prefix made afresh for the run, with
# a private Xvfb; the native one is built without sanitizers. Wine's server and
# every timed program run pinned to one processor: a request to a server on
# another processor costs several times more, and unevenly, so unpinned figures
# are Wine's scheduling more than the program's.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${PURGEX_BENCH_BUILD:-$root/build/win32}
native=${PURGEX_BENCH_NATIVE:-$root/build/bench-native}
work=${PURGEX_BENCH_WORK:-$root/build/bench}
out=${PURGEX_BENCH_OUT:-$root/bench}
mine="bench_recipe_scale bench_startup bench_empty_window bench_controls_window bench_traces bench_cli bench_noop_console"  # and bench_waits, run on its own below
trace_files="1000 10000 100000"
trace_rounds=3

# The processors this process may use, one a line.
allowed_cores() {
    sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status | tr ',' '\n' |
        awk -F- '{ last = (NF > 1) ? $2 : $1; for (c = $1; c <= last; c++) print c }'
}

# The allowed processor that was idlest over one second, processor 0 last: it
# takes the machine's interrupts, and Wine's figures there came out slower.
idlest_core() {
    before=$(grep '^cpu[0-9]' /proc/stat)
    sleep 1
    after=$(grep '^cpu[0-9]' /proc/stat)
    allowed=$(allowed_cores | tr '\n' ' ')
    printf '%s\n%s\n' "$before" "$after" | awk -v allowed=" $allowed" '
        { core = substr($1, 4); idle = $5 + $6; total = 0; for (i = 2; i <= NF; i++) total += $i }
        !(core in seen) { seen[core] = 1; idle0[core] = idle; total0[core] = total; next }
        index(allowed, " " core " ") {
            span = total - total0[core]; share = span > 0 ? (idle - idle0[core]) / span : 0
            if (core == 0 && allowed != " 0 ") share -= 1
            if (best == "" || share > bestShare) { best = core; bestShare = share }
        }
        END { print (best == "" ? 0 : best) }'
}

pinned() { taskset -c "$core" "$@"; }

# COUNT files named file000001.dat and up in FOLDER, and FOLDER/sub/keep.dat. Made
# here, not by the Windows program: under Wine, making a file of a new name looks
# through the whole folder for that name in any letter case.
make_trace_files() {
    rm -rf "$1"
    mkdir -p "$1/sub"
    : >"$1/sub/keep.dat"
    (cd "$1" && awk -v n="$2" 'BEGIN { for (i = 1; i <= n; i++) printf "file%06d.dat\n", i }' | xargs touch)
}

# "<milliseconds>\t<exit code>" of the command line "$@", run pinned.
elapsed_ms() {
    start=$(date +%s%N)
    status=0
    pinned "$@" </dev/null >/dev/null 2>&1 || status=$?
    printf '%s\t%s' $(( ($(date +%s%N) - start) / 1000000 )) "$status"
}

backup_bench() {
    cli="$build/PurgexCli.exe"
    installer="$build/fixtures/InstallSearchEye.exe"
    backups="$WINEPREFIX/drive_c/purgex-backup-bench"
    files="$WINEPREFIX/drive_c/purgex-backup-files"
    recipe="$WINEPREFIX/drive_c/purgex-backup-bench.ini"
    printf '[APPTYPE]\r\ntitle=bench\r\n[FILE]\r\nitem1=C:\\purgex-backup-files\\*.*\r\n[PATH]\r\nitem1=C:\\purgex-backup-files\r\n' >"$recipe"
    {
        printf 'what\tbackup\tround\tms\texit code\n'
        for round in 1 2 3; do
            for mode in kept none; do
                if [ "$mode" = kept ]; then keep='--backup C:\purgex-backup-bench'; else keep=--no-backup; fi
                rm -rf "$backups"
                pinned wine "$installer" </dev/null >/dev/null 2>&1
                # shellcheck disable=SC2086
                printf 'built-in run\t%s\t%s\t%s\n' "$mode" "$round" "$(elapsed_ms wine "$cli" remove $keep)"
                rm -rf "$backups"
                make_trace_files "$files" 10000
                # shellcheck disable=SC2086
                printf '10000 files\t%s\t%s\t%s\n' "$mode" "$round" \
                    "$(elapsed_ms wine "$cli" remove --recipe 'C:\purgex-backup-bench.ini' $keep)"
            done
        done
    } >"$1"
    pinned wine "$installer" /wipe </dev/null >/dev/null 2>&1 || true
    rm -rf "$backups" "$files" "$recipe"
}

run_benchmarks() {
    "$root/tools/install-deps.sh"
    . "$root/tools/xvfb.sh"
    jobs=$(nproc)

    # Every benchmark program of bench/, with Purgex.exe that the start-up one starts.
    cmake --preset win32 -B "$build" >/dev/null
    targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(bench_[A-Za-z0-9_]*\).*/\1/p')
    # shellcheck disable=SC2086
    cmake --build "$build" --parallel "$jobs" --target Purgex PurgexCli $targets
    cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=Release -DPURGEX_SANITIZE=OFF >/dev/null
    cmake --build "$native" --parallel "$jobs" --target bench_recipe_scale

    core=${PURGEX_BENCH_CORE:-$(idlest_core)}
    rm -rf "$work/results"
    mkdir -p "$work/results"
    PURGEX_WINE_CORE=$core
    export PURGEX_WINE_CORE
    purgex_wine_session "$work/wine-prefix" fresh

    results="$work/results"
    echo "bench: on processor $core, with Wine's server" >&2
    echo "bench: recipe scale (native)" >&2
    pinned "$native/bench/recipe-scale/bench_recipe_scale" >"$results/scale-native.tsv"
    echo "bench: recipe scale (Wine; the profile reader takes a minute at 100,000 entries)" >&2
    pinned wine "$build/bench/recipe-scale/bench_recipe_scale.exe" </dev/null | tr -d '\r' >"$results/scale-wine.tsv"
    echo "bench: start-up and working set (Wine)" >&2
    PURGEX_EXE="$build/Purgex.exe" pinned wine "$build/bench/startup/bench_startup.exe" </dev/null |
        tr -d '\r' >"$results/startup.tsv"

    # PurgexCli against the console program that only returns, and its removal
    # against the hand-written batch, on the target planted by the tests' installer.
    echo "bench: PurgexCli, the console program and the batch (Wine)" >&2
    PURGEX_CLI_EXE="$build/PurgexCli.exe" PURGEX_FIXTURES_DIR="$build/fixtures" \
        pinned wine "$build/bench/cli/bench_cli.exe" </dev/null | tr -d '\r' >"$results/cli.tsv"
    stat -c %s "$build/PurgexCli.exe" >"$results/cli-size.txt"

    # Deleting traces: the registry trees in one go; the files a folder at a time,
    # made here before every delete, the two deleters taking turns.
    echo "bench: deleting registry trees (Wine; a few minutes)" >&2
    pinned wine "$build/bench/traces/bench_traces.exe" registry "$trace_rounds" </dev/null | tr -d '\r' \
        >"$results/traces.tsv"
    echo "bench: deleting files by mask (Wine)" >&2
    folder="$WINEPREFIX/drive_c/purgex-trace-bench"
    for count in $trace_files; do
        round=1
        while [ "$round" -le "$trace_rounds" ]; do
            case $((round % 3)) in
                1) order="purgex large-fetch calls-alone" ;;
                2) order="large-fetch calls-alone purgex" ;;
                *) order="calls-alone purgex large-fetch" ;;
            esac
            for deleter in $order; do
                make_trace_files "$folder" "$count"
                pinned wine "$build/bench/traces/bench_traces.exe" files 'C:\purgex-trace-bench' "$deleter" \
                    </dev/null | tr -d '\r' >>"$results/traces.tsv"
            done
            round=$((round + 1))
        done
    done
    rm -rf "$folder"

    # What the backup adds to a removal: PurgexCli remove with its backup and
    # with --no-backup, taking turns, on the built-in target planted afresh by
    # the test installer and on 10,000 files of a recipe file; wall time of the
    # whole process, three rounds each.
    echo "bench: the backup's cost in a removal (Wine)" >&2
    backup_bench "$results/backup.tsv"

    # The waits' processor time (bench/waits): the 2000 ms pause and a tool's wait,
    # with the sleeper fixture standing in for the tool, three rounds each.
    sleeper=$(printf 'Z:%s' "$build/fixtures/PurgexSleeper.exe" | tr '/' '\\')
    echo "bench: waits (Wine)" >&2
    pinned wine "$build/bench/waits/bench_waits.exe" "$sleeper" 3 </dev/null | tr -d '\r' >"$results/waits.txt"

    # Any other bench_* program is run as it stands, its output shown as it comes.
    for target in $targets; do
        case " $mine bench_waits " in *" $target "*) continue ;; esac
        program=$(find "$build/bench" -name "$target.exe" | head -n 1)
        [ -n "$program" ] || continue
        echo "bench: $target (Wine)" >&2
        pinned wine "$program" </dev/null | tr -d '\r' >"$results/other-$target.txt" ||
            echo "(exited with a failure)" >>"$results/other-$target.txt"
    done

    {
        echo "commit=$(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- . 2>/dev/null || echo '+local changes')"
        echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
        echo "cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
        echo "cores=$(nproc)"
        echo "core=$core"
        echo "wine=$(wine --version)"
        echo "kernel=$(uname -sr)"
        echo "load=$(cut -d' ' -f1-3 /proc/loadavg)"
    } >"$results/machine.txt"
}

# ---- the report ----------------------------------------------------------------

# The tables and the picture are made from the raw results by tools/bench-report.py
# (matplotlib, Debian's python3-matplotlib, which only the benchmarks need).
write_report() {
    if ! /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
        echo "bench: installing python3-matplotlib for the report's picture" >&2
        if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
        DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -q --no-install-recommends python3-matplotlib >&2
    fi
    /usr/bin/python3 "$root/tools/bench-report.py" "$work/results" "$out" --trace-rounds "$trace_rounds"
}

case "${1:-}" in
--report) write_report ;;
"")
    run_benchmarks
    write_report
    ;;
*) echo "usage: tools/bench.sh [--report]" >&2; exit 2 ;;
esac
