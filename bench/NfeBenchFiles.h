#pragma once

// The folders of NF-e files the NF-e benchmarks read: count files (count/MM/nfe-N.xml, two duplicatas
// each, 500 buyers) made once from the tests' fixture into $QUELVARIS_BENCH_DIR/nfe (or
// /tmp/quelvaris-bench/nfe).
#include "nfe/NfeFixture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace NfeBenchFiles {

inline QString benchDir()
{
    const QByteArray env = qgetenv("QUELVARIS_BENCH_DIR");
    return (env.isEmpty() ? QStringLiteral("/tmp/quelvaris-bench") : QString::fromLocal8Bit(env)) +
           QStringLiteral("/nfe");
}

inline QByteArray cnpj(int i)
{
    QByteArray base = QByteArray::number(10000000 + i) + "0001";
    for (int round = 0; round < 2; ++round) {
        const int weights[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
        const int offset = round == 0 ? 1 : 0;
        int sum = 0;
        for (int k = 0; k < base.size(); ++k)
            sum += (base[k] - '0') * weights[k + offset];
        base += QByteArray::number(sum % 11 < 2 ? 0 : 11 - sum % 11);
    }
    return base;
}

// The folder of count files (count/MM/nfe-N.xml), made when missing.
inline QString folderOf(int count)
{
    const QString dir = benchDir() + QStringLiteral("/%1").arg(count);
    if (QFile::exists(dir + QStringLiteral("/ready")))
        return dir;
    QDir(dir).removeRecursively();
    const QByteArray base =
        NfeFixture::file(QStringLiteral(QUELVARIS_TEST_DATA), QStringLiteral("nfe-1234.xml"));
    for (int n = 1; n <= count; ++n) {
        const QString month = QStringLiteral("%1").arg(1 + n % 12, 2, 10, QLatin1Char('0'));
        QDir().mkpath(dir + QLatin1Char('/') + month);
        QFile f(dir + QStringLiteral("/%1/nfe-%2.xml").arg(month).arg(n));
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(f.fileName()));
        f.write(NfeFixture::invoice(base, 100000 + n, cnpj(n % 500)));
    }
    QFile ready(dir + QStringLiteral("/ready"));
    ready.open(QIODevice::WriteOnly);
    return dir;
}

} // namespace NfeBenchFiles
