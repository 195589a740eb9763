#!/usr/bin/env python3
"""The matrix commands timed through the jex program itself, as a user's script runs them.

Two Vam banks per size n: mm (one period, 1995: a, b and r of n x n, u and y of n) and pp
(P periods from 1995: l, coefficients with columns summing to about 0.9, for linv; m = I - l
for minv; f, positive flows, with rc and cc the row and column sums of a biproportional
rescaling of them, for ras; P = 12 up to n = 500, 6 up to 1000, 2 above). Before every run
both bank files are put back as they were made. A case's add file opens the banks and runs
its command: mmult and vc N times on the one period (N = 30, 8 up to 1000, 3 above), linv,
minv and ras once over the P periods; the same file without the command is the empty run.
The cost of one command (mmult, vc) or one period (linv, minv, ras) is the child's CPU time
(user plus system, wait4) of the full run minus that of the empty run, over N or P; its
memory, the peak resident size of the full run minus that of the empty run (wait4's
ru_maxrss). Each figure is the median of several runs, the runs of all programs interleaved,
pinned to one core (taskset) when --core is given.

    bench/matrix_commands_bench.py --jex build-bench/app/jex [--baseline OTHER_JEX]
                                   [--sizes 500,1000,2000] [--runs 5] [--core 7] [--cases REGEX]
                                   [--peer] [--kernels build-bench/bench/lanewidth_bench]

With --baseline a second jex program (an earlier build) runs the same scripts in the same
run, and the ratio jex / baseline is printed too, and whether the two leave the same bytes in
the bank files ("same bytes", or the run stops). With --peer the same job runs in numpy in
the same run (Debian's python3-numpy; a benchmark dependency only): it reads the float
elements from the same .vam file, computes in double and writes the result back as floats;
its cost is the CPU time of its loop over the same N commands or P periods (the process's
start and imports not counted). Its minv is LAPACK's dgetrf and dgetri (blocked, its work size
asked first) through scipy when scipy is there, else numpy's inv (which solves by dgesv and
is slower). It runs with OpenBLAS on one thread when Debian's
libopenblas0-pthread is installed (OPENBLAS_NUM_THREADS=1, its own choice of kernels), and
with the C library's allocator told to keep the memory it frees, as jex does
(platform/memory.h); the ratio jex / numpy is printed too, and beside it numpy's bare kernel:
the CPU time of its computing alone (the product, the factors and inverse, the ras iteration),
its reads and writes of the file left out.

With --kernels the same commands' kernels run alone in process (bench/lanewidth_bench.cpp at
the harness's size, each at the width the program takes; the median of --runs repetitions,
pinned to the same core): jex's bare kernel time is printed beside the ratios, and with --peer
the ratio of the two bare kernels. What the program takes over its kernel is the reading and
storing of the bank (and its journal), the process's new pages and the dispatch of the
command.
"""

import argparse
import array
import json
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

JEX_CFG = """Name of workspace; ws.bnk
Name of workspace index; ws.ind
Name of default bank; 
Name of default bank index; 
Path to help files; x
Reserved for future use; x
Default regression limits; 1980 1980 2000
Default base year of workspace file; 1980
First month covered; 1
Default maximum number of observations per series in workspace; 100
Add file to run at startup; 
"""

HEAD = ["vam mm b", "vam pp c", "addprint n"]
# (label, bank, command, per period)
CASES = [
    ("mmult *", "b", "mmult r = a * b 1995", False),
    ("mmult '", "b", "mmult r = a ' b 1995", False),
    ("minv", "c", "minv m", True),
    ("linv", "c", "linv l", True),
    ("ras", "c", "ras f rc cc", True),
    ("vc M * u", "b", "vc y = a * u", False),
    ("vc M / u", "b", "vc y = a / u", False),
]


PEER = r"""
import sys, time, numpy as np
path, case, n, periods, count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
f = open(path, "r+b")
f.seek(12); start = int(np.fromfile(f, "<i4", 1)[0])
nn = n * n
record = 3 * nn + 2 * n            # both banks: three matrices and two vectors a period
def rd(pos, k):
    f.seek(start + 4 * pos); return np.fromfile(f, "<f4", k)
def wr(pos, x):
    f.seek(start + 4 * pos); f.write(np.ascontiguousarray(x, dtype="<f4").tobytes())
try:
    from scipy.linalg import lapack
except ImportError:
    lapack = None
t = time.process_time()
k = 0.0                            # the computing alone, the file's reads and writes left out
clock = time.process_time
if case in ("mmult *", "mmult '"):
    for _ in range(count):
        a = rd(0, nn).reshape(n, n).astype(np.float64); b = rd(nn, nn).reshape(n, n).astype(np.float64)
        k0 = clock(); r = (a if case == "mmult *" else a.T) @ b; k += clock() - k0
        wr(2 * nn, r)
elif case in ("vc M * u", "vc M / u"):
    for _ in range(count):
        a = rd(0, nn).reshape(n, n).astype(np.float64); u = rd(3 * nn, n).astype(np.float64)
        k0 = clock(); r = (a if case == "vc M * u" else a.T) @ u; k += clock() - k0
        wr(3 * nn + n, r)
elif case == "minv" and lapack:
    for p in range(periods):
        base = p * record + nn
        x = rd(base, nn).reshape(n, n).astype(np.float64)
        k0 = clock()
        lu, piv, info = lapack.dgetrf(x)
        inv, info = lapack.dgetri(lu, piv, lwork=int(lapack.dgetri_lwork(n)[0]))
        k += clock() - k0
        wr(base, inv)
elif case in ("minv", "linv"):
    for p in range(periods):
        base = p * record + (nn if case == "minv" else 0)
        x = rd(base, nn).reshape(n, n).astype(np.float64)
        k0 = clock(); r = np.linalg.inv(x if case == "minv" else np.eye(n) - x); k += clock() - k0
        wr(base, r)
elif case == "ras":
    for p in range(periods):
        base = p * record
        x = rd(base + 2 * nn, nn).reshape(n, n).astype(np.float64)
        r = rd(base + 3 * nn, n).astype(np.float64); c = rd(base + 3 * nn + n, n).astype(np.float64)
        k0 = clock()
        x[np.abs(x) < 5e-7] = 0
        for it in range(100):
            x *= c / x.sum(0); x *= (r / x.sum(1))[:, None]; s = x.sum(0)
            if np.max(np.minimum(abs(abs(c) - abs(s)), abs(abs(c / s) - 1))) < 2e-6: break
        k += clock() - k0
        wr(base + 2 * nn, x)
f.close()
print(time.process_time() - t, k)
"""


def peerenv():
    env = dict(os.environ, OPENBLAS_NUM_THREADS="1", MALLOC_MMAP_THRESHOLD_="33554432",
               MALLOC_TRIM_THRESHOLD_="268435456")
    env.pop("OPENBLAS_CORETYPE", None)
    openblas = "/usr/lib/x86_64-linux-gnu/openblas-pthread"
    if os.path.isdir(openblas):
        env["LD_LIBRARY_PATH"] = openblas
    return env


def peertime(pin, d, bank, label, n, periods, count):
    out = subprocess.run(pin + ["/usr/bin/python3", "-c", PEER, os.path.join(d, bank + ".vam"), label,
                                str(n), str(periods), str(count)],
                         cwd=d, stdin=subprocess.DEVNULL, capture_output=True, text=True, env=peerenv())
    if out.returncode != 0:
        sys.exit("the numpy peer failed: " + out.stderr[-1500:])
    whole, kernel = map(float, out.stdout.split()[-2:])
    return whole / count, kernel / count


# The in-process benchmark of each command's kernel (bench/lanewidth_bench.cpp, width 0: the
# width the program itself takes); ras has none there.
KERNELS = {"mmult *": "BM_Product", "mmult '": "BM_ProductTransposed", "minv": "BM_MinvPeriod",
           "linv": "BM_GaussJordan", "vc M * u": "BM_VcRows"}


def kerneltime(program, pin, label, n, runs):
    """The median CPU seconds of one call of the command's kernel alone (or of one period's, for
    minv and linv), in process on data of the same size and kind, pinned as the programs are;
    None when the command has no kernel benchmark."""
    name = KERNELS.get(label)
    if not name:
        return None
    out = subprocess.run(pin + [os.path.abspath(program), f"--sizes={n}", f"--benchmark_filter=^{name}/{n}/0$",
                                f"--benchmark_repetitions={runs}", "--benchmark_format=json"],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit(f"{program} failed: {out.stderr[-1500:]}")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    times = [b["cpu_time"] * scale[b["time_unit"]] for b in json.loads(out.stdout)["benchmarks"]
             if b.get("run_type") == "iteration"]
    return statistics.median(times)


def cputime(argv, cwd):
    """The child's CPU seconds and its peak resident size in MB. The peak is the one GNU time
    reports (/usr/bin/time, when it is there; else 0): the child of this program would count
    this program's own size, which a child keeps through its exec."""
    env = dict(os.environ, JEX_HOME=cwd)
    peakfile = os.path.join(cwd, "peak.txt")
    timed = ["/usr/bin/time", "-f", "%M", "-o", peakfile] if os.path.exists("/usr/bin/time") else []
    with open(os.devnull, "rb") as i, open(os.devnull, "wb") as o:
        p = subprocess.Popen(timed + argv, cwd=cwd, stdin=i, stdout=o, stderr=o, env=env)
        _, status, usage = os.wait4(p.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(argv) + " in " + cwd)
    peak = 0.0
    if timed:
        with open(peakfile) as f:
            peak = float(f.read().split()[-1]) / 1024
    return usage.ru_utime + usage.ru_stime, peak


def floats(values):
    a = array.array("f", values)
    if sys.byteorder != "little":
        a.byteswap()
    return a.tobytes()


def fill(path, periods, period):
    """Writes the elements of every period at the end of a bank made by vamcreate."""
    blocks = [period(k) for k in range(periods)]
    size = sum(len(b) for b in blocks)
    with open(path, "r+b") as f:
        f.seek(os.path.getsize(path) - size)
        for b in blocks:
            f.write(b)


def makebanks(d, n, periods, jex):
    with open(os.path.join(d, "jex.cfg"), "w") as f:
        f.write(JEX_CFG)
    with open(os.path.join(d, "mm.cfg"), "w") as f:
        f.write("1995 1995\n" + "".join(f"{m} {n} {n} 0 s.txt s.txt\n" for m in "abr") +
                "".join(f"{v} {n} 1 0 s.txt\n" for v in "uy"))
    with open(os.path.join(d, "pp.cfg"), "w") as f:
        f.write(f"1995 {1995 + periods - 1}\n" + "".join(f"{m} {n} {n} 0 s.txt s.txt\n" for m in "lmf") +
                "".join(f"{v} {n} 1 0 s.txt\n" for v in ("rc", "cc")))
    with open(os.path.join(d, "make.add"), "w") as f:
        f.write("vamcreate mm.cfg mm\nvamcreate pp.cfg pp\n")
    cputime([jex, "make.add"], d)[0]
    rnd = random.Random(2024)
    nn = n * n
    fill(os.path.join(d, "mm.vam"), 1,
         lambda k: floats([rnd.random() for _ in range(2 * nn)]) + floats([0.0] * nn) +
         floats([rnd.random() for _ in range(n)]) + floats([0.0] * n))

    def pp(k):
        coef = [rnd.uniform(0, 1.8 / n) for _ in range(nn)]
        minus = [(1.0 if i % (n + 1) == 0 else 0.0) - c for i, c in enumerate(coef)]
        flows = [rnd.uniform(0.1, 10) for _ in range(nn)]
        x = [rnd.uniform(0.5, 1.5) for _ in range(n)]
        y = [rnd.uniform(0.5, 1.5) for _ in range(n)]
        rows = [x[i] * sum(flows[i * n + j] * y[j] for j in range(n)) for i in range(n)]
        cols = [y[j] * sum(x[i] * flows[i * n + j] for i in range(n)) for j in range(n)]
        return floats(coef) + floats(minus) + floats(flows) + floats(rows) + floats(cols)

    fill(os.path.join(d, "pp.vam"), periods, pp)
    for b in ("mm", "pp"):
        shutil.copy(os.path.join(d, b + ".vam"), os.path.join(d, b + ".made"))


def restore(d):
    for b in ("mm", "pp"):
        shutil.copy(os.path.join(d, b + ".made"), os.path.join(d, b + ".vam"))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--jex", required=True)
    ap.add_argument("--baseline")
    ap.add_argument("--sizes", default="500,1000,2000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--core")
    ap.add_argument("--cases", default=".")
    ap.add_argument("--peer", action="store_true", help="the same jobs in numpy, in the same run")
    ap.add_argument("--kernels", help="build-bench/bench/lanewidth_bench: jex's kernels alone, in process")
    args = ap.parse_args()
    programs = [os.path.abspath(args.jex)] + ([os.path.abspath(args.baseline)] if args.baseline else [])
    pin = ["taskset", "-c", args.core] if args.core else []
    root = tempfile.mkdtemp(prefix="jexmatrixbench")
    try:
        for n in map(int, args.sizes.split(",")):
            periods = 12 if n <= 500 else 6 if n <= 1000 else 2
            d = os.path.join(root, f"n{n}")
            os.mkdir(d)
            makebanks(d, n, periods, programs[0])
            for label, bank, command, perperiod in CASES:
                if not re.search(args.cases, label):
                    continue
                count = periods if perperiod else (30 if n <= 500 else 8 if n <= 1000 else 3) * (
                    10 if command.startswith("vc") else 1)
                dates = f"fdates 1995 {1995 + periods - 1}" if perperiod else "fdates 1995 1995"
                empty = HEAD + [f"dvam {bank}", dates]
                full = empty + ([command] if perperiod else [command] * count)
                with open(os.path.join(d, "full.add"), "w") as f:
                    f.write("\n".join(full) + "\n")
                with open(os.path.join(d, "empty.add"), "w") as f:
                    f.write("\n".join(empty) + "\n")
                restore(d)
                out = subprocess.run([programs[0], "full.add"], cwd=d, stdin=subprocess.DEVNULL, capture_output=True,
                                     text=True, env=dict(os.environ, JEX_HOME=d)).stdout
                for word in ("rror", "Usage", "ingular", "not converge", "Unable"):
                    if word in out:
                        sys.exit(f"{label} {n}: {word}\n{out[-1500:]}")
                same = ""
                if len(programs) > 1:
                    left = [open(os.path.join(d, b + ".vam"), "rb").read() for b in ("mm", "pp")]
                    restore(d)
                    subprocess.run([programs[1], "full.add"], cwd=d, stdin=subprocess.DEVNULL, capture_output=True,
                                   env=dict(os.environ, JEX_HOME=d))
                    if left != [open(os.path.join(d, b + ".vam"), "rb").read() for b in ("mm", "pp")]:
                        sys.exit(f"{label} {n}: the two programs leave different bytes")
                    same = "  same bytes"
                times = {p: [] for p in programs}
                peaks = {p: [] for p in programs}
                peer = []
                for _ in range(args.runs):
                    if args.peer:
                        restore(d)
                        peer.append(peertime(pin, d, "mm" if bank == "b" else "pp", label, n, periods, count))
                    for p in programs:
                        restore(d)
                        full_time, full_peak = cputime(pin + [p, "full.add"], d)
                        restore(d)
                        empty_time, empty_peak = cputime(pin + [p, "empty.add"], d)
                        times[p].append((full_time - empty_time) / count)
                        peaks[p].append(full_peak - empty_peak)
                line = f"{n:5d}  {label:10s}"
                medians = [statistics.median(times[p]) for p in programs]
                for m, p in zip(medians, programs):
                    line += f"  {m * 1e3:9.3f} ms (+{statistics.median(peaks[p]):5.1f} MB)"
                if len(medians) > 1:
                    line += f"  ratio {medians[0] / medians[1]:5.2f}"
                kernel = kerneltime(args.kernels, pin, label, n, args.runs) if args.kernels else None
                if kernel:
                    line += f"  kernel {kernel * 1e3:9.3f} ms"
                if peer:
                    whole = statistics.median([w for w, _ in peer])
                    bare = statistics.median([b for _, b in peer])
                    line += f"  numpy {whole * 1e3:9.3f} ms  jex / numpy {medians[0] / whole:5.2f}"
                    line += f"  numpy kernel {bare * 1e3:9.3f} ms"
                    if kernel:
                        line += f"  kernels jex / numpy {kernel / bare:5.2f}"
                print(line + ("  (a period)" if perperiod else "") + same, flush=True)
        with open("/proc/loadavg") as f:
            print("load average", " ".join(f.read().split()[:3]))
    finally:
        shutil.rmtree(root, ignore_errors=True)


main()
