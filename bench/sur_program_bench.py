#!/usr/bin/env python3
"""sur and stack of 3 equations x 5 coefficients timed through the jex program, beside gretl.

An add file reads the data (an annual workspace of 1999 observations, 1980 to 3978: three
dependent variables and six regressors whose errors are correlated across the equations),
sets the limits over the whole workspace and runs N copies of one block

    sur                             (or stack)
    r y1 = x1, x2, x3, x4
    r y2 = x3, x4, x5, x6
    r y3 = x1, x2, x5, x6
    do

as a user's script runs it: the first-pass reports, Sigma and its inverse, the joint reports
and the series of each equation. The same file without the blocks is the empty script. The
cost of one estimate is (CPU time of the full run - CPU time of the empty run) / N, user plus
system time of the child as the kernel accounts it (wait4).

When gretlcli is found (Debian package gretl; a benchmark dependency only) the same system
runs through `gretlcli -b` on the same data: `system method=sur` (for stack: method=wls, each
equation weighted by its own residual variance, which is what stack's diagonal Sigma does)
with the three equations, estimated at `end system` with its printed results, N copies against
the same script without them. Both programs are pinned to one core (taskset, --cpu), their runs
interleaved; each figure is the median over the runs and the ratio jex / gretl the median of
the ratios of each run.

    bench/sur_program_bench.py --jex build-bench/app/jex [--jex other/jex] [--runs 11]
                               [--count 300] [--peer-count 300] [--cpu 3] [--mode sur,stack]
"""

import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

OBS = 1999
BASE = 1980
LAST = BASE + OBS - 1

JEX_CFG = f"""Name of workspace; ws.bnk
Name of workspace index; ws.ind
Name of default bank; 
Name of default bank index; 
Path to help files; x
Reserved for future use; x
Default regression limits; {BASE} {LAST} {LAST}
Default base year of workspace file; {BASE}
First month covered; 1
Default maximum number of observations per series in workspace; {OBS}
Add file to run at startup; 
"""

EQUATIONS = [("y1", ["x1", "x2", "x3", "x4"]),
             ("y2", ["x3", "x4", "x5", "x6"]),
             ("y3", ["x1", "x2", "x5", "x6"])]


def data():
    """Six regressors and three dependent variables with errors correlated across equations."""
    rng = random.Random(47)
    series = {f"x{j}": [round(rng.uniform(0, 10), 4) for _ in range(OBS)] for j in range(1, 7)}
    common = [rng.gauss(0, 1) for _ in range(OBS)]
    for e, (dep, regs) in enumerate(EQUATIONS):
        values = []
        for t in range(OBS):
            v = 1.0 + e + sum((0.5 + 0.25 * i) * series[x][t] for i, x in enumerate(regs))
            v += 0.8 * common[t] + 0.6 * rng.gauss(0, 1)
            values.append(round(v, 4))
        series[dep] = values
    return series


def jex_setup(series):
    lines = []
    for name, values in series.items():
        lines.append(f"data {name} {BASE}")
        for k in range(0, OBS, 8):
            lines.append(" ".join("%.4f" % a for a in values[k:k + 8]))
        lines.append(";")
    lines += [f"limits {BASE} {LAST} {LAST}", "addprint n"]
    return lines


def jex_block(mode):
    return [mode] + [f"r {dep} = {', '.join(regs)}" for dep, regs in EQUATIONS] + ["do"]


def gretl_setup():
    return ["set messages off", "set echo off", "open data.csv --quiet"]


def gretl_block(mode):
    method = "sur" if mode == "sur" else "wls"
    return ([f"system method={method}"] +
            [f"equation {dep} const {' '.join(regs)}" for dep, regs in EQUATIONS] + ["end system"])


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def cputime(argv, cwd, cpu):
    """Runs argv in cwd pinned to one core, output discarded; the child's user + system seconds."""
    if cpu is not None:
        argv = ["taskset", "-c", str(cpu)] + argv
    with open(os.devnull, "rb") as devnull_in, open(os.devnull, "wb") as devnull_out:
        p = subprocess.Popen(argv, cwd=cwd, stdin=devnull_in, stdout=devnull_out, stderr=devnull_out)
        _, status, usage = os.wait4(p.pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit(f"{' '.join(argv)} in {cwd}: exit status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime + usage.ru_stime


def check(argv, cwd, words, need):
    run = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{' '.join(argv)} in {cwd}: exit status {run.returncode}:\n{run.stderr[-2000:]}")
    for w in words:
        if re.search(w, run.stdout, re.M):
            sys.exit(f"{' '.join(argv)} in {cwd}: output holds {w!r}:\n{run.stdout[-3000:]}")
    if not re.search(need, run.stdout, re.M):
        sys.exit(f"{' '.join(argv)} in {cwd}: output lacks {need!r}:\n{run.stdout[-3000:]}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--jex", action="append", required=True, help="a jex program (repeatable)")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--count", type=int, default=300, help="blocks per full jex script")
    ap.add_argument("--peer-count", type=int, default=300, help="systems per full gretl script")
    ap.add_argument("--cpu", type=int, default=3, help="the core both programs are pinned to (-1: none)")
    ap.add_argument("--mode", default="sur,stack", help="sur, stack or both, comma-separated")
    ap.add_argument("--no-peer", action="store_true")
    args = ap.parse_args()
    programs = [os.path.abspath(j) for j in args.jex]
    modes = [m for m in args.mode.split(",") if m]
    cpu = None if args.cpu < 0 else args.cpu
    gretl = None if args.no_peer else shutil.which("gretlcli")
    series = data()
    root = tempfile.mkdtemp(prefix="jexsurbench")
    times = {}
    try:
        for mode in modes:
            folder = os.path.join(root, mode)
            os.mkdir(folder)
            write(os.path.join(folder, "jex.cfg"), JEX_CFG.splitlines())
            setup = jex_setup(series)
            write(os.path.join(folder, "full.add"), setup + jex_block(mode) * args.count)
            write(os.path.join(folder, "empty.add"), setup)
            write(os.path.join(folder, "check.add"), setup + jex_block(mode))
            for j in programs:
                check([j, "check.add"], folder,
                      [r"[Ee]rror", r"can't be found", r"bad code", r"combination"], r"Regression number 3")
            if gretl:
                names = list(series)
                with open(os.path.join(folder, "data.csv"), "w") as f:
                    f.write(",".join(names) + "\n")
                    for t in range(OBS):
                        f.write(",".join("%.4f" % series[n][t] for n in names) + "\n")
                write(os.path.join(folder, "full.inp"), gretl_setup() + gretl_block(mode) * args.peer_count)
                write(os.path.join(folder, "empty.inp"), gretl_setup())
                write(os.path.join(folder, "check.inp"), gretl_setup() + gretl_block(mode))
                check([gretl, "-b", "check.inp"], folder, [r"^Error", r"not defined"], r"Equation 3")
        for _ in range(args.runs):
            for mode in modes:
                folder = os.path.join(root, mode)
                for j in programs:
                    full = cputime([j, "full.add"], folder, cpu)
                    empty = cputime([j, "empty.add"], folder, cpu)
                    times.setdefault((mode, j), []).append((full - empty) / args.count)
                if gretl:
                    full = cputime([gretl, "-b", "full.inp"], folder, cpu)
                    empty = cputime([gretl, "-b", "empty.inp"], folder, cpu)
                    times.setdefault((mode, "gretl"), []).append((full - empty) / args.peer_count)
    finally:
        shutil.rmtree(root)
    load = os.getloadavg()[0]
    print(f"{OBS} observations, 3 equations x 5 coefficients, {args.count} blocks per jex script, "
          f"{args.peer_count} systems per gretl script, medians of {args.runs} interleaved runs, "
          f"pinned to core {cpu}; load average {load:.1f}")
    for mode in modes:
        peer = times.get((mode, "gretl"))
        if peer:
            print(f"{mode:6s} gretl{' ' * 40}{statistics.median(peer) * 1e3:8.3f} ms")
        for j in programs:
            mine = times[(mode, j)]
            line = f"{mode:6s} {j:45s}{statistics.median(mine) * 1e3:8.3f} ms"
            if peer:
                ratio = statistics.median([a / b for a, b in zip(mine, peer)])
                line += f"  jex / gretl {ratio:.2f}"
            print(line)


if __name__ == "__main__":
    main()
