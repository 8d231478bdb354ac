#pragma once

// Store files for the tests of the copies and of the start's check: rows enough to span many
// pages, a file's digest, and a file broken in the middle.
#include "store/Connection.h"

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

} // namespace StoreFileFixture
