#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real FTP server on 127.0.0.1 (pyftpdlib under /usr/bin/python3) on a free port, serving a
// temporary home. Each command that reaches it is recorded with the session it came on.
class LocalFtpServer
{
public:
    struct Command
    {
        int session = 0;
        QString verb;
        QString argument; // empty for PASS
    };

    static const QString kUser;
    static const QString kPassword;

    // Starts at once; `refuse` lists texts whose uploads the server answers 553.
    explicit LocalFtpServer(const QStringList& refuse = {});
    ~LocalFtpServer();

    bool started() const { return m_port > 0; }
    QString error() const { return m_error; } // why it did not start
    int port() const { return m_port; }
    QString home() const { return m_home.path(); }
    QString homeFile(const QString& relative) const { return m_home.filePath(relative); }
    QString remoteFolder() const { return homeFile(QStringLiteral("temp/zentrafa/quelvaris")); }
    bool makeRemoteFolder() const;

    QList<Command> commands() const;
    QStringList verbs(int session) const;
    int sessions() const;

private:
    QTemporaryDir m_home;
    QTemporaryDir m_state;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};
