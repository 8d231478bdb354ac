#pragma once

// Authorised NF-e files for the tests, made from one hand-written file of the 4.00 layout
// (tests/data/nfe/nfe-1234.xml): NF-e 1234 of the company 11222333000181 to the buyer
// 44333222000100, two duplicatas of 617,25. Edits change what a test needs; rekey() then writes the
// access key that agrees with the edited invoice, computed here independently of the program.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>

namespace NfeFixture {

using Edits = QList<QPair<QByteArray, QByteArray>>;

inline QByteArray file(const QString& dataDir, const QString& name)
{
    QFile f(dataDir + QStringLiteral("/nfe/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return f.readAll();
}

// Modulo 11, weights 2 to 9 from the right, each character its code minus 48.
inline int keyDigit(const QByteArray& first43)
{
    int sum = 0, weight = 2;
    for (qsizetype i = first43.size() - 1; i >= 0; --i) {
        sum += (first43[i] - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    return sum % 11 < 2 ? 0 : 11 - sum % 11;
}

inline QByteArray tag(const QByteArray& xml, const char* name, qsizetype from = 0)
{
    const QByteArray open = QByteArray(QByteArray("<") + name + ">");
    const qsizetype start = xml.indexOf(open, from);
    if (start < 0)
        return {};
    const qsizetype end = xml.indexOf(QByteArray(QByteArray("</") + name + ">"), start);
    return xml.mid(start + open.size(), end - start - open.size());
}

// The key of the invoice as edited, written into infNFe's Id, the protocol and cDV.
inline QByteArray rekey(QByteArray xml)
{
    const qsizetype emit = xml.indexOf("<emit>");
    QByteArray issuer = tag(xml, "CNPJ", emit);
    const QByteArray cpf = tag(xml.mid(emit, xml.indexOf("</emit>") - emit), "CPF");
    if (!cpf.isEmpty())
        issuer = "000" + cpf;
    const QByteArray issued = tag(xml, "dhEmi");
    const QByteArray first43 = tag(xml, "cUF") + issued.mid(2, 2) + issued.mid(5, 2) + issuer +
                               tag(xml, "mod") + tag(xml, "serie").rightJustified(3, '0') +
                               tag(xml, "nNF").rightJustified(9, '0') + tag(xml, "tpEmis") +
                               tag(xml, "cNF").rightJustified(8, '0');
    const QByteArray digit = QByteArray::number(keyDigit(first43));
    const QByteArray key = first43 + digit;
    static const QRegularExpression id(QStringLiteral("NFe[0-9A-Z]{44}"));
    static const QRegularExpression prot(QStringLiteral("<chNFe>[0-9A-Z]{44}</chNFe>"));
    static const QRegularExpression cdv(QStringLiteral("<cDV>[0-9]</cDV>"));
    QString text = QString::fromUtf8(xml);
    text.replace(id, QStringLiteral("NFe") + QString::fromLatin1(key));
    text.replace(prot, QStringLiteral("<chNFe>%1</chNFe>").arg(QString::fromLatin1(key)));
    text.replace(cdv, QStringLiteral("<cDV>%1</cDV>").arg(QString::fromLatin1(digit)));
    return text.toUtf8();
}

inline QByteArray keyOf(const QByteArray& xml)
{
    return tag(xml, "chNFe");
}

inline QByteArray edited(QByteArray xml, const Edits& edits)
{
    for (const auto& [from, to] : edits) {
        if (!xml.contains(from))
            qFatal("fixture edit: %s not found", from.constData());
        xml.replace(from, to);
    }
    return xml;
}

// NF-e number n of the base file, to buyer (a valid CNPJ or CPF), with its own key.
inline QByteArray invoice(const QByteArray& base, int n, const QByteArray& buyer = "44333222000100")
{
    const QByteArray number = QByteArray::number(n);
    QByteArray xml = edited(base, {{"<nNF>1234</nNF>", QByteArray("<nNF>" + number + "</nNF>")},
                                   {"<nFat>1234</nFat>", QByteArray("<nFat>" + number + "</nFat>")}});
    if (buyer.size() == 11)
        xml.replace("<CNPJ>44333222000100</CNPJ>", QByteArray("<CPF>" + buyer + "</CPF>"));
    else
        xml.replace("<CNPJ>44333222000100</CNPJ>", QByteArray("<CNPJ>" + buyer + "</CNPJ>"));
    return rekey(xml);
}

// The cancellation event of the invoice xml.
inline QByteArray cancellation(const QByteArray& event, const QByteArray& xml)
{
    QByteArray out = event;
    out.replace("35260311222333000181550010000012341123456785", keyOf(xml));
    return out;
}

} // namespace NfeFixture
