#!/bin/sh
# Runs Purgex's benchmarks and writes bench/REPORT.md (Markdown tables) and
# bench/report.png (the scale plot). Not part of the test pass: the figures
# belong to the machine they were taken on, which the report names.
#
#   sh tools/bench.sh            build, run every benchmark, write the report
#   sh tools/bench.sh --report   write the report again from the last run's results
#
#   PURGEX_BENCH_BUILD    Windows build folder (default build/win32)
#   PURGEX_BENCH_NATIVE   native Release build folder (default build/bench-native)
#   PURGEX_BENCH_WORK     Wine prefix and raw results (default build/bench)
#   PURGEX_BENCH_OUT      where REPORT.md and report.png go (default bench/)
#
# The Windows benchmarks run under Wine in a prefix made afresh for the run, with
# a private Xvfb; the native one is built without sanitizers.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${PURGEX_BENCH_BUILD:-$root/build/win32}
native=${PURGEX_BENCH_NATIVE:-$root/build/bench-native}
work=${PURGEX_BENCH_WORK:-$root/build/bench}
out=${PURGEX_BENCH_OUT:-$root/bench}
font=/usr/share/fonts/truetype/nanum/NanumGothic.ttf  # fonts-nanum, which the tests install too
mine="bench_recipe_scale bench_startup bench_empty_window"  # and bench_waits, run on its own below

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

    rm -rf "$work/results"
    mkdir -p "$work/results"
    purgex_wine_session "$work/wine-prefix" fresh

    results="$work/results"
    echo "bench: recipe scale (native)" >&2
    "$native/bench/recipe-scale/bench_recipe_scale" >"$results/scale-native.tsv"
    echo "bench: recipe scale (Wine; the profile reader takes a minute or two at 100,000 entries)" >&2
    wine "$build/bench/recipe-scale/bench_recipe_scale.exe" </dev/null | tr -d '\r' >"$results/scale-wine.tsv"
    echo "bench: start-up and working set (Wine)" >&2
    PURGEX_EXE="$build/Purgex.exe" wine "$build/bench/startup/bench_startup.exe" </dev/null |
        tr -d '\r' >"$results/startup.tsv"

    # The waits' processor time (bench/waits): the 2000 ms pause and a tool's wait,
    # with the sleeper fixture standing in for the tool, three rounds each.
    sleeper=$(printf 'Z:%s' "$build/fixtures/PurgexSleeper.exe" | tr '/' '\\')
    echo "bench: waits (Wine)" >&2
    wine "$build/bench/waits/bench_waits.exe" "$sleeper" 3 </dev/null | tr -d '\r' >"$results/waits.txt"

    # Any other bench_* program is run as it stands, its output shown as it comes.
    for target in $targets; do
        case " $mine bench_waits " in *" $target "*) continue ;; esac
        program=$(find "$build/bench" -name "$target.exe" | head -n 1)
        [ -n "$program" ] || continue
        echo "bench: $target (Wine)" >&2
        wine "$program" </dev/null | tr -d '\r' >"$results/other-$target.txt" ||
            echo "(exited with a failure)" >>"$results/other-$target.txt"
    done

    {
        echo "commit=$(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD -- . 2>/dev/null || echo '+local changes')"
        echo "date=$(date -u '+%Y-%m-%d %H:%M UTC')"
        echo "cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
        echo "cores=$(nproc)"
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
                ours = seconds["purgex", k]; theirs = seconds["profile", k]; nat = seconds["purgex-native", k]
                h = handed["purgex", k]
                printf "| %s | %s | %.1f | %.2f | %.2f | %.1f | %.2f | %.2f | %.1f× | %s | %.2f |\n", \
                    thousands(k), thousands(h), ours * 1000, ours * 1e6 / k, ours * 1e6 / h, theirs * 1000, theirs * 1e6 / k, \
                    theirs * 1e6 / handed["profile", k], theirs / ours, (agree[k] ~ /no/ ? "**no**" : "yes"), nat * 1e6 / k
            }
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

write_report() {
    results="$work/results"
    [ -f "$results/scale-wine.tsv" ] || { echo "bench: no results in $results; run tools/bench.sh first" >&2; exit 1; }
    purgex_ms=$(startup_stat Purgex.exe 4)
    empty_ms=$(startup_stat "empty window" 4)
    own_ms=$(awk -v a="$purgex_ms" -v b="$empty_ms" 'BEGIN { if (a == "-" || b == "-") print "-"; else printf "%.1f", a - b }')
    size=$(awk -F '\t' '$1 == "size" { print $3 }' "$results/startup.tsv")
    runs=$(awk -F '\t' '$1 == "startup" && $2 == "Purgex.exe" && $4 != "-"' "$results/startup.tsv" | wc -l)
    report="$out/REPORT.md"
    {
        echo "# Benchmarks"
        echo
        echo "Written by \`sh tools/bench.sh\` (commit $(machine commit), $(machine date)) on $(machine cpu),"
        echo "$(machine cores) cores (load average $(machine load) when the run ended), $(machine kernel),"
        echo "$(machine wine). The Windows programs run under Wine; the"
        echo "figures are this machine's and this Wine's, not Windows'. Each time of the scale benchmark is"
        echo "the fastest of 2 to 20 passes."
        echo
        echo "## Recipe scale"
        echo
        # printf, not echo: echo would take the path's backslashes for escapes.
        printf '%s\n' 'A recipe with 1,000, 10,000 and 100,000 entries (`item000001=%PROGRAM_FILES%\SearchEye SE\file000001.dat`),'
        echo "read and walked as a removal step takes it: by Purgex's reader over the held working copy, and the way"
        echo "the system's profile reader does it (one \`GetPrivateProfileStringW\` call with no key for the names,"
        echo "into 16,384 characters, then one call per name for its value). *Handed over* is what a section read"
        echo "yields: the names of one section must fit in 16,384 bytes, so from a bigger section both readers hand"
        echo "over the first 1,489 names only, while each still reads the whole file. So the time is given per entry"
        echo "of the file and per entry handed over; *agree* says both readers handed over the same names and values."
        echo
        echo "One section:"
        echo
        echo "| entries in file | handed over | Purgex ms | µs / file entry | µs / handed | profile reader ms | µs / file entry | µs / handed | profile ÷ Purgex | agree | Purgex native µs / file entry |"
        echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---:|---:|"
        scale_table one-section
        echo
        echo "The same entries in sections of 1,000, every section read, so every entry is handed over:"
        echo
        echo "| entries in file | handed over | Purgex ms | µs / file entry | µs / handed | profile reader ms | µs / file entry | µs / handed | profile ÷ Purgex | agree | Purgex native µs / file entry |"
        echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|:---:|---:|"
        scale_table sections-of-1000
        echo
        echo "Purgex's reader takes each section read to the file, as the program must (nothing is cached), and"
        echo "reads the working copy from its start to the end of the section each time: one read costs in"
        echo "proportion to where its section ends, so reading every one of many sections of a big file costs"
        echo "in proportion to sections times file."
        echo "The profile reader keeps the parsed file in memory between calls but makes a system call and a"
        echo "search of the section for every name. The built-in recipe has 27 lines and ten sections."
        echo
        echo "![Time per entry against the size of the recipe, and the waits' processor time](report.png)"
        echo
        echo "## Start-up"
        echo
        echo "From \`CreateProcess\` to the main window shown with both information labels filled, polled every"
        echo "millisecond, over $runs starts after one start that is not counted. The empty window is a program that only"
        echo "registers a class and shows a window with a label: Wine's own share of any start."
        echo
        echo "| | median ms | fastest ms |"
        echo "|---|---:|---:|"
        echo "| Purgex.exe to its filled main window | $purgex_ms | $(startup_min Purgex.exe 4) |"
        echo "| empty window program to its window | $empty_ms | $(startup_min "empty window" 4) |"
        echo "| Purgex's own share (difference of the medians) | $own_ms | |"
        echo
        echo "| Purgex.exe | |"
        echo "|---|---:|"
        echo "| size | $(awk -v s="$size" 'BEGIN { printf "%d bytes (%.0f KiB)", s, s / 1024 }') |"
        echo "| peak working set, main window shown | $(startup_stat Purgex.exe 5) KiB |"
        echo "| peak working set after a whole run (Start pressed, the completion line written) | $(startup_stat Purgex.exe 6) KiB |"
        echo "| the run, from Start to its completion line, in the benchmark's empty prefix | $(startup_stat Purgex.exe 7) ms |"
        echo "| peak working set of the empty window program | $(startup_stat "empty window" 5) KiB |"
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

# Above, two panels of microseconds per entry on a log scale against the entries
# in the file: one section (per file entry) and sections of 1,000 (per entry
# handed over). Below, the waits' share of one processor.
plot() {
    png=$1
    draw="$work/results/plot.mvg"
    waits_rows >"$work/results/waits.tsv" 2>/dev/null || : >"$work/results/waits.tsv"
    awk -F '\t' -v font="$font" "$thousands"'
        function ylog(v) { return log(v) / log(10) }
        function px(panel, i) { return left[panel] + 40 + (i - 1) * (width - 80) / 2 }
        function py(v) { return top + height - (ylog(v) - lo) * height / (hi - lo) }
        FILENAME ~ /waits[.]tsv$/ {
            if (!($1 in share)) { waits[++nw] = $1; share[$1] = $5 } else if ($5 > share[$1]) share[$1] = $5
            next
        }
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
            lo = int(ylog(min)); if (ylog(min) < lo) lo--; hi = int(ylog(max)); if (ylog(max) > hi) hi++
            if (hi == lo) hi++
            top = 70; height = 330; width = 430; left[1] = 80; left[2] = 590
            title[1] = "One section: microseconds per entry in the file"; title[2] = "Sections of 1,000: microseconds per entry handed over"
            nr = split("profile purgex purgex-native", readers, " ")
            color["profile"] = "#c0392b"; color["purgex"] = "#1f6fb2"; color["purgex-native"] = "#27ae60"
            label["profile"] = "profile reader (Wine)"; label["purgex"] = "Purgex reader (Wine)"; label["purgex-native"] = "Purgex reader (native)"
            printf "font \"%s\"\nfont-size 15\nfill black\ntext 80,30 \"Reading and walking a recipe section: time per entry (log scale)\"\n", font
            for (p = 1; p <= 2; p++) {
                printf "font-size 13\nfill black\ntext %d,%d \"%s\"\n", left[p], top - 12, title[p]
                printf "fill none\nstroke #888888\nstroke-width 1\nrectangle %d,%d %d,%d\n", left[p], top, left[p] + width, top + height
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
            for (r = 1; r <= nr; r++) {
                x = 120 + (r - 1) * 260
                printf "fill %s\nstroke none\nrectangle %d,%d %d,%d\n", color[readers[r]], x, 460, x + 24, 468
                printf "fill black\nfont-size 13\ntext %d,%d \"%s\"\n", x + 32, 469, label[readers[r]]
            }

            # The waits: one bar per wait, its worst round, against all of one processor.
            wtop = 540; bar = 26; wleft = 330; wwidth = 620
            printf "font-size 15\nfill black\ntext 80,%d \"Waiting: CPU time as a share of the wall time (worst round)\"\n", wtop - 22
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
        }' "$work/results/scale-wine.tsv" "$work/results/scale-native.tsv" "$work/results/waits.tsv" >"$draw"
    # The drawing goes in as an argument: the system's ImageMagick policy refuses "@file".
    convert -size 1060x720 xc:white -draw "$(cat "$draw")" "$png"
}

case "${1:-}" in
--report) write_report ;;
"")
    run_benchmarks
    write_report
    ;;
*) echo "usage: tools/bench.sh [--report]" >&2; exit 2 ;;
esac
