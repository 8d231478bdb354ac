#!/usr/bin/env python3
"""Time to the main window's first paint beside a Qt Widgets hello-world's, on a store of 100 000
bills, at the first start of a day (no copy of the day yet: the check and the copy run then).

    python3 bench/startup_vs_hello.py BUILD_DIR [RUNS]

The program timed is the real one, BUILD_DIR/bin/quelvaris, started in the store's folder as a user
starts it; bench_startup_probe, preloaded into it and into bench_startup_hello alike, prints
"painted" once the first paint is done and ends the process. Each run is one process of each
program, interleaved, timed from its start to that line; the Backup folder is removed before each
run of the program. Prints the medians and the difference. Uses QT_QPA_PLATFORM as set (offscreen
when unset); under Xvfb set it to xcb.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def first_paint(args, cwd, env, probe):
    env = dict(env, LD_PRELOAD=probe)
    start = time.perf_counter()
    p = subprocess.Popen(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = p.stdout.readline()
    elapsed = (time.perf_counter() - start) * 1000
    p.kill()
    p.wait()
    if line.strip() != "painted":
        sys.exit(f"{args[0]} did not paint: {line!r}")
    return elapsed


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    binary = os.path.join(build, "bin")
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    probe = os.path.join(binary, "libbench_startup_probe.so")
    with tempfile.TemporaryDirectory() as work:
        store = os.path.join(work, "Quelvaris.db")
        subprocess.run([os.path.join(binary, "bench_billwindow"), "make", store, "100000", "20000", "2000"],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        hello, program = [], []
        for _ in range(runs):
            hello.append(first_paint([os.path.join(binary, "bench_startup_hello")], work, env, probe))
            shutil.rmtree(os.path.join(work, "Backup"), ignore_errors=True)
            program.append(first_paint([os.path.join(binary, "quelvaris")], work, env, probe))
        h, m = statistics.median(hello), statistics.median(program)
        print(f"hello-world first paint: median {h:.1f} ms  {sorted(round(x, 1) for x in hello)}")
        print(f"main window first paint: median {m:.1f} ms  {sorted(round(x, 1) for x in program)}")
        print(f"difference: {m - h:.1f} ms")


if __name__ == "__main__":
    main()
