// The transfer of 200 pending files of 300 KB to a loopback FTP server (pyftpdlib), whole, beside
// the curl command line sending the same files one connection each (`curl -T`). Plain program:
//   build/bin/bench_ftp [repetitions]
// Prints the median time of each, in active and in passive mode.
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

constexpr int kFiles = 200;
constexpr int kBytes = 300 * 1024;
const QString kUser = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-senha");

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void resetFolder(const QString& path)
{
    QDir(path).removeRecursively();
    QDir().mkpath(path);
}

void fillPending(const QString& source, const QString& pendentes)
{
    resetFolder(pendentes);
    for (const QString& name : QDir(source).entryList(QDir::Files))
        QFile::copy(source + "/" + name, pendentes + "/" + name);
}

int countFiles(const QString& dir)
{
    return int(QDir(dir).entryList(QDir::Files).size());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int reps = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir work;
    const QString home = work.filePath("home");
    const QString remote = home + "/temp/zentrafa/quelvaris";
    const QString source = work.filePath("origem");
    Paths::setAppDir(work.filePath("app"));
    QDir().mkpath(remote);
    QDir().mkpath(source);

    // Export-like text: lines ending in CR LF.
    QByteArray line =
        "<z:row NOME_SACADO='SACADO DE TESTE' CPF_CNPJ='11222333000181' VALOR_TITULO='1234,56'/>\r\n";
    for (int i = 0; i < kFiles; ++i) {
        QFile f(QStringLiteral("%1/11222333000181_%2.xml").arg(source).arg(i + 1));
        f.open(QIODevice::WriteOnly);
        f.write(line.repeated(kBytes / line.size() + 1).left(kBytes));
    }

    QProcess server;
    server.start("/usr/bin/python3", {QStringLiteral(QUELVARIS_FTP_SERVER), "--home", home, "--user", kUser,
                                      "--password", kPassword, "--log", work.filePath("comandos.jsonl")});
    QByteArray first;
    while (!first.contains('\n') && server.waitForReadyRead(20000))
        first += server.readAllStandardOutput();
    const int port = first.startsWith("PORT ") ? first.mid(5).trimmed().toInt() : 0;
    if (port <= 0) {
        std::fprintf(stderr, "the FTP server did not start: %s\n", server.readAllStandardError().constData());
        return 1;
    }
    std::printf("%d files of %d bytes, loopback pyftpdlib, %d repetitions, medians in seconds\n", kFiles,
                kBytes, reps);
    std::printf("%-8s %12s %12s %8s\n", "mode", "quelvaris", "curl -T", "ratio");

    for (const bool passive : {false, true}) {
        QList<double> ours;
        QList<double> theirs;
        for (int r = 0; r < reps; ++r) {
            fillPending(source, Paths::pendentesDir());
            resetFolder(Paths::enviadosDir());
            resetFolder(remote);
            FtpSettings s;
            s.host = "127.0.0.1";
            s.port = port;
            s.user = kUser;
            s.password = kPassword;
            s.passive = passive;
            const FtpClient client(s);
            QElapsedTimer clock;
            clock.start();
            const FileTransfer::Result res =
                FileTransfer(client, Paths::pendentesDir(), Paths::enviadosDir()).run(FileTransfer::Events{});
            ours << clock.nsecsElapsed() / 1e9;
            if (res.sent != kFiles || countFiles(remote) != kFiles) {
                std::fprintf(stderr, "quelvaris sent %d of %d files\n", res.sent, kFiles);
                return 1;
            }

            resetFolder(remote);
            const QStringList names = QDir(source).entryList(QDir::Files, QDir::Name);
            const QString url = QStringLiteral("ftp://127.0.0.1:%1/temp/zentrafa/quelvaris/").arg(port);
            clock.restart();
            for (const QString& name : names) {
                QStringList args = {"-s",
                                    "-S",
                                    "--ftp-method",
                                    "singlecwd",
                                    "-u",
                                    kUser + ":" + kPassword,
                                    "-T",
                                    source + "/" + name,
                                    url};
                if (!passive)
                    args << "-P"
                         << "-";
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
        std::printf("%-8s %12.3f %12.3f %8.2f\n", passive ? "passive" : "active", a, b, a / b);
        std::fflush(stdout);
    }
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
