#pragma once

#include "core/AppError.h"

#include <QString>

#include <atomic>
#include <functional>

// How the files travel: plain FTP, FTP with explicit TLS on the control and data connections, or
// SFTP over SSH. Plain FTP stays the default, so settings written before the choice keep working.
enum class FtpProtocol
{
    Ftp,
    Ftps,
    Sftp
};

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
    bool passive =
        false; // Passivo: 0 active mode (the server connects back), 1 passive; FTPS is always passive
    FtpProtocol protocol = FtpProtocol::Ftp; // Protocolo: ftp, ftps or sftp
    // Certificado: the fingerprint the user accepted for this server (an FTPS certificate as
    // colon-separated SHA-256 hex, or an SFTP host key as "SHA256:base64"); empty when none was.
    QString certificate;
    QString privateKey;        // ChavePrivada: an SSH key file for SFTP, optional
    bool temporaryName = true; // NomeTemporario: 0 stores straight under the final name
    QString password;          // never read from or written to the file

    // Without a server or a user there is nothing to connect to.
    bool complete() const { return !host.trimmed().isEmpty() && !user.isEmpty(); }

    static QString protocolKey(FtpProtocol p); // "ftp", "ftps", "sftp"

    // Missing keys take the defaults above; a port that is not a number from 1 to 65535 is 21 (22
    // for SFTP); an unknown protocol is plain FTP.
    static FtpSettings read(const QString& iniPath);
    // Writes every key but the password, keeping the rest of the file as it is. Throws AppError.
    void write(const QString& iniPath) const;
    // Keeps only the accepted fingerprint, leaving the rest of the file as it is. Throws AppError.
    static void writeCertificate(const QString& iniPath, const QString& fingerprint);
};

// Every step of a session is bounded, so a silent server ends in an error instead of a wait
// without end. Tests shorten them.
struct FtpLimits
{
    int connectMs = 30000;    // connecting, the greeting and the log-in
    int replyMs = 30000;      // each later reply, and the server connecting back in active mode
    int stallSeconds = 60;    // a transfer that moves no data this long fails
    QString extraAuthorities; // a PEM file of authorities trusted beside the system's (tests)
};

// A failed session. Its text is a sentence in Portuguese, then curl's or the server's own words as
// a detail, never the password.
class FtpError : public AppError
{
public:
    enum class Stage
    {
        Connect,   // connecting or logging in
        Trust,     // the server's certificate or host key is not trusted (fingerprint() tells it)
        Folder,    // changing to the remote folder
        Upload,    // reading the local file, storing it, checking it or giving it its name
        Cancelled, // the user stopped it
    };
    FtpError(Stage stage, const QString& sentence, const QString& detail, const QString& serverReply = {})
        : AppError(detail.isEmpty() ? sentence : sentence + QStringLiteral("\nDetalhe: ") + detail),
          m_stage(stage), m_sentence(sentence), m_detail(detail), m_serverReply(serverReply)
    {}
    Stage stage() const { return m_stage; }
    const QString& sentence() const { return m_sentence; }       // the Portuguese sentence alone
    const QString& detail() const { return m_detail; }           // curl's or the server's words, or ""
    const QString& serverReply() const { return m_serverReply; } // the last reply line, or ""
    // For Stage::Trust: what the server presented, and what was accepted before ("" when nothing).
    QString fingerprint;
    QString trustedBefore;

private:
    Stage m_stage;
    QString m_sentence;
    QString m_detail;
    QString m_serverReply;
};

// A libcurl client for the transfer of pending files over FTP, FTPS or SFTP. Each call is one
// session of its own: connect, check the server's certificate or host key, log in, change to the
// folder, do the work, quit. Type A (ASCII) as the receiving system expects, IPv4, no proxy.
// Blocking: callers run it off the user-interface thread. One client may serve several threads at
// once, each call having its own connection.
class FtpClient
{
public:
    // bytes of the file sent so far, and its size
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    explicit FtpClient(FtpSettings settings, FtpLimits limits = {});

    const FtpSettings& settings() const { return m_settings; }
    const FtpLimits& limits() const { return m_limits; }

    // The temporary name a file travels under: the firm's import takes no hidden file.
    static QString temporaryName(const QString& remoteName);

    // Logs in, changes to the folder and quits. Throws FtpError.
    void testConnection(const std::atomic<bool>* cancel = nullptr) const;

    // Stores the local file in the folder under a temporary name, compares the server's size of it
    // with the local one, and only then gives it remoteName (replacing an older file of that name).
    // Any failure removes the temporary file where the connection allows and throws FtpError; a
    // local file that cannot be read fails before any connection is made. When cancel turns true
    // the session stops within a second with Stage::Cancelled.
    void upload(const QString& localPath, const QString& remoteName, const Progress& progress = {},
                const std::atomic<bool>* cancel = nullptr) const;

    // The password replaced by asterisks wherever it appears in text, whatever its length.
    static QString masked(QString text, const QString& password);

private:
    FtpSettings m_settings;
    FtpLimits m_limits;
};
