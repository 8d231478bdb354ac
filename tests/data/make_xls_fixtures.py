#!/usr/bin/env python3
"""Makes the legacy workbook fixtures of tst_xlsimport.

The sheets are written as flat ODF spreadsheets, where each cell's type (text, number, date) is
explicit, and LibreOffice turns them into Excel 97-2003 workbooks, so the fixtures carry what a
real spreadsheet program writes (RK and NUMBER records, shared strings, date formats).

Run once after changing the fixtures; needs LibreOffice (soffice) only here, not in the tests:
    python3 tests/data/make_xls_fixtures.py [NAME...]
Without names every fixture is made again; with names (xlsimport_typed, ...) only those, so the
others keep their bytes. Each workbook's flat ODF source (NAME.fods) is written beside it;
    python3 tests/data/make_xls_fixtures.py --sources
writes only those.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <number:date-style style:name="NDATE">
   <number:day number:style="long"/><number:text>/</number:text>
   <number:month number:style="long"/><number:text>/</number:text>
   <number:year number:style="long"/>
  </number:date-style>
  <number:number-style style:name="NAMOUNT">
   <number:number number:decimal-places="2" number:min-integer-digits="1" number:grouping="true"/>
  </number:number-style>
  <number:date-style style:name="NDATETIME">
   <number:day number:style="long"/><number:text>/</number:text>
   <number:month number:style="long"/><number:text>/</number:text>
   <number:year number:style="long"/><number:text> </number:text>
   <number:hours number:style="long"/><number:text>:</number:text>
   <number:minutes number:style="long"/>
  </number:date-style>
  <number:date-style style:name="NLONGDATE">
   <number:day number:style="long"/><number:text> de </number:text>
   <number:month number:textual="true" number:style="long"/><number:text> de </number:text>
   <number:year number:style="long"/>
  </number:date-style>
  <number:time-style style:name="NTIME">
   <number:hours number:style="long"/><number:text>:</number:text>
   <number:minutes number:style="long"/><number:text>:</number:text>
   <number:seconds number:style="long"/>
  </number:time-style>
  <number:number-style style:name="NDAYS">
   <number:number number:decimal-places="0" number:min-integer-digits="1"/><number:text> dias</number:text>
  </number:number-style>
  <number:number-style style:name="NREDP">
   <number:number number:decimal-places="0" number:min-integer-digits="1"/>
  </number:number-style>
  <number:number-style style:name="NRED">
   <style:text-properties fo:color="#ff0000"/><number:text>-</number:text>
   <number:number number:decimal-places="0" number:min-integer-digits="1"/>
   <style:map style:condition="value()&gt;=0" style:apply-style-name="NREDP"/>
  </number:number-style>
  <style:style style:name="ceDate" style:family="table-cell" style:data-style-name="NDATE"/>
  <style:style style:name="ceLongDate" style:family="table-cell" style:data-style-name="NLONGDATE"/>
  <style:style style:name="ceTime" style:family="table-cell" style:data-style-name="NTIME"/>
  <style:style style:name="ceDays" style:family="table-cell" style:data-style-name="NDAYS"/>
  <style:style style:name="ceRed" style:family="table-cell" style:data-style-name="NRED"/>
  <style:style style:name="ceDateTime" style:family="table-cell" style:data-style-name="NDATETIME"/>
  <style:style style:name="ceAmount" style:family="table-cell" style:data-style-name="NAMOUNT"/>
 </office:automatic-styles>
 <office:body>
  <office:spreadsheet>
"""

# The date system of the workbook: LibreOffice saves a null date of 1904-01-01 as the 1904 system.
NULL_DATE_1904 = """   <table:calculation-settings><table:null-date table:date-value="1904-01-01"/></table:calculation-settings>
"""

TAIL = """  </office:spreadsheet>
 </office:body>
</office:document>
"""


class Date:
    """A date cell (ISO text), shown dd/mm/yyyy."""

    def __init__(self, iso):
        self.iso = iso


class DateTime:
    """A date-and-time cell (ISO text with the time), shown dd/mm/yyyy hh:mm."""

    def __init__(self, iso):
        self.iso = iso


class Styled:
    """A number cell in one of the formats above: "ceDays" (0" dias"), "ceRed" (0;[RED]-0)."""

    def __init__(self, style, value):
        self.style = style
        self.value = value


class LongDate:
    """A date cell shown as "5 de março de 2024": quoted words around the codes."""

    def __init__(self, iso):
        self.iso = iso


class Time:
    """A time-of-day cell (hh:mm:ss)."""

    def __init__(self, hms):
        self.hms = hms


class Formula:
    """A cell computed by a formula (OpenFormula text), with the number it shows."""

    def __init__(self, expression, value):
        self.expression = expression
        self.value = value


class Amount:
    """A number cell formatted with two decimals, as an amount column is typed."""

    def __init__(self, value):
        self.value = value


def cell(v):
    if v is None:
        return "<table:table-cell/>"
    if isinstance(v, Date):
        return ('<table:table-cell table:style-name="ceDate" office:value-type="date" '
                f'office:date-value="{v.iso}"/>')
    if isinstance(v, DateTime):
        return ('<table:table-cell table:style-name="ceDateTime" office:value-type="date" '
                f'office:date-value="{v.iso}"/>')
    if isinstance(v, LongDate):
        return ('<table:table-cell table:style-name="ceLongDate" office:value-type="date" '
                f'office:date-value="{v.iso}"/>')
    if isinstance(v, Time):
        h, m, sec = v.hms.split(":")
        return ('<table:table-cell table:style-name="ceTime" office:value-type="time" '
                f'office:time-value="PT{h}H{m}M{sec}S"/>')
    if isinstance(v, Styled):
        return (f'<table:table-cell table:style-name="{v.style}" office:value-type="float" '
                f'office:value="{v.value!r}"/>')
    if isinstance(v, Formula):
        return (f'<table:table-cell table:formula="{escape(v.expression)}" office:value-type="float" '
                f'office:value="{v.value!r}"/>')
    if isinstance(v, Amount):
        return ('<table:table-cell table:style-name="ceAmount" office:value-type="float" '
                f'office:value="{v.value!r}"/>')
    if isinstance(v, (int, float)):
        return f'<table:table-cell office:value-type="float" office:value="{v!r}"/>'
    return f'<table:table-cell office:value-type="string"><text:p>{escape(v)}</text:p></table:table-cell>'


def sheet(name, rows):
    out = [f'   <table:table table:name="{escape(name)}">\n']
    for r in rows:
        cells = "".join(cell(v) for v in r) if r else "<table:table-cell/>"
        out.append(f"    <table:table-row>{cells}</table:table-row>\n")
    out.append("   </table:table>\n")
    return "".join(out)


def fods(sheets, dates1904=False):
    return (HEAD + (NULL_DATE_1904 if dates1904 else "") + "".join(sheet(n, rows) for n, rows in sheets)
            + TAIL)


def soffice(workdir, *args):
    profile = "file://" + os.path.join(workdir, "profile")
    subprocess.run(["soffice", f"-env:UserInstallation={profile}", "--headless", *args],
                   check=True, stdout=subprocess.DEVNULL)


def write_source(name, sheets):
    """The flat ODF sheet a fixture is converted from, kept beside it."""
    src = os.path.join(HERE, name + ".fods")
    with open(src, "w", encoding="utf-8") as f:
        f.write(fods(sheets, name in DATES_1904))
    return src


def convert(workdir, name, sheets):
    src = os.path.join(workdir, name + ".fods")
    shutil.copyfile(write_source(name, sheets), src)
    soffice(workdir, "--convert-to", "xls:MS Excel 97", "--outdir", workdir, src)
    shutil.copyfile(os.path.join(workdir, name + ".xls"), os.path.join(HERE, name + ".xls"))


# Saving with a password has no command-line switch; a Basic macro in the throwaway profile does it.
ENCRYPT_MODULE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE script:module PUBLIC "-//OpenOffice.org//DTD OfficeDocument 1.0//EN" "module.dtd">
<script:module xmlns:script="http://openoffice.org/2000/script" script:name="Module1"
 script:language="StarBasic">
Sub SaveWithPassword(src As String, dst As String, password As String)
  Dim load(0) As New com.sun.star.beans.PropertyValue
  load(0).Name = &quot;Hidden&quot;
  load(0).Value = True
  doc = StarDesktop.loadComponentFromURL(ConvertToURL(src), &quot;_blank&quot;, 0, load())
  Dim store(1) As New com.sun.star.beans.PropertyValue
  store(0).Name = &quot;FilterName&quot;
  store(0).Value = &quot;MS Excel 97&quot;
  store(1).Name = &quot;Password&quot;
  store(1).Value = password
  doc.storeToURL(ConvertToURL(dst), store())
  doc.close(True)
End Sub
</script:module>
"""


def convert_with_password(workdir, name, sheets, password):
    # The first run of soffice lays out the profile, Standard library included; the module then
    # takes the place of its empty Module1.
    convert(workdir, name, sheets)
    module = os.path.join(workdir, "profile", "user", "basic", "Standard", "Module1.xba")
    with open(module, "w", encoding="utf-8") as f:
        f.write(ENCRYPT_MODULE)
    src = os.path.join(workdir, name + ".xls")
    dst = os.path.join(workdir, name + "-senha.xls")
    soffice(workdir, f'macro:///Standard.Module1.SaveWithPassword("{src}","{dst}","{password}")')
    if not os.path.exists(dst):
        sys.exit("LibreOffice did not save " + name + " with a password")
    shutil.copyfile(dst, os.path.join(HERE, name + ".xls"))


# Mixed-case sheet and column names, columns in another order, a trailing "$", extra columns,
# date cells, numeric document numbers that lost their leading zeros, amounts with decimals and an
# empty row; no REMESSA sheet.
LEGACY = [
    ("Parametros", [
        ["cnpj_empresa", "Nome_Empresa", "COD_TITULO", "cod_sacado", "Estado", "CNPJ_FACTORING",
         "Nome_Factoring", "Endereco", "bairro", "Cidade", "Cep", "OBSERVACAO"],
        [123456000190, "EMPRESA MODELO LTDA", 41, 12, "SP", 11222333000181, "FACTORING SUL",
         "RUA DAS FLORES, 100", "CENTRO", "SÃO PAULO", "01310100", "não importar"],
    ]),
    ("sacado", [
        ["Cod_Sacado", "NOME_SACADO", "cpf_cnpj", "Status", "Cidade", "Estado", "FONE", "Anotacao"],
        [1, "JOSÉ DA SILVA", 1234567890, "A", "CAMPINAS", "SP", 1933334444, "cliente antigo"],
        [2, "COMÉRCIO XYZ LTDA", 1234567000108, "A", "SANTOS", "SP", None, None],
        [3, "MARIA SOUZA", "00098765432", "I", None, "RJ", None, None],
        [4, "PEDRO LIMA", 98765432, "A", None, "MG", None, None],
    ]),
    ("Titulo$", [
        ["COD_TITULO", "num_titulo", "Tipo_Titulo", "DATA_ENTRADA", "Vencimento", "VALOR_TITULO",
         "cpf_cnpj", "cod_sacado", "STATUS", "remessa", "DATA_REMESSA", "Comentario"],
        [1, "NF-100", "DP", Date("2024-03-05"), Date("2024-04-05"), Amount(1234.56), 1234567890, 1,
         "A", None, None, "primeiro"],
        [],
        [2, 200, "CH", "06/03/2024", Date("2024-12-31"), Amount(1500), "01234567000108", 2, "E", 7,
         Date("2024-03-10"), None],
        [3, "300", "NP", Date("2024-01-15"), Date("2024-02-29"), "99,9", 1234567000108, 2, "A",
         None, None, None],
        [4, 400, "DP", Date("2023-12-01"), Date("2024-01-01"), 0.1, 98765432, 4, "I", None, None,
         None],
    ]),
]

# Cells as a spreadsheet user types them beyond the legacy workbook: postal codes that became
# numbers and lost their leading zero, date cells carrying a time of day (in the date columns the
# time goes; elsewhere it stays), a formula in a column the table does not take.
TYPED = [
    ("PARAMETROS", [
        ["NOME_EMPRESA", "CNPJ_EMPRESA", "CEP", "COD_TITULO", "COD_SACADO"],
        ["EMPRESA", 11222333000181, 1310100, 2, 2],
    ]),
    ("SACADO", [
        ["COD_SACADO", "NOME_SACADO", "CPF_CNPJ", "CEP", "STATUS", "NOTA"],
        [1, "ANA COSTA", 12345678909, 1001000, "A", Formula("of:=2+3", 5)],
        [2, "BRUNO LIMA", 11222333000181, 13010100, "A", None],
        [3, "CARLA DIAS", 11144477735, "01310-100", "A", None],
    ]),
    ("TITULO", [
        ["COD_TITULO", "NUM_TITULO", "DATA_ENTRADA", "VENCIMENTO", "DATA_REMESSA", "CPF_CNPJ"],
        [1, DateTime("2024-03-05T14:30:00"), DateTime("2024-03-05T14:30:00"),
         DateTime("2024-04-05T00:00:00"), DateTime("2024-03-10T09:15:00"), 12345678909],
    ]),
]

# Only REMESSA and SACADO: PARAMETROS and TITULO are missing.
REMESSA_ONLY = [
    ("REMESSA", [
        ["SEQUENCIAL", "TESTE"],
        [7, "x"],
    ]),
    ("SACADO", [
        ["COD_SACADO", "NOME_SACADO", "CPF_CNPJ", "STATUS"],
        [1, "ANA COSTA", 12345678909, "A"],
    ]),
]

# A value that no rule converts, after rows that did convert: the whole import must go.
BAD_CPF = [
    ("PARAMETROS", [
        ["NOME_EMPRESA", "CNPJ_EMPRESA", "COD_TITULO", "COD_SACADO"],
        ["EMPRESA", "11222333000181", 0, 2],
    ]),
    ("SACADO", [
        ["COD_SACADO", "NOME_SACADO", "CPF_CNPJ", "STATUS"],
        [1, "ANA COSTA", 12345678909, "A"],
        [2, "BRUNO", 1234.5, "A"],
    ]),
]

BAD_CNPJ = [
    ("TITULO", [
        ["COD_TITULO", "VALOR_TITULO"],
        [1, Amount(10)],
    ]),
    ("PARAMETROS", [
        ["NOME_EMPRESA", "CNPJ_EMPRESA", "COD_TITULO", "COD_SACADO"],
        ["EMPRESA", 123456789012345, 0, 0],
    ]),
]

# A formula where the table takes the value: the reader sees no value there, so the import stops
# rather than leave the amount empty. The formula of the first row sits in a column the table does
# not take and is no obstacle.
FORMULA = [
    ("TITULO", [
        ["COD_TITULO", "VALOR_TITULO", "CONTA_CORRENTE"],
        [1, Amount(10), Formula("of:=[.B2]*2", 20)],
        [2, Formula("of:=[.B2]+5", 15), None],
    ]),
]

# The legacy program's workbook, saved with a password to open it.
PASSWORD = [
    ("PARAMETROS", [
        ["NOME_EMPRESA", "CNPJ_EMPRESA", "COD_TITULO", "COD_SACADO"],
        ["EMPRESA", "11222333000181", "0", "0"],
    ]),
]

# Empty texts (a string cell with nothing in it) in every table, beside values and alone in a row,
# and an alphanumeric CNPJ typed as text;
# REMESSA is the row "12 | empty text" that once made the whole workbook unreadable.
EMPTY_TEXTS = [
    ("PARAMETROS", [
        ["NOME_EMPRESA", "CNPJ_EMPRESA", "BAIRRO", "COD_TITULO", "COD_SACADO"],
        ["EMPRESA", 11222333000181, "", 2, 2],
    ]),
    ("SACADO", [
        ["COD_SACADO", "NOME_SACADO", "CIDADE", "FONE", "STATUS"],
        [1, "ANA COSTA", "", "", "A"],
        ["", "", "", "", ""],
        [2, "", "SANTOS", None, "A"],
    ]),
    ("TITULO", [
        ["COD_TITULO", "NUM_TITULO", "DATA_ENTRADA", "VALOR_TITULO", "CPF_CNPJ", "REMESSA"],
        [1, "", Date("2024-03-05"), Amount(10), "", ""],
        [2, "NF-2", Date("2024-03-06"), Amount(20), "12ABC34501DE35", 3],
    ]),
    ("REMESSA", [
        ["SEQUENCIAL", "TESTE"],
        [12, ""],
    ]),
]


def long_text(pattern, length):
    return (pattern * (length // len(pattern) + 1))[:length]


# Names that only the 16-bit string form holds ("Ł", "€", "Ő") beside names that fit the 8-bit one
# ("Ã", "Ç"), enough of them for the shared-string table to go on in CONTINUE records, and two texts
# longer than a record, one of each form, that a CONTINUE splits in the middle.
LONG_TEXT_8BIT = long_text("AÇÃO ÊXITO ", 9000)
LONG_TEXT_16BIT = long_text("ŁÓDŹ € ŐRSÉG ", 7000)


def drawee_name(i):
    return f"SACADO {i} " + ("ŁUKASZ Ő €" if i % 3 == 0 else "JOÃO D'ÁVILA ÇÉU")


LONG_SST = [
    ("SACADO", [["COD_SACADO", "NOME_SACADO", "ENDERECO"]]
     + [[i, drawee_name(i), None] for i in range(1, 801)]
     + [[801, "TEXTO LONGO 8 BITS", LONG_TEXT_8BIT], [802, "TEXTO LONGO 16 BITS", LONG_TEXT_16BIT]]),
]

# Date cells and numbers whose formats hold letters that are no dates: the same cells in the 1900
# date system and in the 1904 one, where the numbers behind them differ by 1462 days.
DATES = [
    ("TITULO", [
        ["COD_TITULO", "DATA_ENTRADA", "VENCIMENTO", "DATA_REMESSA", "NUM_TITULO", "NOTA_FISCAL", "REMESSA"],
        [1, Date("2024-03-05"), Date("2024-02-29"), DateTime("2024-03-10T09:15:00"), Time("14:30:00"),
         LongDate("2024-03-05"), Styled("ceRed", 7)],
        [Styled("ceDays", 2), Date("1904-01-01"), Date("2000-02-29"), Date("2099-12-31"),
         DateTime("1999-12-31T23:59:59"), Date("1904-01-02"), Styled("ceRed", -3)],
    ]),
]

DATES_1904 = {"xlsimport_dates_1904"}

WORKBOOKS = {
    "xlsimport_legacy": LEGACY,
    "xlsimport_typed": TYPED,
    "xlsimport_remessa_only": REMESSA_ONLY,
    "xlsimport_bad_cpf": BAD_CPF,
    "xlsimport_bad_cnpj": BAD_CNPJ,
    "xlsimport_formula": FORMULA,
    "xlsimport_empty_texts": EMPTY_TEXTS,
    "xlsimport_long_sst": LONG_SST,
    "xlsimport_dates_1900": DATES,
    "xlsimport_dates_1904": DATES,
}


def truncated():
    """A workbook cut short, as after an interrupted copy."""
    with open(os.path.join(HERE, "xlsimport_legacy.xls"), "rb") as f:
        data = f.read()
    with open(os.path.join(HERE, "xlsimport_truncated.xls"), "wb") as f:
        f.write(data[:len(data) // 2])


def not_a_workbook():
    """A file that only carries the name."""
    with open(os.path.join(HERE, "xlsimport_not_a_workbook.xls"), "wb") as f:
        f.write(b"NOME;CPF\nJOSE;123\n")


def bad_string_index():
    """A text cell that points past the end of the shared strings."""
    with open(os.path.join(HERE, "xlsimport_empty_texts.xls"), "rb") as f:
        data = f.read()
    # LABELSST of SACADO row 4, column 3: row, column, XF 15, string 13.
    cell = bytes.fromhex("fd000a00030002000f000d000000")
    if data.count(cell) != 1:
        sys.exit("xlsimport_empty_texts.xls no longer holds the cell that xlsimport_bad_string_index changes")
    with open(os.path.join(HERE, "xlsimport_bad_string_index.xls"), "wb") as f:
        f.write(data.replace(cell, cell[:10] + bytes.fromhex("ff7f0000")))


def compound_file(stream):
    """A compound file (OLE2, 512-byte sectors) holding one stream, "Workbook": the FAT in sector 0,
    the directory in sector 1, the stream from sector 2 on."""
    stream += b"\0" * (-len(stream) % 512)
    sectors = len(stream) // 512
    if len(stream) < 4096 or sectors > 126:
        sys.exit("the workbook stream must hold 4096 to 64512 bytes")
    end, free = 0xFFFFFFFE, 0xFFFFFFFF
    fat = [0xFFFFFFFD, end] + [3 + i for i in range(sectors - 1)] + [end]
    fat += [free] * (128 - len(fat))
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16
              + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
              + struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, end, 0, end, 0)
              + struct.pack("<109I", 0, *([free] * 108)))

    def entry(name, kind, child, start, size):
        encoded = name.encode("utf-16-le") + b"\0\0" if name else b""
        return (encoded.ljust(64, b"\0") + struct.pack("<HBBIII", len(encoded), kind, 1 if kind else 0,
                                                       free, free, child)
                + b"\0" * 36 + struct.pack("<IQ", start, size))

    directory = (entry("Root Entry", 5, 1, end, 0) + entry("Workbook", 2, free, 2, len(stream))
                 + entry("", 0, free, 0, 0) * 2)
    return header + struct.pack("<128I", *fat) + directory + stream


# Workbooks written record by record, for what LibreOffice never writes: strings split as Excel
# splits them, LABEL and BOOLERR records, built-in date formats, days near the 1900 leap-year bug.
def record(kind, data):
    return struct.pack("<HH", kind, len(data)) + data


def string_header(count, options, runs=None, phonetic=None):
    out = struct.pack("<HB", count, options)
    if runs is not None:
        out += struct.pack("<H", runs)
    if phonetic is not None:
        out += struct.pack("<I", phonetic)
    return out


def whole_string(text):
    if all(ord(c) < 256 for c in text):
        return string_header(len(text), 0) + text.encode("latin-1")
    return string_header(len(text), 1) + text.encode("utf-16-le")


def label(row, col, text):
    return record(0x0204, struct.pack("<HHH", row, col, 0) + whole_string(text))


def rk(row, col, value, xf=0):
    return record(0x027E, struct.pack("<HHHI", row, col, xf, value << 2 | 2))


def number(row, col, value, xf=0):
    return record(0x0203, struct.pack("<HHHd", row, col, xf, value))


def boolerr(row, col, value, error=False):
    return record(0x0205, struct.pack("<HHHBB", row, col, 0, value, 1 if error else 0))


def labelsst(row, col, index):
    return record(0x00FD, struct.pack("<HHHI", row, col, 0, index))


def biff_workbook(name, sheets, sst=(), formats=(), xf_formats=(0,)):
    """sheets: (name, cell records); sst: the SST record's data and then each CONTINUE's;
    formats: (number, format string); xf_formats: the format of each XF, in order."""
    def globals_(offsets):
        out = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0, 0, 0, 0x0600))
        out += b"".join(record(0x041E, struct.pack("<H", n) + whole_string(f)) for n, f in formats)
        out += b"".join(record(0x00E0, struct.pack("<HH", 0, f) + b"\0" * 16) for f in xf_formats)
        for (sheet_name, _), offset in zip(sheets, offsets):
            name_field = whole_string(sheet_name)  # a one-byte count here
            out += record(0x0085, struct.pack("<IBB", offset, 0, 0) + name_field[:1] + name_field[2:])
        if sst:
            out += record(0x00FC, sst[0]) + b"".join(record(0x003C, piece) for piece in sst[1:])
        return out + record(0x000A, b"")

    bof = record(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0, 0, 0, 0x0600))
    cell_lists = [list(cells) for _, cells in sheets]
    size = len(globals_([0] * len(sheets))) + sum(len(bof) + 18 + 24 * len(c) + sum(map(len, c)) + 4
                                                  for c in cell_lists)
    # A stream under 4096 bytes would go to the mini stream; blank cells fill it up.
    cell_lists[-1] += [record(0x0201, struct.pack("<HHH", 1000 + i, 200, 0))
                       for i in range(max(0, 4096 - size) // 10 + 1)]

    def dimensions(cells):
        # Every cell record here starts with its row and column.
        places = [struct.unpack_from("<HH", c, 4) for c in cells]
        rows, cols = [r for r, _ in places], [c for _, c in places]
        return record(0x0200, struct.pack("<IIHHH", min(rows), max(rows) + 1, min(cols), max(cols) + 1, 0))

    def row_records(cells):
        # A ROW record for each row with cells, with the columns they span, as Excel writes them.
        spans = {}
        for r, c in (struct.unpack_from("<HH", cell, 4) for cell in cells):
            first, last = spans.get(r, (c, c))
            spans[r] = (min(first, c), max(last, c))
        return b"".join(record(0x0208, struct.pack("<HHHHHHI", r, first, last + 1, 0xFF, 0, 0, 0x100))
                        for r, (first, last) in sorted(spans.items()))

    bodies = [bof + dimensions(cells) + row_records(cells) + b"".join(cells) for cells in cell_lists]
    offsets, at = [], len(globals_([0] * len(sheets)))
    for body in bodies:
        offsets.append(at)
        at += len(body) + 4
    stream = globals_(offsets) + b"".join(body + record(0x000A, b"") for body in bodies)
    with open(os.path.join(HERE, name + ".xls"), "wb") as f:
        f.write(compound_file(stream))


def mixed_string_forms():
    """Shared strings split as Excel splits them, which LibreOffice never does: a text that starts in
    the 8-bit form and goes on in the 16-bit one, formatting runs and a phonetic reading cut by a
    CONTINUE record, a CONTINUE between two strings and one right after a string's header."""
    runs = b"".join(struct.pack("<HH", i, 0) for i in range(3))  # three runs of font 0
    phonetic = bytes(range(20))
    sst = [
        struct.pack("<II", 9, 8) + whole_string("COD_SACADO") + whole_string("NOME_SACADO")
        + string_header(12, 0) + "JOSÉ ".encode("latin-1"),  # then "ŁUKASZ!" in 16 bits
        b"\x01" + "ŁUKASZ!".encode("utf-16-le") + string_header(10, 0x0C, 3, len(phonetic))
        + b"ANA MARIA " + runs[:5],
        runs[5:] + phonetic,  # runs and the reading go on without an options byte
        whole_string("ÚLTIMO") + string_header(5, 0x01),  # the characters start in the next record
        b"\x00" + b"FINAL" + whole_string("") + whole_string("Ő€ŁŐ"),
    ]
    cells = [labelsst(0, 0, 0), labelsst(0, 1, 1)]
    for row in range(1, 7):
        cells += [rk(row, 0, row), labelsst(row, 1, row + 1)]
    biff_workbook("xlsimport_mixed_string_forms", [("SACADO", cells)], sst)


# XF 1: built-in 14 (a date); 2: built-in 22 (date and time); 3: built-in 18 (h:mm AM/PM);
# 4: a custom format whose letters sit in quotes and brackets, no date.
FORMAT_XFS = dict(formats=[(164, '[Blue]0" dias úteis"')], xf_formats=(0, 14, 22, 18, 164))
TITULO_HEADER = [label(0, c, n) for c, n in enumerate(
    ["COD_TITULO", "DATA_ENTRADA", "VENCIMENTO", "NUM_TITULO", "NOTA_FISCAL", "TIPO_TITULO", "REMESSA",
     "VALOR_TITULO"])]


def builtin_formats():
    """Built-in date formats and the days around the 29 February 1900 that never was; texts in
    LABEL records, a boolean."""
    rows = [
        [rk(1, 0, 1), number(1, 1, 59, 1), number(1, 2, 61, 1), number(1, 3, 45356.604166666664, 2),
         number(1, 4, 0.75, 3), boolerr(1, 5, 1), number(1, 6, 12, 4), label(1, 7, "R$ 1,00 ÁÉ")],
        [rk(2, 0, 2), number(2, 1, 1, 1), number(2, 2, 2958465, 1), number(2, 3, 45356, 2),
         label(2, 4, "NOTA Ł€"), boolerr(2, 5, 0), label(2, 6, "")],
    ]
    biff_workbook("xlsimport_builtin_formats", [("TITULO", TITULO_HEADER + sum(rows, []))], **FORMAT_XFS)


def leap_day_1900():
    """Day 60 of the 1900 system: 29/02/1900, a day no calendar has."""
    biff_workbook("xlsimport_leap_day_1900", [("TITULO", TITULO_HEADER + [rk(1, 0, 1), number(1, 1, 60, 1)])],
                  **FORMAT_XFS)


def error_cell():
    """A cell holding an error (#DIV/0!) where the table takes the amount."""
    biff_workbook("xlsimport_error_cell",
                  [("TITULO", TITULO_HEADER + [rk(1, 0, 1), rk(2, 0, 2), boolerr(2, 7, 0x07, error=True)])])


OTHERS = {"xlsimport_truncated": truncated, "xlsimport_not_a_workbook": not_a_workbook,
          "xlsimport_bad_string_index": bad_string_index, "xlsimport_mixed_string_forms": mixed_string_forms,
          "xlsimport_builtin_formats": builtin_formats, "xlsimport_leap_day_1900": leap_day_1900,
          "xlsimport_error_cell": error_cell}


def main():
    if sys.argv[1:] == ["--sources"]:  # only the .fods files, no LibreOffice needed
        for name, sheets in WORKBOOKS.items():
            write_source(name, sheets)
        write_source("xlsimport_password", PASSWORD)
        return
    names = sys.argv[1:] or list(WORKBOOKS) + ["xlsimport_password"] + list(OTHERS)
    unknown = [n for n in names if n not in WORKBOOKS and n not in OTHERS and n != "xlsimport_password"]
    if unknown:
        sys.exit("unknown fixture: " + ", ".join(unknown))
    if any(n not in OTHERS for n in names) and shutil.which("soffice") is None:
        sys.exit("soffice (LibreOffice) is needed to make the fixtures")
    with tempfile.TemporaryDirectory() as work:
        for name in names:
            if name in WORKBOOKS:
                convert(work, name, WORKBOOKS[name])
        if "xlsimport_password" in names:
            convert_with_password(work, "xlsimport_password", PASSWORD, "segredo")
    for name in names:
        if name in OTHERS:
            OTHERS[name]()


if __name__ == "__main__":
    main()
