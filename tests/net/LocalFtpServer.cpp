/*
 * Starts the FTP and SFTP test servers as python3 scripts in child processes, and builds
 * certificates for TLS tests with openssl. Each server constructor passes a home folder, the
 * shared user and password and its options, then waits for the script's first output line, "PORT
 * n". If that line never comes, the port stays at zero or below and the error string holds the
 * script's standard error. The FTP script logs each command as one JSON line, which commands(),
 * verbs() and sessions() read back from the file on every call. Destructors stop the process.
 */
#include "LocalFtpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

const QString LocalFtpServer::kUser = QStringLiteral("remessas");
const QString LocalFtpServer::kPassword = QStringLiteral("Segr3do-de-teste");

namespace {

// Runs a command to its end; its error output when it fails.
QString run(const QString& program, const QStringList& args, const QString& dir, QByteArray* output = nullptr)
{
    // An empty result means success. Otherwise it holds the program name, its error output and
    // QProcess's error string, so callers can check each step and stop at the first nonempty one.
    // Not finishing within 60 seconds counts as failure, and output is only filled on success.
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()) +
               p.errorString();
    if (output)
        *output = p.readAllStandardOutput();
    return QString();
}

int readPort(QProcess& process)
{
    QByteArray line;
    // Reads until a newline arrives or 20 seconds pass with no output. "PORT 40123\n" gives 40123,
    // and anything else gives 0, which both constructors treat as a failed start.
    while (!line.contains('\n') && process.waitForReadyRead(20000))
        line += process.readAllStandardOutput();
    return line.startsWith("PORT ") ? line.mid(5).trimmed().toInt() : 0;
}

void stop(QProcess& process)
{
    // Asks the process to end first and kills it only if it is still running after five seconds,
    // so a destructor waits at most about ten seconds.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

} // namespace

LocalFtpServer::LocalFtpServer(const QStringList& refuse, Data data, const QStringList& options)
{
    QStringList args = {QStringLiteral(QUELVARIS_TESTS_DIR "/net/ftpserver.py"),
                        QStringLiteral("--home"),
                        m_home.path(),
                        QStringLiteral("--user"),
                        kUser,
                        QStringLiteral("--password"),
                        kPassword,
                        QStringLiteral("--log"),
                        m_state.filePath(QStringLiteral("commands.jsonl"))};
    // Each entry becomes its own pair, so {"a", "b"} gives "--refuse a --refuse b".
    for (const QString& r : refuse)
        args << QStringLiteral("--refuse") << r;
    if (data == Data::NeverRead)
        args << QStringLiteral("--stall");
    args << options;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("python3: ") + m_process.errorString();
        return;
    }
    m_port = readPort(m_process);
    if (m_port <= 0)
        m_error =
            QStringLiteral("pyftpdlib did not start: ") + QString::fromUtf8(m_process.readAllStandardError());
}

LocalFtpServer::~LocalFtpServer()
{
    stop(m_process);
}

bool LocalFtpServer::makeRemoteFolder() const
{
    return QDir().mkpath(remoteFolder());
}

QList<LocalFtpServer::Command> LocalFtpServer::commands() const
{
    QList<Command> out;
    QFile f(m_state.filePath(QStringLiteral("commands.jsonl")));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // Blank lines are skipped. A line that is not valid JSON yields an empty object, so it still
    // adds a command, with session 0 and empty strings, rather than being dropped.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        out.append({o.value(QLatin1String("s")).toInt(), o.value(QLatin1String("c")).toString(),
                    o.value(QLatin1String("a")).toString()});
    }
    return out;
}

QStringList LocalFtpServer::verbs(int session) const
{
    QStringList out;
    for (const Command& c : commands())
        if (c.session == session)
            out << c.verb;
    return out;
}

int LocalFtpServer::sessions() const
{
    int n = 0;
    // Gives the highest session number logged, not a count of distinct ones: sessions 1, 2, 2 give
    // 2. A missing or empty log gives 0.
    for (const Command& c : commands())
        n = std::max(n, c.session);
    return n;
}

LocalSftpServer::LocalSftpServer(const QStringList& options)
{
    const QString key = m_state.filePath(QStringLiteral("chave_servidor"));
    // Makes an ECDSA P-256 host key in PEM form with no passphrase. The second call lists its
    // public half to learn the fingerprint clients should expect.
    m_error = run(QStringLiteral("ssh-keygen"),
                  {"-q", "-t", "ecdsa", "-b", "256", "-m", "PEM", "-N", "", "-f", key}, m_state.path());
    if (!m_error.isEmpty())
        return;
    QByteArray listed;
    m_error = run(QStringLiteral("ssh-keygen"), {"-l", "-E", "sha256", "-f", key + ".pub"}, m_state.path(),
                  &listed);
    if (!m_error.isEmpty())
        return;
    // "256 SHA256:abc… comment (ECDSA)"
    m_fingerprint = QString::fromLatin1(listed).split(QLatin1Char(' ')).value(1);
    QStringList args = {QStringLiteral(QUELVARIS_TESTS_DIR "/net/sftpserver.py"),
                        "--home",
                        m_home.path(),
                        "--user",
                        LocalFtpServer::kUser,
                        "--password",
                        LocalFtpServer::kPassword,
                        "--host-key",
                        key};
    m_process.start(QStringLiteral("/usr/bin/python3"), args << options);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("python3: ") + m_process.errorString();
        return;
    }
    m_port = readPort(m_process);
    if (m_port <= 0)
        m_error = QStringLiteral("the SFTP server did not start (python3-paramiko): ") +
                  QString::fromUtf8(m_process.readAllStandardError());
}

LocalSftpServer::~LocalSftpServer()
{
    stop(m_process);
}

bool LocalSftpServer::makeRemoteFolder() const
{
    return QDir().mkpath(remoteFolder());
}

bool TestCertificates::make()
{
    const QString d = dir.path();
    const QString openssl = QStringLiteral("openssl");
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto makeSelfSigned = [&](const QString& name) {
        return run(openssl,
                   QStringList{"req", "-x509"} + ec +
                       QStringList{"-keyout", name + ".key", "-out", name + ".crt", "-days", "2", "-subj",
                                   "/CN=" + name, "-addext", "subjectAltName=IP:127.0.0.1"},
                   d);
    };
    auto fingerprint = [&](const QString& name, QString& out) {
        QByteArray printed;
        const QString why =
            run(openssl, {"x509", "-in", name + ".crt", "-noout", "-fingerprint", "-sha256"}, d, &printed);
        // Keeps the text after the first '=' of openssl's fingerprint line, which is the
        // colon-separated hex digest.
        out = QString::fromLatin1(printed).section(QLatin1Char('='), 1).trimmed();
        return why;
    };
    // Writes the certificate followed by its key into one .pem file. If any of the three files
    // fails to open, it returns an empty string, which makes make() return false.
    auto bundle = [&](const QString& name) {
        QFile out(dir.filePath(name + ".pem"));
        QFile crt(dir.filePath(name + ".crt"));
        QFile key(dir.filePath(name + ".key"));
        if (!out.open(QIODevice::WriteOnly) || !crt.open(QIODevice::ReadOnly) ||
            !key.open(QIODevice::ReadOnly))
            return QString();
        out.write(crt.readAll() + key.readAll());
        return out.fileName();
    };
    // The CA-signed server certificate gets its alternative name from this file through -extfile,
    // because "x509 -req" does not copy extensions from the request.
    QFile ext(dir.filePath("ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1\n") < 0)
        return false;
    ext.close();
    // Every step runs in the order written while the list is built, so the authority exists before
    // it signs the server request. The loop then reports only the first nonempty error.
    for (const QString& step :
         {makeSelfSigned("autoproprio"), makeSelfSigned("outro"), makeSelfSigned("autoridade"),
          run(openssl,
              QStringList{"req"} + ec +
                  QStringList{"-keyout", "servidor.key", "-out", "servidor.csr", "-subj", "/CN=127.0.0.1"},
              d),
          run(openssl,
              {"x509", "-req", "-in", "servidor.csr", "-CA", "autoridade.crt", "-CAkey", "autoridade.key",
               "-CAcreateserial", "-out", "servidor.crt", "-days", "2", "-extfile", "ext.cnf"},
              d),
          fingerprint("servidor", signedFingerprint), fingerprint("autoproprio", selfSignedFingerprint),
          fingerprint("outro", otherFingerprint)}) {
        if (!step.isEmpty()) {
            error = step;
            return false;
        }
    }
    authority = dir.filePath("autoridade.crt");
    signedCert = bundle("servidor");
    selfSigned = bundle("autoproprio");
    otherSelfSigned = bundle("outro");
    return !signedCert.isEmpty() && !selfSigned.isEmpty() && !otherSelfSigned.isEmpty();
}
