#!/usr/bin/env python3
"""Writes the golden files of tst_remittance (remessa_padrao.xml, remessa_cnab.rem) from the field
tables of the two formats, independently of the program's writers.

The remittance: company 11222333000181, number 13; three bills (a duplicata, a cheque and a
promissory note) of two drawees, in this order. Run after changing the fixture:
    python3 tests/data/remessa_golden.py
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))

CNPJ = "11222333000181"
NUMBER = "13"

COLUMNS = [
    ("NOME_SACADO", "SACADO"), ("CPF_CNPJ", "SACADO"), ("ENDERECO", "SACADO"), ("BAIRRO", "SACADO"),
    ("CEP", "SACADO"), ("CIDADE", "SACADO"), ("ESTADO", "SACADO"), ("FONE", "SACADO"),
    ("NUM_TITULO", "TITULO"), ("TIPO_TITULO", "TITULO"), ("DATA_ENTRADA", "TITULO"),
    ("VENCIMENTO", "TITULO"), ("VALOR_TITULO", "TITULO"), ("NOTA_FISCAL", "TITULO"), ("COMP", "TITULO"),
    ("BANCO", "TITULO"), ("AGENCIA", "TITULO"), ("CHEQUE", "TITULO"), ("C3", "TITULO"), ("CONTA", "TITULO"),
]

JOSE = ["JOSÉ DA SILVA", "12345678909", "RUA DAS FLORES, 100", "CENTRO", "01310100", "SÃO PAULO", "SP",
        "1133334444"]
COMERCIO = ["COMÉRCIO & CIA 'XYZ' LTDA", "11444777000161", "AV. BRASIL <1000>", "JARDIM AMÉRICA", "20040002",
            "RIO DE JANEIRO", "RJ", None]

# None is NULL (an absent attribute); "" an empty text.
ROWS = [
    JOSE + ["NF-100", "DP", "05/03/2024", "05/04/2024", "1234,56", "100", None, None, None, None, None, None],
    COMERCIO + ["200", "CH", "06/03/2024", "06/04/2024", "1500", "", "018", "001", "1234", "200", "5", "98765-4"],
    COMERCIO + ["300", "NP", "07/03/2024", "30/04/2024", "99,9", None, None, None, None, None, None, None],
]


def xml_value(v):
    refs = {"'": "&#x27;", '"': "&#x22;", "&": "&#x26;", "<": "&#x3c;", ">": "&#x3e;",
            "\t": "&#x9;", "\r": "&#xD;", "\n": "&#xA;"}
    return "".join(refs.get(c, c) for c in v)


def standard_export():
    lines = [
        "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'",
        "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'",
        "\txmlns:rs='urn:schemas-microsoft-com:rowset'",
        "\txmlns:z='#RowsetSchema'>",
        "<s:Schema id='RowsetSchema'>",
        "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>",
    ]
    for number, (name, table) in enumerate(COLUMNS, start=1):
        lines.append(f"\t\t<s:AttributeType name='{name}' rs:number='{number}' rs:nullable='true' "
                     f"rs:maydefer='true' rs:write='true' rs:basetable='{table}' rs:basecolumn='{name}'>")
        lines.append("\t\t\t<s:datatype dt:type='string' dt:maxLength='255'/>")
        lines.append("\t\t</s:AttributeType>")
    lines += ["\t\t<s:extends type='rs:rowbase'/>", "\t</s:ElementType>", "</s:Schema>", "<rs:data>"]
    for row in ROWS:
        attrs = "".join(f" {name}='{xml_value(v)}'" for (name, _), v in zip(COLUMNS, row) if v is not None)
        lines.append(f"\t<z:row{attrs}/>")
    lines += ["</rs:data>", "</xml>"]
    return "\r\n".join(lines).encode("utf-8")


def left(v, n):
    return (v or "").strip().ljust(n)[:n]


def right(v, n):
    return (v or "").strip().rjust(n)[:n]


def ddmmyyyy(d):
    day, month, year = d.split("/")
    return day.zfill(2) + month.zfill(2) + year


def cents(amount):
    whole, _, fraction = amount.partition(",")
    return str(int(whole) * 100 + int((fraction + "00")[:2]))


def cnab_file():
    out = []
    for r in ROWS:
        v = dict(zip((name for name, _ in COLUMNS), r))
        out.append("Remessa0" + NUMBER)
        p = ("Remessa3" + " " * 5 + "P" + " " * 48 + left(v["NUM_TITULO"], 9) + " " * 6 +
             ddmmyyyy(v["VENCIMENTO"]) + right(cents(v["VALOR_TITULO"]), 15) + " " * 9 +
             ddmmyyyy(v["DATA_ENTRADA"]))
        assert len(p) == 117
        out.append(p)
        q = ("Remessa3" + " " * 5 + "Q" + " " * 5 + left(v["CPF_CNPJ"], 14) + left(v["NOME_SACADO"], 40) +
             left(v["ENDERECO"], 40) + left(v["BAIRRO"], 15) + left(v["CEP"], 8) + left(v["CIDADE"], 15) +
             left(v["ESTADO"], 2) + " " * 2 + left(CNPJ, 14))
        assert len(q) == 169
        out.append(q)
    return "".join(line + "\r\n" for line in out).encode("cp1252")


def main():
    with open(os.path.join(HERE, "remessa_padrao.xml"), "wb") as f:
        f.write(standard_export())
    with open(os.path.join(HERE, "remessa_cnab.rem"), "wb") as f:
        f.write(cnab_file())


if __name__ == "__main__":
    main()
