#!/usr/bin/env python3
"""Writes bench/REPORT.md and bench/report.png from the raw results that
tools/bench.sh leaves in its results folder.

    python3 tools/bench-report.py RESULTS OUT [--trace-rounds N]

Each table is a list of rows, each row one line here: a new figure is one line
in the table it belongs to (and, for a new benchmark, one reader of its file).
"""

import argparse
import re
import sys
from pathlib import Path


# ---- the results ------------------------------------------------------------


def tsv(path):
    """The tab-separated rows of a results file; none when it is missing."""
    if not path.exists():
        return []
    return [line.split("\t") for line in path.read_text(encoding="utf-8", errors="replace").splitlines() if line]


def thousands(n):
    return f"{int(n):,}"


def fixed(value, places):
    return f"{value:.{places}f}"


class Results:
    def __init__(self, folder):
        self.folder = folder
        self.machine = {}
        for line in (folder / "machine.txt").read_text(encoding="utf-8").splitlines():
            key, _, value = line.partition("=")
            self.machine[key] = value
        self.scale_wine = tsv(folder / "scale-wine.tsv")
        self.scale = self.scale_wine + tsv(folder / "scale-native.tsv")
        self.startup = tsv(folder / "startup.tsv")
        self.traces = tsv(folder / "traces.tsv")
        self.cli = tsv(folder / "cli.tsv")
        self.backup = tsv(folder / "backup.tsv")[1:]  # what, backup, round, ms, exit code
        self.cli_size = 0
        size_file = folder / "cli-size.txt"
        if size_file.exists():
            self.cli_size = int(size_file.read_text().strip() or 0)
        waits = folder / "waits.txt"
        self.waits_text = waits.read_text(encoding="utf-8", errors="replace") if waits.exists() else ""
        self.others = sorted(folder.glob("other-*.txt"))

    # Recipe scale: layout reader entries handed seconds agree.
    def scale_rows(self, layout):
        rows = {}
        for row in self.scale:
            if row[0] != layout:
                continue
            entries = int(row[2])
            cell = rows.setdefault(entries, {"seconds": {}, "handed": {}, "agree": ""})
            cell["seconds"][row[1]] = float(row[4])
            cell["handed"][row[1]] = int(row[3])
            cell["agree"] += row[5]
        return dict(sorted(rows.items()))

    def scale_ratio(self, layout, reader):
        """READER's time per entry at the largest size over that at the smallest;
        for "profile", the profile reader's time over Purgex's at the largest."""
        rows = self.scale_rows(layout)
        lo, hi = min(rows), max(rows)
        if reader == "profile":
            return f"{rows[hi]['seconds']['profile'] / rows[hi]['seconds']['purgex']:.0f}"
        return f"{(rows[hi]['seconds'][reader] / hi) / (rows[lo]['seconds'][reader] / lo):.2f}"

    # Start-up: startup PROGRAM RUN PAINTED SHOWN-KB AFTER-RUN-KB RUN-MS FILLED, run 0 the warm-up.
    def startup_values(self, program, column):
        values = [row[column - 1] for row in self.startup
                  if row[0] == "startup" and row[1] == program and int(row[2]) > 0 and row[column - 1] != "-"]
        return sorted(values, key=float)

    def startup_median(self, program, column):
        values = self.startup_values(program, column)
        return values[(len(values) + 1) // 2 - 1] if values else "-"

    def startup_fastest(self, program, column):
        values = self.startup_values(program, column)
        return values[0] if values else ""

    def startup_runs(self):
        return sum(1 for row in self.startup if row[0] == "startup" and row[1] == "Purgex.exe" and row[3] != "-")

    def size(self):
        for row in self.startup:
            if row[0] == "size":
                return int(row[2])
        return 0

    # Deleting traces: the fastest of each delete's rounds, in the order first measured.
    def trace_best(self):
        best, right = {}, {}
        for row in self.traces:
            if row[0] == "registry":
                key, seconds, ok = tuple(row[:4]), float(row[4]), row[5]
            elif row[0] == "files":
                key, seconds, ok = tuple(row[:3]), float(row[3]), row[4]
            else:
                continue
            if key not in best:
                best[key], right[key] = seconds, ok
            best[key] = min(best[key], seconds)
            if ok != "yes":
                right[key] = "no"
        return best, right

    def registry_rows(self):
        best, right = self.trace_best()
        rows = {}
        for key, seconds in best.items():
            if key[0] == "registry":
                row = rows.setdefault((key[1], int(key[2])), {"seconds": {}, "right": True})
                row["seconds"][key[3]] = seconds
                row["right"] &= right[key] == "yes"
        return rows

    def files_rows(self):
        best, right = self.trace_best()
        rows = {}
        for key, seconds in best.items():
            if key[0] == "files":
                row = rows.setdefault(int(key[1]), {"seconds": {}, "right": True})
                row["seconds"][key[2]] = seconds
                row["right"] &= right[key] == "yes"
        return rows

    # bench_waits prints "NAME round N: wall W ms, cpu C ms, P% of one processor".
    def waits(self):
        rows = []
        for line in self.waits_text.splitlines():
            match = re.match(r"(.*?) +round (\d+): wall +([\d.]+) ms, cpu +([\d.]+) ms, +([\d.]+)%", line)
            if match:
                name, rnd, wall, cpu, share = match.groups()
                rows.append((name, int(rnd), float(wall), float(cpu), float(share)))
        return rows

    # PurgexCli: cli WHAT RUN MS and result WHAT RUN right|WRONG: ...
    def cli_times(self, what):
        return sorted(float(row[3]) for row in self.cli if row[0] == "cli" and row[1] == what and row[3] != "-")

    def cli_median(self, what):
        values = self.cli_times(what)
        return values[(len(values) + 1) // 2 - 1] if values else None

    def cli_results(self, what):
        return [row[3] for row in self.cli if row[0] == "result" and row[1] == what]

    def pin_check(self):
        mask = f"0x{1 << int(self.machine['core']):x}"
        seen = [row[1] for row in self.scale_wine + self.startup + self.traces if row[0] == "affinity"]
        if not seen:
            return "not read back"
        bad = sum(1 for value in seen if value != mask)
        if bad:
            return f"**not** held: {bad} of {len(seen)} programs saw another mask than {mask}"
        return f"held: every program saw the mask {mask}"


# ---- the report -------------------------------------------------------------


def table(header, align, rows):
    def line(cells):
        return "|" + "|".join(f" {cell} " if str(cell) else " " for cell in cells) + "|"
    return "\n".join([line(header), "|" + "|".join(align) + "|"] + [line(row) for row in rows])


SCALE_HEADER = ["entries in file", "handed over", "Purgex ms", "µs / entry handed", "µs / entry in file",
                "before the index ms", "profile reader ms", "before ÷ Purgex", "profile ÷ Purgex", "agree",
                "native Purgex µs / entry in file", "native before the index µs / entry in file"]
SCALE_ALIGN = ["---:"] * 9 + [":---:"] + ["---:"] * 2


def scale_table(results, layout):
    rows = []
    for entries, cell in results.scale_rows(layout).items():
        s, handed = cell["seconds"], cell["handed"]["purgex"]
        ours, before, theirs = s["purgex"], s["whole-text"], s["profile"]
        rows.append([thousands(entries), thousands(handed), fixed(ours * 1000, 1), fixed(ours * 1e6 / handed, 2),
                     fixed(ours * 1e6 / entries, 2), fixed(before * 1000, 1), fixed(theirs * 1000, 1),
                     fixed(before / ours, 1) + "×", fixed(theirs / ours, 1) + "×",
                     "**no**" if "no" in cell["agree"] else "yes",
                     fixed(s.get("purgex-native", 0) * 1e6 / entries, 2),
                     fixed(s.get("whole-text-native", 0) * 1e6 / entries, 2)])
    return table(SCALE_HEADER, SCALE_ALIGN, rows)


def startup_tables(results):
    median, fastest = results.startup_median, results.startup_fastest
    purgex, empty, controls = median("Purgex.exe", 4), median("empty window", 4), median("controls window", 4)

    def against(base, column=4):
        ours, theirs = median("Purgex.exe", column), median(base, column)
        known = ours != "-" and theirs != "-"
        return (fixed(float(ours) - float(theirs), 1) if known else "-",
                fixed(float(ours) / float(theirs), 2) + "×" if known else "-")

    own_empty, ratio_empty = against("empty window")
    own_controls, ratio_controls = against("controls window")
    _, memory_empty = against("empty window", 5)
    _, memory_controls = against("controls window", 5)
    size = results.size()
    timing = [
        ["Purgex.exe to its main window painted", purgex, fastest("Purgex.exe", 4)],
        ["controls window program (the same window, nothing else) to its window painted", controls,
         fastest("controls window", 4)],
        ["empty window program to its window painted", empty, fastest("empty window", 4)],
        ["Purgex's own share beyond its window (Purgex − controls window, medians)", own_controls, ""],
        ["Purgex.exe ÷ the controls window program (medians; goal 1.05×)", ratio_controls, ""],
        ["Purgex's share beyond the system's (Purgex − empty window, medians)", own_empty, ""],
        ["Purgex.exe ÷ the empty window program (medians; goal 1.3×)", ratio_empty, ""],
        ["Purgex.exe to its labels filled, before the first paint", median("Purgex.exe", 8),
         fastest("Purgex.exe", 8)],
    ]
    program = [
        ["size", f"{size} bytes ({size / 1024:.0f} KiB)"],
        ["peak working set, main window shown", median("Purgex.exe", 5) + " KiB"],
        ["peak working set after a whole run (Start pressed, the completion line written)",
         median("Purgex.exe", 6) + " KiB"],
        ["the run, from Start to its completion line, in the benchmark's empty prefix", median("Purgex.exe", 7) + " ms"],
        ["peak working set of the controls window program", median("controls window", 5) + " KiB"],
        ["peak working set, Purgex.exe ÷ the controls window program (window shown)", memory_controls],
        ["peak working set of the empty window program", median("empty window", 5) + " KiB"],
        ["peak working set, Purgex.exe ÷ the empty window program (window shown)", memory_empty],
    ]
    return (table(["", "median ms", "fastest ms"], ["---", "---:", "---:"], timing) + "\n\n" +
            table(["Purgex.exe", ""], ["---", "---:"], program))


def registry_table(results):
    rows = []
    for (shape, keys), row in results.registry_rows().items():
        s = row["seconds"]
        ours, tree, shell = s["purgex"], s["RegDeleteTreeW"], s["SHDeleteKeyW"]
        rows.append([shape, thousands(keys), fixed(ours * 1000, 0), fixed(ours * 1e6 / keys, 1),
                     fixed(tree * 1000, 0), fixed(tree * 1e6 / keys, 1), fixed(shell * 1000, 0),
                     fixed(shell * 1e6 / keys, 1), fixed(ours / tree, 2), fixed(ours / shell, 2),
                     "yes" if row["right"] else "**no**"])
    return table(["tree", "keys", "Purgex ms", "µs / key", "RegDeleteTreeW ms", "µs / key", "SHDeleteKeyW ms",
                  "µs / key", "Purgex ÷ RegDeleteTreeW", "Purgex ÷ SHDeleteKeyW", "right"],
                 ["---", "---:"] + ["---:"] * 8 + [":---:"], rows)


def files_table(results):
    rows = []
    for files, row in results.files_rows().items():
        s = row["seconds"]
        ours, loop, calls = s["purgex"], s["large-fetch"], s["calls-alone"]
        rows.append([thousands(files), fixed(ours * 1000, 1), fixed(ours * 1e6 / files, 1), fixed(loop * 1000, 1),
                     fixed(loop * 1e6 / files, 1), fixed(calls * 1000, 1), fixed(calls * 1e6 / files, 1),
                     fixed(ours / loop, 2), fixed(calls / loop, 2), fixed(ours / calls, 2),
                     "yes" if row["right"] else "**no**"])
    return table(["files", "Purgex ms", "µs / file", "large-fetch loop ms", "µs / file", "the calls alone ms",
                  "µs / file", "Purgex ÷ loop", "the calls alone ÷ loop", "Purgex ÷ the calls alone", "right"],
                 ["---:"] * 10 + [":---:"], rows)


def cli_tables(results):
    median = results.cli_median

    def ms(what):
        value = median(what)
        return fixed(value, 1) if value is not None else "-"

    def fastest(what):
        values = results.cli_times(what)
        return fixed(values[0], 1) if values else "-"

    def ratio(what, base):
        ours, theirs = median(what), median(base)
        return fixed(ours / theirs, 2) + "×" if ours and theirs else "-"

    def right(what):
        results_ = results.cli_results(what)
        wrong = [r for r in results_ if r != "right"]
        if not results_:
            return "not checked"
        return f"yes, every run ({len(results_)})" if not wrong else f"**no**: {wrong[0]}"

    starts = [
        ["console program that only returns", ms("noop"), fastest("noop"), ""],
        ["`PurgexCli check`", ms("check"), fastest("check"), ratio("check", "noop")],
        ["`PurgexCli plan --json`", ms("plan-json"), fastest("plan-json"), ratio("plan-json", "noop")],
    ]
    removal = [
        ["`PurgexCli remove --no-backup`", ms("remove"), fastest("remove"), ratio("remove", "batch"), right("remove")],
        ["the hand-written batch (bench/cli/remove-searcheye.cmd)", ms("batch"), fastest("batch"), "",
         right("batch")],
    ]
    size = results.cli_size
    return (table(["", "median ms", "fastest ms", "÷ the console program (medians; goal 2× for check)"],
                  ["---", "---:", "---:", "---:"], starts) + "\n\n" +
            table(["", "median ms", "fastest ms", "÷ the batch (medians)", "removed the traces, kept the neighbours"],
                  ["---", "---:", "---:", "---:", ":---:"], removal) +
            (f"\n\nPurgexCli.exe: {size} bytes ({size / 1024:.0f} KiB)." if size else ""))


def backup_table(results):
    def runs(what, mode):
        return [row for row in results.backup if row[0] == what and row[1] == mode]

    def median(values):
        values = sorted(values)
        return values[(len(values) + 1) // 2 - 1] if values else None

    rows = []
    for what in ("built-in run", "10000 files"):
        kept = median([float(row[3]) for row in runs(what, "kept")])
        none = median([float(row[3]) for row in runs(what, "none")])
        codes = sorted({row[4] for row in runs(what, "kept") + runs(what, "none")})
        if kept is None or none is None:
            continue
        rows.append([what, fixed(kept, 0), fixed(none, 0), fixed(kept - none, 0), fixed(kept / none, 2) + "×",
                     ", ".join(codes)])
    if not rows:
        return "Not measured in this run."
    return table(["`PurgexCli remove`", "with its backup, median ms", "`--no-backup`, median ms", "the backup adds ms",
                  "with ÷ without", "exit codes"], ["---", "---:", "---:", "---:", "---:", "---:"], rows)


def waits_table(results):
    rows = [[name, rnd, fixed(wall, 1), fixed(cpu, 1), fixed(share, 1) + " %"]
            for name, rnd, wall, cpu, share in results.waits()]
    if not rows:
        return "*Not measured:* bench_waits gave no output."
    return table(["wait", "round", "wall ms", "CPU ms", "share of one processor"],
                 ["---", "---:", "---:", "---:", "---:"], rows)


def report(results, trace_rounds):
    m = results.machine
    ratio = results.scale_ratio
    parts = [f"""# Benchmarks

Written by `sh tools/bench.sh` (commit {m['commit']}, {m['date']}) on {m['cpu']},
{m['cores']} cores (load average {m['load']} when the run ended), {m['kernel']},
{m['wine']}. The Windows programs run under Wine; the
figures are this machine's and this Wine's, not Windows'.

Every timed part runs pinned to processor {m['core']} (`taskset`), and so does Wine's server
(the wineserver of the benchmarks' prefix, started pinned): a request to a server on another processor
costs several times more and makes the figures bimodal. Wine's own services and the X server are not
pinned. The pin, as the programs read it back: {results.pin_check()}.

## Recipe scale

A recipe with 1,000, 10,000 and 100,000 entries (`item000001=%PROGRAM_FILES%\\SearchEye SE\\file000001.dat`),
read and walked as a removal step takes it, three ways. *Purgex*: its reader as the program uses it
(`TRecipeIni`): the file opened and its sections indexed once, then each section read goes to the
file for that section's own bytes; each timed pass does all of it again, the opening and the index
included. *Before the index*: as Purgex's reader did until the index, every section read reading the
whole file and scanning it from its start. *Profile reader*: the system's, one
`GetPrivateProfileStringW` call with no key for the names, into 16,384 characters, then one call per
name for its value. *Handed over* is what a section read yields: the names of one section must fit in
16,384 bytes, so from a bigger section every reader hands over the first 1,489 names only. *Agree* says
every reader handed over the same names and values. Natively the first two run on the recipe in
memory. Each time is the fastest of 2 to 30 passes.

One section:

{scale_table(results, "one-section")}

The same entries in sections of 1,000, every section read, so every entry is handed over:

{scale_table(results, "sections-of-1000")}

In sections of 1,000, Purgex's time per entry at 100,000 entries is {ratio("sections-of-1000", "purgex")}× its time
at 1,000 (natively {ratio("sections-of-1000", "purgex-native")}×; before the index {ratio("sections-of-1000", "whole-text")}×), and the
profile reader takes {ratio("sections-of-1000", "profile")}× Purgex's time at 100,000. The index costs one pass over
the file, which a read of one section of a big file shows: the scan before the index stopped at the
end of its section. The profile reader keeps the parsed file in memory between calls but makes a
system call and a search of the section for every name. The built-in recipe has 27 lines and ten
sections.

![Time per entry against the size of the recipe; deleting traces; the waits' processor time](report.png)

## Start-up

From `CreateProcess` to the main window shown with both information labels filled and painted,
polled every millisecond, over {results.startup_runs()} starts after one start that is not counted: painted means
that neither the window nor any of its visible controls has anything left to paint, after the
labels were seen filled (which happens while the window is being shown, before its first paint).
The empty window is a program that only registers a class and shows a window with a label, measured
the same way: Wine's own share of any start. The controls window (bench/startup/ControlsWindow.cpp)
makes Purgex's own main window through the same form code, with the same 13 controls, font, icon
and manifest and the common controls loaded the same way, and does nothing else: the floor of this
window. The three programs are started in turn, one start of each a round.

{startup_tables(results)}

## PurgexCli

Each program started by `CreateProcessW` with no console (as an agent or a service starts it),
its output into a file, timed from the start to its end; the console program that only returns
(bench/cli/NoopConsole.cpp, built as the shipped programs are), `check` and `plan --json` in turn,
{len(results.cli_times("check"))} rounds after one of each that is not counted, in the benchmark's prefix where nothing of
the target is planted and no desktop process runs. Then the removal on the planted target (its
folder with six files, its running program, its library registered through `regsvr32`, its Run
values, program-list entries and keys, and the neighbours that must stay), planted afresh before
each: `PurgexCli remove` against the batch an administrator would otherwise write (`taskkill`,
`regsvr32 /u`, `reg delete` per value and key, `attrib`, `del`, `rmdir`: fifteen programs with
`cmd`), the two in turn, the one that goes first changing each round. After each, every trace is
checked gone and every neighbour kept.

{cli_tables(results)}

## What the backup adds to a removal

`PurgexCli remove` with its backup (`--backup` to a fresh folder each time) and with `--no-backup`, in
turn, three rounds each: on the planted target with the built-in recipe (planted afresh before each),
and on 10,000 files by the mask `*.*` in one folder with the folder after them (made afresh before each;
the folder also holds a folder with a file in it, as in the deleting benchmark below, so it stays and that
run exits 1 either way).
Most of the built-in run's backup is the picture of the registration keys (every class key of the
machine in both views and of the user) taken before and after the library's unregistration.

{backup_table(results)}

## Deleting traces

Registry trees below `HKCU\\Software\\PurgexTraceBench\\tree`, made afresh before every delete:
*flat*, the keys all directly below the tree's key; *wide*, first-level keys holding 99 keys each;
*deep*, chains of 200 nested keys. Each is deleted by Purgex's tree delete
(`TRegistryHandle::DeleteKey`, as the registry step calls it), by `RegDeleteTreeW` and by
`SHDeleteKeyW`, the three taking turns; each time is the fastest of {trace_rounds} rounds. *Right* says
that after every delete the tree was gone and a key beside it was still there.

{registry_table(results)}

Files by the mask `*.*` in one folder, which also holds a folder with a file in it: by Purgex's
`DeleteFilesByMask` and by the plain system loop (`FindFirstFileExW` with `FindExInfoBasic` and
`FIND_FIRST_EX_LARGE_FETCH`, then `DeleteFileW` for each file), taking turns; each time is the
fastest of {trace_rounds} rounds. The files are made by the script before every delete, since under Wine
making a file of a new name looks through the whole folder for that name in any letter case. *Right*
says every file went and the folder beside them stayed with its file. What Purgex pays over the loop is
its safety: each file is opened as itself (never through a link) and the name the object manager holds
for the handle (`NtQueryObject`) is held to the listed path before the file is deleted through that
handle, where the loop lets `DeleteFileW` open and delete by the name alone. *The calls alone* makes
exactly the system calls Purgex makes for each file (the same listing, then the open as itself, the
name asked, the marking for deletion, the close) and nothing else: the floor of a deletion whose name
is checked through its handle. Under Wine each of those calls is a request to the server, four a file
where `DeleteFileW` makes two (an open that deletes on close, and the close); *Purgex ÷ the calls
alone* is what Purgex's own code adds.

{files_table(results)}

## Waiting

Purgex's CPU time (user and kernel, `GetProcessTimes`) against the wall time while it waits, in
`bench_waits` (bench/waits): `DelayWithMessages` for the 2000 ms pause between stopping and deleting
a service, and `RunHiddenAndWait` on a tool that runs for 3 s (the tests' sleeper). The continuous poll
that the first design used for both is measured the same way, once each. Then Purgex.exe itself, over
3 s in which the run started by Start waits for `regsvr32`, held inside the target library's
unregistration (its CPU time under Wine: the kernel's count in /proc). The CPU time comes in the
system's clock ticks (10 to 20 ms here), and under Wine part of a poll's cost is spent in the
wineserver process, which these figures do not count.

{waits_table(results)}"""]
    for other in results.others:
        parts.append(f"\n## {other.stem[len('other-'):]}\n\n```\n{other.read_text(encoding='utf-8', errors='replace')}```")
    return "\n".join(parts) + "\n"


# ---- the picture ------------------------------------------------------------

READERS = [  # reader, label, colour
    ("profile", "profile reader (Wine)", "#c0392b"),
    ("whole-text", "before the index (Wine)", "#e67e22"),
    ("purgex", "Purgex (Wine)", "#1f6fb2"),
    ("whole-text-native", "before the index (native)", "#95a5a6"),
    ("purgex-native", "Purgex (native)", "#27ae60"),
]
TREE_DELETERS = [("purgex", "Purgex", "#1f6fb2"), ("RegDeleteTreeW", "RegDeleteTreeW", "#c0392b"),
                 ("SHDeleteKeyW", "SHDeleteKeyW", "#e67e22")]
FILE_DELETERS = [("purgex", "Purgex", "#1f6fb2"), ("large-fetch", "large-fetch loop", "#8e44ad"),
                 ("calls-alone", "the same calls alone", "#95a5a6")]


def plot(results, png):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure = plt.figure(figsize=(10.6, 12.4), dpi=100, layout="constrained")
    reading, deleting, waiting = figure.subfigures(3, 1, height_ratios=[1.25, 1, 0.8])

    # Reading a recipe: time per entry, log scale, one panel per layout.
    reading.suptitle("Reading and walking a recipe: time per entry (log scale)", fontsize=14)
    panels = reading.subplots(1, 2)
    for axes, (layout, title, per_handed) in zip(panels, [
            ("one-section", "One section: µs per entry in the file", False),
            ("sections-of-1000", "Sections of 1,000: µs per entry handed over", True)]):
        rows = results.scale_rows(layout)
        for reader, label, colour in READERS:
            points = [(entries, cell["seconds"][reader] * 1e6 / (cell["handed"][reader] if per_handed else entries))
                      for entries, cell in rows.items() if reader in cell["seconds"]]
            if points:
                axes.plot(*zip(*points), marker="o", color=colour, linewidth=2.5, label=label)
        axes.set_xscale("log")
        axes.set_yscale("log")
        axes.set_title(title, fontsize=11)
        axes.set_xlabel("entries in the recipe")
        axes.grid(True, which="major", color="#dddddd")
    panels[0].legend(loc="upper left", bbox_to_anchor=(0.0, -0.2), ncol=3, fontsize=9, frameon=False)

    # Deleting traces: grouped bars per registry tree, a line per file deleter.
    deleting.suptitle("Deleting traces: microseconds per key and per file", fontsize=14)
    keys_axes, files_axes = deleting.subplots(1, 2)
    trees = results.registry_rows()
    width = 0.8 / len(TREE_DELETERS)
    for d, (deleter, label, colour) in enumerate(TREE_DELETERS):
        keys_axes.bar([i + d * width for i in range(len(trees))],
                      [row["seconds"].get(deleter, 0) * 1e6 / keys for (_, keys), row in trees.items()],
                      width, color=colour, label=label)
    keys_axes.set_xticks([i + width for i in range(len(trees))],
                         [f"{shape}\n{thousands(keys)}" for shape, keys in trees], fontsize=8)
    keys_axes.set_title("Registry trees: µs per key", fontsize=11)
    keys_axes.margins(y=0.2)  # room above the bars for the legend
    keys_axes.legend(fontsize=8, frameon=False, loc="upper center", ncol=3)
    files = results.files_rows()
    for deleter, label, colour in FILE_DELETERS:
        points = [(count, row["seconds"][deleter] * 1e6 / count) for count, row in files.items()
                  if deleter in row["seconds"]]
        if points:
            files_axes.plot(*zip(*points), marker="o", color=colour, linewidth=3 if deleter == "purgex" else 2,
                            label=label)
    files_axes.set_xscale("log")
    files_axes.set_ylim(bottom=0)
    files_axes.set_title("Files by mask: µs per file", fontsize=11)
    files_axes.set_xlabel("files in the folder")
    files_axes.legend(fontsize=8, frameon=False, loc="lower right")
    for axes, measured in ((keys_axes, trees), (files_axes, files)):
        if not measured:
            axes.text(0.1, 0.5, "not measured", transform=axes.transAxes)

    # The waits: each wait's worst round, as a share of one processor.
    waiting.suptitle("Waiting: CPU time as a share of the wall time (worst round)", fontsize=14)
    axes = waiting.subplots()
    worst = {}
    for name, _, _, _, share in results.waits():
        worst[name] = max(worst.get(name, 0.0), share)
    names = list(worst)
    axes.barh(range(len(names)), [min(worst[n], 100) for n in names],
              color=["#c0392b" if "old" in n else "#1f6fb2" for n in names])
    axes.set_yticks(range(len(names)), names, fontsize=9)
    axes.invert_yaxis()
    axes.set_xlim(0, 100)
    axes.set_xlabel("% of one processor")
    for i, n in enumerate(names):
        axes.text(min(worst[n], 100) + 1, i, f"{worst[n]:.1f} %", va="center", fontsize=9)
    if not names:
        axes.text(0.1, 0.5, "not measured", transform=axes.transAxes)

    figure.savefig(png)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results", type=Path)
    parser.add_argument("out", type=Path)
    parser.add_argument("--trace-rounds", type=int, default=3)
    args = parser.parse_args()
    if not (args.results / "scale-wine.tsv").exists():
        sys.exit(f"bench: no results in {args.results}; run tools/bench.sh first")
    results = Results(args.results)
    (args.out / "REPORT.md").write_text(report(results, args.trace_rounds), encoding="utf-8")
    plot(results, args.out / "report.png")
    print(f"bench: wrote {args.out / 'REPORT.md'} and {args.out / 'report.png'}", file=sys.stderr)


if __name__ == "__main__":
    main()
