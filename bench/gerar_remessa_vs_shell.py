#!/usr/bin/env python3
"""Whole-process timing of `quelvaris-cli gerar-remessa` beside the sqlite3 shell doing the same store
work (the number, one UPDATE marking every active bill, the join with the drawees written to a file,
in one transaction).

Both run on a fresh copy of the same store every time (the copy is not timed), interleaved (the order
alternates from run to run). Reports the median and min-max wall time, CPU time and peak memory
(maximum resident set size of the process, from /usr/bin/time) of each, and the ratio of the medians.

With --engine postgresql the store is copied (quelvaris-cli copiar-banco) onto a throwaway server on
loopback (scripts/pg-test-cluster); every run gets a fresh database made from it (CREATE DATABASE
... TEMPLATE, not timed), and the program, told by [Banco], is put beside psql running the same
INSERT, UPDATE and SELECT (\copy into a file) in one transaction.

Usage: python3 bench/gerar_remessa_vs_shell.py --cli build/bin/quelvaris-cli --bills 10000 \
           [--model padrao|cnab] [--runs 5] [--engine sqlite|postgresql]
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DRAWEES = 5000


def populate(db, bills):
    """Drawees with full addresses and accented names; active bills of March 2024, a third of them
    cheques with every cheque column filled, every one with a drawee."""
    sql = f"""
BEGIN;
UPDATE PARAMETROS SET CNPJ_EMPRESA = '11222333000181';
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {DRAWEES})
INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, ENDERECO, BAIRRO, CEP, CIDADE, ESTADO, FONE, STATUS)
SELECT i, 'SACADO NÚMERO ' || i || ' COMÉRCIO E REPRESENTAÇÕES LTDA', printf('%014d', i * 7919),
       'RUA DAS ACÁCIAS, ' || i || ' - SALA ' || (i % 30), 'JARDIM AMÉRICA', '01310100', 'SÃO PAULO',
       'SP', '1133334444', 'A'
FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {bills})
INSERT INTO TITULO (COD_TITULO, NUM_TITULO, TIPO_TITULO, DATA_ENTRADA, VENCIMENTO, VALOR_TITULO,
                    NOTA_FISCAL, COMP, BANCO, AGENCIA, CHEQUE, C3, CONTA, STATUS, CPF_CNPJ, COD_SACADO)
SELECT i, 'NF' || i, CASE WHEN i % 3 = 0 THEN 'CH' ELSE 'DP' END,
       printf('%02d/03/2024', i % 28 + 1), '15/05/2024', (i % 5000) || ',' || printf('%02d', i % 100),
       i, '018', '001', '1234', 100000 + i, '5', '98765-4', 'A',
       printf('%014d', (i % {DRAWEES} + 1) * 7919), i % {DRAWEES} + 1
FROM n;
COMMIT;
"""
    subprocess.run(["sqlite3", db], input=sql.encode(), check=True)


SHELL_SCRIPT = """BEGIN IMMEDIATE;
INSERT INTO REMESSA (SEQUENCIAL) VALUES ('1');
UPDATE TITULO SET STATUS = 'E', REMESSA = '1', DATA_REMESSA = '10/03/2024' WHERE STATUS = 'A';
.output {out}
SELECT S.NOME_SACADO, S.CPF_CNPJ, S.ENDERECO, S.BAIRRO, S.CEP, S.CIDADE, S.ESTADO, S.FONE,
  T.NUM_TITULO, T.TIPO_TITULO, T.DATA_ENTRADA, T.VENCIMENTO, T.VALOR_TITULO, T.NOTA_FISCAL,
  T.COMP, T.BANCO, T.AGENCIA, T.CHEQUE, T.C3, T.CONTA
FROM TITULO T, SACADO S WHERE T.CPF_CNPJ = S.CPF_CNPJ AND T.REMESSA = 1;
.output stdout
COMMIT;
"""

PSQL_SCRIPT = """\\set ON_ERROR_STOP 1
BEGIN;
INSERT INTO REMESSA (SEQUENCIAL) VALUES ('1');
UPDATE TITULO SET STATUS = 'E', REMESSA = '1', DATA_REMESSA = '10/03/2024' WHERE STATUS = 'A';
\\copy (SELECT S.NOME_SACADO, S.CPF_CNPJ, S.ENDERECO, S.BAIRRO, S.CEP, S.CIDADE, S.ESTADO, S.FONE, T.NUM_TITULO, T.TIPO_TITULO, T.DATA_ENTRADA, T.VENCIMENTO, T.VALOR_TITULO, T.NOTA_FISCAL, T.COMP, T.BANCO, T.AGENCIA, T.CHEQUE, T.C3, T.CONTA FROM TITULO T, SACADO S WHERE T.CPF_CNPJ = S.CPF_CNPJ AND T.REMESSA = '1') TO '{out}'
COMMIT;
"""

# psql itself: /usr/bin/psql is Debian's Perl wrapper, whose start would be counted as psql's.
PSQL = max(glob.glob("/usr/lib/postgresql/*/bin/psql"), key=lambda p: int(p.split("/")[4]), default="psql")
CLUSTER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "pg-test-cluster")


def psql(port, database, *statements):
    args = [PSQL, "-X", "-q", "-h", "127.0.0.1", "-p", str(port), "-U", "postgres", "-d", database]
    for sql in statements:
        args += ["-c", sql]
    return args


def measure(argv, cwd, stdin_path=None):
    """Wall time in ms, peak resident memory in MiB and CPU time (user + system) in ms of one whole
    process. The peak and the CPU come from /usr/bin/time, whose small process is what the measured
    one is forked from (a child of this interpreter would count the interpreter's memory)."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    with tempfile.NamedTemporaryFile(mode="r") as report:
        start = time.perf_counter()
        p = subprocess.Popen(["/usr/bin/time", "-q", "-f", "%M", "-o", report.name] + argv, cwd=cwd,
                             stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        err = p.stderr.read().decode(errors="replace")
        # The CPU time from wait4 (to the microsecond; /usr/bin/time rounds to 10 ms) counts the
        # measured process, reaped by /usr/bin/time, and /usr/bin/time's own fraction of a millisecond.
        _, status, usage = os.wait4(p.pid, 0)
        elapsed = (time.perf_counter() - start) * 1000.0
        p.stderr.close()
        peak = int(report.read().split()[0])
    if stdin_path:
        stdin.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{argv[0]} failed ({code}): {err}")
    return elapsed, peak / 1024.0, (usage.ru_utime + usage.ru_stime) * 1000.0


def summary(name, runs):
    times = [r[0] for r in runs]
    mems = [r[1] for r in runs]
    cpus = [r[2] for r in runs]
    return (f"{name:<14} wall median {statistics.median(times):6.0f} ms (min {min(times):.0f}, max {max(times):.0f})"
            f"  cpu median {statistics.median(cpus):6.0f} ms (min {min(cpus):.0f}, max {max(cpus):.0f})"
            f"  peak memory median {statistics.median(mems):6.1f} MiB (min {min(mems):.1f}, max {max(mems):.1f})")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--bills", type=int, default=10000)
    ap.add_argument("--model", choices=["padrao", "cnab"], default="padrao")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--engine", choices=["sqlite", "postgresql"], default="sqlite")
    a = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="gerar_remessa_bench-") as root:
        if a.engine == "sqlite":
            bench(a, root, None)
            return
        state = os.path.join(root, "cluster")
        subprocess.run(["bash", CLUSTER, "start", state], check=True, stdout=subprocess.DEVNULL)
        try:
            with open(os.path.join(state, "port")) as f:
                bench(a, root, int(f.read()))
        finally:
            subprocess.run(["bash", CLUSTER, "stop", state], check=False)


def bench(a, root, port):
    app = os.path.join(root, "app")
    work = os.path.join(root, "work")
    os.makedirs(app)
    os.makedirs(work)
    cli = os.path.join(app, "quelvaris-cli")
    shutil.copy2(a.cli, cli)
    # The program's first start makes the store; the rows are added by the shell.
    subprocess.run([cli, "gerar-remessa", "--de", "01/01/2000", "--ate", "01/01/2000"], cwd=work,
                   stdout=subprocess.DEVNULL, check=False)
    base = os.path.join(root, "base.db")
    shutil.move(os.path.join(work, "Quelvaris.db"), base)
    populate(base, a.bills)
    script = os.path.join(root, "remessa.sql")
    with open(script, "w") as f:
        f.write((PSQL_SCRIPT if port else SHELL_SCRIPT).format(out=os.path.join(root, "shell_out.txt")))
    if port:
        # The store onto the server through the program's own copy, as an office moves it; each
        # run then starts from a copy of that database.
        ini = os.path.join(app, "Quelvaris.ini")
        settings = "[Banco]\nTipo=postgresql\nServidor=127.0.0.1\nPorta={}\nNome={}\nUsuario=postgres\nSSL=prefer\n"
        with open(ini, "w") as f:
            f.write(settings.format(port, "base"))
        subprocess.run(psql(port, "postgres", "CREATE DATABASE base"), check=True)
        shutil.copy(base, os.path.join(work, "Quelvaris.db"))
        subprocess.run([cli, "copiar-banco"], cwd=work, check=True, stdout=subprocess.DEVNULL)
        os.remove(os.path.join(work, "Quelvaris.db"))
        subprocess.run(psql(port, "base", "VACUUM ANALYZE"), check=True)
        with open(ini, "w") as f:
            f.write(settings.format(port, "run"))

    program, shell = [], []
    for run in range(a.runs):
        order = ["program", "shell"] if run % 2 == 0 else ["shell", "program"]
        for which in order:
            if port:
                subprocess.run(psql(port, "postgres", "DROP DATABASE IF EXISTS run",
                                    "CREATE DATABASE run TEMPLATE base"), check=True)
            else:
                shutil.copy(base, os.path.join(work, "Quelvaris.db"))
            for d in ("Pendentes", "Remessa"):
                shutil.rmtree(os.path.join(app, d), ignore_errors=True)
            if which == "program":
                program.append(measure([cli, "gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024",
                                        "--modelo", a.model], work))
                folder = os.path.join(app, "Pendentes" if a.model == "padrao" else "Remessa")
                files = os.listdir(folder)
                size = os.path.getsize(os.path.join(folder, files[0]))
            elif port:
                shell.append(measure(psql(port, "run") + ["-f", script], work))
            else:
                shell.append(measure(["sqlite3", os.path.join(work, "Quelvaris.db")], work, script))
    rows = sum(1 for _ in open(os.path.join(root, "shell_out.txt"), encoding="utf-8"))
    print(f"{a.bills} bills, model {a.model}, engine {a.engine}, {a.runs} interleaved runs; "
          f"program file {size} bytes, shell rows {rows}")
    print(summary("quelvaris-cli", program))
    print(summary("psql" if port else "sqlite3 shell", shell))
    med = lambda runs, i: statistics.median([r[i] for r in runs])
    print(f"ratio of medians: wall {med(program, 0) / med(shell, 0):.2f}x, cpu {med(program, 2) / med(shell, 2):.2f}x")


if __name__ == "__main__":
    main()
