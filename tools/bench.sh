#!/bin/sh
# Runs Purgex's benchmarks and writes bench/REPORT.md (Markdown tables) and
# bench/report.png (the plots). Not part of the test pass: the figures belong to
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
font=/usr/share/fonts/truetype/nanum/NanumGothic.ttf  # fonts-nanum, which the tests install too
mine="bench_recipe_scale bench_startup bench_empty_window bench_traces"  # and bench_waits, run on its own below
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

run_benchmarks() {
    "$root/tools/install-deps.sh"
    . "$root/tools/xvfb.sh"
    jobs=$(nproc)

    # Every benchmark program of bench/, with Purgex.exe that the start-up one starts.
    cmake --preset win32 -B "$build" >/dev/null
    targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(bench_[A-Za-z0-9_]*\).*/\1/p')
    # shellcheck disable=SC2086
    cmake --build "$build" --parallel "$jobs" --target Purgex $targets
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
            if [ $((round % 2)) -eq 1 ]; then order="purgex large-fetch"; else order="large-fetch purgex"; fi
            for deleter in $order; do
                make_trace_files "$folder" "$count"
                pinned wine "$build/bench/traces/bench_traces.exe" files 'C:\purgex-trace-bench' "$deleter" \
                    </dev/null | tr -d '\r' >>"$results/traces.tsv"
            done
            round=$((round + 1))
        done
    done
    rm -rf "$folder"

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

# ---- the report --------------------------------------------------------------

# 100000 as 100,000, for the awk programs below.
thousands='
    function thousands(n,    s) { s = sprintf("%d", n); while (s ~ /[0-9][0-9][0-9][0-9]/) sub(/[0-9][0-9][0-9]($|,)/, ",&", s); return s }'

machine() { sed -n "s/^$1=//p" "$results/machine.txt"; }

# layout reader entries handed seconds agree, from both scale files, as one
# table row per layout and size.
scale_table() {
    layout=$1
    awk -F '\t' -v layout="$layout" "$thousands"'
        $1 == layout { key = $3; sizes[key] = 1; handed[$2, key] = $4; seconds[$2, key] = $5; agree[key] = agree[key] $6 }
        END {
            for (key in sizes) order[++n] = key + 0
            for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (order[j] < order[i]) { t = order[i]; order[i] = order[j]; order[j] = t }
            for (i = 1; i <= n; i++) {
                k = order[i]
                ours = seconds["purgex", k]; before = seconds["whole-text", k]; theirs = seconds["profile", k]
                h = handed["purgex", k]
                printf "| %s | %s | %.1f | %.2f | %.2f | %.1f | %.1f | %.1f× | %.1f× | %s | %.2f | %.2f |\n", \
                    thousands(k), thousands(h), ours * 1000, ours * 1e6 / h, ours * 1e6 / k, before * 1000, theirs * 1000, \
                    before / ours, theirs / ours, (agree[k] ~ /no/ ? "**no**" : "yes"), \
                    seconds["purgex-native", k] * 1e6 / k, seconds["whole-text-native", k] * 1e6 / k
            }
        }' "$results/scale-wine.tsv" "$results/scale-native.tsv"
}

# READER's time per entry at the largest size of a layout over that at the
# smallest; and the profile reader's time over Purgex's at the largest.
scale_ratio() {
    awk -F '\t' -v layout="$1" -v want="$2" '
        $1 == layout { per[$2, $3 + 0] = $5 / $3; seconds[$2, $3 + 0] = $5
            if (lo == "" || $3 + 0 < lo) lo = $3 + 0; if (hi == "" || $3 + 0 > hi) hi = $3 + 0 }
        END {
            if (want == "profile") printf "%.0f", seconds["profile", hi] / seconds["purgex", hi]
            else printf "%.2f", per[want, hi] / per[want, lo]
        }' "$results/scale-wine.tsv" "$results/scale-native.tsv"
}

# program column: median and fastest of the measured runs (run 0 is the warm-up).
startup_stat() {
    awk -F '\t' -v program="$1" -v column="$2" '$1 == "startup" && $2 == program && $3 > 0 && $column != "-" { print $column }' \
        "$results/startup.tsv" | sort -n | awk '{ v[++n] = $1 } END { if (n == 0) print "-"; else printf "%s\n", v[int((n + 1) / 2)] }'
}

startup_min() {
    awk -F '\t' -v program="$1" -v column="$2" '$1 == "startup" && $2 == program && $3 > 0 && $column != "-" { print $column }' \
        "$results/startup.tsv" | sort -n | head -n 1
}

# bench_waits prints "NAME round N: wall W ms, cpu C ms, P% of one processor";
# as tab-separated NAME, N, W, C, P.
waits_rows() {
    awk '/ round [0-9]+: wall / {
        at = index($0, " round "); name = substr($0, 1, at - 1); sub(/ +$/, "", name)
        rest = substr($0, at + 7); gsub(/[^0-9.]+/, " ", rest); split(rest, v, " ")
        printf "%s\t%s\t%s\t%s\t%s\n", name, v[1], v[2], v[3], v[4]
    }' "$results/waits.txt"
}

# The fastest of each trace delete's rounds, as tab-separated
#   registry SHAPE KEYS DELETER SECONDS RIGHT   and   files FILES DELETER SECONDS RIGHT
# in the order first measured; RIGHT is no when any round was not.
trace_best() {
    awk -F '\t' '
        $1 == "registry" { key = $1 FS $2 FS $3 FS $4; seconds = $5; right = $6 }
        $1 == "files" { key = $1 FS $2 FS $3; seconds = $4; right = $5 }
        $1 != "registry" && $1 != "files" { next }
        {
            if (!(key in best)) { order[++n] = key; best[key] = seconds; ok[key] = right }
            if (seconds < best[key]) best[key] = seconds
            if (right != "yes") ok[key] = "no"
        }
        END { for (i = 1; i <= n; i++) printf "%s\t%s\t%s\n", order[i], best[order[i]], ok[order[i]] }' "$results/traces.tsv"
}

registry_table() {
    trace_best | awk -F '\t' "$thousands"'
        $1 == "registry" { key = $2 FS $3; if (!(key in seen)) { seen[key] = 1; rows[++n] = key }; s[key, $4] = $5; if ($6 != "yes") bad[key] = 1 }
        END {
            for (i = 1; i <= n; i++) {
                split(rows[i], k, FS); ours = s[rows[i], "purgex"]; tree = s[rows[i], "RegDeleteTreeW"]; sh = s[rows[i], "SHDeleteKeyW"]
                printf "| %s | %s | %.0f | %.1f | %.0f | %.1f | %.0f | %.1f | %.2f | %.2f | %s |\n", k[1], thousands(k[2]), \
                    ours * 1000, ours * 1e6 / k[2], tree * 1000, tree * 1e6 / k[2], sh * 1000, sh * 1e6 / k[2], \
                    ours / tree, ours / sh, (rows[i] in bad) ? "**no**" : "yes"
            }
        }'
}

files_table() {
    trace_best | awk -F '\t' "$thousands"'
        $1 == "files" { key = $2; if (!(key in seen)) { seen[key] = 1; rows[++n] = key }; s[key, $3] = $4; if ($5 != "yes") bad[key] = 1 }
        END {
            for (i = 1; i <= n; i++) {
                k = rows[i]; ours = s[k, "purgex"]; loop = s[k, "large-fetch"]
                printf "| %s | %.1f | %.1f | %.1f | %.1f | %.2f | %s |\n", thousands(k), ours * 1000, ours * 1e6 / k, \
                    loop * 1000, loop * 1e6 / k, ours / loop, (k in bad) ? "**no**" : "yes"
            }
        }'
}

# Whether every timed Windows program that reports its processors (and Purgex.exe,
# which the start-up benchmark reads) ran on the one processor chosen.
pin_check() {
    awk -F '\t' -v mask="$(printf '0x%x' $((1 << $(machine core))))" '
        $1 == "affinity" { n++; if ($2 != mask) bad++ }
        END { if (n == 0) print "not read back"; else if (bad) printf "**not** held: %d of %d programs saw another mask than %s", bad, n, mask; else printf "held: every program saw the mask %s", mask }' \
        "$results/scale-wine.tsv" "$results/startup.tsv" "$results/traces.tsv"
}

write_report() {
    results="$work/results"
    [ -f "$results/scale-wine.tsv" ] || { echo "bench: no results in $results; run tools/bench.sh first" >&2; exit 1; }
    purgex_ms=$(startup_stat Purgex.exe 4)
    empty_ms=$(startup_stat "empty window" 4)
    own_ms=$(awk -v a="$purgex_ms" -v b="$empty_ms" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.1f", a - b }')
    start_ratio=$(awk -v a="$purgex_ms" -v b="$empty_ms" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.2f", a / b }')
    size=$(awk -F '\t' '$1 == "size" { print $3 }' "$results/startup.tsv")
    runs=$(awk -F '\t' '$1 == "startup" && $2 == "Purgex.exe" && $4 != "-"' "$results/startup.tsv" | wc -l)
    report="$out/REPORT.md"
    {
        echo "# Benchmarks"
        echo
        echo "Written by \`sh tools/bench.sh\` (commit $(machine commit), $(machine date)) on $(machine cpu),"
        echo "$(machine cores) cores (load average $(machine load) when the run ended), $(machine kernel),"
        echo "$(machine wine). The Windows programs run under Wine; the"
        echo "figures are this machine's and this Wine's, not Windows'."
        echo
        echo "Every timed part runs pinned to processor $(machine core) (\`taskset\`), and so does Wine's server"
        echo "(the wineserver of the benchmarks' prefix, started pinned): a request to a server on another processor"
        echo "costs several times more and makes the figures bimodal. Wine's own services and the X server are not"
        echo "pinned. The pin, as the programs read it back: $(pin_check)."
        echo
        echo "## Recipe scale"
        echo
        # printf, not echo: echo would take the path's backslashes for escapes.
        printf '%s\n' 'A recipe with 1,000, 10,000 and 100,000 entries (`item000001=%PROGRAM_FILES%\SearchEye SE\file000001.dat`),'
        echo "read and walked as a removal step takes it, three ways. *Purgex*: its reader as the program uses it"
        echo "(\`TRecipeIni\`): the file opened and its sections indexed once, then each section read goes to the"
        echo "file for that section's own bytes; each timed pass does all of it again, the opening and the index"
        echo "included. *Before the index*: as Purgex's reader did until the index, every section read reading the"
        echo "whole file and scanning it from its start. *Profile reader*: the system's, one"
        echo "\`GetPrivateProfileStringW\` call with no key for the names, into 16,384 characters, then one call per"
        echo "name for its value. *Handed over* is what a section read yields: the names of one section must fit in"
        echo "16,384 bytes, so from a bigger section every reader hands over the first 1,489 names only. *Agree* says"
        echo "every reader handed over the same names and values. Natively the first two run on the recipe in"
        echo "memory. Each time is the fastest of 2 to 30 passes."
        echo
        echo "One section:"
        echo
        echo "| entries in file | handed over | Purgex ms | µs / entry handed | µs / entry in file | before the index ms | profile reader ms | before ÷ Purgex | profile ÷ Purgex | agree | native Purgex µs / entry in file | native before the index µs / entry in file |"
        echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---:|---:|---:|"
        scale_table one-section
        echo
        echo "The same entries in sections of 1,000, every section read, so every entry is handed over:"
        echo
        echo "| entries in file | handed over | Purgex ms | µs / entry handed | µs / entry in file | before the index ms | profile reader ms | before ÷ Purgex | profile ÷ Purgex | agree | native Purgex µs / entry in file | native before the index µs / entry in file |"
        echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---:|---:|---:|"
        scale_table sections-of-1000
        echo
        echo "In sections of 1,000, Purgex's time per entry at 100,000 entries is $(scale_ratio sections-of-1000 purgex)× its time"
        echo "at 1,000 (natively $(scale_ratio sections-of-1000 purgex-native)×; before the index $(scale_ratio sections-of-1000 whole-text)×), and the"
        echo "profile reader takes $(scale_ratio sections-of-1000 profile)× Purgex's time at 100,000. The index costs one pass over"
        echo "the file, which a read of one section of a big file shows: the scan before the index stopped at the"
        echo "end of its section. The profile reader keeps the parsed file in memory between calls but makes a"
        echo "system call and a search of the section for every name. The built-in recipe has 27 lines and ten"
        echo "sections."
        echo
        echo "![Time per entry against the size of the recipe; deleting traces; the waits' processor time](report.png)"
        echo
        echo "## Start-up"
        echo
        echo "From \`CreateProcess\` to the main window shown with both information labels filled and painted,"
        echo "polled every millisecond, over $runs starts after one start that is not counted: painted means"
        echo "that neither the window nor any of its visible controls has anything left to paint, after the"
        echo "labels were seen filled (which happens while the window is being shown, before its first paint)."
        echo "The empty window is a program that only registers a class and shows a window with a label, measured"
        echo "the same way: Wine's own share of any start."
        echo
        echo "| | median ms | fastest ms |"
        echo "|---|---:|---:|"
        echo "| Purgex.exe to its main window painted | $purgex_ms | $(startup_min Purgex.exe 4) |"
        echo "| empty window program to its window painted | $empty_ms | $(startup_min "empty window" 4) |"
        echo "| Purgex's own share (difference of the medians) | $own_ms | |"
        echo "| Purgex.exe ÷ the empty window program (medians) | ${start_ratio}× | |"
        echo "| Purgex.exe to its labels filled, before the first paint | $(startup_stat Purgex.exe 8) | $(startup_min Purgex.exe 8) |"
        echo
        echo "| Purgex.exe | |"
        echo "|---|---:|"
        echo "| size | $(awk -v s="$size" 'BEGIN { printf "%d bytes (%.0f KiB)", s, s / 1024 }') |"
        echo "| peak working set, main window shown | $(startup_stat Purgex.exe 5) KiB |"
        echo "| peak working set after a whole run (Start pressed, the completion line written) | $(startup_stat Purgex.exe 6) KiB |"
        echo "| the run, from Start to its completion line, in the benchmark's empty prefix | $(startup_stat Purgex.exe 7) ms |"
        echo "| peak working set of the empty window program | $(startup_stat "empty window" 5) KiB |"
        echo
        echo "## Deleting traces"
        echo
        printf '%s\n' 'Registry trees below `HKCU\Software\PurgexTraceBench\tree`, made afresh before every delete:'
        echo "*flat*, the keys all directly below the tree's key; *wide*, first-level keys holding 99 keys each;"
        echo "*deep*, chains of 200 nested keys. Each is deleted by Purgex's tree delete"
        echo "(\`TRegistryHandle::DeleteKey\`, as the registry step calls it), by \`RegDeleteTreeW\` and by"
        echo "\`SHDeleteKeyW\`, the three taking turns; each time is the fastest of $trace_rounds rounds. *Right* says"
        echo "that after every delete the tree was gone and a key beside it was still there."
        echo
        echo "| tree | keys | Purgex ms | µs / key | RegDeleteTreeW ms | µs / key | SHDeleteKeyW ms | µs / key | Purgex ÷ RegDeleteTreeW | Purgex ÷ SHDeleteKeyW | right |"
        echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---:|"
        registry_table
        echo
        echo "Files by the mask \`*.*\` in one folder, which also holds a folder with a file in it: by Purgex's"
        echo "\`DeleteFilesByMask\` and by the plain system loop (\`FindFirstFileExW\` with \`FindExInfoBasic\` and"
        echo "\`FIND_FIRST_EX_LARGE_FETCH\`, then \`DeleteFileW\` for each file), taking turns; each time is the"
        echo "fastest of $trace_rounds rounds. The files are made by the script before every delete, since under Wine"
        echo "making a file of a new name looks through the whole folder for that name in any letter case. *Right*"
        echo "says every file went and the folder beside them stayed with its file."
        echo
        echo "| files | Purgex ms | µs / file | large-fetch loop ms | µs / file | Purgex ÷ loop | right |"
        echo "|---:|---:|---:|---:|---:|---:|:---:|"
        files_table
        echo
        echo "## Waiting"
        echo
        echo "Purgex's CPU time (user and kernel, \`GetProcessTimes\`) against the wall time while it waits, in"
        echo "\`bench_waits\` (bench/waits): \`DelayWithMessages\` for the 2000 ms pause between stopping and deleting"
        echo "a service, and \`RunHiddenAndWait\` on a tool that runs for 3 s (the tests' sleeper). The continuous poll"
        echo "that the first design used for both is measured the same way, once each. Then Purgex.exe itself, over"
        echo "3 s in which the run started by Start waits for \`regsvr32\`, held inside the target library's"
        echo "unregistration (its CPU time under Wine: the kernel's count in /proc). The CPU time comes in the"
        echo "system's clock ticks (10 to 20 ms here), and under Wine part of a poll's cost is spent in the"
        echo "wineserver process, which these figures do not count."
        echo
        if [ -s "$results/waits.txt" ]; then
            echo "| wait | round | wall ms | CPU ms | share of one processor |"
            echo "|---|---:|---:|---:|---:|"
            waits_rows | awk -F '\t' '{ printf "| %s | %s | %.1f | %.1f | %.1f %% |\n", $1, $2, $3, $4, $5 }'
        else
            echo "*Not measured:* bench_waits gave no output."
        fi
        for file in $(find "$results" -name 'other-*.txt' | sort); do
            name=$(basename "$file" .txt)
            echo
            echo "## ${name#other-}"
            echo
            echo '```'
            cat "$file"
            echo '```'
        done
    } >"$report"
    plot "$out/report.png"
    echo "bench: wrote $report and $out/report.png" >&2
}

# ---- the plot ----------------------------------------------------------------

# First row, two panels of microseconds per entry on a log scale against the
# entries in the file: one section (per file entry) and sections of 1,000 (per
# entry handed over). Second row, deleting traces: microseconds per key of each
# registry tree by each deleter, and microseconds per file against the files in
# the folder. Last, the waits' share of one processor.
plot() {
    png=$1
    draw="$work/results/plot.mvg"
    waits_rows >"$work/results/waits.tsv" 2>/dev/null || : >"$work/results/waits.tsv"
    trace_best >"$work/results/traces-best.tsv" 2>/dev/null || : >"$work/results/traces-best.tsv"
    awk -F '\t' -v font="$font" "$thousands"'
        function ylog(v) { return log(v) / log(10) }
        function px(panel, i) { return left[panel] + 40 + (i - 1) * (width - 80) / 2 }
        function py(v) { return top + height - (ylog(v) - lo) * height / (hi - lo) }
        function frame(x, y, w, h, caption) {
            printf "font-size 13\nfill black\nstroke none\ntext %d,%d \"%s\"\n", x, y - 12, caption
            printf "fill none\nstroke #888888\nstroke-width 1\nrectangle %d,%d %d,%d\n", x, y, x + w, y + h
        }
        function legend(y, n, names, colors, labels,    r, x) {
            for (r = 1; r <= n; r++) {
                x = 80 + (r - 1) * 200
                printf "fill %s\nstroke none\nrectangle %d,%d %d,%d\n", colors[names[r]], x, y, x + 24, y + 8
                printf "fill black\nfont-size 12\ntext %d,%d \"%s\"\n", x + 30, y + 9, labels[names[r]]
            }
        }
        FILENAME ~ /waits[.]tsv$/ {
            if (!($1 in share)) { waits[++nw] = $1; share[$1] = $5 } else if ($5 > share[$1]) share[$1] = $5
            next
        }
        FILENAME ~ /traces-best[.]tsv$/ {
            if ($1 == "registry") {
                key = $2 " " thousands($3)
                if (!(key in treeSeen)) { treeSeen[key] = 1; trees[++nt] = key }
                perKey[key, $4] = $5 * 1e6 / $3
                if ($5 * 1e6 / $3 > keyMax) keyMax = $5 * 1e6 / $3
            } else if ($1 == "files") {
                if (!(($2 + 0) in fileSeen)) { fileSeen[$2 + 0] = 1; fileCounts[++nf] = $2 + 0 }
                perFile[$2 + 0, $3] = $4 * 1e6 / $2
                if ($4 * 1e6 / $2 > fileMax) fileMax = $4 * 1e6 / $2
            }
            next
        }
        $1 == "affinity" { next }
        {
            panel = ($1 == "one-section") ? 1 : 2
            per = (panel == 1) ? $5 * 1e6 / $3 : $5 * 1e6 / $4
            value[panel, $2, $3] = per
            if (!(($3 + 0) in seen)) { seen[$3 + 0] = 1; sizes[++ns] = $3 + 0 }
            if (min == "" || per < min) min = per
            if (max == "" || per > max) max = per
        }
        END {
            for (i = 1; i <= ns; i++) for (j = i + 1; j <= ns; j++) if (sizes[j] < sizes[i]) { t = sizes[i]; sizes[i] = sizes[j]; sizes[j] = t }
            for (i = 1; i <= nf; i++) for (j = i + 1; j <= nf; j++) if (fileCounts[j] < fileCounts[i]) { t = fileCounts[i]; fileCounts[i] = fileCounts[j]; fileCounts[j] = t }
            lo = int(ylog(min)); if (ylog(min) < lo) lo--; hi = int(ylog(max)); if (ylog(max) > hi) hi++
            if (hi == lo) hi++
            top = 70; height = 330; width = 430; left[1] = 80; left[2] = 590
            title[1] = "One section: microseconds per entry in the file"; title[2] = "Sections of 1,000: microseconds per entry handed over"
            nr = split("profile whole-text purgex whole-text-native purgex-native", readers, " ")
            color["profile"] = "#c0392b"; color["whole-text"] = "#e67e22"; color["purgex"] = "#1f6fb2"
            color["whole-text-native"] = "#95a5a6"; color["purgex-native"] = "#27ae60"
            label["profile"] = "profile reader (Wine)"; label["whole-text"] = "before the index (Wine)"; label["purgex"] = "Purgex (Wine)"
            label["whole-text-native"] = "before the index (native)"; label["purgex-native"] = "Purgex (native)"
            printf "font \"%s\"\nfont-size 15\nfill black\ntext 80,30 \"Reading and walking a recipe: time per entry (log scale)\"\n", font
            for (p = 1; p <= 2; p++) {
                frame(left[p], top, width, height, title[p])
                for (d = lo; d <= hi; d++) {
                    y = top + height - (d - lo) * height / (hi - lo)
                    printf "stroke #dddddd\nline %d,%.1f %d,%.1f\n", left[p] + 1, y, left[p] + width - 1, y
                    printf "stroke none\nfill #444444\nfont-size 11\ntext %d,%.1f \"%s\"\n", left[p] - 48, y + 4, (d >= 0 ? 10 ^ d : sprintf("%g", 10 ^ d))
                }
                for (i = 1; i <= ns; i++)
                    printf "stroke none\nfill #444444\nfont-size 11\ntext %.1f,%d \"%s\"\n", px(p, i) - 20, top + height + 18, thousands(sizes[i])
                printf "fill #444444\ntext %d,%d \"entries in the recipe\"\n", left[p] + width / 2 - 55, top + height + 36
                for (r = 1; r <= nr; r++) {
                    reader = readers[r]; path = ""
                    for (i = 1; i <= ns; i++) if ((p, reader, sizes[i]) in value)
                        path = path sprintf(" %.1f,%.1f", px(p, i), py(value[p, reader, sizes[i]]))
                    if (path == "") continue
                    n = split(path, points, " ")
                    for (k = 2; k <= n; k++) printf "fill none\nstroke %s\nstroke-width 2.5\nline %s %s\n", color[reader], points[k - 1], points[k]
                    for (k = 1; k <= n; k++) { split(points[k], xy, ","); printf "fill %s\nstroke none\ncircle %s,%s %.1f,%s\n", color[reader], xy[1], xy[2], xy[1] + 4, xy[2] }
                }
            }
            legend(460, nr, readers, color, label)

            # Deleting traces: grouped bars per tree, and a line per file deleter.
            ttop = 540; theight = 260
            printf "font-size 15\nfill black\nstroke none\ntext 80,%d \"Deleting traces: microseconds per key and per file\"\n", ttop - 40
            nd = split("purgex RegDeleteTreeW SHDeleteKeyW", deleters, " ")
            dcolor["purgex"] = "#1f6fb2"; dcolor["RegDeleteTreeW"] = "#c0392b"; dcolor["SHDeleteKeyW"] = "#e67e22"; dcolor["large-fetch"] = "#8e44ad"
            dlabel["purgex"] = "Purgex"; dlabel["RegDeleteTreeW"] = "RegDeleteTreeW"; dlabel["SHDeleteKeyW"] = "SHDeleteKeyW"; dlabel["large-fetch"] = "large-fetch loop"
            frame(left[1], ttop, width, theight, "Registry trees: microseconds per key")
            if (nt == 0) printf "font-size 13\nfill #444444\ntext %d,%d \"not measured\"\n", left[1] + 20, ttop + 30
            kscale = keyMax > 0 ? (theight - 20) / keyMax : 0
            group = nt > 0 ? (width - 20) / nt : 0
            for (g = 1; g <= nt; g++) {
                gx = left[1] + 10 + (g - 1) * group
                for (d = 1; d <= nd; d++) {
                    if (!((trees[g], deleters[d]) in perKey)) continue
                    v = perKey[trees[g], deleters[d]]
                    bx = gx + 4 + (d - 1) * (group - 8) / nd
                    printf "fill %s\nstroke none\nrectangle %.1f,%.1f %.1f,%d\n", dcolor[deleters[d]], bx, ttop + theight - v * kscale, bx + (group - 8) / nd - 2, ttop + theight
                }
                split(trees[g], tk, " ")
                printf "fill #444444\nfont-size 11\ntext %.1f,%d \"%s\"\ntext %.1f,%d \"%s\"\n", gx + 8, ttop + theight + 16, tk[1], gx + 8, ttop + theight + 30, tk[2]
            }
            printf "fill #444444\nfont-size 11\ntext %d,%d \"%.0f\"\ntext %d,%d \"0\"\n", left[1] - 40, ttop + 24, keyMax, left[1] - 20, ttop + theight
            frame(left[2], ttop, width, theight, "Files by mask: microseconds per file")
            if (nf == 0) printf "font-size 13\nfill #444444\ntext %d,%d \"not measured\"\n", left[2] + 20, ttop + 30
            fscale = fileMax > 0 ? (theight - 20) / fileMax : 0
            split("purgex large-fetch", fdeleters, " ")
            for (d = 1; d <= 2; d++) {
                path = ""
                for (i = 1; i <= nf; i++) if ((fileCounts[i], fdeleters[d]) in perFile)
                    path = path sprintf(" %.1f,%.1f", left[2] + 40 + (i - 1) * (width - 80) / (nf > 1 ? nf - 1 : 1), ttop + theight - perFile[fileCounts[i], fdeleters[d]] * fscale)
                n = split(path, points, " ")
                for (k = 2; k <= n; k++) printf "fill none\nstroke %s\nstroke-width %s\nline %s %s\n", dcolor[fdeleters[d]], (d == 1 ? 4 : 2), points[k - 1], points[k]
                for (k = 1; k <= n; k++) { split(points[k], xy, ","); printf "fill %s\nstroke none\ncircle %s,%s %.1f,%s\n", dcolor[fdeleters[d]], xy[1], xy[2], xy[1] + 4, xy[2] }
            }
            for (i = 1; i <= nf; i++)
                printf "stroke none\nfill #444444\nfont-size 11\ntext %.1f,%d \"%s\"\n", left[2] + 20 + (i - 1) * (width - 80) / (nf > 1 ? nf - 1 : 1), ttop + theight + 16, thousands(fileCounts[i])
            printf "fill #444444\nfont-size 11\ntext %d,%d \"%.0f\"\ntext %d,%d \"0\"\n", left[2] - 40, ttop + 24, fileMax, left[2] - 20, ttop + theight
            printf "fill #444444\nfont-size 11\ntext %d,%d \"files in the folder\"\n", left[2] + width / 2 - 45, ttop + theight + 36
            legend(ttop + theight + 50, 3, deleters, dcolor, dlabel)
            printf "fill %s\nstroke none\nrectangle %d,%d %d,%d\n", dcolor["large-fetch"], 680, ttop + theight + 50, 704, ttop + theight + 58
            printf "fill black\nfont-size 12\ntext %d,%d \"%s\"\n", 710, ttop + theight + 59, "large-fetch loop (files)"

            # The waits: one bar per wait, its worst round, against all of one processor.
            wtop = 940; bar = 26; wleft = 330; wwidth = 620
            printf "font-size 15\nfill black\nstroke none\ntext 80,%d \"Waiting: CPU time as a share of the wall time (worst round)\"\n", wtop - 22
            if (nw == 0) printf "font-size 13\nfill #444444\ntext 80,%d \"not measured\"\n", wtop + 20
            for (w = 1; w <= nw; w++) {
                y = wtop + (w - 1) * (bar + 14)
                old = (waits[w] ~ /old/)
                printf "font-size 13\nfill black\nstroke none\ntext 80,%d \"%s\"\n", y + 18, waits[w]
                printf "fill none\nstroke #bbbbbb\nstroke-width 1\nrectangle %d,%d %d,%d\n", wleft, y, wleft + wwidth, y + bar
                printf "fill %s\nstroke none\nrectangle %d,%d %.1f,%d\n", (old ? "#c0392b" : "#1f6fb2"), wleft, y, \
                    wleft + wwidth * (share[waits[w]] > 100 ? 100 : share[waits[w]]) / 100, y + bar
                printf "fill black\ntext %d,%d \"%.1f %%\"\n", wleft + wwidth + 8, y + 18, share[waits[w]]
            }
        }' "$work/results/scale-wine.tsv" "$work/results/scale-native.tsv" "$work/results/traces-best.tsv" "$work/results/waits.tsv" >"$draw"
    # The drawing goes in as an argument: the system's ImageMagick policy refuses "@file".
    convert -size 1060x1160 xc:white -draw "$(cat "$draw")" "$png"
}

case "${1:-}" in
--report) write_report ;;
"")
    run_benchmarks
    write_report
    ;;
*) echo "usage: tools/bench.sh [--report]" >&2; exit 2 ;;
esac
