#pragma once

#include "core/AppError.h"

#include <QString>

#include <functional>

// Where the pending files go. Section [FTP] of Quelvaris.ini; no server, user or password is built
// into the program. The password is never part of the settings file: it comes from the system's
// credential store or from the user, and lives only in memory.
struct FtpSettings
{
    static constexpr int DefaultPort = 21;
    static inline const QString DefaultFolder = QStringLiteral("temp/zentrafa/quelvaris");

    QString host;                   // Servidor
    int port = DefaultPort;         // Porta
    QString user;                   // Usuario
    QString folder = DefaultFolder; // Pasta: relative to the folder the log-in lands in
    bool passive = false;           // Passivo: 0 active mode (the server connects back), 1 passive
    QString password;               // never read from or written to the file

    // Without a server or a user there is nothing to connect to.
    bool complete() const { return !host.trimmed().isEmpty() && !user.isEmpty(); }

    // Missing keys take the defaults above; a port that is not a number from 1 to 65535 is 21.
    static FtpSettings read(const QString& iniPath);
    // Writes every key but the password, keeping the rest of the file as it is. Throws AppError.
    void write(const QString& iniPath) const;
};

// Every step of a session is bounded, so a silent server ends in an error instead of a wait
// without end. Tests shorten them.
struct FtpLimits
{
    int connectMs = 30000; // connecting, the greeting and the log-in
    int replyMs = 30000;   // each later reply, and the server connecting back in active mode
    int stallSeconds = 60; // a transfer that moves no data this long fails
};

// A failed session. Its text carries curl's message and the server's last reply, never the password.
class FtpError : public AppError
{
public:
    enum class Stage
    {
        Connect, // connecting or logging in
        Folder,  // changing to the remote folder
        Upload   // reading the local file, storing it, or the server's answer to it
    };
    FtpError(Stage stage, const QString& message, const QString& serverReply)
        : AppError(message), m_stage(stage), m_serverReply(serverReply)
    {}
    Stage stage() const { return m_stage; }
    const QString& serverReply() const { return m_serverReply; } // the last reply line, or ""

private:
    Stage m_stage;
    QString m_serverReply;
};

// A libcurl FTP client for the transfer of pending files. Each call is one session of its own:
// connect and log in, change to the folder, do the work, quit. Type A (ASCII) as the receiving
// system expects, IPv4, no proxy. Blocking: callers run it off the user-interface thread. One
// client may serve several threads at once, each call having its own connection.
class FtpClient
{
public:
    // bytes of the file sent so far, and its size
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    explicit FtpClient(FtpSettings settings, FtpLimits limits = {});

    const FtpSettings& settings() const { return m_settings; }
    const FtpLimits& limits() const { return m_limits; }

    // Logs in, changes to the folder and quits. Throws FtpError.
    void testConnection() const;

    // Stores the local file under remoteName in the folder, from its start. Throws FtpError; a
    // local file that cannot be read fails before any connection is made.
    void upload(const QString& localPath, const QString& remoteName, const Progress& progress = {}) const;

private:
    FtpSettings m_settings;
    FtpLimits m_limits;
};
