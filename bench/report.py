#!/usr/bin/env python3
"""Prints the performance table from the benchmarks' JSON results.

    python3 bench/report.py RESULTS_FOLDER

Every figure is the median, over the repetitions, of the program's value and
of its floor's, each pair measured side by side in the same iteration; the
ratio is the median of the repetitions' ratios. The table is Markdown, ready
for the README. Exit code 1 when a benchmark failed; one that was not run leaves its row out.
"""

import glob
import json
import os
import statistics
import sys

COUNTERS = ("ours", "floor", "ratio", "mapped_ours", "mapped_floor", "mapped_ratio",
            "processor_ours", "processor_floor", "processor_ratio",
            "editor_lines", "encode", "write_config_file")


def load(folder):
    """{run name: {counter: median}} and {run name: error}, with the
    benchmarks' context (the last file's)."""
    figures, errors, context = {}, {}, {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(path) as file:
            results = json.load(file)
        context.update(results.get("context", {}))
        runs = {}
        for entry in results.get("benchmarks", []):
            name = entry.get("run_name", entry["name"])
            if entry.get("error_occurred"):
                errors[name] = entry.get("error_message", "failed")
                continue
            runs.setdefault(name, {"median": None, "iterations": []})
            if entry.get("run_type") == "aggregate":
                if entry.get("aggregate_name") == "median":
                    runs[name]["median"] = entry
            else:
                runs[name]["iterations"].append(entry)
        for name, run in runs.items():
            if run["median"] is not None:
                figures[name] = {k: run["median"][k] for k in COUNTERS if k in run["median"]}
            else:  # a single repetition: the median of what there is
                figures[name] = {
                    k: statistics.median(e[k] for e in run["iterations"])
                    for k in COUNTERS if all(k in e for e in run["iterations"])
                }
    return figures, errors, context


class Table:
    def __init__(self, figures, errors):
        self.figures, self.errors = figures, errors
        self.rows, self.missing = [], []

    def find(self, prefix):
        """The figure of the first run named `prefix`...; None when it failed
        (noted as missing) or was not run this time."""
        for name, figure in self.figures.items():
            if name.startswith(prefix):
                return figure
        for name, error in self.errors.items():
            if name.startswith(prefix):
                self.missing.append(f"{prefix}: {error}")
                self.rows.append((name, "failed", error, "-", "-", "-"))
        return None

    def add(self, step, prefix, floor, goal, unit=None):
        """`goal` is the largest ratio that meets it."""
        figure = self.find(prefix)
        if figure is None or "ratio" not in figure:
            return
        show = unit or seconds
        ratio = figure["ratio"]
        self.rows.append((step, show(figure["ours"]), f"{floor}: {show(figure['floor'])}",
                          f"{ratio:.2f}", goal_text(goal), "met" if ratio <= goal else "missed"))

    def add_plain(self, step, ours, floor, ratio, goal, verdict):
        self.rows.append((step, ours, floor, ratio, goal, verdict))

    def markdown(self):
        lines = ["| step | this program | floor, same run | ratio | goal | |",
                 "|---|---|---|---|---|---|"]
        lines += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(lines)


def goal_text(goal):
    return f"≤ {goal:g}"


def seconds(value):
    if value < 1e-3:
        return f"{value * 1e6:.3g} µs"
    if value < 1:
        return f"{value * 1e3:.3g} ms"
    return f"{value:.3g} s"


def mebibytes(value):
    return f"{value / 2**20:.0f} MiB"


def main(folder):
    figures, errors, context = load(folder)
    table = Table(figures, errors)

    table.add("start to window shown", "start/window-shown",
              "bare Qt window, empty `QPlainTextEdit`", 1.05)
    for size, goal in (("64 KiB", 2.2), ("1 MiB", 1.5), ("16 MiB", 1.5)):
        table.add(f"Save, {size}", f"window/save/{size}/", "one `write` + `fsync`", goal)
    save_1 = figures.get(next((n for n in figures if n.startswith("window/save/1 MiB/")), ""))
    save_16 = figures.get(next((n for n in figures if n.startswith("window/save/16 MiB/")), ""))
    if save_1 and save_16:
        ours, floor = save_16["ours"] / save_1["ours"], save_16["floor"] / save_1["floor"]
        # Linear within a quarter: 16 × the bytes for at most 20 × the time.
        table.add_plain("Save, 16 MiB time / 1 MiB time", f"{ours:.1f}", f"{floor:.1f}",
                        f"{ours / 16:.2f} × linear", "≤ 1.25 × linear",
                        "met" if ours <= 20 else "missed")
    for size in ("64 KiB", "1 MiB", "16 MiB"):
        table.add(f"Load, {size}", f"window/load/{size}/",
                  "`setPlainText` into a bare editor", 1.1)
    table.add("peak memory, 32 MiB text in the window", "window/peak-memory/32 MiB",
              "the bare editor holding it", 1.2, unit=mebibytes)
    for step, goal in (("flip", 1.1), ("decode", 3), ("encode", 2)):
        table.add(f"{step.capitalize()}, 64 MiB", f"codec/{step}/64 MiB/copy/",
                  "`memcpy` into a fresh buffer", goal)
    for step in ("flip", "decode", "encode"):
        for size in ("64 KiB", "64 MiB"):
            table.add(f"{step.capitalize()}, {size}, against Python",
                      f"codec/{step}/{size}/python/", "bench/codec_reference.py", 0.1)
    table.add("`--decode`, 16 MiB, the program started", "script/decode/16 MiB/program",
              "`cat` into `/dev/null`, started", 1.5)
    table.add("`--get` of one setting, 8 KiB, the program started", "script/get/8 KiB/program",
              "`cat` of the file into `/dev/null`, started", 2)
    start = table.find("script/start/program")
    if start is not None and "ratio" in start:
        table.add_plain("of which the start: `--version`", seconds(start["ours"]),
                        f"`cat /dev/null`, started: {seconds(start['floor'])}",
                        f"{start['ratio']:.2f}", "-", "-")
    table.add("`--decode`, 16 MiB, the command in-process", "script/decode/16 MiB/in-process",
              "`read` + `write` into `/dev/null`", 1.5)
    table.add("Save, 8 KiB, keeping the version it replaces", "history/save/8 KiB/",
              "the same save without the keep", 1.1)
    for layout in ("framed", "plain"):
        table.add(f"client walk, 1,000 {layout} windows, per window",
                  f"walk/{layout}/1000 windows", "the same requests pipelined with xcb", 1.2)
    table.add("Windows program under Wine: start to first painted frame",
              "win32/start/first-frame", "bare Win32 window, one edit control", 1.1)
    table.add("Windows program under Wine: Save, 8 KiB", "win32/save/8 KiB",
              "write, flush, `MoveFileExW` written through", 1.3)

    print(table.markdown())
    print()
    print("Ratio: the program over its floor (for Python: the program's time over the "
          "script's; ≤ 0.1 is 10 × faster).")

    for prefix, program in (("start/window-shown", "the window"),
                            ("win32/start/first-frame", "the Windows program's window")):
        start = figures.get(next((n for n in figures if n.startswith(prefix)), ""))
        if start and "mapped_ours" in start:
            print(f"Start to the map of {program}, before its first paint: "
                  f"{seconds(start['mapped_ours'])} against {seconds(start['mapped_floor'])} "
                  f"({start['mapped_ratio']:.2f}).")
        if start and "processor_ours" in start:
            print(f"Processor time of {program}'s start to its first paint: "
                  f"{seconds(start['processor_ours'])} against "
                  f"{seconds(start['processor_floor'])} ({start['processor_ratio']:.2f}).")
    parts = [(size, table.figures.get(next(
        (n for n in figures if n.startswith(f"window/save-parts/{size}/")), "")))
        for size in ("64 KiB", "1 MiB", "16 MiB")]
    if all(figure for _, figure in parts):
        print()
        print("Where the Save's time goes (each step timed alone, medians):")
        print()
        print("| size | EditorLines | EncodeConfigLines | WriteConfigFile (encode and I/O) "
              "| its I/O alone | write + fsync |")
        print("|---|---|---|---|---|---|")
        for size, figure in parts:
            io = figure["write_config_file"] - figure["encode"]
            print(f"| {size} | {seconds(figure['editor_lines'])} | {seconds(figure['encode'])} "
                  f"| {seconds(figure['write_config_file'])} | {seconds(io)} "
                  f"| {seconds(figure['floor'])} |")
    print()
    notes = []
    if "code_page_tables_ms" in context:
        notes.append(f"code page {context.get('code_page', '?')}, its tables built at first use "
                     f"in {float(context['code_page_tables_ms']):.1f} ms")
    if "host_name" in context:
        notes.append(f"host {context['host_name']}, {context.get('num_cpus', '?')} CPUs")
    if "load_avg" in context:
        notes.append("load average " + ", ".join(f"{v:.1f}" for v in context["load_avg"]))
    if notes:
        print("Context: " + "; ".join(notes) + ".")
    for problem in table.missing:
        print("MISSING " + problem, file=sys.stderr)
    return 1 if table.missing else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
