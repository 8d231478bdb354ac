// Reading a stream out of a compound file, the container the legacy workbook comes in.
#include "import/CompoundFile.h"

#include <QFile>
#include <QtTest>

namespace {

QByteArray fixtureBytes(const char* name)
{
    QFile f(QStringLiteral(QUELVARIS_TEST_DATA "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstCompoundFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The stream gathered from its sectors is the workbook's record stream, from its first record
    // (BOF of a BIFF8 workbook's globals) to its last (EOF), and nothing after it.
    void givesTheWorkbookStream()
    {
        const QByteArray file = fixtureBytes("xlsimport_legacy.xls");
        QVERIFY(!file.isEmpty());
        const QByteArray stream = CompoundFile::stream(file, QStringLiteral("Workbook"));
        QCOMPARE(stream.left(8).toHex(' '), QByteArray("09 08 10 00 00 06 05 00"));
        QCOMPARE(stream.right(4).toHex(' '), QByteArray("0a 00 00 00"));
    }

    void refusesWhatItCannotRead_data()
    {
        const QByteArray legacy = fixtureBytes("xlsimport_legacy.xls");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("no compound file")
            << QByteArray("PK\x03\x04 a zip, not a compound file") << "Workbook";
        QTest::newRow("header only") << legacy.left(512) << "Workbook";
        QTest::newRow("cut short") << legacy.left(legacy.size() / 2) << "Workbook";
        QTest::newRow("no such stream") << legacy << "Book";
        QTest::newRow("name differs in case") << legacy << "WORKBOOK";
    }
    void refusesWhatItCannotRead()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, name);
        QVERIFY_THROWS_EXCEPTION(CompoundFile::Malformed, CompoundFile::stream(file, name));
    }
};

QTEST_GUILESS_MAIN(TstCompoundFile)
#include "tst_compoundfile.moc"
