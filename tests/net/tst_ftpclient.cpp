// The FTP client against a real server on the loopback address.
#include "LocalFtpServer.h"
#include "TestSupport.h"
#include "net/FtpClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QtTest>

Q_DECLARE_METATYPE(FtpError::Stage)

class TestFtpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir local;

    static FtpSettings settingsFor(const LocalFtpServer& server)
    {
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server.port();
        s.user = LocalFtpServer::kUser;
        s.password = LocalFtpServer::kPassword;
        return s;
    }
    static FtpLimits shortLimits()
    {
        FtpLimits l;
        l.connectMs = 1500;
        l.replyMs = 1500;
        l.stallSeconds = 2;
        return l;
    }
    QString localFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(local.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return f.fileName();
    }
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    void uploadStoresTheFileInTheFolderOverOneSession_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("active mode") << false;
        QTest::newRow("passive mode") << true;
    }
    void uploadStoresTheFileInTheFolderOverOneSession()
    {
        QFETCH(bool, passive);
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // CR LF line ends and bytes above 127, as the standard exports have.
        QByteArray bytes = "<xml>\r\n\tNOME=\"JOSÉ\"\r\n</xml>\r\n";
        bytes += QByteArray(200000, 'x');
        const QString path = localFile(QStringLiteral("11222333000181_7.xml"), bytes);

        FtpSettings s = settingsFor(server);
        s.passive = passive;
        QList<qint64> sent;
        qint64 total = -1;
        FtpClient(s).upload(path, QStringLiteral("11222333000181_7.xml"), [&](qint64 n, qint64 t) {
            sent << n;
            total = t;
        });

        QCOMPARE(readAll(server.remoteFolder() + "/11222333000181_7.xml"), bytes);
        QCOMPARE(total, qint64(bytes.size()));
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last(), qint64(bytes.size()));
        QVERIFY(std::is_sorted(sent.begin(), sent.end()));

        QCOMPARE(server.sessions(), 1);
        QStringList verbs = server.verbs(1);
        verbs.removeAll("PWD");
        verbs.removeAll("TYPE");
        const QString dataCommand = verbs.value(3);
        verbs.removeAt(3);
        QCOMPARE(verbs, QStringList({"USER", "PASS", "CWD", "STOR", "QUIT"}));
        QVERIFY2(passive ? (dataCommand == "EPSV" || dataCommand == "PASV")
                         : (dataCommand == "EPRT" || dataCommand == "PORT"),
                 qPrintable(dataCommand));
        QString type; // the type in force when the file goes
        for (const auto& c : server.commands()) {
            if (c.verb == "CWD")
                QCOMPARE(c.argument, QString("temp/zentrafa/quelvaris"));
            if (c.verb == "TYPE")
                type = c.argument;
            if (c.verb == "STOR")
                QCOMPARE(type, QString("A"));
            if (c.verb == "USER")
                QCOMPARE(c.argument, LocalFtpServer::kUser);
        }
    }

    void namesWithSpacesAndAccentsKeepTheirName()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        const QString path = localFile(QStringLiteral("remessa de março (2).xml"), "abc");
        FtpClient(settingsFor(server)).upload(path, QStringLiteral("remessa de março (2).xml"));
        QCOMPARE(readAll(server.remoteFolder() + QStringLiteral("/remessa de março (2).xml")),
                 QByteArray("abc"));
    }

    void failuresNameTheirStepAndTheServerReply_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<FtpError::Stage>("stage");
        QTest::addColumn<QString>("reply");
        QTest::newRow("wrong password") << "senha-errada-123" << true << "a.xml" << FtpError::Stage::Connect
                                        << "530 Authentication failed.";
        QTest::newRow("missing folder") << LocalFtpServer::kPassword << false << "a.xml"
                                        << FtpError::Stage::Folder << "550 No such file or directory.";
        QTest::newRow("upload refused") << LocalFtpServer::kPassword << true << "recusado.xml"
                                        << FtpError::Stage::Upload << "553 Nome de arquivo recusado.";
    }
    void failuresNameTheirStepAndTheServerReply()
    {
        QFETCH(QString, password);
        QFETCH(bool, makeFolder);
        QFETCH(QString, name);
        QFETCH(FtpError::Stage, stage);
        QFETCH(QString, reply);
        LocalFtpServer server({QStringLiteral("recusado")});
        QVERIFY2(server.started(), qPrintable(server.error()));
        if (makeFolder)
            QVERIFY(server.makeRemoteFolder());
        FtpSettings s = settingsFor(server);
        s.password = password;
        const QString path = localFile(name, "conteudo");
        try {
            FtpClient(s, shortLimits()).upload(path, name);
            QFAIL("the upload did not fail");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), stage);
            QCOMPARE(e.serverReply(), reply);
            QVERIFY2(e.message().contains(reply), qPrintable(e.message()));
            QVERIFY(!e.message().contains(password));
        }
        QVERIFY(!QFile::exists(server.remoteFolder() + "/" + name));
        QCOMPARE(server.verbs(1).last(),
                 stage == FtpError::Stage::Connect ? QString("PASS") : QString("QUIT"));
    }

    void testConnectionLogsInChangesFolderAndQuits()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        FtpClient(settingsFor(server)).testConnection();
        QStringList verbs = server.verbs(1);
        verbs.removeAll("PWD");
        QCOMPARE(verbs, QStringList({"USER", "PASS", "CWD", "QUIT"})); // no transfer, no data connection

        QVERIFY(QDir(server.remoteFolder()).removeRecursively());
        try {
            FtpClient(settingsFor(server)).testConnection();
            QFAIL("the missing folder was not reported");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Folder);
            QCOMPARE(e.serverReply(), QString("550 No such file or directory."));
        }
    }

    void silentServerFailsWithinTheLimit()
    {
        // The kernel completes the connection; nobody ever answers on it.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = silent.serverPort();
        s.user = QStringLiteral("u");
        s.password = QStringLiteral("segredo-longo");
        const QString path = localFile(QStringLiteral("a.xml"), "x");
        QElapsedTimer clock;
        clock.start();
        try {
            FtpClient(s, shortLimits()).upload(path, QStringLiteral("a.xml"));
            QFAIL("a silent server was taken for a good one");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Connect);
            QVERIFY2(e.message().contains("timed out", Qt::CaseInsensitive), qPrintable(e.message()));
            QCOMPARE(e.serverReply(), QString());
        }
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    void uploadThatMovesNoDataFailsAfterTheStallLimit_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("active mode") << false;
        QTest::newRow("passive mode") << true;
    }
    void uploadThatMovesNoDataFailsAfterTheStallLimit()
    {
        QFETCH(bool, passive);
        LocalFtpServer server({}, LocalFtpServer::Data::NeverRead);
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // More than the socket buffers of both ends hold, so the sending really stops.
        const QString path = localFile(QStringLiteral("grande.xml"), QByteArray(48 * 1024 * 1024, 'x'));
        FtpSettings s = settingsFor(server);
        s.passive = passive;
        QElapsedTimer clock;
        clock.start();
        try {
            FtpClient(s, shortLimits()).upload(path, QStringLiteral("grande.xml"));
            QFAIL("a transfer that moved nothing for longer than the limit went on");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Upload);
            QVERIFY2(e.message().contains("too slow", Qt::CaseInsensitive) ||
                         e.message().contains("time", Qt::CaseInsensitive),
                     qPrintable(e.message()));
            QVERIFY(!QFile::exists(server.remoteFolder() + "/grande.xml") ||
                    QFileInfo(server.remoteFolder() + "/grande.xml").size() == 0);
        }
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    void refusedConnectionIsAConnectionFailure()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.user = QStringLiteral("u");
        try {
            FtpClient(s, shortLimits()).testConnection();
            QFAIL("nobody listens there");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Connect);
            QVERIFY2(e.message().contains(QString::number(port)), qPrintable(e.message()));
        }
    }

    void unreadableLocalFileFailsBeforeConnecting()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(QDir(local.path()).mkdir("pasta"));
        try {
            FtpClient(settingsFor(server)).upload(local.filePath("pasta"), QStringLiteral("pasta"));
            QFAIL("a folder was uploaded");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Upload);
        }
        QCOMPARE(server.sessions(), 0);
    }

    void settingsLiveInTheirSectionWithoutThePassword()
    {
        const QString ini = local.filePath("Quelvaris.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Hambiente]\r\nLOGO=C:\\logo.jpg\r\n");
        f.close();

        FtpSettings defaults = FtpSettings::read(ini);
        QCOMPARE(defaults.port, 21);
        QCOMPARE(defaults.folder, QString("temp/zentrafa/quelvaris"));
        QCOMPARE(defaults.passive, false);
        QVERIFY(!defaults.complete());

        FtpSettings s;
        s.host = QStringLiteral("ftp.exemplo.com.br");
        s.port = 2121;
        s.user = QStringLiteral("remessas");
        s.folder = QStringLiteral("entrada/quelvaris");
        s.passive = true;
        s.password = QStringLiteral("nunca-no-arquivo");
        s.write(ini);
        const QByteArray text = readAll(ini);
        QVERIFY(text.startsWith("[Hambiente]\r\nLOGO=C:\\logo.jpg\r\n"));
        QVERIFY(text.contains("[FTP]"));
        QVERIFY(!text.contains("nunca-no-arquivo"));
        FtpSettings back = FtpSettings::read(ini);
        s.password.clear();
        QCOMPARE(back.host, s.host);
        QCOMPARE(back.port, 2121);
        QCOMPARE(back.user, s.user);
        QCOMPARE(back.folder, s.folder);
        QCOMPARE(back.passive, true);
        QVERIFY(back.complete());
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
