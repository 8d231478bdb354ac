// Whole-file writing, in one piece or chunk by chunk, and putting a finished side file in place.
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

    // The side file is made anew: a replaced file keeps its permissions and a new one gets those of
    // any new file, not the owner-only ones of a temporary file.
    void writeKeepsThePermissionsAFileWouldHave()
    {
        QTemporaryDir dir;
        const QString kept = dir.filePath("kept.xml");
        writeBytes(kept, "old");
        const QFile::Permissions shared = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadUser | QFile::WriteUser | QFile::ReadOther;
        QVERIFY(QFile::setPermissions(kept, shared));
        WholeFile::write(kept, "new");
        QCOMPARE(QFile::permissions(kept), shared);

        const QString plain = dir.filePath("plain.xml");
        writeBytes(plain, "made by QFile");
        const QString made = dir.filePath("made.xml");
        WholeFile::write(made, "made by WholeFile");
        QCOMPARE(QFile::permissions(made), QFile::permissions(plain));
    }

    // Large files go out a chunk at a time and show under their name only once put in place.
    void writerShowsNothingUntilPutInPlace()
    {
        QTemporaryDir dir;
        const QString side = dir.filePath(".a.rem.parcial");
        const QString target = dir.filePath("a.rem");
        QByteArray expected;
        {
            WholeFile::Writer file(side, target);
            for (int i = 0; i < 20000; ++i) {
                const QByteArray line = QByteArray::number(i).rightJustified(40, '0') + "\r\n";
                file.buffer() += line;
                expected += line;
                file.maybeFlush();
            }
            QVERIFY(!QFile::exists(target));
            file.finish();
        }
        QCOMPARE(bytesOf(side), expected);
        QVERIFY(WholeFile::putInPlace(side, target));
        QCOMPARE(bytesOf(target), expected);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.rem"});
    }

    // A writer that goes unfinished (its generation failed) takes its side file with it.
    void unfinishedWriterLeavesNothing()
    {
        QTemporaryDir dir;
        const QString side = dir.filePath(".a.rem.parcial");
        {
            WholeFile::Writer file(side, dir.filePath("a.rem"));
            file.buffer() = QByteArray(300 * 1024, 'x');
            file.maybeFlush();
            QVERIFY(QFile::exists(side));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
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
