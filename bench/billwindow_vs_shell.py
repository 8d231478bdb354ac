#!/usr/bin/env python3
"""The bill window and the query engine side by side with the sqlite3 shell reading the same rows.

Builds three stores (100 000 active bills; 100 000 bills of which 10 000 active; only those 10 000;
5 000 drawees each), then runs every case once per round, rounds interleaved, each in its own
process. Prints medians with min-max, and the peak memory of each process (from /usr/bin/time).

With --engine postgresql the same stores are made on a throwaway server (scripts/pg-test-cluster, on
loopback) too, and each round also opens the window on the server and runs psql reading the same
rows (COPY (SELECT ...) TO STDOUT) beside the window on the file.

    QT_QPA_PLATFORM=offscreen python3 bench/billwindow_vs_shell.py build/bin/bench_billwindow [ROUNDS]
        [--engine sqlite|postgresql]
"""
import argparse
import glob
import os
import statistics
import subprocess
import sys
import tempfile
import time

ap = argparse.ArgumentParser()
ap.add_argument("bench")
ap.add_argument("rounds", nargs="?", type=int, default=7)
ap.add_argument("--engine", choices=["sqlite", "postgresql"], default="sqlite")
ARGS = ap.parse_args()
BENCH = os.path.abspath(ARGS.bench)
ROUNDS = ARGS.rounds
ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")
# psql itself: /usr/bin/psql is Debian's Perl wrapper, whose start would be counted as psql's.
PSQL = max(glob.glob("/usr/lib/postgresql/*/bin/psql"), key=lambda p: int(p.split("/")[4]), default="psql")
CLUSTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "pg-test-cluster")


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


def psql(port, database, *statements):
    args = [PSQL, "-X", "-q", "-h", "127.0.0.1", "-p", str(port), "-U", "postgres", "-d", database,
            "-v", "ON_ERROR_STOP=1"]
    for sql in statements:
        args += ["-c", sql]
    return args


def server_url(port, database):
    return f"postgresql://postgres@127.0.0.1:{port}/{database}"


def summary(values, unit):
    return f"{statistics.median(values):8.1f} {unit} ({min(values):.1f}-{max(values):.1f})"


def main():
    tmp = tempfile.mkdtemp(prefix="quelvaris-bench-")
    state = os.path.join(tmp, "cluster")
    port = None
    if ARGS.engine == "postgresql":
        subprocess.run(["bash", CLUSTER, "start", state], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(state, "port")) as f:
            port = int(f.read())
    try:
        measure(tmp, port)
    finally:
        if port:
            subprocess.run(["bash", CLUSTER, "stop", state], check=False)


def measure(tmp, port):
    stores = {
        "100k active": (os.path.join(tmp, "a.db"), 100000, 100000),
        "100k, 10k active": (os.path.join(tmp, "b.db"), 100000, 10000),
        "10k only": (os.path.join(tmp, "c.db"), 10000, 10000),
    }
    for path, bills, active in stores.values():
        run([BENCH, "make", path, str(bills), str(active), "5000"])
        if port:
            # The same rows on the server, then the statistics a server in use has (autovacuum's).
            name = os.path.splitext(os.path.basename(path))[0]
            run(psql(port, "postgres", f"CREATE DATABASE {name}"))
            run([BENCH, "make", server_url(port, name), str(bills), str(active), "5000"])
            run(psql(port, name, "VACUUM ANALYZE"))
    active_rows = ("SELECT * FROM SACADO WHERE STATUS = 'A'; "
                   "SELECT * FROM TITULO WHERE STATUS = 'A';")
    # The window's rows in the window's order (the order they were added).
    server_rows = ("COPY (SELECT * FROM SACADO WHERE STATUS = 'A' ORDER BY quelvaris_id) TO STDOUT",
                   "COPY (SELECT * FROM TITULO WHERE STATUS = 'A' ORDER BY quelvaris_id) TO STDOUT")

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
            if port:
                database = os.path.splitext(os.path.basename(path))[0]
                wall, cpu, peak, out = run([BENCH, "window", server_url(port, database), "5"])
                f = fields(out)
                add(f"server window, {name}", "click to grid drawn", float(f["window_ms"]))
                add(f"server window, {name}", "  its cpu", float(f["window_cpu_ms"]))
                add(f"server window, {name}", "cpu", cpu)
                add(f"server window, {name}", "whole process", wall)
                add(f"server window, {name}", "peak", peak / 1024)
                for ms in f["popup_ms"].split(","):
                    add(f"server window, {name}", "drop-down opening", float(ms))
                wall, cpu, peak, _ = run(psql(port, database, *server_rows))
                add(f"psql, {name}", "whole process", wall)
                add(f"psql, {name}", "cpu", cpu)
                add(f"psql, {name}", "peak", peak / 1024)
        path = stores["100k active"][0]
        wall, cpu, peak, out = run([BENCH, "query", path])
        add("Query open, 100k bills", "cpu", float(fields(out)["query_cpu_ms"]))
        add("Query open, 100k bills", "peak", peak / 1024)
        wall, cpu, peak, _ = run(shell(path, "SELECT * FROM TITULO"))
        add("shell, 100k bills", "cpu", cpu)
        add("shell, 100k bills", "peak", peak / 1024)
        if port:
            wall, cpu, peak, out = run([BENCH, "query", server_url(port, "a")])
            add("server Query open, 100k bills", "cpu", float(fields(out)["query_cpu_ms"]))
            add("server Query open, 100k bills", "peak", peak / 1024)
            wall, cpu, peak, _ = run(psql(port, "a", "COPY (SELECT * FROM TITULO ORDER BY quelvaris_id) TO STDOUT"))
            add("psql, 100k bills", "whole process", wall)
            add("psql, 100k bills", "cpu", cpu)
            add("psql, 100k bills", "peak", peak / 1024)

    for name, series in results.items():
        print(name)
        for key, values in series.items():
            print(f"  {key:22} {summary(values, 'MiB' if key == 'peak' else 'ms')}")
    if port:
        med = lambda name, key: statistics.median(results[name][key])
        for name in stores:
            window = med(f"server window, {name}", "click to grid drawn")
            reader = med(f"psql, {name}", "whole process")
            print(f"{name}: server window {window:.0f} ms / psql {reader:.0f} ms = {window / reader:.2f}x; "
                  f"peak {med(f'server window, {name}', 'peak'):.1f} MiB on the server, "
                  f"{med(f'window, {name}', 'peak'):.1f} MiB on the file")
    print(f"rounds: {ROUNDS}; engine: {ARGS.engine}; stores in {tmp}")


main()
