#!/usr/bin/env python3
"""Runs the removal and start-up benchmarks in a prepared Wine prefix.

Five contenders remove copies of the same trees (three sizes, three shapes)
in rounds that take turns; the start-up and the exe's size are measured too.

bench/run builds the programs, makes the isolated prefix, starts the display
and the Wine server, then calls this with WINEPREFIX, HOME and DISPLAY set.
Writes results.json, results.md and removal.dat into --out.
"""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
WINEPREFIX_SH = os.path.join(ROOT, "scripts", "lib", "wineprefix.sh")

CONTENDERS = ["kestrelvin", "checked_floor", "cmd_rd", "win32_floor", "rm_rf"]
# The programs each contender runs, by their key in `bins`.
PROGRAMS = {"kestrelvin": "remove", "checked_floor": "checked", "win32_floor": "floor"}


def labels(results):
    """Every contender's name with the bitness of what ran."""
    bits, tools = results["bits"], results["tools_bits"]
    return {
        "kestrelvin": f"Kestrelvin DeleteFolderTree ({bits}-bit)",
        "checked_floor": f"checked floor ({bits}-bit)",
        "cmd_rd": f"cmd /c rd /s /q (peer, Wine's {tools}-bit cmd)",
        "win32_floor": f"Win32 floor ({bits}-bit)",
        "rm_rf": "rm -rf (Linux, machine floor)",
    }


def log(*words):
    print(*words, file=sys.stderr, flush=True)


class Prefix:
    """The isolated prefix; every removal inside it goes through here."""

    def __init__(self, path, wine, tools_wine):
        self.path = os.path.realpath(path)
        self.drive_c = os.path.join(self.path, "drive_c")
        self.bench = os.path.join(self.drive_c, "bench")
        self.wine = wine  # the loader of the programs built here
        self.tools_wine = tools_wine  # the loader of Wine's own programs (cmd)
        os.makedirs(self.bench, exist_ok=True)

    def assert_isolated(self):
        # Wine's device manager links serial and parallel ports (com1 ->
        # /dev/ttyS0) each time it starts; they are no drives, and are taken
        # away so that the prefix's own check can stay strict.
        dosdevices = os.path.join(self.path, "dosdevices")
        for name in os.listdir(dosdevices):
            link = os.path.join(dosdevices, name)
            if (name.startswith(("com", "lpt")) and name[3:].isdigit()
                    and os.path.islink(link) and os.readlink(link).startswith("/dev/")):
                os.unlink(link)
        subprocess.run(["bash", "-c", '. "$1" && assert_isolated "$2"', "_",
                        WINEPREFIX_SH, self.path], check=True)

    def tree_path(self, name):
        """The Linux path of a tree in C:\\bench, checked to be one."""
        if not name.startswith("tree-") or "/" in name or "\\" in name:
            raise ValueError(name)
        path = os.path.join(self.bench, name)
        if os.path.dirname(os.path.realpath(path)) != os.path.realpath(self.bench):
            raise ValueError(path)
        return path

    def remove_leftover(self, name):
        path = self.tree_path(name)
        if os.path.lexists(path):
            subprocess.run(["chmod", "-R", "u+w", path], check=True)
            subprocess.run(["rm", "-rf", "--one-file-system", path], check=True)

    def windows_path(self, linux_path):
        rel = os.path.relpath(os.path.realpath(linux_path), self.drive_c)
        if rel.startswith(".."):
            raise ValueError(linux_path)
        return "C:\\" + rel.replace("/", "\\")

    def run_measured(self, args, cwd=None):
        """Runs a process: (wall ms, max RSS KiB, rc, stdout, stderr).

        GNU time reports the max RSS of the process, or of the largest of its
        children that it waited for: a Wine process is one Unix process, its
        server runs apart and is not counted. (Measured from Python directly,
        the figure would start at Python's own size, inherited at the fork.)"""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
                tempfile.NamedTemporaryFile(mode="r") as rss:
            start = time.perf_counter()
            rc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name] + args,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                cwd=cwd or self.drive_c).returncode
            wall = (time.perf_counter() - start) * 1000
            out.seek(0)
            err.seek(0)
            lines = rss.read().split()
            return wall, int(lines[-1]) if lines else 0, rc, \
                out.read().decode(errors="replace"), err.read().decode(errors="replace")


def parse_report(text):
    for line in text.splitlines():
        if line.startswith("ms="):
            return {k: float(v) for k, v in (w.split("=") for w in line.split())}
    raise RuntimeError("no report in: " + text)


def snapshot(drive_c, skip):
    """Every path under drive_c but `skip`, with type, size and mtime."""
    seen = {}
    for folder, dirs, files in os.walk(drive_c):
        if os.path.realpath(folder) == os.path.realpath(skip):
            dirs[:] = []
            continue
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            # A folder's size and time follow its entries (on tmpfs the size
            # grows with each one): its entries are compared instead.
            is_folder = os.path.isdir(path)
            seen[os.path.relpath(path, drive_c)] = (st.st_mode, 0 if is_folder else st.st_size,
                                                    0 if is_folder else st.st_mtime_ns)
    return seen


def copy_tree(template, target):
    subprocess.run(["cp", "-a", template, target], check=True)


def remove_one(prefix, contender, name, bins, empty_cmd):
    """Removes tree `name` with `contender`. Returns the measurement."""
    path = prefix.tree_path(name)
    win = prefix.windows_path(path)
    prefix.assert_isolated()
    if contender in PROGRAMS:
        wall, rss, rc, out, err = prefix.run_measured([prefix.wine, bins[PROGRAMS[contender]], win])
        report = parse_report(out)
        result = {"ms": report["ms"], "wall_ms": wall,
                  "peak_ws_kb": int(report["peak_working_set_kb"]),
                  "peak_private_kb": int(report["peak_pagefile_kb"]), "maxrss_kb": rss}
    elif contender == "cmd_rd":
        # The empty cmd right before gives this run's start cost.
        empty_wall, _, _, _, _ = prefix.run_measured([prefix.tools_wine, "cmd", "/c", "rem"])
        empty_cmd.append(empty_wall)
        wall, rss, rc, out, err = prefix.run_measured(
            [prefix.tools_wine, "cmd", "/c", "rd", "/s", "/q", win])
        result = {"wall_ms": wall, "maxrss_kb": rss}
    elif contender == "rm_rf":
        wall, rss, rc, out, err = prefix.run_measured(["rm", "-rf", "--one-file-system", path])
        result = {"ms": wall, "wall_ms": wall, "maxrss_kb": rss}
    else:
        raise ValueError(contender)
    if os.path.lexists(path):
        raise RuntimeError(f"{contender} left {path} behind (rc {rc}): {err.strip()[:400]}")
    return result


def median(values):
    return statistics.median(values) if values else float("nan")


SHAPE_DEEP = 50  # the deep shape: one chain of folders, the files shared out along it


def shape_plan(files):
    """(label, depth, width) of each shape of `files` files."""
    return [("flat", 0, files), ("nested", 4, 100),
            ("deep", SHAPE_DEEP, -(-(files + SHAPE_DEEP) // (SHAPE_DEEP + 1)))]


def summarize(per, empty_cmd, runs):
    """The table row of each contender from its runs on one tree."""
    rows = {}
    start_cost = median(empty_cmd)
    for c in CONTENDERS:
        row = {"runs": runs, "wall_ms_median": median([m["wall_ms"] for m in per[c]]),
               "maxrss_kb_max": max(m["maxrss_kb"] for m in per[c])}
        if c == "cmd_rd":
            row["cmd_start_ms_median"] = start_cost
            row["ms_median"] = row["wall_ms_median"] - start_cost
            row["samples_wall_ms"] = [m["wall_ms"] for m in per[c]]
            row["samples_empty_cmd_ms"] = list(empty_cmd)
        else:
            row["samples_ms"] = [m["ms"] for m in per[c]]
            row["ms_median"] = median(row["samples_ms"])
        if "peak_ws_kb" in per[c][0]:
            row["peak_ws_kb_max"] = max(m["peak_ws_kb"] for m in per[c])
            row["peak_private_kb_max"] = max(m["peak_private_kb"] for m in per[c])
        rows[c] = row
    return rows


def bench_trees(prefix, bins, trees, results):
    """Every contender removes a copy of every tree, round after round.

    `trees` is a list of (table, key, template, runs): the sizes go into the
    table "removal", the shapes into "shapes". Each round takes the trees in
    a shuffled order, and on each tree the contenders in a shuffled order,
    so that a change in the machine's load falls on all of them alike."""
    keep = os.path.join(prefix.bench, "keep")
    os.makedirs(keep, exist_ok=True)
    with open(os.path.join(keep, "sentinel.txt"), "w") as f:
        f.write("must stay\n")
    rng = random.Random(7)
    per = {(table, key): {c: [] for c in CONTENDERS} for table, key, _, _ in trees}
    empty_cmd = {(table, key): [] for table, key, _, _ in trees}
    rounds = max(runs for _, _, _, runs in trees)
    for i in range(rounds):
        results["load"].append({"round": i + 1, "loadavg_1min": round(os.getloadavg()[0], 2)})
        todo = [t for t in trees if i < t[3]]
        rng.shuffle(todo)
        for table, key, template, runs in todo:
            order = CONTENDERS[:]
            rng.shuffle(order)
            names = {c: f"tree-{table}-{key}-{c}-{i}" for c in order}
            for c in order:
                prefix.remove_leftover(names[c])
                copy_tree(template, prefix.tree_path(names[c]))
            subprocess.run(["sync"], check=True)
            for c in order:
                check = i == 0
                before = snapshot(prefix.drive_c, prefix.bench) if check else None
                measured = remove_one(prefix, c, names[c], bins, empty_cmd[(table, key)])
                if check:
                    after = snapshot(prefix.drive_c, prefix.bench)
                    changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
                    if changed:
                        raise RuntimeError(f"{c} changed drive_c outside the tree: {changed[:5]}")
                if sorted(os.listdir(prefix.bench)) != sorted(
                        ["keep"] + [n for n in names.values() if os.path.lexists(prefix.tree_path(n))]):
                    raise RuntimeError(f"{c} changed C:\\bench beside its tree")
                if not os.path.exists(os.path.join(keep, "sentinel.txt")):
                    raise RuntimeError("the sentinel file is gone")
                per[(table, key)][c].append(measured)
                log(f"  round {i + 1}/{rounds} {table} {key:>6} {c:<13} "
                    + " ".join(f"{k}={v:.1f}" for k, v in measured.items()))
        results["load"][-1]["loadavg_1min_after"] = round(os.getloadavg()[0], 2)
    for table, key, _, runs in trees:
        rows = summarize(per[(table, key)], empty_cmd[(table, key)], runs)
        results[table].setdefault(key, {}).update(rows)


def bench_startup(prefix, args, bins, results):
    waiter = bins["startup"]
    targets = {"kestrelvin": bins["kestrelvin_exe"], "msgbox_floor": bins["msgbox"],
               "msgbox_like": bins["msgbox_like"]}
    samples = {k: [] for k in targets}
    for i in range(args.startup_warmup + args.startup_runs):
        for key, exe in targets.items():
            wall, rss, rc, out, err = prefix.run_measured([prefix.wine, waiter, prefix.windows_path(exe)])
            if rc != 0:
                raise RuntimeError(f"start-up of {key} failed: {err.strip()[:300]}")
            if i >= args.startup_warmup:
                samples[key].append(parse_report(out)["ms"])
    for key in targets:
        results["startup"][key] = {"ms_median": median(samples[key]), "samples_ms": samples[key]}
        log(f"  start-up {key}: {results['startup'][key]}")


def exe_sizes(args, results):
    for label, path, strip in (("i686", args.exe_i686, "i686-w64-mingw32-strip"),
                               ("x86_64", args.exe_x64, "x86_64-w64-mingw32-strip")):
        if not os.path.exists(path):
            results["size"][label] = None
            continue
        stripped = path + ".stripped"
        subprocess.run([strip, "-o", stripped, path], check=True)
        results["size"][label] = {"bytes": os.path.getsize(path),
                                  "bytes_after_strip": os.path.getsize(stripped)}
        os.unlink(stripped)


def fmt_ms(v):
    return f"{v:,.0f}" if v >= 100 else f"{v:.1f}"


def trees_in_order(results):
    """(table, key, files, name) of every tree timed: the sizes, then the shapes."""
    out = [("removal", str(n), n, f"{n:,} files") for n in sorted(int(k) for k in results["removal"])]
    out += [("shapes", label, results["shape_files"], label) for label in results["shapes"]]
    return out


def round_times(row):
    """The contender's time in each round, in the order of the rounds: for
    rd, each run less the empty cmd started right before it."""
    if "samples_ms" in row:
        return row["samples_ms"]
    return [w - e for w, e in zip(row["samples_wall_ms"], row["samples_empty_cmd_ms"])]


def paired_ratio(tree, other):
    """Kestrelvin ÷ `other` on one tree: the median of the rounds' ratios,
    each of two runs made one shortly after the other, so that what the
    machine's load does between rounds falls out."""
    return median([k / o for k, o in zip(round_times(tree["kestrelvin"]), round_times(tree[other]))])


def ratios(results, other):
    """Kestrelvin ÷ `other` on every tree, by the tree's name."""
    return {name: paired_ratio(results[table][key], other)
            for table, key, _, name in trees_in_order(results)}


def best_ratios(results, other):
    """Kestrelvin's best time ÷ `other`'s best on every tree: the load of the
    machine only ever adds time."""
    return {name: min(round_times(results[table][key]["kestrelvin"]))
            / min(round_times(results[table][key][other]))
            for table, key, _, name in trees_in_order(results)}


def figures(values):
    return ", ".join(f"{r:.2f}× {name}" for name, r in values.items())


def goals(results):
    """The goals, each with the figure that decides it."""
    removal = results["removal"]
    sizes = sorted(int(n) for n in removal)
    rows = []

    def add(goal, figure, met):
        verdict = "a figure, no goal" if met is None else "met" if met else "**missed**"
        rows.append(f"| {goal} | {figure} | {verdict} |")

    if trees_in_order(results):
        checked = ratios(results, "checked_floor")
        peer = ratios(results, "cmd_rd")
        add("removal ≤ 1.1× the checked floor at every size and shape",
            figures(checked) + f" (best ÷ best: {figures(best_ratios(results, 'checked_floor'))})",
            all(r <= 1.1 for r in checked.values()))
        add("removal ≤ 0.2× `rd /s /q` at every size and shape",
            figures(peer) + f" (best ÷ best: {figures(best_ratios(results, 'cmd_rd'))})",
            all(r <= 0.2 for r in peer.values()))
        add("removal ÷ the Win32 floor (no check of what was opened)",
            figures(ratios(results, "win32_floor"))
            + f" (best ÷ best: {figures(best_ratios(results, 'win32_floor'))})", None)
    if sizes:
        kv = {n: removal[str(n)]["kestrelvin"]["ms_median"] for n in sizes}
        per_file = {n: kv[n] * 1000 / n for n in sizes}
        spread = max(per_file.values()) / min(per_file.values())
        add("cost per file flat from the smallest to the largest tree (largest ÷ smallest "
            "µs/file ≤ 1.25)",
            ", ".join(f"{per_file[n]:.0f} µs at {n:,}" for n in sizes) + f" (spread {spread:.2f})",
            spread <= 1.25)
        private = {n: removal[str(n)]["kestrelvin"]["peak_private_kb_max"] for n in sizes}
        lo, hi = private[sizes[0]], private[sizes[-1]]
        add("peak memory follows the widest folder and the depth, not the total (same "
            "width and depth: largest ≤ smallest + max(10 %, 512 KiB))",
            ", ".join(f"{private[n]:,} KiB at {n:,}" for n in sizes) + " peak private",
            hi <= lo + max(lo // 10, 512))
    if results.get("startup"):
        st = results["startup"]
        r = st["kestrelvin"]["ms_median"] / st["msgbox_floor"]["ms_median"]
        add("start-up ≤ 1.2× the one-message-box floor", f"{r:.2f}×", r <= 1.2)
    size = results.get("size", {}).get("i686")
    if size:
        add("Kestrelvin.exe (i686, the shipped program) ≤ 200 KB (204,800 bytes)",
            f"{size['bytes']:,} bytes", size["bytes"] <= 200 * 1024)
    if not rows:
        return []
    return ["## Goals", "",
            "The ratios are the medians of the rounds' ratios (as in the tables); beside them, "
            "the ratio of the best times.", "",
            f"| goal | measured ({results['bits']}-bit build, {where(results)}) | |",
            "|---|---|---|"] + rows + [""]


def where(results):
    return f"prefix on {results['where']['fs']}"


def load_line(results):
    loads = [r["loadavg_1min"] for r in results["load"]]
    if not loads:
        return ""
    return (f"Load average (1 min) at the start of each of the {len(loads)} rounds: "
            + ", ".join(f"{v:.1f}" for v in loads)
            + f" (median {median(loads):.1f}; load average {results['load_before']:.1f} before "
            f"the run, {results['load_after']:.1f} after it).")


def write_outputs(results, out):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)
    names = labels(results)

    removal = results["removal"]
    sizes = sorted(int(s) for s in removal)
    with open(os.path.join(out, "removal.dat"), "w") as f:
        f.write("# files " + " ".join(CONTENDERS) + "  (microseconds per file, medians; "
                f"{results['bits']}-bit build, {where(results)})\n")
        for n in sizes:
            f.write(f"{n} " + " ".join(f"{removal[str(n)][c]['ms_median'] * 1000 / n:.2f}"
                                       for c in CONTENDERS) + "\n")

    if results.get("bits") == "32":
        build = ("the shipped 32-bit build, and bench programs of the same bitness, run natively by "
                 f"Wine's 32-bit loader (WoW64) in a 64-bit prefix under {results['wine']}")
    else:
        build = (f"the 64-bit build, and bench programs of the same bitness, under {results['wine']} ("
                 + (results["why"] or "KESTRELVIN_FORCE_64BIT=1") + ")")
    lines = ["# Benchmark results", "",
             f"Measured {results['when']} on {results['machine']}, the Wine prefix on "
             f"{results['where']['fs']} ({results['where']['folder']}): {build}; Wine's own "
             f"`cmd` started by its {results['tools_bits']}-bit loader. These are Wine's figures, "
             "not Windows'.", "",
             f"The rounds take turns: in each round every tree below (the sizes and the shapes) "
             "is removed once by every contender, the trees and, on each tree, the contenders in "
             "a shuffled order. " + load_line(results), "",
             "## Folder-tree removal", "",
             "Median and best time of the removal itself (in-process for the three programs, "
             "wall-clock minus the empty `cmd /c rem` for cmd, wall-clock for rm), the cost per "
             "file at the median, and Kestrelvin's ratio to each of the others: in each round "
             "Kestrelvin's time on the tree divided by the other's on the same tree, and the "
             f"median of those ratios; {where(results)}.", ""]

    def removal_table(rows_by_tree):
        table = ["| tree | contender | runs | median ms | best ms | µs/file | Kestrelvin ÷ this | "
                 "process wall ms | peak working set KiB | peak private KiB | max RSS KiB |",
                 "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for name, n, row in rows_by_tree:
            for c in CONTENDERS:
                r = row[c]
                ratio = "—" if c == "kestrelvin" else f"{paired_ratio(row, c):.2f}×"
                table.append(
                    f"| {name} | {names[c]} | {r['runs']} | {fmt_ms(r['ms_median'])} | "
                    f"{fmt_ms(min(round_times(r)))} | "
                    f"{r['ms_median'] * 1000 / n:.1f} | {ratio} | {fmt_ms(r['wall_ms_median'])} | "
                    f"{r.get('peak_ws_kb_max', 'n/a')} | {r.get('peak_private_kb_max', 'n/a')} | "
                    f"{r['maxrss_kb_max']} |")
        return table

    lines += removal_table([(f"{n:,} files", n, removal[str(n)]) for n in sizes])
    trees = results.get("trees", {})
    if trees:
        lines += ["", "The trees (bench/make-tree.py, seed 1; one template per size, copied with "
                  "`cp -a` before every run):", "",
                  "| files | folders | depth | sub-folders per folder | widest folder | read-only | "
                  "hidden | system | hidden folders |", "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for n in sizes:
            t = trees.get(str(n))
            if t:
                lines.append(f"| {n:,} | {t['folders']:,} | {t['depth']} | {t['fanout']} | "
                             f"{t['widest_folder']} | {t['readonly']:,} | {t['hidden']:,} | "
                             f"{t['system']:,} | {t['hidden_folders']} |")
    if sizes:
        lines += ["", "cmd's start cost (median wall-clock of `cmd /c rem`): " + ", ".join(
            f"{removal[str(n)]['cmd_rd']['cmd_start_ms_median']:.0f} ms at {n:,}" for n in sizes) + ".", ""]

    if results.get("shapes"):
        shapes = results["shapes"]
        lines += ["## By tree shape", "",
                  f"The same {results['shape_files']:,} files as one flat folder, the usual "
                  f"nested tree and a chain {SHAPE_DEEP} folders deep, in the same rounds as the "
                  f"sizes; {where(results)}.", "",
                  "| shape | depth | width | folders | widest folder |", "|---|---:|---:|---:|---:|"]
        for label, shape in shapes.items():
            lines.append(f"| {label} | {shape['depth']} | {shape['width']} | {shape['folders']:,} | "
                         f"{shape['widest_folder']} |")
        lines += [""] + removal_table([(label, results["shape_files"], shape)
                                       for label, shape in shapes.items()]) + [""]

    if results.get("startup"):
        s = results["startup"]
        k, m = s["kestrelvin"]["ms_median"], s["msgbox_floor"]["ms_median"]
        like = s.get("msgbox_like", {}).get("ms_median")
        bits = results["bits"]
        lines += ["## Start-up", "",
                  "Launch (CreateProcess) to the first message box shown, median of "
                  f"{len(s['kestrelvin']['samples_ms'])} runs after "
                  f"{results.get('startup_warmup', 0)} unmeasured ones; {where(results)}.", "",
                  "| program | median ms | ÷ floor |", "|---|---:|---:|",
                  f"| Kestrelvin.exe ({bits}-bit) | {k:.0f} | {k / m:.2f}× |",
                  f"| one MessageBoxW (floor, {bits}-bit) | {m:.0f} | 1.00× |"]
        if like:
            lines.append(f"| one MessageBoxW with Kestrelvin's imports and manifest ({bits}-bit) | "
                         f"{like:.0f} | {like / m:.2f}× |")
        lines.append("")

    if results.get("size"):
        lines += ["## Size of Kestrelvin.exe", "", "| build | bytes | KB | after strip |",
                  "|---|---:|---:|---:|"]
        for label, r in results["size"].items():
            if r:
                lines.append(f"| {label} | {r['bytes']:,} | {r['bytes'] / 1024:.0f} | "
                             f"{r['bytes_after_strip']:,} |")
            else:
                lines.append(f"| {label} | not built | | |")
        lines.append("")

    lines += goals(results)

    with open(os.path.join(out, "results.md"), "w") as f:
        f.write("\n".join(lines))


def fs_type(path):
    return subprocess.run(["stat", "-f", "-c", "%T", path], check=True, capture_output=True,
                          text=True).stdout.strip()


def report(results_json, out):
    """Writes the tables again from a run's results.json."""
    with open(results_json) as f:
        results = json.load(f)
    write_outputs(results, out)
    log_summary(results)


def log_summary(results):
    bits = results["bits"]
    if trees_in_order(results):
        log(f"Kestrelvin ({bits}-bit) ÷ the checked floor: {figures(ratios(results, 'checked_floor'))}")
        log(f"  best ÷ best: {figures(best_ratios(results, 'checked_floor'))}")
        log(f"Kestrelvin ({bits}-bit) ÷ rd /s /q: {figures(ratios(results, 'cmd_rd'))}")
        log(f"Kestrelvin ({bits}-bit) ÷ the Win32 floor: {figures(ratios(results, 'win32_floor'))}")
    log(f"({where(results)}. {load_line(results)})")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--report":
        report(sys.argv[2], sys.argv[3])
        return
    p = argparse.ArgumentParser(
        epilog="drive.py --report RESULTS_JSON OUT writes the tables again from a run's samples")
    p.add_argument("--prefix", required=True)
    p.add_argument("--wine", required=True, help="the loader of the programs built here")
    p.add_argument("--wine-tools", required=True, help="the loader of Wine's own programs (cmd)")
    p.add_argument("--tools-bits", choices=("32", "64"), required=True,
                   help="the bitness of that loader")
    p.add_argument("--bin", required=True, help="folder with the bench exes (build)")
    p.add_argument("--exe-i686", default="")
    p.add_argument("--exe-x64", default="")
    p.add_argument("--run-bits", choices=("32", "64"), default="64",
                   help="which Kestrelvin.exe runs: the build of the bench programs' bitness")
    p.add_argument("--why", default="",
                   help="why that build: where 32-bit code runs, or why it does not")
    p.add_argument("--work", required=True, help="scratch folder outside the prefix")
    p.add_argument("--out", required=True)
    p.add_argument("--sizes", default="1000,10000,50000")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--runs-large", type=int, default=3)
    p.add_argument("--shape-files", type=int, default=10000)
    p.add_argument("--shape-runs", type=int, default=5)
    p.add_argument("--startup-runs", type=int, default=10)
    p.add_argument("--startup-warmup", type=int, default=2)
    p.add_argument("--skip", default="", help="comma list of: removal,shapes,startup")
    args = p.parse_args()
    args.sizes = [int(s) for s in args.sizes.split(",") if s]
    skip = set(args.skip.split(","))

    prefix = Prefix(args.prefix, args.wine, args.wine_tools)
    # The programs run from inside the prefix: it has no drive for the build.
    bindir = os.path.join(prefix.drive_c, "benchbin")
    os.makedirs(bindir, exist_ok=True)
    bins = {}
    for key, name in (("remove", "bench_remove_tree.exe"), ("floor", "bench_floor.exe"),
                      ("checked", "bench_checked_floor.exe"),
                      ("startup", "bench_startup.exe"), ("msgbox", "bench_floor_msgbox.exe"),
                      ("msgbox_like", "bench_msgbox_like.exe")):
        shutil.copy2(os.path.join(args.bin, name), bindir)
        bins[key] = os.path.join(bindir, name)
    shutil.copy2(args.exe_i686 if args.run_bits == "32" else args.exe_x64,
                 os.path.join(bindir, "Kestrelvin.exe"))
    bins["kestrelvin_exe"] = os.path.join(bindir, "Kestrelvin.exe")

    wine_version = subprocess.run([args.wine, "--version"], capture_output=True, text=True).stdout.strip()
    results = {"when": time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), "wine": wine_version,
               "bits": args.run_bits, "tools_bits": args.tools_bits, "why": args.why,
               "machine": f"{os.cpu_count()} cores, Linux {os.uname().release}",
               "where": {"fs": fs_type(prefix.drive_c), "folder": os.path.dirname(prefix.path)},
               "load_before": round(os.getloadavg()[0], 2), "load": [],
               "shape_files": args.shape_files, "startup_warmup": args.startup_warmup,
               "removal": {}, "shapes": {}, "startup": {}, "size": {}, "trees": {}}

    trees = []
    if "removal" not in skip:
        for size in args.sizes:
            template = os.path.join(args.work, f"template-{size}")
            made = subprocess.run([sys.executable, os.path.join(HERE, "make-tree.py"), template,
                                   "--files", str(size)], check=True, capture_output=True, text=True)
            results["trees"][str(size)] = json.loads(made.stdout)
            trees.append(("removal", str(size), template, args.runs if size < 50000 else args.runs_large))
    if "shapes" not in skip:
        for label, depth, width in shape_plan(args.shape_files):
            template = os.path.join(args.work, f"shape-{label}")
            # Short names keep the deep chain's paths within MAX_PATH, which
            # cmd's rd does not pass.
            info = json.loads(subprocess.run(
                [sys.executable, os.path.join(HERE, "make-tree.py"), template,
                 "--files", str(args.shape_files), "--depth", str(depth), "--width", str(width)]
                + (["--short-folder-names"] if label == "deep" else []),
                check=True, capture_output=True, text=True).stdout)
            results["shapes"][label] = {"depth": depth, "width": width,
                                        **{k: info[k] for k in ("folders", "fanout", "widest_folder")}}
            trees.append(("shapes", label, template, args.shape_runs))

    if "startup" not in skip:
        log("start-up")
        bench_startup(prefix, args, bins, results)
    if trees:
        log("removal: the sizes and the shapes, in turns")
        bench_trees(prefix, bins, trees, results)
    results["load_after"] = round(os.getloadavg()[0], 2)
    exe_sizes(args, results)
    write_outputs(results, args.out)
    log(open(os.path.join(args.out, "results.md")).read())
    log_summary(results)


if __name__ == "__main__":
    main()
