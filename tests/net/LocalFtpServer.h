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

    enum class Data
    {
        Read,
        NeverRead // uploads start but no byte of them is ever read
    };

    // Starts at once; `refuse` lists texts whose uploads the server answers 553; `options` are
    // more of ftpserver.py's options (--truncate, --die-after N, --tls-cert F, …).
    explicit LocalFtpServer(const QStringList& refuse = {}, Data data = Data::Read,
                            const QStringList& options = {});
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

    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_state;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
};

// A real SFTP server on 127.0.0.1 (paramiko), serving a temporary home with a host key made for it
// by ssh-keygen. hostKeyFingerprint() is the key as `ssh-keygen -l` prints it.
class LocalSftpServer
{
public:
    explicit LocalSftpServer(const QStringList& options = {});
    ~LocalSftpServer();

    bool started() const { return m_port > 0; }
    QString error() const { return m_error; }
    int port() const { return m_port; }
    QString remoteFolder() const { return m_home.filePath(QStringLiteral("temp/zentrafa/quelvaris")); }
    bool makeRemoteFolder() const;
    QString hostKeyFingerprint() const { return m_fingerprint; }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_state;
    QProcess m_process;
    int m_port = 0;
    QString m_error;
    QString m_fingerprint;
};

// Certificates made by the openssl command for the FTPS tests: one signed by a throwaway
// authority for 127.0.0.1, and two self-signed ones, each with its SHA-256 fingerprint as
// `openssl x509 -fingerprint -sha256` prints it.
struct TestCertificates
{
    QTemporaryDir dir;
    QString authority;       // PEM of the authority
    QString signedCert;      // chain + key in one PEM, for 127.0.0.1
    QString selfSigned;      // chain + key in one PEM
    QString otherSelfSigned; // another one, as a server whose certificate changed
    QString signedFingerprint;
    QString selfSignedFingerprint;
    QString otherFingerprint;
    QString error;
    bool make();
};
