#!/usr/bin/env python3
"""A packed matrix's whole road through the jex program, step by step, at several sizes.

For each size n (sectors) a Vam bank of 5 periods (1995-1999) holds a packed n x n matrix p
(about n x density cells a row, the same cells and values every period), the vectors rc and
cc (its row and column controls), u and y (n), sp (T = 100 aggregate sectors) and the dense
T x n matrix ag. The packed text of p (as pmpunch writes it: a period line, then each row's
line "row count" and its pairs, six to a line, three decimals) is made once. The steps, each
a run of its own of the program, in this order:

    create   vamcreate of the bank, then pmatin of the packed text (5 periods)
    pmras    ras p rc cc over the 5 periods (p balanced to its controls, stored back)
    vc       vc y = p * u over the 5 periods
    rs       rs create and formagg of a key n -> T, then rs aggmatrows n T p ag sp over the
             5 periods (the rows of p aggregated into ag); rs takes at most 2,500 sectors, so
             this step is left out above that
    store    pmpunch of p over the 5 periods (the balanced matrix written back as packed text)

Each step's time is the CPU time (user plus system, wait4) of its run minus that of a run of
the same script without the step's command; its memory is the peak resident size of its run
(ru_maxrss; an empty run's is printed too). The controls of pmras are the margins of a
biproportional rescaling of p's flows, written into the bank after the create. Each step is
run --runs times, the bank put back before each run (the step before left it so), and the
medians are printed.

With --peer the create is also made by a numpy and scipy program (Debian's python3-numpy and
python3-scipy; a benchmark dependency only) from the same text: it reads the text
(numpy.fromstring), finds the union of the cells of the periods (scipy.sparse), and writes
the same packed-matrix file; its time is the CPU time of that job in its process and its
memory the peak resident size of the process. Its file is compared with jex's, byte for byte.

    bench/packed_program_bench.py --jex build-bench/app/jex [--sizes 1000,10000,20000,65535]
                                  [--density 0.01,0.01,0.01,0.001] [--runs 3] [--core 7]
                                  [--steps create,pmras,vc,rs,store] [--peer] [--keep DIR]

With --threads (e.g. 1,2,4,8) the script measures instead pmras over --periods periods (40)
of the first size, with JEX_THREADS at each number (not pinned): the wall time of the command
(the run minus the run without it) and the speed-up over the first number. The bank and its
packed-matrix file are written directly (the file's bytes as pmatin writes them). With --again
as well, the same pmras runs after a pmras of a copy of the matrix in the same session, so
that the bank's journal writes its records over the pages of the first command's, as every
command of a session after its first does.
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np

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

PERIODS = 5
FIRST = 1995
AGGREGATE = 100
RS_MOST = 2500  # the most sectors the rs commands take
HEAD = ["vam m a", "dvam a", "addprint n", f"fdates {FIRST} {FIRST + PERIODS - 1}"]

PEER = r"""
import sys, time, struct, numpy as np, scipy.sparse as sp
text, out, n, first, periods = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
t = time.process_time()
with open(text, "rb") as f:
    f.readline()                                   # the pmatin line
    tok = np.fromstring(f.read(), dtype=np.float64, sep=" ")
blocks = []
i = 0
while i < len(tok):
    period = int(tok[i]); i += 1
    rows, cols, vals = [], [], []
    for r in range(n):                             # every row has its line in this text
        row, count = int(tok[i]), int(tok[i + 1]); i += 2
        pairs = tok[i:i + 2 * count]; i += 2 * count
        rows.append(np.full(count, row - 1, np.int64)); cols.append(pairs[0::2].astype(np.int64) - 1)
        vals.append(pairs[1::2].astype(np.float32))
    blocks.append((period, np.concatenate(rows), np.concatenate(cols), np.concatenate(vals)))
union = sp.csr_matrix((np.ones(sum(len(b[1]) for b in blocks), np.int8),
                      (np.concatenate([b[1] for b in blocks]), np.concatenate([b[2] for b in blocks]))), shape=(n, n))
union.sum_duplicates(); union.sort_indices()
T = union.nnz
keys = np.repeat(np.arange(n, dtype=np.int64), np.diff(union.indptr)) * n + union.indices
with open(out, "wb") as f:
    head = bytearray(119)
    name = b"p"; head[0:len(name)] = name; head[72] = ord("n")
    head[74:80] = bytes([1, 0, 1, 1, 0, 1])
    struct.pack_into("<hhhHHHHHHiic", head, 80, first, first + periods - 1, 0, n, n, 1, 1, n, n, T, 4 * T, b"n")
    struct.pack_into("<iii", head, 107, 0, 0, 119)
    f.write(head)
    f.write(np.diff(union.indptr).astype("<u2").tobytes())
    f.write((union.indices + 1).astype("<u2").tobytes())
    for k in range(periods):
        v = np.zeros(T, np.float32)
        for period, r, c, x in blocks:
            if period == first + k:
                v[np.searchsorted(keys, r * n + c)] = x
        f.write(v.astype("<f4").tobytes())
print(time.process_time() - t)
"""


def run(argv, cwd, env=None):
    """(CPU seconds, wall seconds, peak resident KiB) of a child run to its end. The peak is
    the one /usr/bin/time reports of its child: a child forked from this process would count
    this process's own memory as its peak (Linux keeps the peak across exec)."""
    e = dict(os.environ, JEX_HOME=cwd)
    e.update(env or {})
    peakfile = os.path.join(cwd, "peak.txt")
    start = time.perf_counter()
    with open(os.devnull, "rb") as i, open(os.path.join(cwd, "out.txt"), "wb") as o:
        p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peakfile] + argv, cwd=cwd, stdin=i, stdout=o,
                             stderr=subprocess.STDOUT, env=e)
        _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(argv) + " in " + cwd)
    with open(peakfile) as f:
        peak = int(f.read().split()[-1])
    run.last_peak = peak
    return usage.ru_utime + usage.ru_stime, wall, peak


def write(d, name, text):
    with open(os.path.join(d, name), "w") as f:
        f.write(text)


def makecells(n, density, seed=58):
    """The cells of p: about n x density a row, in rising columns; (rows, columns, values)
    of every cell (0-based), the values of three decimals."""
    rng = np.random.default_rng(seed)
    per_row = max(1, int(round(n * density)))
    rows_c, cols_c, vals_c = [], [], []
    for r in range(n):
        drawn = np.unique(rng.integers(0, n, 2 * per_row + 8))
        rows_c.append(np.full(per_row, r))
        cols_c.append(np.sort(rng.choice(drawn, per_row, replace=False)))
        vals_c.append(np.round(rng.uniform(0.1, 10.0, per_row), 3))
    return np.concatenate(rows_c), np.concatenate(cols_c), np.concatenate(vals_c), rng


def controls(n, rows, cols, vals, rng):
    """Row and column controls that p can be balanced to: the margins of diag(x) A diag(cc)
    diag(y), whose column sums are cc; and a vector u."""
    vals = vals.astype(np.float32).astype(np.float64)
    cc = rng.uniform(50.0, 150.0, n)
    x = rng.uniform(0.8, 1.2, n)
    colsum = np.bincount(cols, weights=x[rows] * vals, minlength=n)
    y = np.where(colsum > 0, 1.0 / np.where(colsum > 0, colsum, 1.0), 0.0)
    rc = np.bincount(rows, weights=x[rows] * vals * cc[cols] * y[cols], minlength=n)
    u = rng.uniform(0.5, 1.5, n)
    return rc.astype(np.float32), cc.astype(np.float32), u.astype(np.float32)


def makeinput(d, n, density):
    """The packed text of p (the same block every period, as pmpunch writes it) and the
    values the bank needs: (rc, cc, u)."""
    rows, cols, vals, rng = makecells(n, density)
    per_row = len(rows) // n
    lines = []
    for r in range(n):
        c = cols[r * per_row:(r + 1) * per_row].tolist()
        v = vals[r * per_row:(r + 1) * per_row].tolist()
        pairs = [f" {j + 1} {x:.3f}" for j, x in zip(c, v)]
        lines.append(f"{r + 1:2d} {per_row}\n")
        for k in range(0, per_row, 6):
            lines.append("".join(pairs[k:k + 6]) + "\n")
    block = "".join(lines)
    with open(os.path.join(d, "p.add"), "w") as f:
        f.write("pmatin p p.pmx\n")
        for k in range(PERIODS):
            f.write(f"{FIRST + k}\n")
            f.write(block)
    return controls(n, rows, cols, vals, rng)


def fillvectors(path, n, values):
    """Writes the vectors (offset in floats within a record -> values) into every period."""
    with open(path, "r+b") as f:
        first, last, floats, start = struct.unpack("<ffii", f.read(16))
        for k in range(PERIODS):
            for offset, v in values:
                f.seek(start + 4 * (floats * k + offset))
                f.write(v.astype("<f4").tobytes())


def periodsrun(jex, root, n, density, count, threads, runs, again=False):
    """ras p rc cc over `count` periods with JEX_THREADS at each number of threads: the wall
    time of the command (the run minus the same script without it), medians. With `again`,
    ras p runs after the same ras of a copy q in the same session, so that the bank's journal
    writes over the pages of q's records (the run of both minus the run of q's alone)."""
    d = os.path.join(root, f"periods{n}")
    os.makedirs(d, exist_ok=True)
    write(d, "jex.cfg", JEX_CFG)
    write(d, "m.cfg", f"{FIRST} {FIRST + count - 1}\np {n} {n} p s.txt s.txt\n" +
          "".join(f"{v} {n} 1 0 s.txt\n" for v in ("rc", "cc")) + (f"q {n} {n} p s.txt s.txt\n" if again else ""))
    write(d, "make.add", "vamcreate m.cfg m\nvam m a\ndvam a\npmfile p p.pmx\n" + ("pmfile q q.pmx\n" if again else ""))
    run([jex, "make.add"], d)
    rows, cols, vals, rng = makecells(n, density)
    rc, cc, _ = controls(n, rows, cols, vals, rng)
    T = len(rows)
    with open(os.path.join(d, "p.pmx"), "wb") as f:
        head = bytearray(119)
        head[0] = ord("p")
        head[72] = ord("n")
        head[74:80] = bytes([1, 0, 1, 1, 0, 1])
        struct.pack_into("<hhhHHHHHHiic", head, 80, FIRST, FIRST + count - 1, 0, n, n, 1, 1, n, n, T, 4 * T, b"n")
        struct.pack_into("<iii", head, 107, 0, 0, 119)
        f.write(head)
        f.write(np.bincount(rows, minlength=n).astype("<u2").tobytes())
        f.write((cols + 1).astype("<u2").tobytes())
        block = vals.astype("<f4").tobytes()
        for _ in range(count):
            f.write(block)
    with open(os.path.join(d, "m.vam"), "r+b") as f:
        first, last, floats, start = struct.unpack("<ffii", f.read(16))
        for k in range(count):
            f.seek(start + 4 * floats * k)
            f.write(rc.astype("<f4").tobytes() + cc.astype("<f4").tobytes())
    files = ("m.vam", "p.pmx") + (("q.pmx",) if again else ())
    if again:
        shutil.copy(os.path.join(d, "p.pmx"), os.path.join(d, "q.pmx"))
    for name in files:
        shutil.copy(os.path.join(d, name), os.path.join(d, name + ".made"))
    first = ["ras q rc cc"] if again else []
    write(d, "step.add", "\n".join(HEAD[:3] + [f"fdates {FIRST} {FIRST + count - 1}"] + first + ["ras p rc cc"]) + "\n")
    write(d, "empty.add", "\n".join(HEAD[:3] + [f"fdates {FIRST} {FIRST + count - 1}"] + first) + "\n")
    times = {t: [] for t in threads}
    cpus = {t: [] for t in threads}
    for _ in range(runs):
        for t in threads:
            env = {"JEX_THREADS": str(t)}
            for name in files:
                shutil.copy(os.path.join(d, name + ".made"), os.path.join(d, name))
            cpu, wall, _ = run([jex, "step.add"], d, env)
            for name in files:
                shutil.copy(os.path.join(d, name + ".made"), os.path.join(d, name))
            ecpu, ewall, _ = run([jex, "empty.add"], d, env)
            times[t].append(wall - ewall)
            cpus[t].append(cpu - ecpu)
    one = statistics.median(times[threads[0]])
    for t in threads:
        w = statistics.median(times[t])
        print(f"{n:6d} pmras of {count} periods{' after another' if again else ''}, {t} threads: {w:7.3f} s  (CPU {statistics.median(cpus[t]):7.3f} s)"
              f"  speed-up {one / w:5.2f}", flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--jex", required=True)
    ap.add_argument("--sizes", default="1000,10000,20000,65535")
    ap.add_argument("--density", default="0.01,0.01,0.01,0.001")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--core")
    ap.add_argument("--steps", default="create,pmras,vc,rs,store")
    ap.add_argument("--peer", action="store_true")
    ap.add_argument("--keep", help="a folder to keep the inputs in (made again only when missing)")
    ap.add_argument("--threads", help="pmras of --periods periods of the first size at these numbers of threads, "
                                      "e.g. 1,2,4,8 (the other steps are not run)")
    ap.add_argument("--periods", type=int, default=40)
    ap.add_argument("--again", action="store_true",
                    help="with --threads: pmras after the same pmras of a copy in the same session "
                         "(the journal's pages kept from the first)")
    args = ap.parse_args()
    jex = os.path.abspath(args.jex)
    pin = ["taskset", "-c", args.core] if args.core else []
    steps = args.steps.split(",")
    root = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="jexpackedbench")
    os.makedirs(root, exist_ok=True)
    sizes = list(map(int, args.sizes.split(",")))
    densities = list(map(float, args.density.split(",")))
    print(f"load average {' '.join('%.1f' % x for x in os.getloadavg())}", flush=True)
    if args.threads:
        try:
            periodsrun(jex, root, sizes[0], densities[0], args.periods, list(map(int, args.threads.split(","))),
                       args.runs, args.again)
        finally:
            if not args.keep:
                shutil.rmtree(root, ignore_errors=True)
        print(f"load average {' '.join('%.1f' % x for x in os.getloadavg())}", flush=True)
        return
    try:
        for n, density in zip(sizes, densities):
            d = os.path.join(root, f"n{n}")
            os.makedirs(d, exist_ok=True)
            write(d, "jex.cfg", JEX_CFG)
            write(d, "m.cfg", f"{FIRST} {FIRST + PERIODS - 1}\np {n} {n} p s.txt s.txt\n" +
                  "".join(f"{v} {n} 1 0 s.txt\n" for v in ("rc", "cc", "u", "y")) +
                  f"sp {AGGREGATE} 1 0 t.txt\nag {AGGREGATE} {n} 0 t.txt s.txt\n")
            write(d, "key.txt", f"{n} {AGGREGATE}\n" +
                  "".join(f"{s} {(s - 1) * AGGREGATE // n + 1}\n" for s in range(1, n + 1)))
            made = os.path.join(d, "controls.npz")
            if not os.path.exists(made):
                rc, cc, u = makeinput(d, n, density)
                np.savez(made, rc=rc, cc=cc, u=u)
            saved = np.load(made)
            cells = None
            scripts = {
                "create": ["vamcreate m.cfg m"] + HEAD + ["add p.add"],
                "pmras": HEAD + ["ras p rc cc"],
                "vc": HEAD + ["vc y = p * u"],
                "rs": HEAD + [f"rs create key.txt 2 {n}", f"rs formagg {n} {AGGREGATE}",
                              f"rs aggmatrows {n} {AGGREGATE} p ag sp"],
                "store": HEAD + ["pmpunch pp.txt p 3"],
            }
            empty = {"create": ["vamcreate m.cfg m"] + HEAD, "rs": HEAD + [f"rs create key.txt 2 {n}",
                                                                         f"rs formagg {n} {AGGREGATE}"]}
            road = [s for s in ["create", "pmras", "vc", "rs", "store"] if s != "rs" or n <= RS_MOST]
            # The bank as each step finds it: made, filled, then each step's result kept.
            state = {}
            write(d, "create.add", "\n".join(scripts["create"]) + "\n")
            run([jex, "create.add"], d)
            fillvectors(os.path.join(d, "m.vam"), n, [(0, saved["rc"]), (n, saved["cc"]), (2 * n, saved["u"]),
                                                     (4 * n, np.ones(AGGREGATE, np.float32))])
            for step in road:
                state[step] = os.path.join(d, f"before-{step}")
                os.makedirs(state[step], exist_ok=True)
                for name in ("m.vam", "p.pmx"):
                    shutil.copy(os.path.join(d, name), os.path.join(state[step], name))
                if step == "create":
                    continue
                write(d, "step.add", "\n".join(scripts[step]) + "\n")
                run([jex, "step.add"], d)
            with open(os.path.join(d, "p.pmx"), "rb") as f:
                head = f.read(119)
                cells = struct.unpack_from("<i", head, 98)[0]
            print(f"{n} sectors, {cells} cells a period, {cells * PERIODS} stored pairs", flush=True)
            for step in [s for s in steps if s in road]:
                write(d, "step.add", "\n".join(scripts[step]) + "\n")
                write(d, "empty.add", "\n".join(empty.get(step, HEAD)) + "\n")
                full_t, empty_t, walls, peaks, empties = [], [], [], [], []
                peer_t, peer_m = [], []
                for _ in range(args.runs):
                    for name in ("m.vam", "p.pmx"):
                        shutil.copy(os.path.join(state[step], name), os.path.join(d, name))
                    cpu, wall, peak = run(pin + [jex, "step.add"], d)
                    full_t.append(cpu); walls.append(wall); peaks.append(peak)
                    cpu, wall, peak = run(pin + [jex, "empty.add"], d)
                    empty_t.append(cpu); empties.append(peak)
                    if step == "create" and args.peer:
                        run(pin + ["/usr/bin/python3", "-c", PEER, "p.add", "peer.pmx", str(n), str(FIRST),
                                   str(PERIODS)], d)
                        with open(os.path.join(d, "out.txt")) as f:
                            peer_t.append(float(f.read().split()[-1]))
                        peer_m.append(run.last_peak)
                        with open(os.path.join(d, "peer.pmx"), "rb") as a, open(os.path.join(d, "p.pmx"), "rb") as b:
                            if a.read() != b.read():
                                sys.exit("the peer's file differs from jex's")
                t = statistics.median(full_t) - statistics.median(empty_t)
                peak = statistics.median(peaks) / 1024
                line = (f"{n:6d} {step:7s} {t:8.3f} s  wall {statistics.median(walls):7.3f} s  peak {peak:8.1f} MiB"
                        f"  (empty run {statistics.median(empties) / 1024:6.1f} MiB)")
                if step == "create":
                    line += f"  {(peak - statistics.median(empties) / 1024) * 1048576 / (cells * PERIODS):5.1f} B a stored pair"
                if peer_t:
                    pt = statistics.median(peer_t)
                    line += f"  peer {pt:7.3f} s  {max(peer_m) / 1024:7.1f} MiB  jex / peer {t / pt:5.2f}"
                print(line, flush=True)
    finally:
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)
    print(f"load average {' '.join('%.1f' % x for x in os.getloadavg())}", flush=True)


main()
