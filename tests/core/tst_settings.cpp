/*
 * Tests how Settings lists a folder's entries and reads one value from Quelvaris.ini, with each
 * test using its own scratch workspace. Settings::read finds the ini that the test writes into the
 * workspace's program folder.
 */
#include "TestSupport.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// QVERIFY and QCOMPARE return from this helper on failure, so the test is marked as failed while
// the calling function carries on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    // listFolder replaces the list's old contents, so "antigo" is gone. It gives sorted names that
    // include subfolders and leave out the dot-named file, with or without a trailing slash. A
    // folder that does not exist empties the list.
    void listFolder()
    {
        TestSupport::Workspace ws;
        QDir dir(ws.appDir());
        QVERIFY(dir.mkdir(QStringLiteral("Pendentes")));
        const QString folder = dir.filePath(QStringLiteral("Pendentes"));
        writeBytes(folder + QStringLiteral("/b.xml"), "b");
        writeBytes(folder + QStringLiteral("/a.xml"), "a");
        writeBytes(folder + QStringLiteral("/.oculto"), "h");
        QVERIFY(QDir(folder).mkdir(QStringLiteral("sub")));

        QStringList list{QStringLiteral("antigo")};
        Settings::listFolder(folder + QLatin1Char('/'), list);
        QCOMPARE(list,
                 (QStringList{QStringLiteral("a.xml"), QStringLiteral("b.xml"), QStringLiteral("sub")}));

        Settings::listFolder(folder, list);
        QCOMPARE(list,
                 (QStringList{QStringLiteral("a.xml"), QStringLiteral("b.xml"), QStringLiteral("sub")}));

        Settings::listFolder(dir.filePath(QStringLiteral("NaoExiste/")), list);
        QCOMPARE(list, QStringList());
    }

    // A missing file or a missing key reads as an empty string. A value in a CRLF file comes back
    // as written, backslash included.
    void readSetting()
    {
        TestSupport::Workspace ws;
        QCOMPARE(Settings::read(QStringLiteral("Hambiente"), QStringLiteral("LOGO")), QString());
        writeBytes(ws.appFile(QStringLiteral("Quelvaris.ini")), "[Hambiente]\r\nLOGO=C:\\logo.jpg\r\n");
        QCOMPARE(Settings::read(QStringLiteral("Hambiente"), QStringLiteral("LOGO")),
                 QStringLiteral("C:\\logo.jpg"));
        QCOMPARE(Settings::read(QStringLiteral("Hambiente"), QStringLiteral("OUTRA")), QString());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
