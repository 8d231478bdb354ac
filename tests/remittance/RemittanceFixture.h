#pragma once

// Rows for the remittance tests, written into a store through bound statements.
#include "store/Connection.h"
#include "store/Query.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariant>

namespace RemittanceFixture {

using Values = QList<QPair<QString, QVariant>>;

inline void insert(Connection& c, const QString& table, const Values& values)
{
    QStringList names;
    QStringList marks;
    QVariantList params;
    for (const auto& v : values) {
        names << v.first;
        marks << QStringLiteral("?");
        params << v.second;
    }
    c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
               .arg(table, names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
           params);
}

// base with the values of more put over it (a column given again takes the later value).
inline Values merged(Values base, const Values& more)
{
    for (const auto& m : more) {
        bool replaced = false;
        for (auto& x : base)
            if (x.first == m.first) {
                x.second = m.second;
                replaced = true;
            }
        if (!replaced)
            base << m;
    }
    return base;
}

inline void drawee(Connection& c, const QString& cod, const QString& nome, const QString& cpf,
                   const Values& more = {})
{
    insert(c, QStringLiteral("SACADO"),
           merged({{"COD_SACADO", cod}, {"NOME_SACADO", nome}, {"CPF_CNPJ", cpf}, {"STATUS", "A"}}, more));
}

// An active duplicata unless more says otherwise.
inline void bill(Connection& c, const QString& cod, const QString& num, const QString& entrada,
                 const QString& cpf, const Values& more = {})
{
    insert(c, QStringLiteral("TITULO"),
           merged({{"COD_TITULO", cod},
                   {"NUM_TITULO", num},
                   {"TIPO_TITULO", "DP"},
                   {"DATA_ENTRADA", entrada},
                   {"VENCIMENTO", "30/04/2024"},
                   {"VALOR_TITULO", "100"},
                   {"STATUS", "A"},
                   {"CPF_CNPJ", cpf}},
                  more));
}

inline void company(Connection& c, const QString& cnpj)
{
    c.exec(QStringLiteral("UPDATE PARAMETROS SET CNPJ_EMPRESA = ?"), {cnpj});
}

inline void sequencial(Connection& c, const QVariant& value)
{
    c.exec(QStringLiteral("DELETE FROM REMESSA"));
    insert(c, QStringLiteral("REMESSA"), {{"SEQUENCIAL", value}});
}

// The first column of every row of sql, NULL read as "<null>".
inline QStringList column(Connection& c, const QString& sql)
{
    Query q(&c);
    q.setSql(sql);
    q.open();
    QStringList out;
    for (int r = 0; r < q.recordCount(); ++r)
        out << (q.value(r, 0).isNull() ? QStringLiteral("<null>") : q.value(r, 0));
    return out;
}

// Every bill as "COD_TITULO:STATUS", in code order.
inline QStringList billStatuses(Connection& c)
{
    return column(c, QStringLiteral("SELECT COD_TITULO || ':' || STATUS FROM TITULO ORDER BY COD_TITULO"));
}

// The remittance counter as stored; empty while REMESSA has no row.
inline QString sequencialNow(Connection& c)
{
    return c.scalar(QStringLiteral("SELECT SEQUENCIAL FROM REMESSA"));
}

// The folders the two file models are written to, as an installation has them.
inline void makeOutputFolders(const QString& appDir)
{
    QDir(appDir).mkpath(QStringLiteral("Pendentes"));
    QDir(appDir).mkpath(QStringLiteral("Remessa"));
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace RemittanceFixture
