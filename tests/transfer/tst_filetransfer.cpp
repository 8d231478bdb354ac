// The transfer of pending files against a real FTP server on the loopback address.
#include "TestSupport.h"
#include "core/Paths.h"
#include "net/LocalFtpServer.h"
#include "remittance/Remittance.h"
#include "remittance/RemittanceFixture.h"
#include "store/Connection.h"
#include "transfer/FileTransfer.h"
#include "transfer/TransferLock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <unistd.h>

using namespace RemittanceFixture;

namespace {

// Collects what one transfer run reports, each event in its own list, so a test can compare it
// with what the user would have seen. lastSent stays -1 until the first progress call.
struct Recorded
{
    QStringList statuses;
    QStringList messages;
    QStringList warnings;
    QStringList started;
    QList<QPair<QString, FileTransfer::Outcome>> done;
    qint64 lastSent = -1;
};

// Builds the callbacks of one run, each capturing the given Recorded by reference, so that
// Recorded must outlive every run given these Events. fileStarted writes "index/total name"; the
// tests show the index counting from 0, so the first of two files is "0/2 name". fileDone keeps
// the name and outcome and drops its text. progress keeps only the latest sent count.
FileTransfer::Events recorder(Recorded& r)
{
    FileTransfer::Events e;
    e.status = [&r](const QString& t) { r.statuses << t; };
    e.message = [&r](const QString& t) { r.messages << t; };
    e.warning = [&r](const QString& t) { r.warnings << t; };
    e.fileStarted = [&r](int i, int n, const QString& name) {
        r.started << QStringLiteral("%1/%2 %3").arg(i).arg(n).arg(name);
    };
    e.fileDone = [&r](const QString& name, FileTransfer::Outcome o, const QString&) {
        r.done.append({name, o});
    };
    e.progress = [&r](qint64 sent, qint64) { r.lastSent = sent; };
    return e;
}

} // namespace

class TestFileTransfer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;

    // Both paths are asked of Paths on each call, so they follow the workspace made in init.
    QString pendentes() const { return Paths::pendentesDir(); }
    QString enviados() const { return Paths::enviadosDir(); }

    // The QFile closes when it goes out of scope, so the bytes are on disk before the transfer
    // lists the folder. A failing QVERIFY here returns only from this helper; the failure is still
    // recorded for the test.
    void pending(const QString& name, const QByteArray& bytes)
    {
        QFile f(QDir(pendentes()).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Active mode unless asked otherwise; the user and password are the ones the local server
    // accepts.
    static FtpSettings settingsFor(const LocalFtpServer& server, bool passive = false)
    {
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server.port();
        s.user = LocalFtpServer::kUser;
        s.password = LocalFtpServer::kPassword;
        s.passive = passive;
        return s;
    }
    // Short limits keep the failing-server tests quick: 1.5 s to connect, 1.5 s for each reply,
    // and 2 s without progress.
    static FtpLimits shortLimits()
    {
        FtpLimits l;
        l.connectMs = 1500;
        l.replyMs = 1500;
        l.stallSeconds = 2;
        return l;
    }
    // One client and one FileTransfer per call, over Pendentes and Enviados, run once. Without
    // limits the client uses FtpLimits' defaults.
    FileTransfer::Result send(const FtpSettings& s, Recorded& r, FtpLimits limits = {})
    {
        const FtpClient client(s, limits);
        return FileTransfer(client, pendentes(), enviados()).run(recorder(r));
    }
    // Hidden entries and sub-folders are listed too, sorted by name, so a leftover hidden side
    // file or stray folder makes a comparison fail.
    QStringList inFolder(const QString& dir) const
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        QVERIFY(QDir().mkpath(pendentes()));
        QVERIFY(QDir().mkpath(enviados()));
    }
    void cleanup() { ws.reset(); }

    // Nothing offered means no session at all: the server counts 0 sessions, no status or message
    // is reported, and every entry stays where it was.
    void nothingToSendMakesNoConnection()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // Entries that are never offered: hidden, a sub-folder, the side file of an export being written.
        pending(".oculto.xml", "x");
        pending("11222333000181_5.xml.aB3dE9", "<meia exportação");
        QVERIFY(QDir(pendentes()).mkdir("antigos"));
        QVERIFY(QFile::copy(QDir(pendentes()).filePath(".oculto.xml"), pendentes() + "/antigos/a.xml"));
        // pendingFiles is static, so the listing rule can be checked without a server.
        QCOMPARE(FileTransfer::pendingFiles(pendentes()), QStringList());

        Recorded r;
        const FileTransfer::Result res = send(settingsFor(server), r);
        QCOMPARE(res.listed, 0);
        QCOMPARE(res.left, 0);
        QCOMPARE(server.sessions(), 0);
        QVERIFY(r.statuses.isEmpty());
        QVERIFY(r.messages.isEmpty());
        QCOMPARE(inFolder(pendentes()),
                 QStringList({".oculto.xml", "11222333000181_5.xml.aB3dE9", "antigos"}));
        QCOMPARE(inFolder(enviados()), QStringList());
    }

    // The same transfer over active and passive data connections.
    void eachFileGoesOverItsOwnSessionAndMovesToEnviados_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("active mode") << false;
        QTest::newRow("passive mode") << true;
    }
    void eachFileGoesOverItsOwnSessionAndMovesToEnviados()
    {
        QFETCH(bool, passive);
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // 5000 copies of a 5-byte line make 25000 bytes. The CRLF endings and accented bytes let
        // the byte-for-byte comparisons prove nothing in either file was changed on the way.
        const QByteArray a = QByteArray("<a>\r\n").repeated(5000);
        const QByteArray b = QByteArray("<b>\r\nÇÃO\r\n").repeated(30000);
        pending("11222333000181_1.xml", a);
        pending("11222333000181_2.xml", b);
        // A sub-folder is not listed (listed is 2) and is left in Pendentes.
        QVERIFY(QDir(pendentes()).mkdir("pasta"));

        Recorded r;
        const FileTransfer::Result res = send(settingsFor(server, passive), r);
        QCOMPARE(res.listed, 2);
        QCOMPARE(res.sent, 2);
        QCOMPARE(res.left, 0);
        QVERIFY(!res.stopped);
        QVERIFY(r.messages.isEmpty());
        QCOMPARE(
            r.statuses,
            QStringList({"Transferindo Arquivo 11222333000181_1.xml", "Tranferência realizada com sucesso",
                         "Transferindo Arquivo 11222333000181_2.xml", "Tranferência realizada com sucesso"}));
        QCOMPARE(r.started, QStringList({"0/2 11222333000181_1.xml", "1/2 11222333000181_2.xml"}));
        QCOMPARE(r.lastSent, qint64(a.size() + b.size())); // the bytes of the whole transfer

        // One session per file: USER is only seen in sessions 1 and 2, and each session carries
        // one STOR.
        QCOMPARE(server.sessions(), 2);
        QStringList stored;
        for (const auto& c : server.commands()) {
            if (c.verb == "STOR")
                stored << QStringLiteral("%1:%2").arg(c.session).arg(c.argument);
            if (c.verb == "USER")
                QVERIFY(c.session == 1 || c.session == 2);
        }
        // Each STOR writes a hidden ".name.parcial" file, yet the remote folder ends with the real
        // names, so a file only appears there under its own name after its upload.
        QCOMPARE(stored, QStringList({"1:.11222333000181_1.xml.parcial", "2:.11222333000181_2.xml.parcial"}));
        // Each session ends with QUIT rather than a dropped connection.
        QCOMPARE(server.verbs(1).last(), QString("QUIT"));
        QCOMPARE(server.verbs(2).last(), QString("QUIT"));
        QCOMPARE(readAll(server.remoteFolder() + "/11222333000181_1.xml"), a);
        QCOMPARE(readAll(server.remoteFolder() + "/11222333000181_2.xml"), b);
        QCOMPARE(inFolder(pendentes()), QStringList({"pasta"}));
        QCOMPARE(inFolder(enviados()), QStringList({"11222333000181_1.xml", "11222333000181_2.xml"}));
        QCOMPARE(readAll(enviados() + "/11222333000181_2.xml"), b);
    }

    // A refused login stops the whole run after the first session: both files stay, left is 2 and
    // the final status counts 2 failures.
    void wrongPasswordStopsAndMovesNothing()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        pending("a.xml", "a");
        pending("b.xml", "b");
        FtpSettings s = settingsFor(server);
        s.password = QStringLiteral("senha-errada-987");
        Recorded r;
        const FileTransfer::Result res = send(s, r, shortLimits());
        QVERIFY(res.stopped);
        QCOMPARE(res.sent, 0);
        QCOMPARE(res.left, 2);
        QCOMPARE(r.messages.size(), 1);
        // The message opens with the connection-error text and a carriage return, then carries the
        // server's 530 reply.
        QVERIFY2(r.messages[0].startsWith("Ocorreu um erro na Conexão FTP!\r"), qPrintable(r.messages[0]));
        QVERIFY2(r.messages[0].contains("530 Authentication failed."), qPrintable(r.messages[0]));
        // The password typed must never show in what the user is told.
        QVERIFY(!r.messages[0].contains(s.password));
        QCOMPARE(r.statuses,
                 QStringList({"Transferindo Arquivo a.xml", "Transferência concluída com falhas: 2"}));
        QCOMPARE(server.sessions(), 1);
        QCOMPARE(inFolder(pendentes()), QStringList({"a.xml", "b.xml"}));
        QCOMPARE(inFolder(enviados()), QStringList());
    }

    // The server is told to refuse "recusado"; the refusal is per file, so the run goes on to
    // z.xml in a third session and does not stop.
    void refusedUploadStaysAndTheNextFileStillGoes()
    {
        LocalFtpServer server({QStringLiteral("recusado")});
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        pending("a.xml", "a");
        pending("recusado.xml", "r");
        pending("z.xml", "z");
        Recorded r;
        const FileTransfer::Result res = send(settingsFor(server), r);
        QVERIFY(!res.stopped);
        QCOMPARE(res.sent, 2);
        QCOMPARE(res.left, 1);
        QCOMPARE(r.messages.size(), 1);
        // The message names the full local path in native separators, then a carriage return and
        // the detail.
        const QString prefix = "Ocorreu um erro! no Envio do arquivo " +
                               QDir::toNativeSeparators(pendentes() + "/recusado.xml") + "\r";
        QVERIFY2(r.messages[0].startsWith(prefix), qPrintable(r.messages[0]));
        QVERIFY2(r.messages[0].contains("553 Nome de arquivo recusado."), qPrintable(r.messages[0]));
        // No success status follows the refused file; the run ends with a failure count of 1.
        QCOMPARE(r.statuses, QStringList({"Transferindo Arquivo a.xml", "Tranferência realizada com sucesso",
                                          "Transferindo Arquivo recusado.xml", "Transferindo Arquivo z.xml",
                                          "Tranferência realizada com sucesso",
                                          "Transferência concluída com falhas: 1"}));
        QCOMPARE(server.sessions(), 3);
        QCOMPARE(inFolder(pendentes()), QStringList({"recusado.xml"}));
        QCOMPARE(inFolder(enviados()), QStringList({"a.xml", "z.xml"}));
        QCOMPARE(inFolder(server.remoteFolder()), QStringList({"a.xml", "z.xml"}));
    }

    // No remote folder was made, so changing into it fails: the run stops after one session and
    // the message gives the folder, the client's detail and the server's 550 reply.
    void missingRemoteFolderStopsWithTheServerReply()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        pending("a.xml", "a");
        pending("b.xml", "b");
        Recorded r;
        const FileTransfer::Result res = send(settingsFor(server), r);
        QVERIFY(res.stopped);
        QCOMPARE(r.messages,
                 QStringList({"Ocorreu um erro na Conexão FTP!\rA pasta temp/zentrafa/quelvaris não existe "
                              "no servidor.\nDetalhe: Server denied you to change to the given "
                              "directory (resposta do servidor: 550 No such file or directory.)"}));
        QCOMPARE(server.sessions(), 1);
        QCOMPARE(server.verbs(1).last(), QString("QUIT")); // the connection is not left open
        QCOMPARE(inFolder(pendentes()), QStringList({"a.xml", "b.xml"}));
        // Files never tried count among the failures: 2 here.
        QCOMPARE(r.statuses.last(), QString("Transferência concluída com falhas: 2"));
    }

    // The socket accepts connections but never sends a greeting, so only the time limits end the
    // attempt; the whole run must finish within 10 seconds.
    void silentServerFailsWithinTheLimit()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        pending("a.xml", "a");
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = silent.serverPort();
        s.user = QStringLiteral("u");
        s.password = QStringLiteral("p");
        Recorded r;
        QElapsedTimer clock;
        clock.start();
        const FileTransfer::Result res = send(s, r, shortLimits());
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(res.stopped);
        QCOMPARE(r.messages.size(), 1);
        QVERIFY2(r.messages[0].startsWith("Ocorreu um erro na Conexão FTP!\r"), qPrintable(r.messages[0]));
        QVERIFY2(r.messages[0].startsWith(
                     "Ocorreu um erro na Conexão FTP!\rO servidor não respondeu em 2 segundos.\n"),
                 qPrintable(r.messages[0]));
        QCOMPARE(inFolder(pendentes()), QStringList({"a.xml"}));
    }

    // Enviados already holds a.xml and a (2).xml, so the new a.xml becomes a (3).xml and both
    // older files keep their bytes. A taken name is no warning.
    void takenNameInEnviadosGetsTheNextNumber()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        QFile::remove(enviados());
        for (const auto& [name, bytes] :
             QList<QPair<QString, QByteArray>>{{"a.xml", "velho 1"}, {"a (2).xml", "velho 2"}}) {
            QFile f(enviados() + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        pending("a.xml", "novo");
        Recorded r;
        QCOMPARE(send(settingsFor(server), r).left, 0);
        QCOMPARE(inFolder(enviados()), QStringList({"a (2).xml", "a (3).xml", "a.xml"}));
        QCOMPARE(readAll(enviados() + "/a.xml"), QByteArray("velho 1"));
        QCOMPARE(readAll(enviados() + "/a (2).xml"), QByteArray("velho 2"));
        QCOMPARE(readAll(enviados() + "/a (3).xml"), QByteArray("novo"));
        QVERIFY(r.warnings.isEmpty());
    }

    // The number goes before the last extension only: "a.b.xml" becomes "a.b (2).xml", and a name
    // without an extension gets it at the end.
    void moveNumbersBeforeTheLastExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("second");
        QTest::newRow("extension") << "x_1.xml"
                                   << "x_1 (2).xml";
        QTest::newRow("two dots") << "a.b.xml"
                                  << "a.b (2).xml";
        QTest::newRow("no extension") << "LEIA"
                                      << "LEIA (2)";
    }
    void moveNumbersBeforeTheLastExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, second);
        pending(name, "1");
        // moveInto returns the path it moved to; the first move keeps the name, the second gets "
        // (2)".
        QCOMPARE(FileTransfer::moveInto(pendentes() + "/" + name, enviados()), enviados() + "/" + name);
        pending(name, "2");
        QCOMPARE(FileTransfer::moveInto(pendentes() + "/" + name, enviados()), enviados() + "/" + second);
        QCOMPARE(readAll(enviados() + "/" + second), QByteArray("2"));
        QCOMPARE(inFolder(pendentes()), QStringList());
    }

    // The upload succeeds but the move cannot, so the file counts as sent and as left.
    void unwritableEnviadosKeepsTheSentFileAndSaysSo()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // A file where the folder should be: no move into it can succeed, even for root.
        QVERIFY(QDir(enviados()).removeRecursively());
        {
            QFile f(enviados());
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        pending("a.xml", "a");
        Recorded r;
        const FileTransfer::Result res = send(settingsFor(server), r);
        QCOMPARE(res.sent, 1);
        QCOMPARE(res.left, 1);
        // A sent file that could not be moved is a warning, not an error message, with its own
        // outcome, SentNotMoved.
        QCOMPARE(r.warnings.size(), 1);
        QVERIFY2(r.warnings[0].startsWith("O arquivo a.xml foi enviado, mas não foi movido para Enviados ("),
                 qPrintable(r.warnings[0]));
        QVERIFY(r.warnings[0].endsWith(
            "Ele continua em Pendentes e será enviado de novo na próxima transferência."));
        QCOMPARE(r.done.size(), 1);
        QCOMPARE(r.done[0].second, FileTransfer::Outcome::SentNotMoved);
        // It still counts as a failure in the final status.
        QCOMPARE(r.statuses.last(), QString("Transferência concluída com falhas: 1"));
        QCOMPARE(inFolder(pendentes()), QStringList({"a.xml"}));
        QCOMPARE(readAll(server.remoteFolder() + "/a.xml"), QByteArray("a"));
    }

    // A file the server kept only in part stays in Pendentes and counts as not sent; the next file
    // still goes.
    void truncatedUploadIsNotCalledSent()
    {
        // With --truncate the server keeps part of each upload: 10000 of 20000 bytes for a.xml.
        LocalFtpServer server({}, LocalFtpServer::Data::Read, {"--truncate"});
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        pending("a.xml", QByteArray(20000, 'a'));
        pending("b.xml", QByteArray(30000, 'b'));
        Recorded r;
        const FileTransfer::Result res = send(settingsFor(server), r, shortLimits());
        // Neither file counts as sent, yet the run is not stopped: each file gets its own error
        // message.
        QCOMPARE(res.sent, 0);
        QCOMPARE(res.left, 2);
        QVERIFY(!res.stopped);
        QCOMPARE(r.messages.size(), 2);
        QVERIFY2(
            r.messages[0].startsWith("Ocorreu um erro! no Envio do arquivo " +
                                     QDir::toNativeSeparators(pendentes() + "/a.xml") +
                                     "\rO servidor não guardou o arquivo a.xml inteiro.\nDetalhe: o servidor "
                                     "guardou 10000 de 20000 bytes"),
            qPrintable(r.messages[0]));
        QCOMPARE(r.statuses.last(), QString("Transferência concluída com falhas: 2"));
        QCOMPARE(inFolder(pendentes()), QStringList({"a.xml", "b.xml"}));
        QCOMPARE(inFolder(enviados()), QStringList());
        // The remote folder is empty, hidden entries included, so no partial file is left under
        // either name.
        QCOMPARE(inFolder(server.remoteFolder()), QStringList());
    }

    // The server stops reading after 100000 bytes of a 16 MiB file, so the upload is still in
    // flight when cancel is set.
    void cancelKeepsTheFileInFlightInPendentes()
    {
        LocalFtpServer server({}, LocalFtpServer::Data::Read, {"--stall-after", "100000"});
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        pending("a.xml", QByteArray(16 * 1024 * 1024, 'a'));
        pending("b.xml", "b");
        // Atomic because the flag may be set from another thread than the one in run().
        std::atomic<bool> cancel{false};
        Recorded r;
        FileTransfer::Events e = recorder(r);
        // The flag is set on the first progress report with bytes sent, while a.xml is still
        // going.
        e.progress = [&](qint64 sent, qint64) {
            if (sent > 0)
                cancel = true; // as the button does from the window's thread
        };
        const FtpClient client(settingsFor(server)); // a minute before a stall counts
        FileTransfer transfer(client, pendentes(), enviados());
        transfer.setCancel(&cancel);
        const FileTransfer::Result res = transfer.run(e);
        // A cancel stops the run and counts both files as left, b.xml never started.
        QVERIFY(res.cancelled);
        QVERIFY(res.stopped);
        QCOMPARE(res.left, 2);
        QVERIFY(r.messages.isEmpty()); // the user asked for it: nothing to explain
        // Only the file in flight gets a done event; nothing reaches the remote folder under
        // either name.
        QCOMPARE(r.done.size(), 1);
        QCOMPARE(inFolder(pendentes()), QStringList({"a.xml", "b.xml"}));
        QVERIFY(!QFile::exists(server.remoteFolder() + "/a.xml"));
        QVERIFY(!QFile::exists(server.remoteFolder() + "/b.xml"));
    }

    // A second holder in the same process is refused at once, with an empty error: being busy is
    // not an error. The lock is free again once both go out of scope.
    void secondTransferIsRefusedAtOnceAndAKilledHolderFreesTheLock()
    {
        const QString path = ws->appFile(TransferLock::kFileName);
        {
            TransferLock first;
            QVERIFY(first.tryLock());
            TransferLock second; // the window and a command line of the same folder alike
            QVERIFY(!second.tryLock());
            QCOMPARE(second.error(), QString());
            QCOMPARE(TransferLock::kBusy, QString("Já existe uma transferência em andamento."));
        }
        TransferLock again;
        QVERIFY(again.tryLock());
        again.unlock();

        // Another process holds it and is killed: the lock is free at once, no time limit.
        QProcess holder;
        // A separate process takes an exclusive flock on the lock file and sleeps, printing "held"
        // once it has the lock.
        holder.start("/usr/bin/python3", {"-c",
                                          "import fcntl, sys, time\n"
                                          "f = open(sys.argv[1], 'a')\n"
                                          "fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                          "print('held', flush=True)\n"
                                          "time.sleep(120)\n",
                                          path});
        QByteArray said;
        // Reads until a full line arrives or 20 s pass with no output.
        while (!said.contains('\n') && holder.waitForReadyRead(20000))
            said += holder.readAllStandardOutput();
        QCOMPARE(said, QByteArray("held\n"));
        TransferLock blocked;
        // TransferLock cannot be taken while that flock is held.
        QVERIFY(!blocked.tryLock());
        holder.kill();
        QVERIFY(holder.waitForFinished(10000));
        // The system drops a flock when its process dies, so the lock is free right after the
        // kill, with no waiting.
        QVERIFY(blocked.tryLock());
    }

    // Enviados on a full volume of its own (a small tmpfs mounted there; needs root): the move
    // says so once, leaves nothing in Enviados and the file once in Pendentes.
    void fullEnviadosOnAnotherVolumeLeavesNothingBehind()
    {
        // Mounting and remounting need root, so other users skip the test.
        if (::geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        QVERIFY(QDir().mkpath(enviados()));
        QProcess mount;
        // A 64 KiB tmpfs over Enviados: room for small files, too little for the 200 KiB file
        // below.
        mount.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", enviados()});
        if (!mount.waitForFinished(10000) || mount.exitCode() != 0)
            QSKIP(qPrintable("mount failed: " + QString::fromLocal8Bit(mount.readAllStandardError())));
        // Unmounts when the test returns by any path, a failed check included, so the next test's
        // workspace is not left mounted.
        struct Unmount
        {
            QString dir;
            ~Unmount() { QProcess::execute("umount", {dir}); }
        } unmount{enviados()};

        // Across volumes a small file still moves, and a taken name still gets the next number.
        pending("pequeno.xml", "1");
        // Across volumes the move cannot be a plain rename, yet it still lands under the same name
        // and numbers a taken one.
        QCOMPARE(FileTransfer::moveInto(pendentes() + "/pequeno.xml", enviados()),
                 enviados() + "/pequeno.xml");
        pending("pequeno.xml", "2");
        QCOMPARE(FileTransfer::moveInto(pendentes() + "/pequeno.xml", enviados()),
                 enviados() + "/pequeno (2).xml");
        QCOMPARE(readAll(enviados() + "/pequeno (2).xml"), QByteArray("2"));

        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // Larger than the whole volume, so its upload succeeds and its move fails for lack of
        // space.
        pending("grande.xml", QByteArray(200 * 1024, 'g'));
        Recorded r;
        const FileTransfer::Result res = send(settingsFor(server), r);
        QCOMPARE(res.sent, 1);
        QCOMPARE(res.left, 1);
        QCOMPARE(r.warnings,
                 QStringList({"Não há espaço em disco para mover o arquivo grande.xml para Enviados. Ele "
                              "continua em Pendentes e será enviado de novo na próxima transferência."}));
        QCOMPARE(inFolder(enviados()), QStringList({"pequeno (2).xml", "pequeno.xml"}));
        QCOMPARE(inFolder(pendentes()), QStringList({"grande.xml"}));
        // A direct move of the same file throws MoveError with noSpace set and leaves Enviados as
        // it was, the file whole in Pendentes.
        try {
            FileTransfer::moveInto(pendentes() + "/grande.xml", enviados());
            QFAIL("the move into a full disk succeeded");
        } catch (const MoveError& e) {
            QVERIFY(e.noSpace());
            QCOMPARE(e.message(),
                     QString("Não há espaço em disco para mover o arquivo grande.xml para Enviados."));
        }
        QCOMPARE(inFolder(enviados()), QStringList({"pequeno (2).xml", "pequeno.xml"}));
        QCOMPARE(readAll(pendentes() + "/grande.xml").size(), 200 * 1024);

        // A read-only Enviados: one failure, not a search through every free name.
        QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro", enviados()}), 0);
        pending("ro.xml", "r");
        QVERIFY_THROWS_EXCEPTION(MoveError, FileTransfer::moveInto(pendentes() + "/ro.xml", enviados()));
        QCOMPARE(inFolder(enviados()), QStringList({"pequeno (2).xml", "pequeno.xml"}));
        QVERIFY(QFile::exists(pendentes() + "/ro.xml"));
    }

    // A store with one company, one drawee and 4000 bills dated 01/03/2024, so the export is large
    // and takes a while to write.
    void exportBeingWrittenIsNeverSentHalfWay()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        {
            Connection c;
            TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
            company(c, "11222333000181");
            drawee(c, "1", QString("SACADO COM NOME LONGO").repeated(2), "12345678909");
            // One transaction around the 4000 inserts instead of one per insert.
            c.exec("BEGIN");
            for (int i = 1; i <= 4000; ++i)
                bill(c, QString::number(i), QString::number(i), "01/03/2024", "12345678909");
            c.exec("COMMIT");
        }
        // The generation writes a large export on its own thread while transfers run one after
        // another; every file the server got must be a whole export.
        std::atomic<bool> generating{true};
        // Written only by the generation thread and read after wait(), which orders the two.
        QString failure;
        std::unique_ptr<QThread> generation(QThread::create([&] {
            try {
                Connection c;
                TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
                Remittance r(&c);
                QVector<SelectionRow> rows;
                // A search of 1 March 2024 alone, the day every bill carries.
                r.search({QDate(2024, 3, 1), QDate(2024, 3, 1), {}}, rows);
                r.generate(rows, RemittanceModel::Padrao);
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            generating = false;
        }));
        generation->start();
        int transfers = 0;
        // Transfers run back to back while the export is being written; transfers == 0 forces at
        // least one run even if the generation ends first. Each run must report no error.
        while (generating || transfers == 0) {
            Recorded r;
            send(settingsFor(server), r);
            QVERIFY2(r.messages.isEmpty(), qPrintable(r.messages.join('\n')));
            ++transfers;
        }
        generation->wait();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // After the generation has ended, one more run sends the finished export.
        Recorded last;
        send(settingsFor(server), last);

        QCOMPARE(inFolder(pendentes()), QStringList());
        QCOMPARE(inFolder(enviados()), QStringList({"11222333000181_1.xml"}));
        const QByteArray whole = readAll(enviados() + "/11222333000181_1.xml");
        QVERIFY(whole.size() > 500000);
        QVERIFY(transfers > 1); // the listing really ran while the export was being written
        QVERIFY(whole.trimmed().endsWith("</xml>"));
        QCOMPARE(inFolder(server.remoteFolder()), QStringList({"11222333000181_1.xml"}));
        QCOMPARE(readAll(server.remoteFolder() + "/11222333000181_1.xml"), whole);
        // Only one STOR in all the runs: the file was never offered before it was whole.
        int stored = 0;
        for (const auto& c : server.commands())
            stored += c.verb == "STOR";
        QCOMPARE(stored, 1);
    }
};

// A test main with a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
