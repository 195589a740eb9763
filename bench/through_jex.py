#!/usr/bin/env python3
"""Commands and readers timed through the jex program itself, each figure set beside the
figure it is judged against in the same run.

periods  linv of a 500-sector matrix over 40 periods (and coef over the same), with
         JEX_THREADS=1 (every period on the program's thread) and with JEX_THREADS=n for
         every n up to --threads: the wall time of the command (the run minus the same
         script without the command), its median over the runs, and the speed-up
         time(1) / time(n), which should be at least 0.8 n. Before and after, what the
         machine gave at the time: periods_bench's BM_Machine (a plain sum split over the
         same threads), when it is built. "linv again" is linv run after another linv of
         the same size in the same session (a second matrix b): its journal writes over the
         pages of the first command's records instead of new ones, as every command of a
         session after its first does (the run of both minus the run of the first).
rs       rs aggmatrix of a 2500-sector matrix into 100 sectors over 8 periods on one thread:
         the CPU time a period takes (the run over 8 periods minus the run over none, over 8),
         against the kernel (the aggregation of a matrix in memory) and one read of the
         period's 25 MB, measured in process by resector_bench (BM_AggMatrixKernel,
         BM_ReadPeriod) in the same run; the ratio
         period / (kernel + read) should be at most 2.
readers  the program started with a JexReg.ini of 30,000 and of 300,000 keys, and the
         annotation editor opening a file of 20,000 and of 200,000 lines (the picture
         written): CPU time of the run minus an empty run; ten times the input should take at
         most twelve times the time, and the larger each under a second.

Runs of the cases of a section are interleaved; each figure is the median. The machine's load
average is printed before and after (a loaded machine slows the threads of the periods).

    bench/through_jex.py --jex build-bench/app/jex [--bench build-bench/bench] [--runs 5]
                         [--threads 8] [--only periods,rs,readers]
"""

import argparse
import array
import os
import random
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import json

JEX_CFG = """Name of workspace; ws.bnk
Name of workspace index; ws.ind
Name of default bank; 
Name of default bank index; 
Path to help files; x
Reserved for future use; x
Default regression limits; 1990 2000 2009
Default base year of workspace file; 1990
First month covered; 1
Default maximum number of observations per series in workspace; 100
Add file to run at startup; 
"""


def run(jex, folder, script=None, stdin="", env=None):
    """Runs jex in the folder; (wall seconds, CPU seconds of the child)."""
    e = dict(os.environ)
    e["JEX_HOME"] = folder
    e.update(env or {})
    args = [jex] + ([script] if script else [])
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    p = subprocess.run(args, cwd=folder, input=stdin.encode(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=e)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if p.returncode != 0:
        sys.exit(f"jex ended with {p.returncode} on {script or 'its input'} in {folder}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def write(folder, name, text):
    with open(os.path.join(folder, name), "w") as f:
        f.write(text)


def makebank(jex, folder, stem, config):
    write(folder, "jex.cfg", JEX_CFG)
    write(folder, "s.txt", "")
    write(folder, stem + ".cfg", config)
    run(jex, folder, stdin=f"vamcreate {stem}.cfg {stem}\n")
    return os.path.join(folder, stem + ".vam")


def fillmatrix(path, n, periods, scale, seed, element_offset=0):
    """Every period of the bank's first element (or of the element at a float offset of
    each period's record): n x n floats, each row a turn of one random row (so that rows
    and periods differ), times scale."""
    rng = random.Random(seed)
    base = array.array("f", [rng.random() * scale for _ in range(n)])
    doubled = base + base
    with open(path, "r+b") as f:
        first, last, floats, offset = struct.unpack("<ffii", f.read(16))
        for k in range(periods):
            rows = array.array("f")
            for i in range(n):
                shift = (7 * i + 13 * k) % n
                rows.extend(doubled[shift:shift + n])
            f.seek(offset + 4 * (floats * k + element_offset))
            f.write(rows.tobytes())


def fillvector(path, element_offset, n, periods):
    """Floats 1000 + i (i from 0) at a float offset of every period's record."""
    values = array.array("f", [1000.0 + i for i in range(n)]).tobytes()
    with open(path, "r+b") as f:
        first, last, floats, offset = struct.unpack("<ffii", f.read(16))
        for k in range(periods):
            f.seek(offset + 4 * (floats * k + element_offset))
            f.write(values)


def loadavg():
    return "load average %.1f %.1f %.1f" % os.getloadavg()


def periods(a, top):
    folder = tempfile.mkdtemp(prefix="jexperiods")
    n = 500
    vam = makebank(a.jex, folder, "l", f"1995 2034\na {n} {n} 0 s.txt s.txt\nx {n} 1 0 s.txt\n"
                                         f"b {n} {n} 0 s.txt s.txt\n")
    fillmatrix(vam, n, 40, 1.8 / n, 7)
    fillvector(vam, n * n, n, 40)
    fillmatrix(vam, n, 40, 1.8 / n, 7, element_offset=n * n + n)
    original = open(vam, "rb").read()
    head = "vam l a\ndvam a\naddprint n\nfdates 1995 2034\n"
    write(folder, "none.add", head)
    write(folder, "linv.add", head + "linv a\n")
    write(folder, "coef.add", head + "coef -c a x\n")
    write(folder, "linv again-none.add", head + "linv b\n")
    write(folder, "linv again.add", head + "linv b\nlinv a\n")
    commands = ("linv", "coef", "linv again")
    counts = [1]
    while counts[-1] * 2 <= top:
        counts.append(counts[-1] * 2)
    if counts[-1] != top:
        counts.append(top)
    machine(a, counts)
    times = {(c, t): [] for c in commands for t in counts}
    cpus = {(c, t): [] for c in commands for t in counts}
    for _ in range(a.runs):
        for t in counts:
            env = {"JEX_THREADS": str(t)}
            for c in commands:
                open(vam, "wb").write(original)
                w0, c0 = run(a.jex, folder, "linv again-none.add" if c == "linv again" else "none.add", env=env)
                open(vam, "wb").write(original)
                w, cpu = run(a.jex, folder, c + ".add", env=env)
                times[(c, t)].append(w - w0)
                cpus[(c, t)].append(cpu - c0)
    print(f"\nperiods: 40 periods of a {n} x {n} matrix, wall time of the command and the CPU time "
          f"of all its threads, medians of {a.runs}")
    print("| command | threads | time | CPU | processors used | speed-up | target |")
    print("|---|---|---|---|---|---|---|")
    for c in commands:
        one = statistics.median(times[(c, 1)])
        for t in counts:
            m = statistics.median(times[(c, t)])
            cpu = statistics.median(cpus[(c, t)])
            target = f"{0.8 * t:.1f}" if c != "coef" and t > 1 else ""
            print(f"| {c} | {t} | {m * 1000:.0f} ms | {cpu * 1000:.0f} ms | {cpu / m:.2f} | {one / m:.2f} | {target} |")
    machine(a, counts)
    shutil.rmtree(folder)


def machine(a, counts):
    """The speed-up of a plain sum split over 1 .. n threads (periods_bench's BM_Machine):
    what the machine gives at the moment."""
    bench = os.path.join(a.bench, "periods_bench")
    if not os.path.exists(bench):
        return
    out = subprocess.run([bench, "--benchmark_filter=BM_Machine/(" + "|".join(map(str, counts)) + ")/",
                          "--benchmark_repetitions=3", "--benchmark_format=json",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[int(b["run_name"].split("/")[1])] = b["real_time"]
    one = medians.get(1)
    if one:
        print("machine (a plain sum split over the threads), speed-up: " +
              ", ".join(f"{t} threads {one / medians[t]:.2f}" for t in counts if t in medians))


def rs(a):
    folder = tempfile.mkdtemp(prefix="jexrs")
    vam = makebank(a.jex, folder, "rs", "1995 2002\nm 2500 2500 0 s.txt s.txt\no 100 100 0 s.txt s.txt\n")
    fillmatrix(vam, 2500, 8, 100.0, 11)
    with open(os.path.join(folder, "key.txt"), "w") as f:
        f.write("2500 100\n")
        for s in range(1, 2501):
            f.write(f"{s} {(s - 1) // 25 + 1}\n")
    head = "vam rs a\ndvam a\naddprint n\nrs create key.txt 2\nrs formagg 2500 100\n"
    write(folder, "none.add", head)
    write(folder, "eight.add", head + "fdates 1995 2002\nrs aggmatrix 2500 100 2500 100 m o\n")
    write(folder, "one.add", head + "fdates 1995 1995\nrs aggmatrix 2500 100 2500 100 m o\n")
    env = {"JEX_THREADS": "1"}
    per, single = [], []
    for _ in range(a.runs):
        _, c0 = run(a.jex, folder, "none.add", env=env)
        _, c8 = run(a.jex, folder, "eight.add", env=env)
        _, c1 = run(a.jex, folder, "one.add", env=env)
        per.append((c8 - c0) / 8)
        single.append(c1 - c0)
    out = subprocess.run([os.path.join(a.bench, "resector_bench"),
                          "--benchmark_filter=BM_RsAggmatrix$|BM_AggMatrixKernel|BM_ReadPeriod",
                          f"--benchmark_repetitions={a.runs}", "--benchmark_format=json",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["cpu_time"] / 1000.0  # ms to seconds
    kernel, read = medians["BM_AggMatrixKernel"], medians["BM_ReadPeriod"]
    command = medians["BM_RsAggmatrix"]
    p, s = statistics.median(per), statistics.median(single)
    print(f"\nrs aggmatrix 2500 -> 100 through jex on one thread, CPU time, medians of {a.runs}")
    print("| figure | time | ratio to kernel + read | target |")
    print("|---|---|---|---|")
    print(f"| kernel: the aggregation of a matrix in memory (BM_AggMatrixKernel) | {kernel * 1000:.2f} ms | | |")
    print(f"| one read of the period (BM_ReadPeriod) | {read * 1000:.2f} ms | | |")
    print(f"| the command in process, one period (BM_RsAggmatrix) | {command * 1000:.2f} ms | {command / (kernel + read):.2f} | |")
    print(f"| a period of 8 through jex | {p * 1000:.2f} ms | {p / (kernel + read):.2f} | 2 |")
    print(f"| a command of one period through jex | {s * 1000:.2f} ms | {s / (kernel + read):.2f} | |")
    shutil.rmtree(folder)


def readers(a):
    folder = tempfile.mkdtemp(prefix="jexreaders")
    write(folder, "jex.cfg", JEX_CFG)
    for n in (30000, 300000):
        lines = ["[Placement]", "Width=800", "Height=600", "Top=10", "Left=20"]
        for k in range(n):
            if k % 1000 == 0:
                lines.append(f"[Section {k // 1000}]")
            lines.append(f"Key{k} = value {k * 7}")
        write(folder, f"ini{n}", "\n".join(lines) + "\n")
    for n in (20000, 200000):
        lines = []
        for k in range(n):
            x, y = (k % 97) / 100, (k % 89) / 100
            if k % 2 == 0:
                lines.append(f"anntext {x:g} {y:g} Label number {k}")
            else:
                lines.append(f"annline {x:g} {y:g} {1 - x:g} {1 - y:g}{'>' if k % 4 == 1 else ''}")
        write(folder, f"a{n}.ann", "\n".join(lines) + "\n")
    menu = "::Graph/Annotations\n::Window/Graph Annotate/File/Open/Annotation\n"
    times = {k: [] for k in ("empty", 30000, 300000, "shown", 20000, 200000)}
    ini = os.path.join(folder, "JexReg.ini")
    for _ in range(a.runs):
        if os.path.exists(ini):
            os.remove(ini)
        times["empty"].append(run(a.jex, folder)[1])
        for n in (30000, 300000):
            shutil.copy(os.path.join(folder, f"ini{n}"), ini)
            times[n].append(run(a.jex, folder)[1])
        os.remove(ini)
        times["shown"].append(run(a.jex, folder, stdin="::Graph/Annotations\n")[1])
        for n in (20000, 200000):
            times[n].append(run(a.jex, folder, stdin=menu, env={"JEX_ANSWERS": f"a{n}.ann"})[1])
    m = {k: statistics.median(v) for k, v in times.items()}
    print(f"\nreaders through jex, CPU time of the run minus an empty one, medians of {a.runs}")
    print("| input | time | ratio to a tenth of it | target |")
    print("|---|---|---|---|")
    for small, large, base, what in ((30000, 300000, "empty", "keys of JexReg.ini"),
                                     (20000, 200000, "shown", "annotation lines")):
        ts, tl = m[small] - m[base], m[large] - m[base]
        print(f"| {small:,} {what} | {ts * 1000:.0f} ms | | |")
        print(f"| {large:,} {what} | {tl * 1000:.0f} ms (whole run {m[large] * 1000:.0f} ms) | "
              f"{tl / ts:.1f} | 12; under 1 s |")
    shutil.rmtree(folder)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--jex", required=True)
    p.add_argument("--bench", default=None, help="folder of the benchmark programs (default: ../bench beside jex's folder)")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--threads", type=int, default=len(os.sched_getaffinity(0)))
    p.add_argument("--only", default="periods,rs,readers")
    a = p.parse_args()
    a.jex = os.path.abspath(a.jex)
    a.bench = os.path.abspath(a.bench or os.path.join(os.path.dirname(a.jex), "..", "bench"))
    only = a.only.split(",")
    print(loadavg(), f"- {len(os.sched_getaffinity(0))} processors")
    if "periods" in only:
        periods(a, a.threads)
    if "rs" in only:
        rs(a)
    if "readers" in only:
        readers(a)
    print("\n" + loadavg())


if __name__ == "__main__":
    main()
