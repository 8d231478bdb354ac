#pragma once

// Store files for the tests of the copies and of the start's check: rows enough to span many
// pages, a file's digest, a file broken in the middle, and every row of a store to compare.
#include "store/Connection.h"
#include "store/Statement.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

namespace StoreFileFixture {

inline QByteArray digest(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

inline void addDrawees(Connection& c, int from, int count)
{
    Transaction t(c);
    for (int i = from; i < from + count; ++i)
        c.exec(QStringLiteral(
                   "INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) VALUES (?, ?, ?, 'A')"),
               {QString::number(i), QStringLiteral("SACADO %1").arg(i), QString::number(10000000000LL + i)});
    t.commit();
}

// Overwrites pages in the middle of the file: it still opens, but its b-trees are broken.
inline void damage(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    QVERIFY(size > 16 * 4096);
    f.seek(size / 2 / 4096 * 4096);
    f.write(QByteArray(3 * 4096, '\x5A'));
}

// Every row of the four tables in row order, each value quoted and NULL apart from an empty text.
inline QStringList allRows(Connection& c)
{
    QStringList out;
    for (const QString table : {"PARAMETROS", "SACADO", "TITULO", "REMESSA"}) {
        const QStringList columns = Connection::tableColumns(table);
        Statement s(c, QString("SELECT %1 FROM %2 ORDER BY rowid").arg(columns.join(", "), table));
        while (s.step()) {
            QStringList values;
            for (int i = 0; i < columns.size(); ++i)
                values << (s.columnIsNull(i) ? QString("NULL") : "'" + s.columnText(i) + "'");
            out << table + ": " + values.join(", ");
        }
    }
    return out;
}

} // namespace StoreFileFixture
