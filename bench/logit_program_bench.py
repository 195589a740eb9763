#!/usr/bin/env python3
"""The multinomial logit of 3 alternatives x 4 coefficients timed through the jex program,
beside gretl.

The data: 1999 annual observations (1980 to 3978) of x, uniform on [-2, 2] in steps of 1/64
(so that both programs read the same numbers), and a choice among three alternatives drawn
with Gumbel errors from the utilities 0.5 + x, -0.3 - 0.8 x and 0. x takes 257 values, so
that many observations share their regressors; with --distinct it goes in steps of 2^-14
(65537 values, still read alike), and 1970 of the 1999 observations have their own. An add file reads the data,
sets the limits over the whole workspace and runs N copies of the block

    logit
    r y3
    r y1 = x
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
                                 [--distinct]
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


def data(steps=256):
    """x and the chosen alternative (0, 1, 2 for y1, y2, y3) of every observation: x takes
    steps + 1 values on [-2, 2]."""
    rng = random.Random(66)
    x, choice = [], []
    for _ in range(OBS):
        v = rng.randint(0, steps) * (4.0 / steps) - 2.0
        utilities = [0.5 + 1.0 * v, -0.3 - 0.8 * v, 0.0]
        draws = [u - math.log(-math.log(1.0 - rng.random())) for u in utilities]
        x.append(v)
        choice.append(draws.index(max(draws)))
    return x, choice


def text(v):
    return ("%.16f" % v).rstrip("0").rstrip(".")


def jex_setup(x, choice):
    lines = ["addprint n"]
    columns = [("x", [text(v) for v in x])]
    for a in range(3):
        columns.append((f"y{a + 1}", ["1" if c == a else "0" for c in choice]))
    for name, values in columns:
        lines.append(f"data {name} {BASE}")
        for k in range(0, OBS, 20):
            lines.append(" ".join(values[k:k + 20]))
        lines.append(";")
    lines.append(f"limits {BASE} {LAST} {LAST}")
    return lines


def jex_block():
    return ["logit", "r y3", "r y1 = x", "r y2 = x", "do"]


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
    return [float(m.group(1)) for m in re.finditer(r"^\s+(?:const|x)\s+(-?\d+\.\d+)", report, re.M)]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--jex", action="append", required=True, help="a jex program (repeatable)")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--count", type=int, default=40, help="blocks per full jex script")
    ap.add_argument("--peer-count", type=int, default=40, help="fits per full gretl script")
    ap.add_argument("--cpu", type=int, default=7, help="the core both programs are pinned to (-1: none)")
    ap.add_argument("--mode", default="yes,no", help="rhoadj yes, no or both, comma-separated")
    ap.add_argument("--no-peer", action="store_true")
    ap.add_argument("--distinct", action="store_true",
                    help="x in steps of 2^-14 (65537 values): nearly every observation has its own")
    args = ap.parse_args()
    programs = [os.path.abspath(j) for j in args.jex]
    modes = [m for m in args.mode.split(",") if m]
    cpu = None if args.cpu < 0 else args.cpu
    gretl = None if args.no_peer else shutil.which("gretlcli")
    x, choice = data(65536 if args.distinct else 256)
    root = tempfile.mkdtemp(prefix="jexlogitbench")
    times = {}
    try:
        setup = jex_setup(x, choice)
        for mode in modes:
            folder = os.path.join(root, mode)
            os.mkdir(folder)
            write(os.path.join(folder, "jex.cfg"), JEX_CFG.splitlines())
            switch = [f"logit rhoadj {mode}"]
            write(os.path.join(folder, "full.add"), setup + switch + jex_block() * args.count)
            write(os.path.join(folder, "empty.add"), setup + switch)
            write(os.path.join(folder, "check.add"), setup + switch + jex_block())
            for j in programs:
                mine = jex_estimates(output([j, "check.add"], folder, r"[Ee]rror"))
                print(f"rhoadj {mode}: {j} estimates {' '.join('%.6f' % b for b in mine)}")
        if gretl:
            folder = os.path.join(root, "gretl")
            os.mkdir(folder)
            with open(os.path.join(folder, "data.csv"), "w") as f:
                f.write("x,cc\n")
                for v, c in zip(x, choice):
                    f.write(f"{text(v)},{(c + 1) % 3}\n")  # the third alternative is the base
            fit = ["logit cc const x --multinomial --quiet"]
            write(os.path.join(folder, "full.inp"), gretl_setup() + fit * args.peer_count)
            write(os.path.join(folder, "empty.inp"), gretl_setup())
            write(os.path.join(folder, "check.inp"), gretl_setup() + ["logit cc const x --multinomial"])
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
    print(f"{OBS} observations, 3 alternatives x 4 coefficients, {args.count} fits per jex script, "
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
