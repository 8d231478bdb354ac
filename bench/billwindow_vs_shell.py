#!/usr/bin/env python3
"""The bill window and the query engine side by side with the sqlite3 shell reading the same rows.

Builds three stores (100 000 active bills; 100 000 bills of which 10 000 active; only those 10 000;
5 000 drawees each), then runs every case once per round, rounds interleaved, each in its own
process. Prints medians with min-max, and the peak memory of each process (from /usr/bin/time).

    QT_QPA_PLATFORM=offscreen python3 bench/billwindow_vs_shell.py build/bin/bench_billwindow [ROUNDS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

BENCH = os.path.abspath(sys.argv[1])
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 7
ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")


def run(args):
    """Runs one process; answers (wall ms, cpu ms, peak KiB, stdout). The peak and the CPU come
    from /usr/bin/time, whose small process is what the measured one is forked from (a child of
    this interpreter would start with the interpreter's memory counted)."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        start = time.perf_counter()
        p = subprocess.run(["/usr/bin/time", "-q", "-f", "%M %U %S", "-o", report.name] + args,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=ENV)
        wall = (time.perf_counter() - start) * 1000
        if p.returncode != 0:
            sys.exit(f"failed: {args}")
        peak, user, system = report.read().split()
    return wall, (float(user) + float(system)) * 1000, int(peak), p.stdout.decode()


def fields(out):
    return dict(kv.split("=", 1) for kv in out.split() if "=" in kv)


def shell(db, sql):
    return ["sqlite3", db, sql]


def summary(values, unit):
    return f"{statistics.median(values):8.1f} {unit} ({min(values):.1f}-{max(values):.1f})"


def main():
    tmp = tempfile.mkdtemp(prefix="quelvaris-bench-")
    stores = {
        "100k active": (os.path.join(tmp, "a.db"), 100000, 100000),
        "100k, 10k active": (os.path.join(tmp, "b.db"), 100000, 10000),
        "10k only": (os.path.join(tmp, "c.db"), 10000, 10000),
    }
    for path, bills, active in stores.values():
        run([BENCH, "make", path, str(bills), str(active), "5000"])
    active_rows = ("SELECT * FROM SACADO WHERE STATUS = 'A'; "
                   "SELECT * FROM TITULO WHERE STATUS = 'A';")

    results = {}

    def add(name, key, value):
        results.setdefault(name, {}).setdefault(key, []).append(value)

    for _ in range(ROUNDS):
        for name, (path, _, _) in stores.items():
            wall, cpu, peak, out = run([BENCH, "window", path, "5"])
            f = fields(out)
            add(f"window, {name}", "click to grid drawn", float(f["window_ms"]))
            add(f"window, {name}", "  its cpu", float(f["window_cpu_ms"]))
            add(f"window, {name}", "cpu", cpu)
            add(f"window, {name}", "whole process", wall)
            add(f"window, {name}", "peak", peak / 1024)
            for ms in f["popup_ms"].split(","):
                add(f"window, {name}", "drop-down opening", float(ms))
            wall, cpu, peak, _ = run(shell(path, active_rows))
            add(f"shell, {name}", "whole process", wall)
            add(f"shell, {name}", "cpu", cpu)
            add(f"shell, {name}", "peak", peak / 1024)
        path = stores["100k active"][0]
        wall, cpu, peak, out = run([BENCH, "query", path])
        add("Query open, 100k bills", "cpu", float(fields(out)["query_cpu_ms"]))
        add("Query open, 100k bills", "peak", peak / 1024)
        wall, cpu, peak, _ = run(shell(path, "SELECT * FROM TITULO"))
        add("shell, 100k bills", "cpu", cpu)
        add("shell, 100k bills", "peak", peak / 1024)

    for name, series in results.items():
        print(name)
        for key, values in series.items():
            print(f"  {key:22} {summary(values, 'MiB' if key == 'peak' else 'ms')}")
    print(f"rounds: {ROUNDS}; stores in {tmp}")


main()
