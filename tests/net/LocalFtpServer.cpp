#include "LocalFtpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

const QString LocalFtpServer::kUser = QStringLiteral("remessas");
const QString LocalFtpServer::kPassword = QStringLiteral("Segr3do-de-teste");

LocalFtpServer::LocalFtpServer(const QStringList& refuse)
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
    for (const QString& r : refuse)
        args << QStringLiteral("--refuse") << r;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("python3: ") + m_process.errorString();
        return;
    }
    QByteArray line;
    while (!line.contains('\n') && m_process.waitForReadyRead(20000))
        line += m_process.readAllStandardOutput();
    if (line.startsWith("PORT "))
        m_port = line.mid(5).trimmed().toInt();
    if (m_port <= 0)
        m_error =
            QStringLiteral("pyftpdlib did not start: ") + QString::fromUtf8(m_process.readAllStandardError());
}

LocalFtpServer::~LocalFtpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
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
    for (const Command& c : commands())
        n = std::max(n, c.session);
    return n;
}
