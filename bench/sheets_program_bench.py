#!/usr/bin/env python3
"""Workbooks of many sheets made and saved through the jex program, as a user's script does.

For every size N an add file runs `xl create wb` (a first workbook comes with the sheets a new
application gives it, counted by a first run), then `xl create ws` until the workbook holds N
sheets (each named by the program: Sheet1 .. SheetN), `xl save book.xlsx` and `xl exit`; a
second add file makes the same sheets without saving. Each run is timed as the kernel accounts the
child process (wait4): user plus system CPU time, wall time and minor page faults. The runs
of all sizes are interleaved, round after round, so that a change of the machine's speed
touches every size alike; figures are medians over the rounds, and the growth between two
sizes is the median of the ratios taken within each round.

Every saved file is checked: a zip archive holding N worksheet parts, and, when Debian's
python3-openpyxl is installed, a workbook that openpyxl opens with the sheets Sheet1 ..
SheetN.

    bench/sheets_program_bench.py --jex build-bench/app/jex [--sizes 500,5000] [--runs 5]
                                  [--baseline OTHER_JEX] [--markdown]

With --baseline a second jex program (an earlier build) runs the same scripts in the same
rounds, and its figures and the ratio jex / baseline are printed as well.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

JEX_CFG = """Name of workspace; ws.bnk
Name of workspace index; ws.ind
Name of default bank; 
Name of default bank index; 
Path to help files; x
Reserved for future use; x
Default regression limits; 1990 1990 2089
Default base year of workspace file; 1990
First month covered; 1
Default maximum number of observations per series in workspace; 100
Add file to run at startup; 
"""


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def run(argv, cwd, script):
    """Runs jex in cwd on `add script`; returns (CPU seconds, wall seconds, minor faults)."""
    with open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        p = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=devnull, stderr=devnull)
        p.stdin.write(f"add {script}\n".encode())
        p.stdin.close()
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} in {cwd}: exit status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime + usage.ru_stime, wall, usage.ru_minflt


def worksheetparts(path):
    with zipfile.ZipFile(path) as z:
        if z.testzip() is not None:
            sys.exit(f"{path}: a damaged member")
        return len([n for n in z.namelist() if n.startswith("xl/worksheets/sheet")])


def firstsheets(root, jex):
    """The sheets of the first workbook a new application creates."""
    d = os.path.join(root, "first")
    os.mkdir(d)
    write(os.path.join(d, "jex.cfg"), JEX_CFG.splitlines())
    write(os.path.join(d, "save.add"), ["xl create wb", "xl save book.xlsx", "xl exit"])
    run([jex], d, "save.add")
    return worksheetparts(os.path.join(d, "book.xlsx"))


def check(path, sheets):
    parts = worksheetparts(path)
    if parts != sheets:
        sys.exit(f"{path}: {parts} worksheet parts, {sheets} expected")
    probe = subprocess.run(["/usr/bin/python3", "-c", "import openpyxl"], capture_output=True)
    if probe.returncode == 0:
        names = subprocess.run(
            ["/usr/bin/python3", "-c",
             "import openpyxl, sys; print(' '.join(openpyxl.load_workbook(sys.argv[1], read_only=True).sheetnames))",
             path], capture_output=True, text=True)
        if sorted(names.stdout.split()) != sorted(f"Sheet{i}" for i in range(1, sheets + 1)):
            sys.exit(f"{path}: openpyxl read {names.stdout[:200]!r} {names.stderr[-500:]}")


class Size:
    def __init__(self, root, sheets, first):
        self.sheets = sheets
        self.dir = os.path.join(root, str(sheets))
        os.mkdir(self.dir)
        write(os.path.join(self.dir, "jex.cfg"), JEX_CFG.splitlines())
        make = ["xl create wb"] + ["xl create ws"] * (sheets - first)
        write(os.path.join(self.dir, "save.add"), make + ["xl save book.xlsx", "xl exit"])
        write(os.path.join(self.dir, "make.add"), make + ["xl exit"])
        self.times = {}

    def run(self, label, jex):
        book = os.path.join(self.dir, "book.xlsx")
        if os.path.exists(book):
            os.remove(book)
        saved = run([jex], self.dir, "save.add")
        if not os.path.exists(book):
            sys.exit(f"{jex}: no book.xlsx for {self.sheets} sheets")
        made = run([jex], self.dir, "make.add")
        self.times.setdefault(label, []).append((saved, made))
        return book


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--jex", default="build-bench/app/jex")
    ap.add_argument("--baseline", default=None, help="an earlier jex program timed in the same rounds")
    ap.add_argument("--sizes", default="500,5000")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--markdown", action="store_true")
    args = ap.parse_args()
    programs = [("jex", os.path.abspath(args.jex))]
    if args.baseline:
        programs.append(("baseline", os.path.abspath(args.baseline)))
    root = tempfile.mkdtemp(prefix="jexsheets")
    try:
        first = firstsheets(root, programs[0][1])
        sizes = [Size(root, int(n), first) for n in args.sizes.split(",")]
        for r in range(args.runs):
            for s in sizes:
                for label, jex in programs:
                    book = s.run(label, jex)
                    if r == 0:
                        check(book, s.sheets)
    finally:
        shutil.rmtree(root)

    load = os.getloadavg()
    print(f"medians of {args.runs} interleaved rounds; load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f} "
          f"on {os.cpu_count()} cores")
    if args.markdown:
        print("\n| program | sheets | made and saved: CPU | wall | page faults | made only: CPU | growth (CPU) |")
        print("|---|---|---|---|---|---|---|")
    for label, _ in programs:
        for i, s in enumerate(sizes):
            t = s.times[label]
            cpu = statistics.median(a[0][0] for a in t)
            wall = statistics.median(a[0][1] for a in t)
            faults = statistics.median(a[0][2] for a in t)
            made = statistics.median(a[1][0] for a in t)
            growth = "-"
            if i > 0:
                prev = sizes[i - 1].times[label]
                growth = "%.1f times for %g times the sheets" % (
                    statistics.median(a[0][0] / b[0][0] for a, b in zip(t, prev)), s.sheets / sizes[i - 1].sheets)
            if args.markdown:
                print(f"| {label} | {s.sheets} | {cpu:.3f} s | {wall:.3f} s | {faults:.0f} | {made:.3f} s | {growth} |")
            else:
                print(f"{label:9s} {s.sheets:6d} sheets: made and saved {cpu:.3f} s CPU, {wall:.3f} s wall, "
                      f"{faults:.0f} page faults; made only {made:.3f} s CPU; {growth}")
    if args.baseline:
        for s in sizes:
            ratio = statistics.median(a[0][0] / b[0][0] for a, b in zip(s.times["jex"], s.times["baseline"]))
            print(f"{s.sheets} sheets: jex / baseline {ratio:.3f} (CPU)")


if __name__ == "__main__":
    main()
