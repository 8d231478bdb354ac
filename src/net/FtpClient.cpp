#include "net/FtpClient.h"

#include "core/IniFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>
#include <optional>

namespace {

const QString kSection = QStringLiteral("FTP");

QString iniKey(const char* key)
{
    return QString::fromLatin1(key);
}

// curl_global_init is not safe to race, and curl_easy_init would call it implicitly.
void initCurlOnce()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK)
        throw FtpError(FtpError::Stage::Connect,
                       QStringLiteral("Não foi possível iniciar a biblioteca de rede."),
                       QString::fromUtf8(curl_easy_strerror(result)));
}

// What the server presented when a secure connection was set up, and whether it is trusted.
struct Trust
{
    QString trusted;   // the fingerprint the user accepted, or ""
    QString presented; // what the server showed last, or ""
    bool vouched = false;
    bool refused = false; // the connection was cut because of it
    QString host;
    QByteArray extraAuthorities;
};

// What the session has reached, followed through curl's protocol trace: it tells a refused log-in
// from a refused folder or upload, and keeps the server's last reply for the message.
struct Trace
{
    bool sftp = false;
    bool hasFolder = false;
    bool loggedIn = false;
    bool folderReached = false;
    bool transferring = false; // the data of a file is under way
    QByteArray lastCommand;
    QString lastReply;
    std::optional<qint64> sizeReply; // the answer to SIZE, when the server gave one
    QString entryPath;               // where the log-in lands, from the answer to PWD

    QFile* file = nullptr;
    qint64 total = 0;
    qint64 crlf = 0; // CR LF pairs read so far: a server storing LF keeps that many bytes fewer
    bool lastWasCr = false;
    const FtpClient::Progress* progress = nullptr;
    qint64 reported = -1;
    const std::atomic<bool>* cancel = nullptr;
    bool cancelled = false;
    QByteArray* received = nullptr; // a listing's text

    Trust trust;
};

QString replyText(const QByteArray& line)
{
    QString text = QString::fromUtf8(line);
    if (text.contains(QChar::ReplacementCharacter))
        text = QString::fromLatin1(line);
    return text;
}

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* t = static_cast<Trace*>(user);
    const QByteArray text(data, qsizetype(size));
    if (type == CURLINFO_TEXT && t->sftp) {
        // SFTP has no reply codes; curl's notes tell how far the session came.
        if (text.contains("Authentication complete")) {
            t->loggedIn = true;
            if (!t->hasFolder)
                t->folderReached = true;
        }
    } else if (type == CURLINFO_HEADER_OUT) {
        // Only the verb is kept: the argument of PASS is the password.
        t->lastCommand = text.trimmed().split(' ').value(0).toUpper();
    } else if (type == CURLINFO_HEADER_IN) {
        for (const QByteArray& raw : text.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.isEmpty())
                continue;
            // The goodbye of the closing QUIT says nothing about what failed.
            if (t->lastCommand != "QUIT")
                t->lastReply = replyText(line);
            if (line.startsWith("230")) {
                t->loggedIn = true;
                if (!t->hasFolder)
                    t->folderReached = true;
            } else if (line.startsWith("250") && t->lastCommand == "CWD") {
                t->folderReached = true;
            } else if (line.startsWith("257") && t->lastCommand == "PWD") {
                // 257 "/home/x" is the current directory; a quote inside the name is doubled.
                const QString reply = replyText(line);
                const qsizetype first = reply.indexOf(QLatin1Char('"'));
                const qsizetype last = reply.lastIndexOf(QLatin1Char('"'));
                if (first >= 0 && last > first)
                    t->entryPath = reply.mid(first + 1, last - first - 1)
                                       .replace(QLatin1String("\"\""), QLatin1String("\""));
            } else if (line.startsWith("213 ") && t->lastCommand == "SIZE") {
                bool ok = false;
                const qint64 n = line.mid(4).trimmed().toLongLong(&ok);
                if (ok)
                    t->sizeReply = n;
            }
        }
    }
    return 0;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Trace*>(user);
    const qint64 n = t->file->read(buffer, qint64(size * count));
    if (n < 0)
        return CURL_READFUNC_ABORT;
    for (qint64 i = 0; i < n; ++i) {
        if (buffer[i] == '\n' && t->lastWasCr)
            ++t->crlf;
        t->lastWasCr = buffer[i] == '\r';
    }
    return size_t(n);
}

size_t onWrite(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Trace*>(user);
    if (t->received)
        t->received->append(buffer, qsizetype(size * count));
    return size * count;
}

// Called by curl at least once a second, also while it waits: the place to stop on demand.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto* t = static_cast<Trace*>(user);
    if (t->cancel && t->cancel->load()) {
        t->cancelled = true;
        return 1;
    }
    if (t->progress && *t->progress && t->file && ulnow != t->reported) {
        t->reported = ulnow;
        (*t->progress)(qint64(ulnow), t->total);
    }
    return 0;
}

QString hexFingerprint(const unsigned char* digest, unsigned length)
{
    QStringList parts;
    for (unsigned i = 0; i < length; ++i)
        parts << QStringLiteral("%1").arg(digest[i], 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char(':'));
}

// Hex fingerprints compare in any case; an SSH one ("SHA256:base64") exactly.
bool sameFingerprint(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a.startsWith(QLatin1String("SHA256:")) || b.startsWith(QLatin1String("SHA256:")))
        return a.trimmed() == b.trimmed();
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Replaces OpenSSL's check of the server's certificate: the system's authorities (and the name the
// user typed) first; a certificate they do not vouch for passes only when its fingerprint is the one
// the user accepted. Refused, the handshake fails before any command, so no password ever leaves.
int verifyCertificate(X509_STORE_CTX* store, void* user)
{
    auto* trust = static_cast<Trust*>(user);
    X509* leaf = X509_STORE_CTX_get0_cert(store);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (!leaf || X509_digest(leaf, EVP_sha256(), digest, &length) != 1)
        return 0;
    trust->presented = hexFingerprint(digest, length);
    // The accepted certificate needs no authority: the system's list is read only when asked, as
    // reading it for every connection costs more than the rest of a small upload.
    bool vouched = sameFingerprint(trust->presented, trust->trusted);
    if (!vouched) {
        X509_STORE* authorities = X509_STORE_CTX_get0_store(store);
        X509_STORE_set_default_paths(authorities);
        if (!trust->extraAuthorities.isEmpty())
            X509_STORE_load_file(authorities, trust->extraAuthorities.constData());
        // An address is checked against the certificate's addresses, a name against its names.
        X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(store);
        const QByteArray host = trust->host.toUtf8();
        if (X509_VERIFY_PARAM_set1_ip_asc(param, host.constData()) != 1)
            X509_VERIFY_PARAM_set1_host(param, host.constData(), size_t(host.size()));
        vouched = X509_verify_cert(store) == 1;
        trust->vouched = vouched;
    }
    if (vouched) {
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    trust->refused = true;
    return 0;
}

CURLcode onSslContext(CURL*, void* context, void* user)
{
    auto* ctx = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ctx, &verifyCertificate, user);
    return CURLE_OK;
}

// The SSH host key as `ssh-keygen -l` names it: SHA256 of the key blob, base64 without padding.
int onHostKey(void* user, int, const char* key, size_t length)
{
    auto* trust = static_cast<Trust*>(user);
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(key, qsizetype(length)), QCryptographicHash::Sha256);
    trust->presented =
        QStringLiteral("SHA256:") + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
    if (sameFingerprint(trust->presented, trust->trusted))
        return CURLKHMATCH_OK;
    trust->refused = true;
    return CURLKHMATCH_MISMATCH;
}

QByteArray encodedPath(const QString& path)
{
    QByteArrayList parts;
    for (const QString& part : path.split(QLatin1Char('/')))
        parts << QUrl::toPercentEncoding(part);
    return parts.join('/');
}

// The host as typed, without a scheme or a trailing slash a user may have copied along.
QString bareHost(QString host)
{
    host = host.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^[a-z]+://"),
                                           QRegularExpression::CaseInsensitiveOption);
    host.remove(scheme);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QByteArray folderUrl(const FtpSettings& s)
{
    const QString host = bareHost(s.host);
    QByteArray url = QUrl::toAce(host);
    if (url.isEmpty())
        url = host.toUtf8();
    url = (s.protocol == FtpProtocol::Sftp ? "sftp://" : "ftp://") + url + ':' + QByteArray::number(s.port) +
          '/';
    // SFTP paths are absolute; "~" is the folder the log-in lands in, as FTP's relative paths.
    if (s.protocol == FtpProtocol::Sftp)
        url += "~/";
    if (!s.folder.isEmpty())
        url += encodedPath(s.folder) + '/';
    return url;
}

// A path in an SFTP quote command, quoted for curl's reader (names may hold spaces). curl expands
// "/~/" only in unquoted paths, so the path is relative: servers resolve it from the folder the
// log-in lands in.
QByteArray sftpQuotePath(const FtpSettings& s, const QString& name)
{
    QString path = s.folder.isEmpty() ? name : s.folder + QLatin1Char('/') + name;
    path.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + path.toUtf8() + '"';
}

struct EasyDeleter
{
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

struct ListDeleter
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using List = std::unique_ptr<curl_slist, ListDeleter>;

List makeList(const QByteArrayList& lines)
{
    curl_slist* l = nullptr;
    for (const QByteArray& line : lines)
        l = curl_slist_append(l, line.constData());
    return List(l);
}

// The size of one entry in a listing: MLSD facts ("size=12;type=file; name") or a Unix-style line
// ("-rw-r--r-- 1 u g 12 Dec 13 12:00 name"), as FTP servers and curl's SFTP listing write them.
std::optional<qint64> sizeInListing(const QByteArray& listing, const QString& name)
{
    static const QRegularExpression unixLine(
        QStringLiteral("^\\S+\\s+\\d+\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\S+\\s+\\S+\\s(.+)$"));
    static const QRegularExpression sizeFact(QStringLiteral("(?:^|;)size=(\\d+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    for (const QByteArray& raw : listing.split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(QLatin1Char('\r'));
        const int space = int(line.indexOf(QLatin1Char(' ')));
        if (space > 0 && line.left(space).contains(QLatin1Char('=')) && line.mid(space + 1) == name) {
            const QRegularExpressionMatch m = sizeFact.match(line.left(space));
            if (m.hasMatch())
                return m.captured(1).toLongLong();
        }
        const QRegularExpressionMatch m = unixLine.match(line);
        if (m.hasMatch() && m.captured(2) == name)
            return m.captured(1).toLongLong();
    }
    return std::nullopt;
}

class Session
{
public:
    Session(const FtpSettings& s, const FtpLimits& limits, const std::atomic<bool>* cancel)
        : m_settings(s), m_limits(limits), m_handle(curl_easy_init())
    {
        if (!m_handle)
            throw FtpError(FtpError::Stage::Connect, QStringLiteral("Não foi possível iniciar a conexão."),
                           QStringLiteral("libcurl"));
        m_trace.sftp = s.protocol == FtpProtocol::Sftp;
        m_trace.hasFolder = !s.folder.isEmpty();
        m_trace.cancel = cancel;
        m_trace.trust.trusted = s.certificate.trimmed();
        m_trace.trust.host = bareHost(s.host);
        m_trace.trust.extraAuthorities = QFile::encodeName(limits.extraAuthorities);
        m_user = s.user.toUtf8();
        m_password = s.password.toUtf8();
        CURL* h = m_handle.get();
        m_error[0] = '\0';
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, m_trace.sftp ? "sftp" : "ftp");
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
        curl_easy_setopt(h, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.constData());
        if (m_trace.sftp) {
            curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYFUNCTION, &onHostKey);
            curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYDATA, &m_trace.trust);
            long auth = CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD;
            if (!s.privateKey.trimmed().isEmpty()) {
                m_key = QFile::encodeName(s.privateKey.trimmed());
                curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, m_key.constData());
                curl_easy_setopt(h, CURLOPT_KEYPASSWD, m_password.constData());
                auth |= CURLSSH_AUTH_PUBLICKEY;
            }
            curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, auth);
        } else {
            curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
            // Active mode: the server connects back to the address of the control connection.
            // FTPS is always passive: no router can read an encrypted PORT to open its way, and
            // libcurl 7.88 leaves an actively opened data connection without TLS.
            const bool passive = s.passive || s.protocol == FtpProtocol::Ftps;
            curl_easy_setopt(h, CURLOPT_FTPPORT, passive ? nullptr : "-");
            if (s.protocol == FtpProtocol::Ftps) {
                // Explicit TLS (AUTH TLS) on the control and the data connections (PROT P); the
                // certificate is checked by onSslContext's callback, which knows the accepted one.
                curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
                curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
                curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
                curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
                curl_easy_setopt(h, CURLOPT_CAINFO, nullptr); // verifyCertificate reads them when needed
                curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
                curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &onSslContext);
                curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &m_trace.trust);
            }
        }
        // One connection for the session's steps, closed (QUIT) when the session ends.
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        setLimits(limits);

        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &m_trace);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onWrite);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &m_trace);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L); // feeds the trace; nothing is printed
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &onDebug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, &m_trace);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CURL* handle() const { return m_handle.get(); }
    Trace& trace() { return m_trace; }
    bool sftp() const { return m_trace.sftp; }

    void setLimits(const FtpLimits& limits)
    {
        CURL* h = m_handle.get();
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectMs));
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         long(std::max(1, (limits.replyMs + 999) / 1000)));
        curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, long(limits.replyMs));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(std::max(1, limits.stallSeconds)));
    }

    // Type A as the receiving system expects, with the file's bytes as they are: curl's own ASCII
    // mode would turn every LF into CR LF, and the exports already end their lines in CR LF. After
    // the data, the size is asked in type I: servers refuse SIZE in type A.
    void store(QFile& file, const QString& remoteName, const QString& shownName,
               const FtpClient::Progress& progress)
    {
        CURL* h = m_handle.get();
        m_trace.file = &file;
        m_trace.total = file.size();
        m_trace.progress = &progress;
        m_trace.sizeReply.reset();
        List pre;
        List post;
        if (!sftp()) {
            pre = makeList({"TYPE A"});
            post = makeList({"TYPE I", "*SIZE " + remoteName.toUtf8()});
            curl_easy_setopt(h, CURLOPT_PREQUOTE, pre.get());
            curl_easy_setopt(h, CURLOPT_POSTQUOTE, post.get());
        }
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &onRead);
        curl_easy_setopt(h, CURLOPT_READDATA, &m_trace);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(m_trace.total));
        m_trace.transferring = true;
        const CURLcode code = perform(folderUrl(m_settings) + QUrl::toPercentEncoding(remoteName));
        m_trace.transferring = false;
        curl_easy_setopt(h, CURLOPT_PREQUOTE, nullptr);
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, nullptr);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 0L);
        m_trace.file = nullptr;
        if (code != CURLE_OK)
            fail(code, shownName);
    }

    // The server's size of a file of the folder: SIZE's answer when it gave one, else the listing.
    std::optional<qint64> remoteSize(const QString& name)
    {
        if (m_trace.sizeReply)
            return m_trace.sizeReply;
        // SFTP lists a folder as such; FTP servers first in MLSD's facts, older ones in LIST.
        const QList<const char*> commands =
            sftp() ? QList<const char*>{nullptr} : QList<const char*>{"MLSD", "LIST -a"};
        for (const char* command : commands) {
            QByteArray listing;
            m_trace.received = &listing;
            curl_easy_setopt(m_handle.get(), CURLOPT_CUSTOMREQUEST, command);
            const CURLcode code = perform(folderUrl(m_settings));
            curl_easy_setopt(m_handle.get(), CURLOPT_CUSTOMREQUEST, nullptr);
            m_trace.received = nullptr;
            if (code == CURLE_ABORTED_BY_CALLBACK)
                fail(code, name);
            if (code == CURLE_OK) {
                if (const std::optional<qint64> size = sizeInListing(listing, name))
                    return size;
            }
        }
        return std::nullopt;
    }

    // Runs commands in the folder; true when the server took them all.
    bool quote(const QByteArrayList& commands)
    {
        const List list = makeList(commands);
        curl_easy_setopt(m_handle.get(), CURLOPT_QUOTE, list.get());
        curl_easy_setopt(m_handle.get(), CURLOPT_NOBODY, 1L);
        const CURLcode code = perform(folderUrl(m_settings));
        curl_easy_setopt(m_handle.get(), CURLOPT_NOBODY, 0L);
        curl_easy_setopt(m_handle.get(), CURLOPT_QUOTE, nullptr);
        m_lastQuote = code;
        return code == CURLE_OK;
    }
    CURLcode lastQuote() const { return m_lastQuote; }

    // A file of the folder named from where the log-in lands: on a new connection (curl opens one
    // after a failure) the commands run before curl changes to the folder.
    QByteArray ftpPath(const QString& name) const
    {
        if (m_trace.entryPath.isEmpty())
            return name.toUtf8();
        const QString folder = m_settings.folder.startsWith(QLatin1Char('/'))
                                   ? m_settings.folder
                                   : m_trace.entryPath + QLatin1Char('/') + m_settings.folder;
        return QDir::cleanPath(folder + QLatin1Char('/') + name).toUtf8();
    }
    QByteArrayList renameCommands(const QString& from, const QString& to) const
    {
        if (sftp())
            return {"rename " + sftpQuotePath(m_settings, from) + ' ' + sftpQuotePath(m_settings, to)};
        return {"RNFR " + ftpPath(from), "RNTO " + ftpPath(to)};
    }
    QByteArray deleteCommand(const QString& name, bool mayFail) const
    {
        const QByteArray star = mayFail ? "*" : "";
        if (sftp())
            return star + "rm " + sftpQuotePath(m_settings, name);
        return star + "DELE " + ftpPath(name);
    }

    // Removes a file of the folder if the connection allows, briefly: the session has failed.
    void removeQuietly(const QString& name)
    {
        FtpLimits brief = m_limits;
        brief.connectMs = std::min(brief.connectMs, 3000);
        brief.replyMs = std::min(brief.replyMs, 3000);
        brief.stallSeconds = std::min(brief.stallSeconds, 3);
        setLimits(brief);
        const std::atomic<bool>* cancel = m_trace.cancel;
        m_trace.cancel = nullptr;
        const QString reply = m_trace.lastReply;
        quote({deleteCommand(name, true)});
        m_trace.lastReply = reply;
        m_trace.cancel = cancel;
        setLimits(m_limits);
    }

    CURLcode perform(const QByteArray& url)
    {
        m_url = url;
        m_error[0] = '\0';
        curl_easy_setopt(m_handle.get(), CURLOPT_URL, m_url.constData());
        const CURLcode code = curl_easy_perform(m_handle.get());
        // Later steps reuse the connection, already checked and logged in.
        curl_easy_setopt(m_handle.get(), CURLOPT_FRESH_CONNECT, 0L);
        if (code == CURLE_OK && m_trace.sftp) {
            m_trace.loggedIn = true;
            m_trace.folderReached = true;
        }
        return code;
    }

    [[noreturn]] void fail(CURLcode code, const QString& name = {})
    {
        FtpError::Stage stage = FtpError::Stage::Upload;
        if (m_trace.cancelled || code == CURLE_ABORTED_BY_CALLBACK)
            stage = FtpError::Stage::Cancelled;
        else if (m_trace.trust.refused)
            stage = FtpError::Stage::Trust;
        else if (!m_trace.loggedIn)
            stage = FtpError::Stage::Connect;
        else if (!m_trace.folderReached || (sftp() && code == CURLE_REMOTE_FILE_NOT_FOUND))
            stage = FtpError::Stage::Folder;
        FtpError e(stage, sentence(stage, code, name), detail(code), masked(m_trace.lastReply));
        if (stage == FtpError::Stage::Trust) {
            e.fingerprint = m_trace.trust.presented;
            e.trustedBefore = m_trace.trust.trusted;
        }
        throw e;
    }

    QString masked(const QString& text) const { return FtpClient::masked(text, m_settings.password); }

    QString detail(CURLcode code) const
    {
        QString text = QString::fromUtf8(m_error).trimmed();
        // curl keeps the first complaint of a transfer; in active mode that can be a harmless note
        // about the address of the data connection, which would hide the real failure.
        if (text.isEmpty() || text.contains(QLatin1String("inet_ntop")))
            text = QString::fromUtf8(curl_easy_strerror(code));
        const QString reply = m_trace.lastReply;
        if (!reply.isEmpty() && !text.contains(reply))
            text += QStringLiteral(" (resposta do servidor: %1)").arg(reply);
        return masked(text);
    }

    // One table from curl's codes and the server's replies to the sentence the user reads first.
    QString sentence(FtpError::Stage stage, CURLcode code, const QString& name) const
    {
        const QString host = bareHost(m_settings.host);
        const QString replyCode = m_trace.lastReply.left(3);
        if (stage == FtpError::Stage::Cancelled)
            return QStringLiteral("Transferência cancelada.");
        if (stage == FtpError::Stage::Trust)
            return trustSentence();
        if (code == CURLE_LOGIN_DENIED || (replyCode == QLatin1String("530") && !m_trace.loggedIn))
            return QStringLiteral("Usuário ou senha recusados pelo servidor.");
        if (stage == FtpError::Stage::Folder)
            return QStringLiteral("A pasta %1 não existe no servidor.").arg(m_settings.folder);
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("O servidor %1 não foi encontrado.").arg(host);
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("Não foi possível conectar ao servidor %1, porta %2.")
                .arg(host)
                .arg(m_settings.port);
        case CURLE_OPERATION_TIMEDOUT: {
            const int ms = !m_trace.loggedIn                              ? m_limits.connectMs
                           : m_trace.transferring && m_trace.reported > 0 ? m_limits.stallSeconds * 1000
                                                                          : m_limits.replyMs;
            return QStringLiteral("O servidor não respondeu em %1 segundos.").arg((ms + 999) / 1000);
        }
        case CURLE_USE_SSL_FAILED:
            return QStringLiteral("O servidor não aceita conexão segura (TLS).");
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
            return QStringLiteral("Não foi possível estabelecer a conexão segura com o servidor.");
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_FTP_PORT_FAILED:
            return QStringLiteral("O servidor não abriu a conexão de dados; experimente o modo passivo.");
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
        case CURLE_FTP_CANT_GET_HOST:
            return QStringLiteral("Não foi possível abrir a conexão de dados com o servidor.");
        default:
            break;
        }
        if (replyCode == QLatin1String("452") || replyCode == QLatin1String("552"))
            return QStringLiteral("O servidor não tem espaço para o arquivo %1.").arg(name);
        if (replyCode == QLatin1String("421"))
            return QStringLiteral("O servidor encerrou a conexão.");
        switch (code) {
        case CURLE_UPLOAD_FAILED:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_REMOTE_DISK_FULL:
        case CURLE_QUOTE_ERROR:
            return QStringLiteral("O servidor recusou o arquivo %1.").arg(name);
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_FTP_COULDNT_USE_REST:
        case CURLE_SSH:
            if (!name.isEmpty())
                return QStringLiteral("A conexão caiu durante o envio de %1.").arg(name);
            return QStringLiteral("O servidor encerrou a conexão.");
        case CURLE_WEIRD_SERVER_REPLY:
            return QStringLiteral("O servidor deu uma resposta inesperada.");
        default:
            return QStringLiteral("Falha na comunicação com o servidor.");
        }
    }

    QString trustSentence() const
    {
        const Trust& t = m_trace.trust;
        const bool key = sftp();
        if (!t.trusted.isEmpty())
            return key ? QStringLiteral(
                             "A chave do servidor mudou: a aceita era %1 e o servidor apresentou %2. "
                             "A conexão foi recusada.")
                             .arg(t.trusted, t.presented)
                       : QStringLiteral("O certificado do servidor mudou: o aceito era %1 e o servidor "
                                        "apresentou %2. A conexão foi recusada.")
                             .arg(t.trusted, t.presented);
        return key ? QStringLiteral("A chave do servidor %1 ainda não foi aceita. Impressão digital: %2")
                         .arg(bareHost(m_settings.host), t.presented)
                   : QStringLiteral("O certificado do servidor %1 não é reconhecido pelas autoridades do "
                                    "sistema. Impressão digital SHA-256: %2")
                         .arg(bareHost(m_settings.host), t.presented);
    }

private:
    const FtpSettings& m_settings;
    const FtpLimits m_limits;
    std::unique_ptr<CURL, EasyDeleter> m_handle;
    Trace m_trace;
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_key;
    QByteArray m_url;
    char m_error[CURL_ERROR_SIZE];
    CURLcode m_lastQuote = CURLE_OK;
};

} // namespace

QString FtpSettings::protocolKey(FtpProtocol p)
{
    switch (p) {
    case FtpProtocol::Ftps:
        return QStringLiteral("ftps");
    case FtpProtocol::Sftp:
        return QStringLiteral("sftp");
    case FtpProtocol::Ftp:
        break;
    }
    return QStringLiteral("ftp");
}

FtpSettings FtpSettings::read(const QString& iniPath)
{
    FtpSettings s;
    s.host = IniFile::read(iniPath, kSection, iniKey("Servidor")).trimmed();
    s.user = IniFile::read(iniPath, kSection, iniKey("Usuario"));
    const QString protocol = IniFile::read(iniPath, kSection, iniKey("Protocolo")).trimmed().toLower();
    if (protocol == QLatin1String("ftps"))
        s.protocol = FtpProtocol::Ftps;
    else if (protocol == QLatin1String("sftp"))
        s.protocol = FtpProtocol::Sftp;
    bool ok = false;
    const int port = IniFile::read(iniPath, kSection, iniKey("Porta")).trimmed().toInt(&ok);
    s.port = ok && port > 0 && port <= 65535 ? port : s.protocol == FtpProtocol::Sftp ? 22 : DefaultPort;
    const QString folder = IniFile::read(iniPath, kSection, iniKey("Pasta")).trimmed();
    if (!folder.isEmpty())
        s.folder = folder;
    s.passive = IniFile::read(iniPath, kSection, iniKey("Passivo")).trimmed() == QLatin1String("1");
    s.certificate = IniFile::read(iniPath, kSection, iniKey("Certificado")).trimmed();
    s.privateKey = IniFile::read(iniPath, kSection, iniKey("ChavePrivada")).trimmed();
    s.temporaryName =
        IniFile::read(iniPath, kSection, iniKey("NomeTemporario")).trimmed() != QLatin1String("0");
    return s;
}

void FtpSettings::write(const QString& iniPath) const
{
    IniFile::write(iniPath, kSection, iniKey("Servidor"), host.trimmed());
    IniFile::write(iniPath, kSection, iniKey("Porta"), QString::number(port));
    IniFile::write(iniPath, kSection, iniKey("Usuario"), user);
    IniFile::write(iniPath, kSection, iniKey("Pasta"), folder.trimmed());
    IniFile::write(iniPath, kSection, iniKey("Passivo"), passive ? QStringLiteral("1") : QStringLiteral("0"));
    IniFile::write(iniPath, kSection, iniKey("Protocolo"), protocolKey(protocol));
    IniFile::write(iniPath, kSection, iniKey("Certificado"), certificate.trimmed());
    IniFile::write(iniPath, kSection, iniKey("ChavePrivada"), privateKey.trimmed());
    IniFile::write(iniPath, kSection, iniKey("NomeTemporario"),
                   temporaryName ? QStringLiteral("1") : QStringLiteral("0"));
}

void FtpSettings::writeCertificate(const QString& iniPath, const QString& fingerprint)
{
    IniFile::write(iniPath, kSection, iniKey("Certificado"), fingerprint.trimmed());
}

FtpClient::FtpClient(FtpSettings settings, FtpLimits limits)
    : m_settings(std::move(settings)), m_limits(std::move(limits))
{}

QString FtpClient::temporaryName(const QString& remoteName)
{
    return QStringLiteral(".%1.parcial").arg(remoteName);
}

QString FtpClient::masked(QString text, const QString& password)
{
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("****"));
    return text;
}

void FtpClient::testConnection(const std::atomic<bool>* cancel) const
{
    initCurlOnce();
    Session session(m_settings, m_limits, cancel);
    // A folder address without a file: curl logs in, changes to the folder and stops there. SFTP
    // has no change of folder, so the folder is listed instead.
    if (!session.sftp())
        curl_easy_setopt(session.handle(), CURLOPT_NOBODY, 1L);
    QByteArray ignored;
    session.trace().received = &ignored;
    const CURLcode code = session.perform(folderUrl(m_settings));
    session.trace().received = nullptr;
    if (code != CURLE_OK)
        session.fail(code);
}

void FtpClient::upload(const QString& localPath, const QString& remoteName, const Progress& progress,
                       const std::atomic<bool>* cancel) const
{
    initCurlOnce();
    QFile file(localPath);
    if (QFileInfo(localPath).isDir() || !file.open(QIODevice::ReadOnly))
        throw FtpError(
            FtpError::Stage::Upload,
            QStringLiteral("Não foi possível ler o arquivo %1.").arg(QDir::toNativeSeparators(localPath)),
            QFileInfo(localPath).isDir() ? QStringLiteral("é uma pasta") : file.errorString());
    Session session(m_settings, m_limits, cancel);
    const QString storedAs = m_settings.temporaryName ? temporaryName(remoteName) : remoteName;
    try {
        session.store(file, storedAs, remoteName, progress);
    } catch (const FtpError& e) {
        // A cancelled file under its temporary name is harmless and replaced next time; under its
        // final name it must go, as must any part the server kept of a failed one.
        if (e.stage() == FtpError::Stage::Upload ||
            (e.stage() == FtpError::Stage::Cancelled && !m_settings.temporaryName))
            session.removeQuietly(storedAs);
        throw;
    }

    const qint64 local = session.trace().total;
    const qint64 lfOnly = local - session.trace().crlf;
    const std::optional<qint64> remote = session.remoteSize(storedAs);
    if (!remote || (*remote != local && *remote != lfOnly)) {
        session.removeQuietly(storedAs);
        const QString detail =
            remote ? QStringLiteral("o servidor guardou %1 de %2 bytes").arg(*remote).arg(local)
                   : QStringLiteral("o servidor não informou o tamanho do arquivo");
        throw FtpError(FtpError::Stage::Upload,
                       QStringLiteral("O servidor não guardou o arquivo %1 inteiro.").arg(remoteName),
                       detail);
    }
    if (!m_settings.temporaryName)
        return;
    // Servers that refuse to rename over an existing name get the old file removed first.
    if (session.quote(session.renameCommands(storedAs, remoteName)))
        return;
    if (session.lastQuote() == CURLE_ABORTED_BY_CALLBACK) {
        session.removeQuietly(storedAs);
        session.fail(CURLE_ABORTED_BY_CALLBACK, remoteName);
    }
    QByteArrayList again = {session.deleteCommand(remoteName, true)};
    again += session.renameCommands(storedAs, remoteName);
    if (session.quote(again))
        return;
    const CURLcode code = session.lastQuote();
    const QString reply = session.trace().lastReply;
    session.removeQuietly(storedAs);
    session.trace().lastReply = reply;
    if (code != CURLE_QUOTE_ERROR)
        session.fail(code, remoteName);
    throw FtpError(FtpError::Stage::Upload,
                   QStringLiteral("O servidor recusou dar ao arquivo enviado o nome %1.").arg(remoteName),
                   session.masked(reply.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : reply),
                   session.masked(reply));
}
