#!/usr/bin/env python3
"""The multinomial logit of 3 alternatives timed through the jex program, beside gretl.

The data: 1999 annual observations (1980 to 3978) of one regressor x (or two, x1 and x2, with
--regressors 2), and a choice among three alternatives drawn with Gumbel errors from the
utilities 0.5 + x, -0.3 - 0.8 x and 0 (with two regressors 0.5 + x1 - 0.5 x2,
-0.3 - 0.8 x1 + 0.6 x2 and 0). The regressors lie on [-2, 2] in steps of 2^-14, so that both
programs read the same numbers. By default (--data distinct) every observation has its own
values, drawn without repetition: what a user's continuous data gives. --data grid64 is the
earlier benchmark's data, x in steps of 1/64 drawn with repetition (257 values, so that many
observations share their regressors, which jex takes once); --data grid16384 (or --distinct)
draws from the steps of 2^-14 with repetition (1970 of the 1999 observations have their own).
An add file reads the data, sets the limits over the whole workspace and runs N copies of the
block

    logit
    r y3
    r y1 = x              (r y1 = x1, x2 with two regressors)
    r y2 = x
    do

as a user's script runs it (the minimiser's progress lines, the covariance, the marginal
effects, the report and the 15 series of the alternatives), either with the period errors
and their rho (the default, `logit rhoadj yes`) or without them (`logit rhoadj no`). The same
file without the blocks is the empty script. The cost of one fit is (CPU time of the full run
- CPU time of the empty run) / N, user plus system time of the child as the kernel accounts it
(wait4).

When gretlcli is found (Debian package gretl; a benchmark dependency only) the same model
runs through `gretlcli -b` on the same data: `logit cc const x --multinomial --quiet` with
the third alternative as the base (cc = 0), N copies against the same script without them.
Both programs are pinned to one core (taskset, --cpu), their runs interleaved; each figure is
the median over the runs and the ratio jex / gretl the median of the ratios of each run. The
estimates of both are printed once, side by side.

    bench/logit_program_bench.py --jex build-bench/app/jex [--jex other/jex] [--runs 11]
                                 [--count 40] [--peer-count 40] [--cpu 7] [--mode yes,no]
                                 [--data distinct|grid64|grid16384] [--regressors 1|2]
"""

import argparse
import math
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sur_program_bench import BASE, JEX_CFG, LAST, OBS, cputime, gretl_setup, write  # noqa: E402


def data(kind="distinct", regressors=1):
    """The regressors (a list per regressor) and the chosen alternative (0, 1, 2 for y1, y2,
    y3) of every observation."""
    rng = random.Random(66)
    steps = 256 if kind == "grid64" else 65536
    if kind == "distinct":
        cols = [[k * (4.0 / steps) - 2.0 for k in rng.sample(range(steps + 1), OBS)]
                for _ in range(regressors)]
    else:
        cols = [[] for _ in range(regressors)]
    choice = []
    for t in range(OBS):
        if kind != "distinct":
            for c in cols:
                c.append(rng.randint(0, steps) * (4.0 / steps) - 2.0)
        if regressors == 1:
            v = cols[0][t]
            utilities = [0.5 + 1.0 * v, -0.3 - 0.8 * v, 0.0]
        else:
            v, w = cols[0][t], cols[1][t]
            utilities = [0.5 + 1.0 * v - 0.5 * w, -0.3 - 0.8 * v + 0.6 * w, 0.0]
        draws = [u - math.log(-math.log(1.0 - rng.random())) for u in utilities]
        choice.append(draws.index(max(draws)))
    return cols, choice


def names(regressors):
    return ["x"] if regressors == 1 else [f"x{i + 1}" for i in range(regressors)]


def text(v):
    return ("%.16f" % v).rstrip("0").rstrip(".")


def jex_setup(cols, choice):
    lines = ["addprint n"]
    columns = [(n, [text(v) for v in c]) for n, c in zip(names(len(cols)), cols)]
    for a in range(3):
        columns.append((f"y{a + 1}", ["1" if c == a else "0" for c in choice]))
    for name, values in columns:
        lines.append(f"data {name} {BASE}")
        for k in range(0, OBS, 20):
            lines.append(" ".join(values[k:k + 20]))
        lines.append(";")
    lines.append(f"limits {BASE} {LAST} {LAST}")
    return lines


def jex_block(regressors):
    rhs = ", ".join(names(regressors))
    return ["logit", "r y3", f"r y1 = {rhs}", f"r y2 = {rhs}", "do"]


def output(argv, cwd, error):
    run = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{' '.join(argv)} in {cwd}: exit status {run.returncode}:\n{run.stderr[-2000:]}")
    if re.search(error, run.stdout, re.M):
        sys.exit(f"{' '.join(argv)} in {cwd}: output holds an error:\n{run.stdout[-3000:]}")
    return run.stdout


def jex_estimates(report):
    """The coefficients of the report's table, in order."""
    return [float(m.group(1)) for m in re.finditer(r"^a\d+ \S+\s+\t\s*(-?\d+\.\d+)", report, re.M)]


def gretl_estimates(report):
    return [float(m.group(1)) for m in re.finditer(r"^\s+(?:const|x\d*)\s+(-?\d+\.\d+)", report, re.M)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--jex", action="append", required=True, help="a jex program (repeatable)")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--count", type=int, default=40, help="blocks per full jex script")
    ap.add_argument("--peer-count", type=int, default=40, help="fits per full gretl script")
    ap.add_argument("--cpu", type=int, default=7, help="the core both programs are pinned to (-1: none)")
    ap.add_argument("--mode", default="yes,no", help="rhoadj yes, no or both, comma-separated")
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--data", choices=["distinct", "grid64", "grid16384"], default="distinct",
                    help="every observation its own regressors (the default), or drawn with "
                    "repetition from steps of 1/64 or of 2^-14")
    ap.add_argument("--distinct", action="store_true", help="the same as --data grid16384")
    ap.add_argument("--regressors", type=int, choices=[1, 2], default=1)
    args = ap.parse_args()
    if args.distinct:
        args.data = "grid16384"
    programs = [os.path.abspath(j) for j in args.jex]
    modes = [m for m in args.mode.split(",") if m]
    cpu = None if args.cpu < 0 else args.cpu
    gretl = None if args.no_peer else shutil.which("gretlcli")
    cols, choice = data(args.data, args.regressors)
    patterns = len(set(zip(*cols)))
    root = tempfile.mkdtemp(prefix="jexlogitbench")
    times = {}
    try:
        setup = jex_setup(cols, choice)
        for mode in modes:
            folder = os.path.join(root, mode)
            os.mkdir(folder)
            write(os.path.join(folder, "jex.cfg"), JEX_CFG.splitlines())
            switch = [f"logit rhoadj {mode}"]
            write(os.path.join(folder, "full.add"), setup + switch + jex_block(args.regressors) * args.count)
            write(os.path.join(folder, "empty.add"), setup + switch)
            write(os.path.join(folder, "check.add"), setup + switch + jex_block(args.regressors))
            for j in programs:
                mine = jex_estimates(output([j, "check.add"], folder, r"[Ee]rror"))
                print(f"rhoadj {mode}: {j} estimates {' '.join('%.6f' % b for b in mine)}")
        if gretl:
            folder = os.path.join(root, "gretl")
            os.mkdir(folder)
            with open(os.path.join(folder, "data.csv"), "w") as f:
                f.write(",".join(names(args.regressors)) + ",cc\n")
                for t, c in enumerate(choice):
                    values = ",".join(text(col[t]) for col in cols)
                    f.write(f"{values},{(c + 1) % 3}\n")  # the third alternative is the base
            regs = " ".join(names(args.regressors))
            fit = [f"logit cc const {regs} --multinomial --quiet"]
            write(os.path.join(folder, "full.inp"), gretl_setup() + fit * args.peer_count)
            write(os.path.join(folder, "empty.inp"), gretl_setup())
            write(os.path.join(folder, "check.inp"), gretl_setup() + [f"logit cc const {regs} --multinomial"])
            peer = gretl_estimates(output([gretl, "-b", "check.inp"], folder, r"^Error|not defined"))
            print(f"gretl estimates {' '.join('%.6f' % b for b in peer)}")
        for _ in range(args.runs):
            for mode in modes:
                folder = os.path.join(root, mode)
                for j in programs:
                    full = cputime([j, "full.add"], folder, cpu)
                    empty = cputime([j, "empty.add"], folder, cpu)
                    times.setdefault((mode, j), []).append((full - empty) / args.count)
            if gretl:
                folder = os.path.join(root, "gretl")
                full = cputime([gretl, "-b", "full.inp"], folder, cpu)
                empty = cputime([gretl, "-b", "empty.inp"], folder, cpu)
                times.setdefault("gretl", []).append((full - empty) / args.peer_count)
    finally:
        shutil.rmtree(root)
    load = os.getloadavg()[0]
    print(f"{OBS} observations ({patterns} distinct regressor values, data {args.data}), 3 alternatives x "
          f"{2 * (args.regressors + 1)} coefficients, {args.count} fits per jex script, "
          f"{args.peer_count} fits per gretl script, medians of {args.runs} interleaved runs, "
          f"pinned to core {cpu}; load average {load:.1f}")
    peer = times.get("gretl")
    if peer:
        print(f"gretl{' ' * 57}{statistics.median(peer) * 1e3:8.3f} ms")
    for mode in modes:
        for j in programs:
            mine = times[(mode, j)]
            line = f"rhoadj {mode:3s} {j:45s}{statistics.median(mine) * 1e3:8.3f} ms"
            if peer:
                ratio = statistics.median([a / b for a, b in zip(mine, peer)])
                line += f"  jex / gretl {ratio:.2f}"
            print(line)


if __name__ == "__main__":
    main()
