// Whole-file writing and putting a finished side file in place without replacing anything.
#include "core/AppError.h"
#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}
} // namespace

class TstWholeFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeReplacesTheWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.xml");
        writeBytes(path, "old and longer contents");
        WholeFile::write(path, "new");
        QCOMPARE(bytesOf(path), QByteArray("new"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.xml"});
    }

    void writeIntoAMissingFolderSaysWhichFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("nao-existe/a.xml");
        try {
            WholeFile::write(path, "x");
            QFAIL("no error");
        } catch (const AppError& e) {
            QVERIFY2(e.message().startsWith("Não foi possível gravar o arquivo " +
                                            QDir::toNativeSeparators(path) + ": "),
                     qPrintable(e.message()));
        }
    }

    void placeNewGivesAFreeName()
    {
        QTemporaryDir dir;
        const QString side = dir.filePath("Quelvaris.db.novo");
        const QString target = dir.filePath("Quelvaris.db");
        writeBytes(side, "complete store");
        QVERIFY(WholeFile::placeNew(side, target));
        QCOMPARE(bytesOf(target), QByteArray("complete store"));
        QVERIFY(!QFile::exists(side));
    }

    // The store another start put in place first keeps every byte (a copy over it truncated it).
    void placeNewNeverReplacesAFile()
    {
        QTemporaryDir dir;
        const QString side = dir.filePath("Quelvaris.db.novo");
        const QString target = dir.filePath("Quelvaris.db");
        writeBytes(target, "the first start's store");
        writeBytes(side, "another");
        QVERIFY(!WholeFile::placeNew(side, target));
        QCOMPARE(bytesOf(target), QByteArray("the first start's store"));
        QCOMPARE(bytesOf(side), QByteArray("another"));
    }
};

QTEST_GUILESS_MAIN(TstWholeFile)
#include "tst_wholefile.moc"
