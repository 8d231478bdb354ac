// The transfer of 200 pending files of 300 KB to a loopback FTP server (pyftpdlib), whole, beside
// the curl command line sending the same files one connection each (`curl -T`). Plain program:
//   build/bin/bench_ftp [repetitions]
// Prints the median time of each: plain FTP in active and in passive mode, and FTPS (explicit TLS,
// a self-signed certificate made by the openssl command: accepted by its fingerprint here, given
// to curl with --cacert). Each of our files goes under a temporary name, has its size checked and
// is renamed; curl only stores it.
#include "core/Paths.h"
#include "net/FtpClient.h"
#include "transfer/FileTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Every generated file is exactly kBytes long, and each run counts as complete only when kFiles
// files reached the remote folder.
constexpr int kFiles = 200;
constexpr int kBytes = 300 * 1024;
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-senha");

// Sorts its own copy; an even count averages the two middle values, so {1, 3, 5, 7} gives (3 + 5)
// / 2 = 4.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Deleting and recreating the folder leaves it empty and present for the next repetition.
void resetFolder(const QString& path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

// Pending is emptied first, so it holds exactly the files of source and nothing left from the
// previous run.
void fillPending(const QString& source, const QString& pendentes)
{
    resetFolder(pendentes);
    for (const QString& name : QDir(source).entryList(QDir::Files))
        QFile::copy(source + "/" + name, pendentes + "/" + name);
}

// Only regular files count; subfolders in the folder are ignored.
int countFiles(const QString& dir)
{
    return int(QDir(dir).entryList(QDir::Files).size());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // At least one repetition, so both timing lists always have a median.
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir work;
    const QString home = work.filePath("home");
    // The server serves home as its root, so this folder is the same place the curl URL
    // /temp/zentrafa/quelvaris/ names.
    const QString remote = home + "/temp/zentrafa/quelvaris";
    const QString source = work.filePath("origem");
    Paths::setAppDir(work.filePath("app"));
    QDir().mkpath(remote);
    QDir().mkpath(source);

    // Export-like text: lines ending in CR LF.
    QByteArray line =
        "<z:row NOME_SACADO='SACADO DE TESTE' CPF_CNPJ='11222333000181' VALOR_TITULO='1234,56'/>\r\n";
    // The line is repeated one time more than fits, then cut to kBytes, so each file is exactly
    // kBytes long even when kBytes is not a multiple of the line length.
    for (int i = 0; i < kFiles; ++i) {
        QFile f(QStringLiteral("%1/11222333000181_%2.xml").arg(source).arg(i + 1));
        f.open(QIODevice::WriteOnly);
        f.write(line.repeated(kBytes / line.size() + 1).left(kBytes));
    }

    // The certificate of the FTPS server.
    const QString certDir = work.filePath("cert");
    QDir().mkpath(certDir);
    QProcess openssl;
    openssl.setWorkingDirectory(certDir);
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                              "-nodes", "-keyout", "s.key", "-out", "s.crt", "-days", "2", "-subj",
                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    openssl.waitForFinished(60000);
    openssl.start("openssl", {"x509", "-in", "s.crt", "-noout", "-fingerprint", "-sha256"});
    openssl.waitForFinished(60000);
    // openssl prints the fingerprint after '=', so the text after the first '=' is the
    // colon-separated hex digest.
    const QString fingerprint =
        QString::fromLatin1(openssl.readAllStandardOutput()).section('=', 1).trimmed();
    {
        QFile pem(certDir + "/s.pem");
        QFile crt(certDir + "/s.crt");
        QFile key(certDir + "/s.key");
        // An empty fingerprint means openssl did not run or failed.
        if (fingerprint.isEmpty() || !pem.open(QIODevice::WriteOnly) || !crt.open(QIODevice::ReadOnly) ||
            !key.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "openssl did not make the certificate\n");
            return 1;
        }
        // The server's --tls-cert file holds the certificate followed by its key.
        pem.write(crt.readAll() + key.readAll());
    }

    // The server script writes its port as a first line "PORT n"; reading stops at that newline or
    // after a 20 s silence, and any other output gives 0.
    auto startServer = [&](QProcess& server, const QStringList& extra) {
        server.start("/usr/bin/python3",
                     QStringList{QStringLiteral(QUELVARIS_FTP_SERVER), "--home", home, "--user", kUser,
                                 "--password", kPassword, "--log", work.filePath("comandos.jsonl")} +
                         extra);
        QByteArray first;
        while (!first.contains('\n') && server.waitForReadyRead(20000))
            first += server.readAllStandardOutput();
        return first.startsWith("PORT ") ? first.mid(5).trimmed().toInt() : 0;
    };
    QProcess plainServer;
    QProcess tlsServer;
    const int plainPort = startServer(plainServer, {});
    const int tlsPort = startServer(tlsServer, {"--tls-cert", certDir + "/s.pem"});
    // Port 0 stands for a server that gave no port line.
    if (plainPort <= 0 || tlsPort <= 0) {
        std::fprintf(stderr, "the FTP server did not start: %s%s\n",
                     plainServer.readAllStandardError().constData(),
                     tlsServer.readAllStandardError().constData());
        return 1;
    }
    std::printf("%d files of %d bytes, loopback pyftpdlib, %d repetitions, medians in seconds\n", kFiles,
                kBytes, reps);
    std::printf("%-8s %12s %12s %8s\n", "mode", "quelvaris", "curl -T", "ratio");

    struct Mode
    {
        const char* name;
        FtpProtocol protocol;
        bool passive;
    };
    // FTPS is only measured in passive mode.
    for (const Mode& mode : {Mode{"active", FtpProtocol::Ftp, false}, Mode{"passive", FtpProtocol::Ftp, true},
                             Mode{"ftps", FtpProtocol::Ftps, true}}) {
        const bool tls = mode.protocol == FtpProtocol::Ftps;
        const int port = tls ? tlsPort : plainPort;
        QList<double> ours;
        QList<double> theirs;
        for (int r = 0; r < reps; ++r) {
            // Each repetition refills pending and empties the sent and remote folders, so every
            // run transfers all files from scratch.
            fillPending(source, Paths::pendentesDir());
            resetFolder(Paths::enviadosDir());
            resetFolder(remote);
            FtpSettings s;
            s.host = "127.0.0.1";
            s.port = port;
            s.user = kUser;
            s.password = kPassword;
            s.passive = mode.passive;
            s.protocol = mode.protocol;
            // Only FTPS gets the fingerprint, by which the client accepts the self-signed server
            // certificate.
            s.certificate = tls ? fingerprint : QString();
            const FtpClient client(s);
            QElapsedTimer clock;
            clock.start();
            const FileTransfer::Result res =
                FileTransfer(client, Paths::pendentesDir(), Paths::enviadosDir()).run(FileTransfer::Events{});
            ours << clock.nsecsElapsed() / 1e9;
            // Both the client's own count and the files actually on the server must equal kFiles.
            if (res.sent != kFiles || countFiles(remote) != kFiles) {
                std::fprintf(stderr, "quelvaris sent %d of %d files (%s)\n", res.sent, kFiles, mode.name);
                return 1;
            }

            // Emptied again so the check after curl counts only what curl stored.
            resetFolder(remote);
            const QStringList names = QDir(source).entryList(QDir::Files, QDir::Name);
            const QString url = QStringLiteral("ftp://127.0.0.1:%1/temp/zentrafa/quelvaris/").arg(port);
            clock.restart();
            for (const QString& name : names) {
                // -s -S hides progress but keeps errors, singlecwd issues one CWD per path, and
                // the trailing slash on the URL makes curl append the file name.
                QStringList args = {"-s",
                                    "-S",
                                    "--ftp-method",
                                    "singlecwd",
                                    "-u",
                                    kUser + ":" + kPassword,
                                    "-T",
                                    source + "/" + name,
                                    url};
                // "-P -" puts curl in active mode on the address of its control connection.
                if (!mode.passive)
                    args << "-P"
                         << "-";
                // --ssl-reqd demands explicit TLS, and --cacert lets curl verify the self-signed
                // certificate.
                if (tls)
                    args << "--ssl-reqd"
                         << "--cacert" << certDir + "/s.crt";
                // One curl process and one connection per file, so its time includes each process
                // start and login.
                QProcess curl;
                curl.start("curl", args);
                if (!curl.waitForFinished(60000) || curl.exitCode() != 0) {
                    std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
                    return 1;
                }
            }
            theirs << clock.nsecsElapsed() / 1e9;
            if (countFiles(remote) != kFiles) {
                std::fprintf(stderr, "curl sent %d of %d files\n", countFiles(remote), kFiles);
                return 1;
            }
        }
        const double a = median(ours);
        const double b = median(theirs);
        // A ratio below 1 means our transfer was faster: 2.0 s against 4.0 s prints 0.50.
        std::printf("%-8s %12.3f %12.3f %8.2f\n", mode.name, a, b, a / b);
        std::fflush(stdout);
    }
    // Both servers are asked to stop, each waited on for up to 5 s.
    for (QProcess* server : {&plainServer, &tlsServer}) {
        server->terminate();
        server->waitForFinished(5000);
    }
    return 0;
}
