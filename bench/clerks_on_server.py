#!/usr/bin/env python3
"""Several clerks (processes) on one register on a PostgreSQL server for a bounded time: each
registers bills through the bills' rules and generates a remittance of every active bill now and
then (bench_clerk). Prints the bills registered and remittances generated per second, and then
checks the register and the files:

- codes (COD_TITULO) and remittance numbers are handed out once each, the numbers with no gap up
  to the one REMESSA holds, and every bill a clerk counted is in the register;
- every remittance number has exactly one file (in the folder of the clerk that generated it), and
  each file holds exactly the bills marked with its number; no bill is in two files; every bill
  marked as sent is in a file.

The server is a throwaway cluster on loopback (scripts/pg-test-cluster); each clerk has a program
folder of its own (its PC), all of them naming the same database in [Banco]. Exit 1 when a check
fails.

    python3 bench/clerks_on_server.py build/bin/bench_clerk [--clerks 4] [--seconds 60] [--every 25]
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

# psql itself: /usr/bin/psql is Debian's Perl wrapper, whose start would be counted as psql's.
PSQL = max(glob.glob("/usr/lib/postgresql/*/bin/psql"), key=lambda p: int(p.split("/")[4]), default="psql")
CLUSTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "pg-test-cluster")
DATABASE = "escritorio"


def psql(port, sql):
    """Rows of one query, as lists of texts (NULL as None)."""
    p = subprocess.run([PSQL, "-X", "-q", "-A", "-t", "-F", "\t", "-P", "null=\\N", "-h", "127.0.0.1",
                        "-p", str(port), "-U", "postgres", "-d", DATABASE, "-v", "ON_ERROR_STOP=1",
                        "-c", sql], check=True, stdout=subprocess.PIPE)
    rows = []
    for line in p.stdout.decode().splitlines():
        rows.append([None if v == "\\N" else v for v in line.split("\t")])
    return rows


def file_bills(path):
    """The NUM_TITULO of every row of a remittance file of the standard model."""
    rows = ET.parse(path).getroot().iter("{#RowsetSchema}row")
    return [r.get("NUM_TITULO") for r in rows]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bench")
    ap.add_argument("--clerks", type=int, default=4)
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--every", type=int, default=25, help="bills a clerk registers between its remittances")
    ap.add_argument("--drawees", type=int, default=200)
    a = ap.parse_args()
    bench = os.path.abspath(a.bench)

    with tempfile.TemporaryDirectory(prefix="quelvaris-clerks-") as root:
        state = os.path.join(root, "cluster")
        subprocess.run(["bash", CLUSTER, "start", state], check=True, stdout=subprocess.DEVNULL)
        try:
            with open(os.path.join(state, "port")) as f:
                port = int(f.read())
            return run(a, bench, root, port)
        finally:
            subprocess.run(["bash", CLUSTER, "stop", state], check=False)


def run(a, bench, root, port):
    subprocess.run([PSQL, "-X", "-q", "-h", "127.0.0.1", "-p", str(port), "-U", "postgres", "-d",
                    "postgres", "-c", f"CREATE DATABASE {DATABASE}"], check=True)
    folders = []
    for clerk in range(1, a.clerks + 1):
        folder = os.path.join(root, f"pc{clerk}")
        os.makedirs(folder)
        with open(os.path.join(folder, "Quelvaris.ini"), "w") as f:
            f.write(f"[Banco]\nTipo=postgresql\nServidor=127.0.0.1\nPorta={port}\nNome={DATABASE}\n"
                    "Usuario=postgres\nSSL=prefer\n")
        folders.append(folder)
    subprocess.run([bench, "setup", folders[0], str(a.drawees)], check=True, stdout=subprocess.DEVNULL)

    procs = [subprocess.Popen([bench, "work", folder, str(clerk), str(a.seconds), str(a.every)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
             for clerk, folder in enumerate(folders, start=1)]
    reports = []
    failed = False
    for clerk, p in enumerate(procs, start=1):
        out, err = p.communicate()
        if p.returncode != 0:
            print(f"clerk {clerk} failed ({p.returncode}): {err.decode(errors='replace').strip()}")
            failed = True
            continue
        line = out.decode().strip()
        reports.append(dict(kv.split("=", 1) for kv in line.split(" ")))
        print(line[:200])
    if failed:
        return 1

    seconds = max(float(r["seconds"]) for r in reports)
    bills = sum(int(r["bills"]) for r in reports)
    remittances = sum(int(r["remittances"]) for r in reports)
    busy = sum(int(r["busy"]) for r in reports)
    print(f"{a.clerks} clerks, {seconds:.1f} s: {bills} bills registered ({bills / seconds:.1f}/s), "
          f"{remittances} remittances generated ({remittances / seconds:.2f}/s), {busy} waits past the "
          f"lock time retried")

    problems = []

    def check(ok, text):
        if not ok:
            problems.append(text)

    codes = psql(port, "SELECT COD_TITULO FROM TITULO GROUP BY COD_TITULO HAVING count(*) > 1")
    check(not codes, f"codes handed out twice: {codes[:10]}")
    counter = int(psql(port, "SELECT COD_TITULO FROM PARAMETROS")[0][0])
    top = int(psql(port, "SELECT max(COD_TITULO::bigint) FROM TITULO")[0][0] or 0)
    check(counter >= top, f"the counter ({counter}) is behind the highest code ({top})")
    registered = int(psql(port, "SELECT count(*) FROM TITULO")[0][0])
    check(registered == bills, f"{bills} bills counted by the clerks, {registered} in the register")

    # REMESSA keeps the last number given; each clerk says which numbers it got.
    numbers = [n for r in reports for n in r["numbers"].split(",") if n]
    check(len(numbers) == len(set(numbers)), "a remittance number was handed out twice")
    check(sorted(int(n) for n in numbers) == list(range(1, len(numbers) + 1)),
          f"the remittance numbers have gaps: {sorted(int(n) for n in numbers)}")
    last = psql(port, "SELECT SEQUENCIAL FROM REMESSA ORDER BY quelvaris_id DESC LIMIT 1")
    check(int(last[0][0] if last else 0) == len(numbers),
          f"REMESSA holds {last}, {len(numbers)} remittances were generated")
    marked = {}
    for num, remessa, status in psql(port, "SELECT NUM_TITULO, REMESSA, STATUS FROM TITULO"):
        check((remessa is None) == (status == "A"), f"bill {num}: status {status} with remittance {remessa}")
        if remessa is not None:
            marked.setdefault(remessa, set()).add(num)

    files = {}
    name = re.compile(r"^\d{14}_(\d+)\.xml$")
    for pc in folders:
        folder = os.path.join(pc, "Pendentes")
        for entry in os.listdir(folder):
            m = name.match(entry)
            check(m is not None, f"unexpected file {entry} in {folder}")
            if m:
                check(m.group(1) not in files, f"remittance {m.group(1)} has two files")
                files[m.group(1)] = os.path.join(folder, entry)
    check(sorted(files) == sorted(numbers), f"files {sorted(files)} for numbers {sorted(numbers)}")
    seen = {}
    in_files = 0
    for number, path in files.items():
        held = file_bills(path)
        in_files += len(held)
        check(len(held) == len(set(held)), f"file {number} holds a bill twice")
        for num in held:
            check(num not in seen, f"bill {num} is in remittances {seen.get(num)} and {number}")
            seen[num] = number
        check(set(held) == marked.get(number, set()),
              f"file {number} holds {len(held)} bills, {len(marked.get(number, set()))} are marked with it")
    check(set(marked) <= set(files), f"bills marked with numbers that have no file: {set(marked) - set(files)}")

    print(f"checked: {registered} bills, {len(numbers)} remittance numbers, {len(files)} files holding "
          f"{in_files} bills, {registered - in_files} still active")
    for p in problems[:20]:
        print("FAILED:", p)
    print("invariants hold" if not problems else f"{len(problems)} checks failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
