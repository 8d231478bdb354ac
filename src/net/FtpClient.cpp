#include "net/FtpClient.h"

#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

const QString kSection = QStringLiteral("FTP");

// curl_global_init is not safe to race, and curl_easy_init would call it implicitly.
void initCurlOnce()
{
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK)
        throw FtpError(FtpError::Stage::Connect,
                       QStringLiteral("Não foi possível iniciar a biblioteca de rede (libcurl): %1")
                           .arg(QString::fromUtf8(curl_easy_strerror(result))),
                       {});
}

// What the session has reached, followed through curl's protocol trace: it tells a refused log-in
// from a refused folder or upload, and keeps the server's last reply for the message.
struct Trace
{
    bool hasFolder = false;
    bool loggedIn = false;
    bool folderReached = false;
    QByteArray lastCommand;
    QString lastReply;

    QFile* file = nullptr;
    qint64 total = 0;
    const FtpClient::Progress* progress = nullptr;
    qint64 reported = -1;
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
    if (type == CURLINFO_HEADER_OUT) {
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
            }
        }
    }
    return 0;
}

size_t onRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Trace*>(user);
    const qint64 n = t->file->read(buffer, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
{
    auto* t = static_cast<Trace*>(user);
    if (t->progress && *t->progress && ulnow != t->reported) {
        t->reported = ulnow;
        (*t->progress)(qint64(ulnow), t->total);
    }
    return 0;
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
    if (host.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        host = host.mid(6);
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host;
}

QByteArray folderUrl(const FtpSettings& s)
{
    QByteArray url = "ftp://" + QUrl::toAce(bareHost(s.host));
    if (url == "ftp://")
        url += bareHost(s.host).toUtf8();
    url += ':' + QByteArray::number(s.port) + '/';
    if (!s.folder.isEmpty())
        url += encodedPath(s.folder) + '/';
    return url;
}

struct EasyDeleter
{
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};

class Session
{
public:
    Session(const FtpSettings& s, const FtpLimits& limits) : m_settings(s), m_handle(curl_easy_init())
    {
        if (!m_handle)
            throw FtpError(FtpError::Stage::Connect,
                           QStringLiteral("Não foi possível iniciar a conexão FTP (libcurl)."), {});
        m_trace.hasFolder = !s.folder.isEmpty();
        m_user = s.user.toUtf8();
        m_password = s.password.toUtf8();
        CURL* h = m_handle.get();
        m_error[0] = '\0';
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
        curl_easy_setopt(h, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, m_password.constData());
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        // Active mode: the server connects back to the address of the control connection.
        curl_easy_setopt(h, CURLOPT_FTPPORT, s.passive ? nullptr : "-");
        // One connection per session, closed with QUIT when the work is done.
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);

        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectMs));
        curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         long(std::max(1, (limits.replyMs + 999) / 1000)));
        curl_easy_setopt(h, CURLOPT_ACCEPTTIMEOUT_MS, long(limits.replyMs));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(std::max(1, limits.stallSeconds)));

        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L); // feeds the trace; nothing is printed
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &onDebug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, &m_trace);
    }

    ~Session()
    {
        m_handle.reset();
        curl_slist_free_all(m_typeA);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CURL* handle() const { return m_handle.get(); }

    // Type A as the receiving system expects, with the file's bytes as they are: curl's own ASCII
    // mode would turn every LF into CR LF, and the exports already end their lines in CR LF.
    void sendAsText()
    {
        m_typeA = curl_slist_append(nullptr, "TYPE A");
        curl_easy_setopt(m_handle.get(), CURLOPT_PREQUOTE, m_typeA);
    }
    Trace& trace() { return m_trace; }

    void perform(const QByteArray& url)
    {
        m_url = url;
        curl_easy_setopt(m_handle.get(), CURLOPT_URL, m_url.constData());
        const CURLcode code = curl_easy_perform(m_handle.get());
        if (code == CURLE_OK)
            return;
        FtpError::Stage stage = FtpError::Stage::Upload;
        if (!m_trace.loggedIn)
            stage = FtpError::Stage::Connect;
        else if (!m_trace.folderReached)
            stage = FtpError::Stage::Folder;
        throw FtpError(stage, message(code), scrub(m_trace.lastReply));
    }

private:
    QString scrub(QString text) const
    {
        // A password of a few characters could match ordinary words; longer ones never stay.
        if (m_settings.password.size() >= 3)
            text.replace(m_settings.password, QStringLiteral("****"));
        return text;
    }

    QString message(CURLcode code) const
    {
        QString text = QString::fromUtf8(m_error).trimmed();
        // curl keeps the first complaint of a transfer; in active mode that can be a harmless note
        // about the address of the data connection, which would hide the real failure.
        if (text.isEmpty() || text.contains(QLatin1String("inet_ntop")))
            text = QString::fromUtf8(curl_easy_strerror(code));
        const QString reply = m_trace.lastReply;
        if (!reply.isEmpty() && !text.contains(reply))
            text += QStringLiteral(" (resposta do servidor: %1)").arg(reply);
        return scrub(text);
    }

    const FtpSettings& m_settings;
    std::unique_ptr<CURL, EasyDeleter> m_handle;
    Trace m_trace;
    QByteArray m_user;
    QByteArray m_password;
    QByteArray m_url;
    char m_error[CURL_ERROR_SIZE];
    curl_slist* m_typeA = nullptr;
};

} // namespace

FtpSettings FtpSettings::read(const QString& iniPath)
{
    FtpSettings s;
    s.host = IniFile::read(iniPath, kSection, QStringLiteral("Servidor")).trimmed();
    s.user = IniFile::read(iniPath, kSection, QStringLiteral("Usuario"));
    bool ok = false;
    const int port = IniFile::read(iniPath, kSection, QStringLiteral("Porta")).trimmed().toInt(&ok);
    s.port = ok && port > 0 && port <= 65535 ? port : DefaultPort;
    const QString folder = IniFile::read(iniPath, kSection, QStringLiteral("Pasta")).trimmed();
    if (!folder.isEmpty())
        s.folder = folder;
    s.passive = IniFile::read(iniPath, kSection, QStringLiteral("Passivo")).trimmed() == QLatin1String("1");
    return s;
}

void FtpSettings::write(const QString& iniPath) const
{
    IniFile::write(iniPath, kSection, QStringLiteral("Servidor"), host.trimmed());
    IniFile::write(iniPath, kSection, QStringLiteral("Porta"), QString::number(port));
    IniFile::write(iniPath, kSection, QStringLiteral("Usuario"), user);
    IniFile::write(iniPath, kSection, QStringLiteral("Pasta"), folder.trimmed());
    IniFile::write(iniPath, kSection, QStringLiteral("Passivo"),
                   passive ? QStringLiteral("1") : QStringLiteral("0"));
}

FtpClient::FtpClient(FtpSettings settings, FtpLimits limits)
    : m_settings(std::move(settings)), m_limits(limits)
{}

void FtpClient::testConnection() const
{
    initCurlOnce();
    Session session(m_settings, m_limits);
    // A folder address without a file: curl logs in, changes to the folder and stops there.
    curl_easy_setopt(session.handle(), CURLOPT_NOBODY, 1L);
    session.perform(folderUrl(m_settings));
}

void FtpClient::upload(const QString& localPath, const QString& remoteName, const Progress& progress) const
{
    initCurlOnce();
    QFile file(localPath);
    if (QFileInfo(localPath).isDir() || !file.open(QIODevice::ReadOnly))
        throw FtpError(FtpError::Stage::Upload,
                       QStringLiteral("Não foi possível ler o arquivo %1: %2")
                           .arg(QDir::toNativeSeparators(localPath), QFileInfo(localPath).isDir()
                                                                         ? QStringLiteral("é uma pasta")
                                                                         : file.errorString()),
                       {});
    Session session(m_settings, m_limits);
    Trace& t = session.trace();
    t.file = &file;
    t.total = file.size();
    t.progress = &progress;
    CURL* h = session.handle();
    session.sendAsText();
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &onRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &t);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(t.total));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    session.perform(folderUrl(m_settings) + QUrl::toPercentEncoding(remoteName));
}
