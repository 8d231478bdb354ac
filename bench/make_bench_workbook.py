#!/usr/bin/env python3
"""Makes the workbooks that bench_xlsimport measures: 65 000 bills, 2 000 drawees, the PARAMETROS
and REMESSA rows, in two forms:

- Quelvaris.xls: every cell text, as earlier versions of the program wrote it ("05/03/2024",
  "1234,56", "01234567890");
- Quelvaris-typed.xls: the same rows typed into a spreadsheet by hand: date cells, amounts with
  decimals, codes, CPFs and CNPJs as numbers.

Needs LibreOffice (soffice); made once, outside the build:

    python3 bench/make_bench_workbook.py [OUTPUT_DIR]    (default /tmp/quelvaris-bench)

bench_xlsimport reads them from OUTPUT_DIR, or from the folder in QUELVARIS_BENCH_DIR.
"""

import datetime
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep tests/data free of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data"))
from make_xls_fixtures import Amount, Date, fods  # noqa: E402

BILLS = 65000
DRAWEES = 2000


def drawees(rnd):
    rows = [["COD_SACADO", "NOME_SACADO", "CPF_CNPJ", "ENDERECO", "BAIRRO", "CEP", "CIDADE", "ESTADO",
             "FONE", "STATUS", "EMAIL", "FONE2", "COMPLEMENTO", "INSCEST"]]
    docs = []
    for i in range(1, DRAWEES + 1):
        doc = rnd.randrange(10**9, 10**11) if i % 3 else rnd.randrange(10**12, 10**14)
        docs.append(doc)
        rows.append([i, f"SACADO {i}", doc, f"RUA {i}, {i % 900}", "CENTRO", "13000000", "CAMPINAS", "SP",
                     1933330000 + i, "A", f"sacado{i}@example.com", None, None, None])
    return rows, docs


def bills(rnd, docs):
    rows = [["COD_TITULO", "NUM_TITULO", "TIPO_TITULO", "DATA_ENTRADA", "VENCIMENTO", "VALOR_TITULO",
             "NOTA_FISCAL", "COMP", "BANCO", "AGENCIA", "CHEQUE", "C3", "CONTA", "STATUS", "REMESSA",
             "DATA_REMESSA", "CPF_CNPJ", "COD_SACADO"]]
    start = datetime.date(2019, 1, 1)
    for i in range(1, BILLS + 1):
        d = rnd.randrange(DRAWEES)
        entry = start + datetime.timedelta(days=i % 1800)
        due = entry + datetime.timedelta(days=30 + i % 60)
        kind = ("DP", "CH", "NP")[i % 3]
        sent = i % 4 == 0
        cheque = kind == "CH"
        rows.append([
            i, 100000 + i, kind, Date(entry.isoformat()), Date(due.isoformat()),
            Amount(rnd.randrange(1000, 5000000) / 100),
            f"NF{i}" if kind == "DP" else None,
            18 if cheque else None, 341 if cheque else None, 1234 if cheque else None,
            500000 + i if cheque else None, "7" if cheque else None, 99887 if cheque else None,
            "E" if sent else "A", i // 100 + 1 if sent else None,
            Date((due + datetime.timedelta(days=1)).isoformat()) if sent else None,
            docs[d], d + 1,
        ])
    return rows


DOCUMENT_COLUMNS = {"CPF_CNPJ", "CNPJ_EMPRESA", "CNPJ_FACTORING"}


def stored_text(column, v):
    """A typed cell as the program keeps it: dd/mm/yyyy, "1234,56", zero-padded documents."""
    if v is None or isinstance(v, str):
        return v
    if isinstance(v, Date):
        y, m, d = v.iso.split("-")
        return f"{d}/{m}/{y}"
    if isinstance(v, Amount):
        cents = round(v.value * 100)
        text = str(cents // 100)
        if cents % 100:
            text += "," + f"{cents % 100:02d}".rstrip("0")
        return text
    if column in DOCUMENT_COLUMNS:
        digits = str(v)
        return digits.zfill(11 if len(digits) <= 11 else 14)
    return str(v)


def as_stored(name, rows):
    header = rows[0]
    return [header] + [[stored_text(header[i], v) for i, v in enumerate(r)] for r in rows[1:]]


def main():
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "/tmp/quelvaris-bench")
    if shutil.which("soffice") is None:
        sys.exit("soffice (LibreOffice) is needed to make the benchmark workbook")
    rnd = random.Random(20240305)
    sacado, docs = drawees(rnd)
    sheets = [
        ("PARAMETROS", [
            ["NOME_EMPRESA", "CNPJ_EMPRESA", "NOME_FACTORING", "CNPJ_FACTORING", "ENDERECO", "BAIRRO",
             "CIDADE", "ESTADO", "CEP", "COD_TITULO", "COD_SACADO"],
            ["EMPRESA MODELO LTDA", 11222333000181, "FACTORING SUL", 12345678000195, "RUA DAS FLORES, 100",
             "CENTRO", "CAMPINAS", "SP", "13000000", BILLS, DRAWEES],
        ]),
        ("SACADO", sacado),
        ("TITULO", bills(rnd, docs)),
        ("REMESSA", [["SEQUENCIAL", "TESTE"], [BILLS // 100 + 1, None]]),
    ]
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, content in (("Quelvaris", [(n, as_stored(n, rows)) for n, rows in sheets]),
                              ("Quelvaris-typed", sheets)):
            src = os.path.join(work, name + ".fods")
            with open(src, "w", encoding="utf-8") as f:
                f.write(fods(content))
            subprocess.run(["soffice", "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                            "--headless", "--convert-to", "xls:MS Excel 97", "--outdir", work, src],
                           check=True, stdout=subprocess.DEVNULL)
            shutil.copyfile(os.path.join(work, name + ".xls"), os.path.join(out, name + ".xls"))
            print(os.path.join(out, name + ".xls"))


if __name__ == "__main__":
    main()
