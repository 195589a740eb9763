#!/usr/bin/env python3
"""nl and nlp on NIST's Misra1a timed through the jex program, side by side with gretl's nls.

The data (14 observations of y = b1 (1 - exp(-b2 x))) are read into the first 14 years of an
annual workspace of 1999 observations (1980-3978, the rest holds nothing) and fit over those
years (limits 1980 1993 1993). An add file turns addprint off and runs N copies of one
statement; the same file without them is the empty script of the same shape. The cost of a
statement is the child's CPU time (user plus system, as the kernel accounts it at wait4) of
the full run minus that of the empty run, over N; every figure is the median of the runs, the
runs of all cases interleaved, every program pinned to one core with taskset (--core). With
as many jex statements as gretl blocks (--count equal to --peer-count) the whole processes are
compared too.

The cases:
- nl from NIST's first start point (500, 0.0001) with the steps 10 and 0.00001, and with the
  steps 1 and 0.000001 (which reach the certified estimates to the floats' precision);
- nlp on the same model with b2 scaled by 10^4 (nlp searches along unit directions), from
  (500, 1) with the steps 1 and 0.01.
gretl (gretlcli, Debian package gretl; a benchmark dependency only) runs `nls` on the same
data from the same start point (its own numerical derivatives and tolerance), its report
printed as jex prints its own; the ratio jex / gretl is the median of the ratios of the runs.

    bench/nl_program_bench.py --jex build-bench/app/jex [--baseline OLD_JEX] [--runs 9]
                              [--count 1000] [--peer-count 3000] [--core 3]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

BASE, OBS = 1980, 1999
X = [77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8, 378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0]
Y = [10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02, 44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78]
# NIST's certified values.
B1, B2, RSS = 2.3894212918e2, 5.5015643181e-4, 1.2455138894e-1

JEX_CFG = f"""Name of workspace; ws.bnk
Name of workspace index; ws.ind
Name of default bank; 
Name of default bank index; 
Path to help files; x
Reserved for future use; x
Default regression limits; {BASE} {BASE} {BASE + OBS - 1}
Default base year of workspace file; {BASE}
First month covered; 1
Default maximum number of observations per series in workspace; {OBS}
Add file to run at startup; 
"""

CASES = [
    ("nl, steps 10 0.00001", ["nl y = a0*(1-@exp(-a1*x))", "2", "500 0.0001", "10 0.00001"], 1.0),
    ("nl, steps 1 0.000001", ["nl y = a0*(1-@exp(-a1*x))", "2", "500 0.0001", "1 0.000001"], 1.0),
    ("nlp, steps 1 0.01", ["nlp y = a0*(1-@exp(-a1*x/10000))", "2", "500 1", "1 0.01"], 1e-4),
]


def jex_setup():
    return [
        f"data y {BASE}", " ".join(str(v) for v in Y) + " ;",
        f"data x {BASE}", " ".join(str(v) for v in X) + " ;",
        f"limits {BASE} {BASE + 13} {BASE + 13}",
        "addprint n",
    ]


def gretl_setup():
    return [
        "set messages off", "set echo off", "nulldata 14",
        "matrix my = {%s}'" % ", ".join(str(v) for v in Y),
        "matrix mx = {%s}'" % ", ".join(str(v) for v in X),
        "series y = my", "series x = mx",
    ]


GRETL_NLS = ["scalar b1 = 500", "scalar b2 = 0.0001", "nls y = b1*(1-exp(-b2*x))", "params b1 b2", "end nls"]


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def cputime(argv, cwd, core):
    with open(os.devnull, "rb") as devnull_in, open(os.devnull, "wb") as devnull_out:
        p = subprocess.Popen(["taskset", "-c", str(core)] + argv, cwd=cwd, stdin=devnull_in,
                             stdout=devnull_out, stderr=devnull_out)
        _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit(f"{' '.join(argv)} in {cwd}: status {status}")
    return usage.ru_utime + usage.ru_stime


def check_jex(jex, folder, statement, scale):
    """Runs one statement and checks its estimates against the certified ones."""
    write(os.path.join(folder, "check.add"), jex_setup()[:-1] + statement)
    out = subprocess.run([jex, "check.add"], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                         text=True).stdout
    table = out[out.find("Param"):]
    try:
        a0 = float(table.split("a0")[1].split()[0])
        a1 = float(table.split("a1")[1].split()[0]) * scale
    except (IndexError, ValueError):
        sys.exit(f"{jex}: {statement[0]} gave no estimates:\n{out[-2000:]}")
    if abs(a0 - B1) > 0.01 * B1 or abs(a1 - B2) > 0.01 * B2:
        sys.exit(f"{jex}: {statement[0]} ended at {a0}, {a1}, not near {B1}, {B2}")
    return a0, a1


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--jex", default="build-bench/app/jex")
    ap.add_argument("--baseline", default=None, help="an earlier jex program timed in the same run")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--count", type=int, default=1000, help="statements per jex script")
    ap.add_argument("--baseline-count", type=int, default=100, help="statements per baseline script")
    ap.add_argument("--peer-count", type=int, default=3000, help="nls blocks per gretl script")
    ap.add_argument("--core", type=int, default=3, help="the core every program is pinned to")
    args = ap.parse_args()
    jex = os.path.abspath(args.jex)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    gretl = shutil.which("gretlcli")
    folder = tempfile.mkdtemp(prefix="jexnlbench")
    try:
        write(os.path.join(folder, "jex.cfg"), JEX_CFG.splitlines())
        write(os.path.join(folder, "empty.add"), jex_setup())
        for k, (label, statement, scale) in enumerate(CASES):
            for program in [jex] + ([baseline] if baseline else []):
                a0, a1 = check_jex(program, folder, statement, scale)
            print(f"{label}: {a0:.4f} {a1:.7g} (certified {B1:.4f} {B2:.7g})")
            write(os.path.join(folder, f"case{k}.add"), jex_setup() + statement * args.count)
            write(os.path.join(folder, f"base{k}.add"), jex_setup() + statement * args.baseline_count)
        if gretl:
            write(os.path.join(folder, "empty.inp"), gretl_setup())
            write(os.path.join(folder, "nls.inp"), gretl_setup() + GRETL_NLS * args.peer_count)
        times = {k: [] for k in range(len(CASES))}
        whole = {k: [] for k in range(len(CASES))}
        base_times = {k: [] for k in range(len(CASES))}
        peer, peer_whole, empties, peer_empties = [], [], [], []
        for _ in range(args.runs):
            empty = cputime([jex, "empty.add"], folder, args.core)
            empties.append(empty)
            for k in range(len(CASES)):
                whole[k].append(cputime([jex, f"case{k}.add"], folder, args.core))
                times[k].append((whole[k][-1] - empty) / args.count)
            if baseline:
                empty = cputime([baseline, "empty.add"], folder, args.core)
                for k in range(len(CASES)):
                    base_times[k].append(
                        (cputime([baseline, f"base{k}.add"], folder, args.core) - empty) / args.baseline_count)
            if gretl:
                empty = cputime([gretl, "-b", "empty.inp"], folder, args.core)
                peer_empties.append(empty)
                peer_whole.append(cputime([gretl, "-b", "nls.inp"], folder, args.core))
                peer.append((peer_whole[-1] - empty) / args.peer_count)
    finally:
        shutil.rmtree(folder)
    load = os.getloadavg()[0]
    print(f"\nmedians of {args.runs} runs, CPU time per statement, pinned to core {args.core}; "
          f"load average {load:.1f}; peer: {gretl or 'none'}")
    us = lambda s: "%.1f us" % (s * 1e6)
    if gretl:
        print(f"gretl nls: {us(statistics.median(peer))}")
        print(f"start-up (the scripts without the statements): jex {statistics.median(empties):.3f} s, "
              f"gretl {statistics.median(peer_empties):.3f} s")
    for k, (label, _, _) in enumerate(CASES):
        line = f"{label}: {us(statistics.median(times[k]))}"
        if baseline:
            line += (f", baseline {us(statistics.median(base_times[k]))}, jex / baseline "
                     f"{statistics.median([a / b for a, b in zip(times[k], base_times[k])]):.3f}")
        if gretl:
            line += f", jex / gretl {statistics.median([a / b for a, b in zip(times[k], peer)]):.2f}"
            if args.count == args.peer_count:
                line += (f"; whole processes {statistics.median(whole[k]):.3f} s against "
                         f"{statistics.median(peer_whole):.3f} s, "
                         f"{statistics.median([a / b for a, b in zip(whole[k], peer_whole)]):.2f}")
        print(line)


if __name__ == "__main__":
    main()
