#include "TestSupport.h"
#include "core/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Where the folders, the settings file and the store live: beside a copy run from its own folder,
// in the user's data folder for an installed copy.
class TestPaths : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString dir(const QString& name) const { return QDir::cleanPath(m_root.filePath(name)); }

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::initEnvironment();
        QVERIFY(m_root.isValid());
        for (const char* name : {"usr/bin", "usr/local/bin", "home/ana", "build/bin"})
            QVERIFY(QDir().mkpath(dir(QLatin1String(name))));
        // A link to the binary folder names the same folder.
        QVERIFY(QFile::link(dir(QStringLiteral("usr/bin")), dir(QStringLiteral("bin"))));
    }
    void cleanup() { Paths::setLayout({}); }

    void decision_data()
    {
        QTest::addColumn<QString>("exeDir");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<bool>("perUser");
        QTest::addColumn<QString>("appDir");

        QTest::newRow("own folder") << "build/bin" << true << "" << false << "build/bin";
        // The variable names the installed copy's folder only; a copy of its own stays as it is.
        QTest::newRow("own folder ignores the variable")
            << "build/bin" << true << "outra" << false << "build/bin";
        QTest::newRow("installed") << "usr/bin" << true << "" << true << "home/ana/Quelvaris";
        QTest::newRow("second installation folder")
            << "usr/local/bin" << true << "" << true << "home/ana/Quelvaris";
        QTest::newRow("through a link") << "bin" << true << "" << true << "home/ana/Quelvaris";
        QTest::newRow("written with a trailing slash")
            << "usr/bin/" << true << "" << true << "home/ana/Quelvaris";
        QTest::newRow("variable, absolute") << "usr/bin" << true << "@/dados/q" << true << "dados/q";
        QTest::newRow("variable, relative to home")
            << "usr/bin" << true << "Documentos/Q" << true << "home/ana/Documentos/Q";
        QTest::newRow("variable with a tilde") << "usr/bin" << true << "~/Dados" << true << "home/ana/Dados";
        QTest::newRow("variable of blanks") << "usr/bin" << true << "  " << true << "home/ana/Quelvaris";
        QTest::newRow("folder the user cannot write")
            << "build/bin" << false << "" << true << "home/ana/Quelvaris";
    }
    void decision()
    {
        QFETCH(QString, exeDir);
        QFETCH(bool, writable);
        QFETCH(QString, variable);
        QFETCH(bool, perUser);
        QFETCH(QString, appDir);
        Paths::Situation s;
        s.exeDir = m_root.filePath(exeDir);
        s.exeDirWritable = writable;
        s.installedBinDirs = {dir(QStringLiteral("usr/local/bin")), dir(QStringLiteral("usr/bin"))};
        s.folderVariable = variable.startsWith(QLatin1Char('@')) ? m_root.path() + variable.mid(1) : variable;
        s.homeDir = dir(QStringLiteral("home/ana"));
        const Paths::Layout l = Paths::decide(s);
        QCOMPARE(l.perUser, perUser);
        QCOMPARE(l.appDir, dir(appDir));
        // Installed, the store goes with the rest; otherwise it stays in the working directory.
        QCOMPARE(l.storeDir, perUser ? dir(appDir) : QString());
    }

    // The test program runs from the build: its own folder, as every earlier run.
    void thisProgramRunsFromItsOwnFolder()
    {
        qputenv("QUELVARIS_PASTA", m_root.filePath(QStringLiteral("nao-usar")).toUtf8());
        const Paths::Layout l = Paths::layout();
        qunsetenv("QUELVARIS_PASTA");
        QVERIFY(!l.perUser);
        QCOMPARE(l.appDir, QCoreApplication::applicationDirPath());
        QCOMPARE(Paths::storeFile(), QDir::current().absoluteFilePath(QStringLiteral("Quelvaris.db")));
        QCOMPARE(Paths::iniFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/Quelvaris.ini"));
        QCOMPARE(Paths::dataDir(), QCoreApplication::applicationDirPath());
        QVERIFY(Paths::prepare().isEmpty());
        QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("nao-usar"))));
    }

    // Installed: every file in the data folder, made on first start, whatever the working directory.
    void perUserFolderHoldsEverythingAndIsMadeOnStart()
    {
        const QString data = dir(QStringLiteral("home/ana/Quelvaris"));
        Paths::setLayout({true, data, data});
        QVERIFY(!QFileInfo::exists(data));
        QCOMPARE(Paths::prepare(), QString());
        QVERIFY(QFileInfo(data).isDir());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(dir(QStringLiteral("usr/bin")));
        QCOMPARE(Paths::storeFile(), data + QStringLiteral("/Quelvaris.db"));
        QCOMPARE(Paths::workbookFile(), data + QStringLiteral("/Quelvaris.xls"));
        QDir::setCurrent(previous);
        QCOMPARE(Paths::iniFile(), data + QStringLiteral("/Quelvaris.ini"));
        QCOMPARE(Paths::pendentesDir(), data + QStringLiteral("/Pendentes"));
        QCOMPARE(Paths::enviadosDir(), data + QStringLiteral("/Enviados"));
        QCOMPARE(Paths::remessaDir(), data + QStringLiteral("/Remessa"));
        QCOMPARE(Paths::dataDir(), data);
        // A second start finds it.
        QCOMPARE(Paths::prepare(), QString());
    }

    void folderThatCannotBeMadeIsReported()
    {
        // A file stands where a parent folder should be.
        QFile blocker(m_root.filePath(QStringLiteral("arquivo")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString data = m_root.filePath(QStringLiteral("arquivo/Quelvaris"));
        Paths::setLayout({true, data, data});
        QCOMPARE(Paths::prepare(), QStringLiteral("Não foi possível criar a pasta dos dados %1.")
                                       .arg(QDir::toNativeSeparators(data)));
    }
};

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
