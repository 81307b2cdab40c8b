#!/usr/bin/env python3
"""Runs the removal and start-up benchmarks in a prepared Wine prefix.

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

CONTENDERS = ["kestrelvin", "cmd_rd", "win32_floor", "rm_rf"]
LABELS = {
    "kestrelvin": "Kestrelvin DeleteFolderTree",
    "cmd_rd": "cmd /c rd /s /q (peer)",
    "win32_floor": "Win32 floor",
    "rm_rf": "rm -rf (machine floor)",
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
            seen[os.path.relpath(path, drive_c)] = (st.st_mode, st.st_size,
                                                    0 if os.path.isdir(path) else st.st_mtime_ns)
    return seen


def copy_tree(template, target):
    subprocess.run(["cp", "-a", template, target], check=True)


def remove_one(prefix, contender, name, bins, empty_cmd):
    """Removes tree `name` with `contender`. Returns the measurement."""
    path = prefix.tree_path(name)
    win = prefix.windows_path(path)
    prefix.assert_isolated()
    if contender == "kestrelvin":
        wall, rss, rc, out, err = prefix.run_measured([prefix.wine, bins["remove"], win])
        report = parse_report(out)
        result = {"ms": report["ms"], "wall_ms": wall,
                  "peak_ws_kb": int(report["peak_working_set_kb"]),
                  "peak_private_kb": int(report["peak_pagefile_kb"]), "maxrss_kb": rss}
    elif contender == "win32_floor":
        wall, rss, rc, out, err = prefix.run_measured([prefix.wine, bins["floor"], win])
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


def bench_removal(prefix, args, bins, templates, results):
    keep = os.path.join(prefix.bench, "keep")
    os.makedirs(keep, exist_ok=True)
    with open(os.path.join(keep, "sentinel.txt"), "w") as f:
        f.write("must stay\n")
    rng = random.Random(7)
    for size in args.sizes:
        runs = args.runs if size < 50000 else args.runs_large
        template = templates[size]
        per = {c: [] for c in CONTENDERS}
        empty_cmd = []
        for i in range(runs):
            order = CONTENDERS[:]
            rng.shuffle(order)
            names = {c: f"tree-{size}-{c}-{i}" for c in order}
            for c in order:
                prefix.remove_leftover(names[c])
                copy_tree(template, prefix.tree_path(names[c]))
            subprocess.run(["sync"], check=True)
            for c in order:
                check = i == 0
                before = snapshot(prefix.drive_c, prefix.bench) if check else None
                measured = remove_one(prefix, c, names[c], bins, empty_cmd)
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
                per[c].append(measured)
                log(f"  {size:>6} files run {i + 1}/{runs} {c:<11} "
                    + " ".join(f"{k}={v:.1f}" for k, v in measured.items()))
        start_cost = median(empty_cmd)
        for c in CONTENDERS:
            ms = [m["ms"] for m in per[c]] if c != "cmd_rd" else None
            row = {"runs": runs, "wall_ms_median": median([m["wall_ms"] for m in per[c]]),
                   "maxrss_kb_max": max(m["maxrss_kb"] for m in per[c])}
            if c == "cmd_rd":
                row["cmd_start_ms_median"] = start_cost
                row["ms_median"] = row["wall_ms_median"] - start_cost
                row["samples_wall_ms"] = [m["wall_ms"] for m in per[c]]
                row["samples_empty_cmd_ms"] = empty_cmd
            else:
                row["ms_median"] = median(ms)
                row["samples_ms"] = ms
            if "peak_ws_kb" in per[c][0]:
                row["peak_ws_kb_max"] = max(m["peak_ws_kb"] for m in per[c])
                row["peak_private_kb_max"] = max(m["peak_private_kb"] for m in per[c])
            results["removal"].setdefault(str(size), {})[c] = row


def bench_shapes(prefix, args, bins, work, results):
    """Peak memory of the removal for one number of files in different shapes."""
    deep = 50  # one chain of folders, the files shared out along it
    shapes = [("flat", 0, args.shape_files), ("nested", 4, 100),
              ("deep", deep, -(-(args.shape_files + deep) // (deep + 1)))]
    for label, depth, width in shapes:
        template = os.path.join(work, f"shape-{label}")
        if os.path.exists(template):
            raise RuntimeError(f"{template} exists already")
        info = json.loads(subprocess.run(
            [sys.executable, os.path.join(HERE, "make-tree.py"), template,
             "--files", str(args.shape_files), "--depth", str(depth), "--width", str(width)],
            check=True, capture_output=True, text=True).stdout)
        info = {k: info[k] for k in ("folders", "fanout", "widest_folder")}
        for c, key in (("kestrelvin", "remove"), ("win32_floor", "floor")):
            rows = []
            for i in range(args.shape_runs):
                name = f"tree-shape-{label}-{c}-{i}"
                prefix.remove_leftover(name)
                copy_tree(template, prefix.tree_path(name))
                subprocess.run(["sync"], check=True)
                rows.append(remove_one(prefix, c, name, bins, []))
            results["shapes"].setdefault(label, {"depth": depth, "width": width, **info})[c] = {
                "ms_median": median([r["ms"] for r in rows]),
                "peak_ws_kb_max": max(r["peak_ws_kb"] for r in rows),
                "peak_private_kb_max": max(r["peak_private_kb"] for r in rows),
            }
            log(f"  shape {label:<6} {c:<11} {results['shapes'][label][c]}")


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


def goals(results):
    """The goals, each with the figure that decides it."""
    removal = results["removal"]
    sizes = sorted(int(n) for n in removal)
    rows = []

    def add(goal, figure, met):
        rows.append(f"| {goal} | {figure} | {'met' if met else '**missed**'} |")

    if sizes:
        kv = {n: removal[str(n)]["kestrelvin"]["ms_median"] for n in sizes}
        peer = {n: kv[n] / removal[str(n)]["cmd_rd"]["ms_median"] for n in sizes}
        floor = {n: kv[n] / removal[str(n)]["win32_floor"]["ms_median"] for n in sizes}
        add("removal ≤ 0.3× `rd /s /q` at every size",
            ", ".join(f"{peer[n]:.2f}× at {n:,}" for n in sizes), all(r <= 0.3 for r in peer.values()))
        add("removal ≤ 1.5× the Win32 floor at every size",
            ", ".join(f"{floor[n]:.2f}× at {n:,}" for n in sizes), all(r <= 1.5 for r in floor.values()))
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
    return ["## Goals", "", "| goal | measured | |", "|---|---|---|"] + rows + [""]


def write_outputs(results, out):
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "results.json"), "w") as f:
        json.dump(results, f, indent=1)

    removal = results["removal"]
    sizes = sorted(int(s) for s in removal)
    with open(os.path.join(out, "removal.dat"), "w") as f:
        f.write("# files " + " ".join(CONTENDERS) + "  (microseconds per file, medians)\n")
        for n in sizes:
            f.write(f"{n} " + " ".join(f"{removal[str(n)][c]['ms_median'] * 1000 / n:.2f}"
                                       for c in CONTENDERS) + "\n")

    lines = ["# Benchmark results", "",
             f"Measured {results['when']} on {results['machine']}: "
             + ("the shipped 32-bit build, and bench programs of the same bitness, in a 64-bit "
                f"prefix under {results['wine']}."
                if results.get("bits") == "32" else
                f"the 64-bit build under {results['wine']}, "
                + (f"as here {results['why']}: bench/run times native code only."
                   if results.get("why") else
                   "where 32-bit code does not run (or KESTRELVIN_FORCE_64BIT=1).")), "",
             "## Folder-tree removal", "",
             "Median time of the removal itself (in-process for the two programs, wall-clock "
             "minus the empty `cmd /c rem` for cmd, wall-clock for rm), its cost per file, "
             "and Kestrelvin's ratio to each of the others.", "",
             "| files | contender | runs | median ms | µs/file | Kestrelvin ÷ this | "
             "process wall ms | peak working set KiB | peak private KiB | max RSS KiB |",
             "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for n in sizes:
        row = removal[str(n)]
        kv = row["kestrelvin"]["ms_median"]
        for c in CONTENDERS:
            r = row[c]
            ratio = "—" if c == "kestrelvin" else f"{kv / r['ms_median']:.2f}×"
            lines.append(
                f"| {n:,} | {LABELS[c]} | {r['runs']} | {fmt_ms(r['ms_median'])} | "
                f"{r['ms_median'] * 1000 / n:.1f} | {ratio} | {fmt_ms(r['wall_ms_median'])} | "
                f"{r.get('peak_ws_kb_max', 'n/a')} | {r.get('peak_private_kb_max', 'n/a')} | "
                f"{r['maxrss_kb_max']} |")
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
    lines += ["", "cmd's start cost (median wall-clock of `cmd /c rem`): " + ", ".join(
        f"{removal[str(n)]['cmd_rd']['cmd_start_ms_median']:.0f} ms at {n:,}" for n in sizes) + ".", ""]

    if results.get("shapes"):
        lines += ["## Peak memory by tree shape", "",
                  f"The same {results['shape_files']:,} files as one flat folder, the usual "
                  "nested tree and a deep narrow one.", "",
                  "| shape | depth | width | contender | median ms | peak working set KiB | "
                  "peak private KiB |", "|---|---:|---:|---|---:|---:|---:|"]
        for label, shape in results["shapes"].items():
            for c in ("kestrelvin", "win32_floor"):
                r = shape[c]
                lines.append(f"| {label} | {shape['depth']} | {shape['width']} | {LABELS[c]} | "
                             f"{fmt_ms(r['ms_median'])} | {r['peak_ws_kb_max']} | "
                             f"{r['peak_private_kb_max']} |")
        lines.append("")

    if results.get("startup"):
        s = results["startup"]
        k, m = s["kestrelvin"]["ms_median"], s["msgbox_floor"]["ms_median"]
        like = s.get("msgbox_like", {}).get("ms_median")
        lines += ["## Start-up", "",
                  "Launch (CreateProcess) to the first message box shown, median of "
                  f"{len(s['kestrelvin']['samples_ms'])} runs after "
                  f"{results.get('startup_warmup', 0)} unmeasured ones.", "",
                  "| program | median ms | ÷ floor |", "|---|---:|---:|",
                  f"| Kestrelvin.exe (64-bit) | {k:.0f} | {k / m:.2f}× |",
                  f"| one MessageBoxW (floor) | {m:.0f} | 1.00× |"]
        if like:
            lines.append(f"| one MessageBoxW with Kestrelvin's imports and manifest | {like:.0f} | "
                         f"{like / m:.2f}× |")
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


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--prefix", required=True)
    p.add_argument("--wine", required=True, help="the loader of the programs built here")
    p.add_argument("--wine-tools", required=True, help="the loader of Wine's own programs (cmd)")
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
    p.add_argument("--runs-large", type=int, default=5)
    p.add_argument("--shape-files", type=int, default=10000)
    p.add_argument("--shape-runs", type=int, default=3)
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
                      ("startup", "bench_startup.exe"), ("msgbox", "bench_floor_msgbox.exe"),
                      ("msgbox_like", "bench_msgbox_like.exe")):
        shutil.copy2(os.path.join(args.bin, name), bindir)
        bins[key] = os.path.join(bindir, name)
    shutil.copy2(args.exe_i686 if args.run_bits == "32" else args.exe_x64,
                 os.path.join(bindir, "Kestrelvin.exe"))
    bins["kestrelvin_exe"] = os.path.join(bindir, "Kestrelvin.exe")

    wine_version = subprocess.run([args.wine, "--version"], capture_output=True, text=True).stdout.strip()
    results = {"when": time.strftime("%Y-%m-%d"), "wine": wine_version, "bits": args.run_bits,
               "why": args.why,
               "machine": f"{os.cpu_count()} cores, Linux {os.uname().release}",
               "shape_files": args.shape_files, "startup_warmup": args.startup_warmup,
               "removal": {}, "shapes": {}, "startup": {}, "size": {}, "trees": {}}

    templates = {}
    for size in args.sizes:
        template = os.path.join(args.work, f"template-{size}")
        made = subprocess.run([sys.executable, os.path.join(HERE, "make-tree.py"), template,
                               "--files", str(size)], check=True, capture_output=True, text=True)
        results["trees"][str(size)] = json.loads(made.stdout)
        templates[size] = template

    if "startup" not in skip:
        log("start-up")
        bench_startup(prefix, args, bins, results)
    if "removal" not in skip:
        log("removal")
        bench_removal(prefix, args, bins, templates, results)
    if "shapes" not in skip:
        log("memory by shape")
        bench_shapes(prefix, args, bins, args.work, results)
    exe_sizes(args, results)
    write_outputs(results, args.out)
    log(open(os.path.join(args.out, "results.md")).read())


if __name__ == "__main__":
    main()
