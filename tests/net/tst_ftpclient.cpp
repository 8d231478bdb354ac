// The FTP client against a real server on the loopback address.
#include "LocalFtpServer.h"
#include "TestSupport.h"
#include "net/FtpClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

// Registers FtpError::Stage with Qt's meta-type system, which QTest::addColumn and QFETCH need
// before the failure table can carry a stage per row.
Q_DECLARE_METATYPE(FtpError::Stage)

class TestFtpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir local;

    // Points a client at the loopback server's port with the only credentials LocalFtpServer
    // accepts. Every other field keeps its FtpSettings default, and the tests count on that: the
    // CWD argument "temp/zentrafa/quelvaris" checked below comes from the default folder, and FTP
    // with a temporary name is the default protocol and mode.
    static FtpSettings settingsFor(const LocalFtpServer& server)
    {
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server.port();
        s.user = LocalFtpServer::kUser;
        s.password = LocalFtpServer::kPassword;
        return s;
    }
    // Shortens every limit so the failure tests end in seconds. Under these limits the tests
    // expect the timeout sentence to name 2 seconds, both for a silent connection and for a
    // stalled transfer.
    static FtpLimits shortLimits()
    {
        FtpLimits l;
        l.connectMs = 1500;
        l.replyMs = 1500;
        l.stallSeconds = 2;
        return l;
    }
    // Writes the bytes into the temporary folder shared by all test functions and returns the full
    // path. Opening with WriteOnly truncates, so a name reused by a later test, such as a.xml or
    // t.xml, replaces the earlier content instead of appending to it.
    QString localFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(local.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return f.fileName();
    }
    // Returns a marker instead of empty bytes when the file cannot be opened. A missing remote
    // file then shows up in the QCOMPARE output and cannot match an expected value.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
    }

private Q_SLOTS:
    // Runs once before the first test function.
    void initTestCase() { TestSupport::initEnvironment(); }

    void uploadStoresTheFileInTheFolderOverOneSession_data()
    {
        // Each row runs the upload test once, with the client opening the data connection in
        // active or in passive mode.
        QTest::addColumn<bool>("passive");
        QTest::newRow("active mode") << false;
        QTest::newRow("passive mode") << true;
    }
    void uploadStoresTheFileInTheFolderOverOneSession()
    {
        // Each row selects whether the client asks for passive mode or uses active mode.
        QFETCH(bool, passive);
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        // The server serves a real local directory, so the target folder has to exist there before
        // the client can CWD into it.
        QVERIFY(server.makeRemoteFolder());
        // CR LF line ends and bytes above 127, as the standard exports have.
        QByteArray bytes = "<xml>\r\n\tNOME=\"JOSÉ\"\r\n</xml>\r\n";
        // 200000 filler bytes follow the header, so total, the last progress value and the stored
        // file all have to equal the header length plus 200000.
        bytes += QByteArray(200000, 'x');
        const QString path = localFile(QStringLiteral("11222333000181_7.xml"), bytes);

        FtpSettings s = settingsFor(server);
        s.passive = passive;
        QList<qint64> sent;
        qint64 total = -1;
        // The client is a temporary object used for one call. A thrown FtpError is not caught here
        // and fails the test. The callback gets bytes sent so far and the total size.
        FtpClient(s).upload(path, QStringLiteral("11222333000181_7.xml"), [&](qint64 n, qint64 t) {
            sent << n;
            total = t;
        });

        QCOMPARE(readAll(server.remoteFolder() + "/11222333000181_7.xml"), bytes);
        // The total handed to the callback is the local file size, and the last progress report
        // reaches that size exactly.
        QCOMPARE(total, qint64(bytes.size()));
        QVERIFY(!sent.isEmpty());
        QCOMPARE(sent.last(), qint64(bytes.size()));
        // Progress never goes backwards, although values may repeat.
        QVERIFY(std::is_sorted(sent.begin(), sent.end()));

        // One session means login, transfer, size check and rename all run over a single login.
        QCOMPARE(server.sessions(), 1);
        // The verbs of session 1, in the order the server received them.
        QStringList verbs = server.verbs(1);
        // PWD and TYPE are dropped because their count and position are not part of what is
        // checked. The remaining verbs must follow a fixed order.
        verbs.removeAll("PWD");
        verbs.removeAll("TYPE");
        // After the removals, index 3 is the data-connection command between CWD and STOR, for
        // example USER PASS CWD EPSV STOR. Its name depends on the mode and on what the server
        // supports, so it is removed and checked on its own.
        const QString dataCommand = verbs.value(3);
        verbs.removeAt(3);
        QCOMPARE(verbs, QStringList({"USER", "PASS", "CWD", "STOR", "SIZE", "RNFR", "RNTO", "QUIT"}));
        QVERIFY2(passive ? (dataCommand == "EPSV" || dataCommand == "PASV")
                         : (dataCommand == "EPRT" || dataCommand == "PORT"),
                 qPrintable(dataCommand));
        // Holds the argument of the last TYPE seen, so each later command can be checked against
        // the transfer type in effect when it was sent.
        QString type; // the type in force when each command went
        QStringList arguments;
        for (const auto& c : server.commands()) {
            // The folder is sent as a relative path, with no leading slash.
            if (c.verb == "CWD")
                QCOMPARE(c.argument, QString("temp/zentrafa/quelvaris"));
            if (c.verb == "TYPE")
                type = c.argument;
            // The file goes up in ASCII type "A", so the server may convert line ends; the size
            // test further down covers that.
            if (c.verb == "STOR")
                QCOMPARE(type, QString("A"));
            if (c.verb == "SIZE")
                QCOMPARE(type, QString("I")); // servers refuse SIZE in type A
            if (c.verb == "USER")
                QCOMPARE(c.argument, LocalFtpServer::kUser);
            // Collects the arguments of the four commands that decide where the bytes land, for
            // the ordered comparison below.
            if (c.verb == "STOR" || c.verb == "SIZE" || c.verb == "RNFR" || c.verb == "RNTO")
                arguments << c.verb + " " + c.argument;
        }
        // Under a hidden temporary name until the size is checked; then the final one.
        QCOMPARE(arguments,
                 QStringList({"STOR .11222333000181_7.xml.parcial", "SIZE .11222333000181_7.xml.parcial",
                              "RNFR /temp/zentrafa/quelvaris/.11222333000181_7.xml.parcial",
                              "RNTO /temp/zentrafa/quelvaris/11222333000181_7.xml"}));
        // Listing with Hidden would show a leftover dot-prefixed temporary file, so exactly one
        // entry proves the rename went through and nothing was left behind.
        QCOMPARE(QDir(server.remoteFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({"11222333000181_7.xml"}));
    }

    // Spaces, an accented letter and parentheses must reach the server unchanged in the stored
    // file name.
    void namesWithSpacesAndAccentsKeepTheirName()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // The same name is used locally and remotely, so the path read back below is the exact
        // name the client sent.
        const QString path = localFile(QStringLiteral("remessa de março (2).xml"), "abc");
        FtpClient(settingsFor(server)).upload(path, QStringLiteral("remessa de março (2).xml"));
        QCOMPARE(readAll(server.remoteFolder() + QStringLiteral("/remessa de março (2).xml")),
                 QByteArray("abc"));
    }

    void failuresNameTheirStepAndTheServerReply_data()
    {
        // Columns: the password sent, whether the remote folder exists, the file name, and the
        // stage, server reply and sentence the FtpError must carry.
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<FtpError::Stage>("stage");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sentence");
        // A rejected PASS fails at the Connect stage with the server's 530 line.
        QTest::newRow("wrong password") << "senha-errada-123" << true << "a.xml" << FtpError::Stage::Connect
                                        << "530 Authentication failed."
                                        << "Usuário ou senha recusados pelo servidor.";
        // Without the folder, login succeeds and CWD gets 550, which the client reports as the
        // Folder stage and names the folder.
        QTest::newRow("missing folder") << LocalFtpServer::kPassword << false << "a.xml"
                                        << FtpError::Stage::Folder << "550 No such file or directory."
                                        << "A pasta temp/zentrafa/quelvaris não existe no servidor.";
        // Only the name differs from a good upload. The server started below refuses it with its
        // own 553 text, which the client reports as the Upload stage.
        QTest::newRow("upload refused") << LocalFtpServer::kPassword << true << "recusado.xml"
                                        << FtpError::Stage::Upload << "553 Nome de arquivo recusado."
                                        << "O servidor recusou o arquivo recusado.xml.";
    }
    void failuresNameTheirStepAndTheServerReply()
    {
        QFETCH(QString, password);
        QFETCH(bool, makeFolder);
        QFETCH(QString, name);
        QFETCH(FtpError::Stage, stage);
        QFETCH(QString, reply);
        QFETCH(QString, sentence);
        // The list passed to the constructor makes the server answer the "recusado" file with the
        // 553 reply that the third row expects.
        LocalFtpServer server({QStringLiteral("recusado")});
        QVERIFY2(server.started(), qPrintable(server.error()));
        if (makeFolder)
            QVERIFY(server.makeRemoteFolder());
        FtpSettings s = settingsFor(server);
        s.password = password;
        const QString path = localFile(name, "conteudo");
        // Each failure case uses this pattern: the call must throw FtpError, and QFAIL marks a
        // call that returned normally.
        try {
            FtpClient(s, shortLimits()).upload(path, name);
            QFAIL("the upload did not fail");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), stage);
            QCOMPARE(e.serverReply(), reply);
            QCOMPARE(e.sentence(), sentence);
            // Portuguese first, curl's and the server's words after it.
            QVERIFY2(e.message().startsWith(sentence + "\nDetalhe: "), qPrintable(e.message()));
            QVERIFY2(e.message().contains(reply), qPrintable(e.message()));
            // For the wrong-password row this is "senha-errada-123". It must not appear anywhere
            // in the message.
            QVERIFY(!e.message().contains(password));
        }
        // Whatever the stage, no file ends up under the requested name.
        QVERIFY(!QFile::exists(server.remoteFolder() + "/" + name));
        // After a refused login the last verb is PASS, with no QUIT sent. Any later failure ends
        // the session with QUIT.
        QCOMPARE(server.verbs(1).last(),
                 stage == FtpError::Stage::Connect ? QString("PASS") : QString("QUIT"));
    }

    // A connection test logs in, changes to the folder and quits, and opens no data connection.
    void testConnectionLogsInChangesFolderAndQuits()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        FtpClient(settingsFor(server)).testConnection();
        QStringList verbs = server.verbs(1);
        verbs.removeAll("PWD");
        QCOMPARE(verbs, QStringList({"USER", "PASS", "CWD", "QUIT"})); // no transfer, no data connection

        // Deletes the folder straight from the server's directory, so the second test meets a 550
        // on CWD.
        QVERIFY(QDir(server.remoteFolder()).removeRecursively());
        try {
            FtpClient(settingsFor(server)).testConnection();
            QFAIL("the missing folder was not reported");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Folder);
            QCOMPARE(e.serverReply(), QString("550 No such file or directory."));
        }
    }

    // A listener that nobody ever reads from: connecting succeeds, but no greeting ever arrives.
    void silentServerFailsWithinTheLimit()
    {
        // The kernel completes the connection; nobody ever answers on it.
        QTcpServer silent;
        // Listening on the loopback address without a port picks any free one, read back with
        // serverPort().
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = silent.serverPort();
        s.user = QStringLiteral("u");
        // The test only needs some password; no login is ever reached.
        s.password = QStringLiteral("segredo-longo");
        const QString path = localFile(QStringLiteral("a.xml"), "x");
        QElapsedTimer clock;
        clock.start();
        try {
            // The first reply never arrives, so the client gives up at the Connect stage under the
            // short limits.
            FtpClient(s, shortLimits()).upload(path, QStringLiteral("a.xml"));
            QFAIL("a silent server was taken for a good one");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Connect);
            QCOMPARE(e.sentence(), QString("O servidor não respondeu em 2 segundos."));
            // The detail keeps the transport library's own words, here its timeout text.
            QVERIFY2(e.detail().contains("timed out", Qt::CaseInsensitive), qPrintable(e.message()));
            // No reply was ever received, so the server reply is empty.
            QCOMPARE(e.serverReply(), QString());
        }
        // A generous bound: it shows the limit ended the wait, without depending on exact timing.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    void uploadThatMovesNoDataFailsAfterTheStallLimit_data()
    {
        // Each row runs the stall test in active or in passive mode, since the data connection is
        // opened differently in each.
        QTest::addColumn<bool>("passive");
        QTest::newRow("active mode") << false;
        QTest::newRow("passive mode") << true;
    }
    void uploadThatMovesNoDataFailsAfterTheStallLimit()
    {
        QFETCH(bool, passive);
        // NeverRead makes the server accept the data connection but never read from it.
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
            // With nothing moving for longer than the 2-second stall limit, the client aborts at
            // the Upload stage.
            FtpClient(s, shortLimits()).upload(path, QStringLiteral("grande.xml"));
            QFAIL("a transfer that moved nothing for longer than the limit went on");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Upload);
            QCOMPARE(e.sentence(), QString("O servidor não respondeu em 2 segundos."));
            // The aborted transfer leaves no file under the final name.
            QVERIFY(!QFile::exists(server.remoteFolder() + "/grande.xml"));
        }
        // Bounds the whole run, including the server holding 48 MiB of unread data, to 20 seconds.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }

    void refusedConnectionIsAConnectionFailure()
    {
        // Reserves a free port and then closes it, so connecting there is refused at once instead
        // of timing out.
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
            QCOMPARE(e.sentence(),
                     QString("Não foi possível conectar ao servidor 127.0.0.1, porta %1.").arg(port));
            // The detail from the transport layer also has to mention the port number.
            QVERIFY2(e.detail().contains(QString::number(port)), qPrintable(e.message()));
        }
    }

    void unreadableLocalFileFailsBeforeConnecting()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        // A directory stands in the place of the file, so the local side cannot be read as a file.
        QVERIFY(QDir(local.path()).mkdir("pasta"));
        try {
            FtpClient(settingsFor(server)).upload(local.filePath("pasta"), QStringLiteral("pasta"));
            QFAIL("a folder was uploaded");
        } catch (const FtpError& e) {
            // The local read failure is still reported as the Upload stage.
            QCOMPARE(e.stage(), FtpError::Stage::Upload);
        }
        // Zero sessions shows the local file is checked before any connection is made.
        QCOMPARE(server.sessions(), 0);
    }

    // Servers that misbehave: nothing is ever left under the final name, and the failure is said.
    void misbehavingServerLeavesNothingUnderTheFinalName_data()
    {
        // Options go to the server to make it misbehave. The sentence is the one the failure must
        // carry. The flag says whether the server was still there to delete the temporary file.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("temporaryRemoved"); // the server lived to delete it
        // The server keeps only part of the data yet answers 226, so only the size check after
        // STOR can catch it.
        QTest::newRow("keeps half and answers 226")
            << QStringList{"--truncate"} << "O servidor não guardou o arquivo remessa.xml inteiro." << true;
        // The server exits after 100000 bytes, so the hidden temporary file may remain and is not
        // checked.
        QTest::newRow("dies during the upload") << QStringList{"--die-after", "100000"}
                                                << "A conexão caiu durante o envio de remessa.xml." << false;
        // After 100000 bytes the server stops reading, and the stall limit of shortLimits ends the
        // upload.
        QTest::newRow("stops reading")
            << QStringList{"--stall-after", "100000"} << "O servidor não respondeu em 2 segundos." << true;
        // The whole file arrives, but RNTO is refused, so the temporary file is not renamed.
        QTest::newRow("refuses the rename")
            << QStringList{"--refuse-rename"}
            << "O servidor recusou dar ao arquivo enviado o nome remessa.xml." << true;
    }
    void misbehavingServerLeavesNothingUnderTheFinalName()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, sentence);
        QFETCH(bool, temporaryRemoved);
        LocalFtpServer server({}, LocalFtpServer::Data::Read, options);
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // 40000 lines of 10 bytes give 400000 bytes, well past the 100000-byte points where the
        // server misbehaves.
        const QString path =
            localFile(QStringLiteral("remessa.xml"), QByteArray("<linha/>\r\n").repeated(40000));
        try {
            FtpClient(settingsFor(server), shortLimits()).upload(path, QStringLiteral("remessa.xml"));
            QFAIL("a file the server does not hold whole was called sent");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Upload);
            QCOMPARE(e.sentence(), sentence);
        }
        // Whatever goes wrong, the final name never exists on the server.
        QVERIFY(!QFile::exists(server.remoteFolder() + "/remessa.xml"));
        if (temporaryRemoved) {
            // When the server survived, the client also deleted its hidden temporary file, so the
            // folder is empty.
            QCOMPARE(QDir(server.remoteFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // A Unix server keeps text with LF line ends: one byte fewer per CR LF is the whole file too.
    // A server without SIZE has the size read from its listing.
    void sizeIsCheckedAsTheServerStoresText_data()
    {
        // The server options for each row and the exact bytes the server is expected to hold
        // afterwards.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("stored");
        // Each repetition has two CR LF pairs, so the LF copy is 2 × 3000 = 6000 bytes shorter
        // than the local file.
        const QByteArray crlf = QByteArray("<a>\r\nÇ\r\n").repeated(3000);
        QByteArray lf = crlf;
        lf.replace("\r\n", "\n");
        QTest::newRow("CR LF kept") << QStringList{} << crlf;
        // With --lf the server stores LF line ends, and the client has to accept a size smaller by
        // the number of CR LF pairs.
        QTest::newRow("stored with LF") << QStringList{"--lf"} << lf;
        // With --no-size the server does not support SIZE, and the client takes the size from the
        // directory listing.
        QTest::newRow("no SIZE: from the listing") << QStringList{"--no-size"} << crlf;
        QTest::newRow("no SIZE, LF") << QStringList{"--no-size", "--lf"} << lf;
    }
    void sizeIsCheckedAsTheServerStoresText()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, stored);
        LocalFtpServer server({}, LocalFtpServer::Data::Read, options);
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // The local file always has CR LF line ends; only the server's handling changes per row.
        const QString path = localFile(QStringLiteral("r.xml"), QByteArray("<a>\r\nÇ\r\n").repeated(3000));
        FtpClient(settingsFor(server), shortLimits()).upload(path, QStringLiteral("r.xml"));
        // The stored bytes match the row's expectation, and the file was accepted under its final
        // name.
        QCOMPARE(readAll(server.remoteFolder() + "/r.xml"), stored);
        QCOMPARE(QDir(server.remoteFolder()).entryList(QDir::Files | QDir::Hidden), QStringList({"r.xml"}));
    }

    void olderCopyIsReplacedAndTheTemporaryNameCanBeTurnedOff()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // The old copy is longer than the new content, so a wrong result would show its leftover
        // tail after the new bytes.
        QFile old(server.remoteFolder() + "/a.xml");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("versao antiga e mais longa");
        old.close();
        // Uploading over the existing a.xml replaces it entirely with the 4 new bytes.
        FtpClient(settingsFor(server)).upload(localFile("a.xml", "nova"), QStringLiteral("a.xml"));
        QCOMPARE(readAll(server.remoteFolder() + "/a.xml"), QByteArray("nova"));

        FtpSettings direct = settingsFor(server);
        // Switches off the hidden name, so STOR writes straight to the final name.
        direct.temporaryName = false; // NomeTemporario=0
        FtpClient(direct).upload(localFile("b.xml", "direto"), QStringLiteral("b.xml"));
        QCOMPARE(readAll(server.remoteFolder() + "/b.xml"), QByteArray("direto"));
        QStringList second;
        // Session 2 is the direct upload; only the commands that place or check the file are kept.
        for (const auto& c : server.commands())
            if (c.session == 2 && (c.verb == "STOR" || c.verb == "SIZE" || c.verb.startsWith("RN")))
                second << c.verb + " " + c.argument;
        // Without a temporary name there is only STOR and SIZE, and no rename.
        QCOMPARE(second, QStringList({"STOR b.xml", "SIZE b.xml"}));

        // Straight to the final name, a truncated file there is deleted.
        LocalFtpServer truncating({}, LocalFtpServer::Data::Read, {"--truncate"});
        QVERIFY2(truncating.started(), qPrintable(truncating.error()));
        QVERIFY(truncating.makeRemoteFolder());
        direct.port = truncating.port();
        QVERIFY_THROWS_EXCEPTION(
            FtpError, FtpClient(direct).upload(localFile("c.xml", QByteArray(5000, 'c')), "c.xml"));
        // The client deletes the truncated file under the final name, leaving the folder empty.
        QCOMPARE(QDir(truncating.remoteFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void passwordIsMaskedWhateverItsLength_data()
    {
        // Covers one-character, two-character and long passwords, so masking does not depend on
        // length.
        QTest::addColumn<QString>("password");
        QTest::newRow("two characters") << "x9";
        QTest::newRow("one character") << "k";
        QTest::newRow("long") << "uma-senha-bem-comprida";
    }
    void passwordIsMaskedWhateverItsLength()
    {
        QFETCH(QString, password);
        // --echo-password makes the server repeat the password in its 530 reply, so any unmasked
        // password would reach the error.
        LocalFtpServer server({}, LocalFtpServer::Data::Read, {"--echo-password"});
        QVERIFY2(server.started(), qPrintable(server.error()));
        FtpSettings s = settingsFor(server);
        s.password = password;
        try {
            FtpClient(s, shortLimits()).testConnection();
            QFAIL("a wrong password was taken");
        } catch (const FtpError& e) {
            QCOMPARE(e.sentence(), QString("Usuário ou senha recusados pelo servidor."));
            // The echoed password appears as four asterisks in the reply kept by the error and in
            // its detail.
            QCOMPARE(e.serverReply(), QString("530 Senha **** incorreta."));
            QVERIFY2(e.detail().contains("(resposta do servidor: 530 Senha **** incorreta.)"),
                     qPrintable(e.detail()));
        }
        // Each occurrence is replaced by four asterisks whatever its length: in "senha x9 e x9x"
        // both "x9" become "****" and the trailing "x" stays, giving "senha **** e ****x".
        QCOMPARE(FtpClient::masked("senha x9 e x9x", "x9"), QString("senha **** e ****x"));
    }

    void cancelStopsTheUploadAndLeavesNothingUnderTheFinalName()
    {
        // The server stops reading after 50000 bytes, so the 32 MiB upload is still running when
        // the cancel arrives.
        LocalFtpServer server({}, LocalFtpServer::Data::Read, {"--stall-after", "50000"});
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        const QString path = localFile(QStringLiteral("grande.xml"), QByteArray(32 * 1024 * 1024, 'x'));
        // The upload checks this flag through the pointer passed below; it is atomic because
        // another thread sets it.
        std::atomic<bool> cancel{false};
        // Default limits, so the stall limit cannot fire before the cancel and hide it.
        FtpLimits patient; // the stall limit alone would wait a minute
        bool started = false;
        // Waits until the progress callback has reported at least one byte sent, then sets the
        // flag, so the cancel lands in the middle of the transfer.
        std::unique_ptr<QThread> canceller(QThread::create([&] {
            while (!started)
                QThread::msleep(20);
            cancel = true;
        }));
        canceller->start();
        try {
            FtpClient(settingsFor(server), patient)
                .upload(
                    path, QStringLiteral("grande.xml"),
                    [&](qint64 sent, qint64) { started = started || sent > 0; }, &cancel);
            QFAIL("the cancelled upload went on");
        } catch (const FtpError& e) {
            // Cancelling has its own stage and sentence, separate from timeouts and server
            // failures.
            QCOMPARE(e.stage(), FtpError::Stage::Cancelled);
            QCOMPARE(e.sentence(), QString("Transferência cancelada."));
        }
        // Joins the thread before the unique_ptr destroys the QThread and before the locals it
        // captured leave scope.
        canceller->wait();
        // A cancelled upload leaves nothing under the final name.
        QVERIFY(!QFile::exists(server.remoteFolder() + "/grande.xml"));
    }

    // FTPS: explicit TLS; a certificate the authorities vouch for goes without a word, another only
    // once accepted by its fingerprint, and no password leaves before that.
    void ftpsTrustsAuthoritiesOrTheAcceptedFingerprint()
    {
        // Creates an authority-signed certificate, a self-signed one and a second self-signed one,
        // along with their fingerprints.
        TestCertificates certs;
        QVERIFY2(certs.make(), qPrintable(certs.error));
        // 31 colons means 32 hex pairs, the 32 bytes of a SHA-256 digest.
        QVERIFY(certs.selfSignedFingerprint.count(':') == 31);

        {
            // This block's server is destroyed at the closing brace, before the self-signed server
            // starts.
            LocalFtpServer server({}, LocalFtpServer::Data::Read, {"--tls-cert", certs.signedCert});
            QVERIFY2(server.started(), qPrintable(server.error()));
            QVERIFY(server.makeRemoteFolder());
            FtpSettings s = settingsFor(server);
            s.protocol = FtpProtocol::Ftps;
            FtpLimits limits = shortLimits();
            // The test authority is added to the trusted ones, so the signed certificate is
            // accepted with no fingerprint given.
            limits.extraAuthorities = certs.authority; // stands for the system's authorities
            FtpClient(s, limits).upload(localFile("s.xml", "seguro"), QStringLiteral("s.xml"));
            QCOMPARE(readAll(server.remoteFolder() + "/s.xml"), QByteArray("seguro"));
            QStringList verbs = server.verbs(1);
            // AUTH comes first, so TLS is set up before USER and PASS are sent.
            QCOMPARE(verbs.value(0), QString("AUTH")); // before USER and PASS
            // PROT comes after login and before STOR, and its argument must be P, so the data
            // connection is encrypted too.
            QVERIFY(verbs.indexOf("PROT") > 0 && verbs.indexOf("PROT") < verbs.indexOf("STOR"));
            for (const auto& c : server.commands())
                if (c.verb == "PROT")
                    QCOMPARE(c.argument, QString("P"));
        }

        LocalFtpServer server({}, LocalFtpServer::Data::Read, {"--tls-cert", certs.selfSigned});
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        FtpSettings s = settingsFor(server);
        s.protocol = FtpProtocol::Ftps;
        // With no accepted fingerprint, a self-signed certificate has to be refused.
        try {
            FtpClient(s, shortLimits()).upload(localFile("t.xml", "t"), QStringLiteral("t.xml"));
            QFAIL("a certificate nobody vouched for was trusted");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Trust);
            QCOMPARE(e.fingerprint, certs.selfSignedFingerprint);
            // Empty because no fingerprint had been accepted before; the changed-certificate case
            // below gives a sentence naming both.
            QCOMPARE(e.trustedBefore, QString());
            QCOMPARE(e.sentence(),
                     "O certificado do servidor 127.0.0.1 não é reconhecido pelas autoridades do "
                     "sistema. Impressão digital SHA-256: " +
                         certs.selfSignedFingerprint);
        }
        // Only AUTH reached the server, so neither user name nor password went out before trust
        // was settled.
        QCOMPARE(server.verbs(1), QStringList({"AUTH"})); // no USER, no PASS

        // The comparison ignores case, so a lowercase copy of the fingerprint is accepted.
        s.certificate = certs.selfSignedFingerprint.toLower(); // as a user may paste it
        FtpClient(s, shortLimits()).upload(localFile("t.xml", "t"), QStringLiteral("t.xml"));
        QCOMPARE(readAll(server.remoteFolder() + "/t.xml"), QByteArray("t"));

        // The same server with another certificate: refused, naming both.
        LocalFtpServer changed({}, LocalFtpServer::Data::Read, {"--tls-cert", certs.otherSelfSigned});
        QVERIFY2(changed.started(), qPrintable(changed.error()));
        s.port = changed.port();
        s.certificate = certs.selfSignedFingerprint;
        try {
            FtpClient(s, shortLimits()).testConnection();
            QFAIL("a changed certificate was trusted");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Trust);
            QCOMPARE(e.sentence(), "O certificado do servidor mudou: o aceito era " +
                                       certs.selfSignedFingerprint + " e o servidor apresentou " +
                                       certs.otherFingerprint + ". A conexão foi recusada.");
        }
        // Again the refusal happens before any login command is sent.
        QCOMPARE(changed.verbs(1), QStringList({"AUTH"}));
    }

    void sftpChecksTheHostKeyAndSendsUnderATemporaryName()
    {
        // Runs an SFTP server on the loopback address with the same user and password as the FTP
        // server.
        LocalSftpServer server;
        if (!server.started())
            QFAIL(qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // Host key fingerprints take the "SHA256:" form that the client compares against the
        // certificate field.
        QVERIFY(server.hostKeyFingerprint().startsWith("SHA256:"));
        FtpSettings s;
        s.protocol = FtpProtocol::Sftp;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server.port();
        s.user = LocalFtpServer::kUser;
        s.password = LocalFtpServer::kPassword;
        const QString path =
            localFile(QStringLiteral("remessa de março.xml"), QByteArray("<s/>\r\n").repeated(20000));
        // Without an accepted host key, the client stops at the Trust stage and reports the key's
        // fingerprint.
        try {
            FtpClient(s, shortLimits()).upload(path, QStringLiteral("remessa de março.xml"));
            QFAIL("an unknown host key was trusted");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Trust);
            QCOMPARE(e.fingerprint, server.hostKeyFingerprint());
            QCOMPARE(e.sentence(), "A chave do servidor 127.0.0.1 ainda não foi aceita. Impressão digital: " +
                                       server.hostKeyFingerprint());
        }
        // Hidden entries are listed too, so an empty list shows not even a temporary file was
        // written.
        QCOMPARE(QDir(server.remoteFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // Accepting a fingerprint uses the same certificate field as FTPS.
        s.certificate = server.hostKeyFingerprint();
        FtpClient(s, shortLimits()).upload(path, QStringLiteral("remessa de março.xml"));
        // Again over the older copy: an SFTP rename never replaces, so the old one goes first.
        FtpClient(s, shortLimits()).upload(path, QStringLiteral("remessa de março.xml"));
        // After two uploads exactly one file remains, with the local content, so the temporary
        // copy was renamed over the old one.
        QCOMPARE(QDir(server.remoteFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList({QStringLiteral("remessa de março.xml")}));
        QCOMPARE(readAll(server.remoteFolder() + QStringLiteral("/remessa de março.xml")), readAll(path));
        FtpClient(s, shortLimits()).testConnection();

        // With a wrong password and the accepted key, the failure is at the Connect stage, not
        // Trust.
        s.password = QStringLiteral("errada");
        try {
            FtpClient(s, shortLimits()).testConnection();
            QFAIL("a wrong password was taken");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Connect);
            QCOMPARE(e.sentence(), QString("Usuário ou senha recusados pelo servidor."));
        }

        s.password = LocalFtpServer::kPassword;
        // An accepted fingerprint that differs from the server's key has to be refused, naming
        // both.
        s.certificate = QStringLiteral("SHA256:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
        try {
            FtpClient(s, shortLimits()).testConnection();
            QFAIL("a changed host key was trusted");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Trust);
            QCOMPARE(e.sentence(), "A chave do servidor mudou: a aceita era " + s.certificate +
                                       " e o servidor apresentou " + server.hostKeyFingerprint() +
                                       ". A conexão foi recusada.");
        }
        s.certificate = server.hostKeyFingerprint();
        // A folder that does not exist on the server fails at the Folder stage, named in the
        // sentence.
        s.folder = QStringLiteral("nao/existe");
        try {
            FtpClient(s, shortLimits()).upload(path, QStringLiteral("x.xml"));
            QFAIL("a missing folder was taken");
        } catch (const FtpError& e) {
            QCOMPARE(e.stage(), FtpError::Stage::Folder);
            QCOMPARE(e.sentence(), QString("A pasta nao/existe não existe no servidor."));
        }
    }

    // ChavePrivada: the SSH key logs in; the password is then the key's passphrase, unused here.
    void sftpLogsInWithTheKeyFile()
    {
        QTemporaryDir keys;
        QProcess keygen;
        // Generates an unencrypted ECDSA key in PEM form, written to "cliente" and "cliente.pub"
        // in the temporary folder.
        keygen.start("ssh-keygen", {"-q", "-t", "ecdsa", "-b", "256", "-m", "PEM", "-N", "", "-f",
                                    keys.filePath("cliente")});
        // Allows up to 30 seconds for ssh-keygen, and requires exit code 0.
        QVERIFY(keygen.waitForFinished(30000) && keygen.exitCode() == 0);
        // The server accepts the public key for the test user.
        LocalSftpServer server({"--authorized-key", keys.filePath("cliente.pub")});
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        FtpSettings s;
        s.protocol = FtpProtocol::Sftp;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server.port();
        s.user = LocalFtpServer::kUser;
        // A wrong password, which the key login below does not use.
        s.password = QStringLiteral("nao-e-a-senha");
        s.certificate = server.hostKeyFingerprint();
        s.privateKey = keys.filePath("cliente");
        FtpClient(s, shortLimits()).upload(localFile("k.xml", "chave"), QStringLiteral("k.xml"));
        QCOMPARE(readAll(server.remoteFolder() + "/k.xml"), QByteArray("chave"));

        // Without the key only the wrong password is left, and login is refused.
        s.privateKey.clear(); // the same wrong password alone is refused
        QVERIFY_THROWS_EXCEPTION(FtpError, FtpClient(s, shortLimits()).testConnection());
    }

    void settingsLiveInTheirSectionWithoutThePassword()
    {
        // An ini file that already has another section, written with CR LF line ends.
        const QString ini = local.filePath("Quelvaris.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Hambiente]\r\nLOGO=C:\\logo.jpg\r\n");
        f.close();

        // Reading a file without an FTP section gives the defaults below.
        FtpSettings defaults = FtpSettings::read(ini);
        QCOMPARE(defaults.port, 21);
        QCOMPARE(defaults.folder, QString("temp/zentrafa/quelvaris"));
        QCOMPARE(defaults.passive, false);
        QCOMPARE(defaults.protocol, FtpProtocol::Ftp); // settings written before the choice
        QCOMPARE(defaults.temporaryName, true);
        QCOMPARE(defaults.certificate, QString());
        // Settings read only from defaults do not count as complete.
        QVERIFY(!defaults.complete());

        FtpSettings s;
        s.host = QStringLiteral("ftp.exemplo.com.br");
        s.port = 2121;
        s.user = QStringLiteral("remessas");
        s.folder = QStringLiteral("entrada/quelvaris");
        s.passive = true;
        s.protocol = FtpProtocol::Sftp;
        s.certificate = QStringLiteral("SHA256:abc");
        s.privateKey = QStringLiteral("/home/u/.ssh/id_ed25519");
        s.temporaryName = false;
        s.password = QStringLiteral("nunca-no-arquivo");
        // Writing adds an [FTP] section and leaves the existing section byte for byte at the start
        // of the file.
        s.write(ini);
        const QByteArray text = readAll(ini);
        QVERIFY(text.startsWith("[Hambiente]\r\nLOGO=C:\\logo.jpg\r\n"));
        QVERIFY(text.contains("[FTP]"));
        // The password is never written to the file.
        QVERIFY(!text.contains("nunca-no-arquivo"));
        // Everything except the password reads back as written.
        FtpSettings back = FtpSettings::read(ini);
        s.password.clear();
        QCOMPARE(back.host, s.host);
        QCOMPARE(back.port, 2121);
        QCOMPARE(back.user, s.user);
        QCOMPARE(back.folder, s.folder);
        QCOMPARE(back.passive, true);
        QCOMPARE(back.protocol, FtpProtocol::Sftp);
        QCOMPARE(back.certificate, s.certificate);
        QCOMPARE(back.privateKey, s.privateKey);
        QCOMPARE(back.temporaryName, false);
        // The protocol is stored as text and the temporary-name switch as 0 or 1.
        QVERIFY(text.contains("Protocolo=sftp"));
        QVERIFY(text.contains("NomeTemporario=0"));
        QVERIFY(back.complete());
    }
};

QTEST_GUILESS_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
