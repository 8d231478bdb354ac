#include "transfer/FileTransfer.h"

#include "core/Settings.h"
#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// QSaveFile writes an export beside its final name as "<name>.<6 letters or digits>" where the
// system offers no unnamed files, then renames it; such a side file is never a remittance.
bool isSideFile(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^.+\\.[^.]+\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

template <class F, class... A> void emitEvent(const F& f, A&&... args)
{
    if (f)
        f(std::forward<A>(args)...);
}

} // namespace

FileTransfer::FileTransfer(const FtpClient& client, QString pendentesDir, QString enviadosDir)
    : m_client(client), m_pendentes(std::move(pendentesDir)), m_enviados(std::move(enviadosDir))
{}

QStringList FileTransfer::pendingFiles(const QString& pendentesDir)
{
    QStringList names;
    Settings::listFolder(pendentesDir, names);
    QStringList files;
    for (const QString& name : std::as_const(names)) {
        const QFileInfo info(QDir(pendentesDir).filePath(name));
        if (info.isFile() && !info.isSymLink() && !isSideFile(name))
            files << name;
    }
    return files;
}

QString FileTransfer::moveInto(const QString& path, const QString& folder)
{
    const QFileInfo source(path);
    const QDir target(folder);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw AppError(
            QStringLiteral("não foi possível criar a pasta %1").arg(QDir::toNativeSeparators(folder)));
    const QString suffix = source.suffix().isEmpty() ? QString() : QStringLiteral(".") + source.suffix();
    // "a.b.xml" keeps "a.b" whole: only the last extension stays after the number.
    const QString stem =
        source.suffix().isEmpty() ? source.fileName() : source.fileName().chopped(suffix.size());
    QString why;
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = target.filePath(
            n == 1 ? source.fileName() : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
        if (QFileInfo::exists(candidate))
            continue;
        // The name is taken and the file given in one step, so a file put there meanwhile is kept.
        if (WholeFile::placeNew(path, candidate))
            return candidate;
        if (QFileInfo::exists(candidate))
            continue;
        // Another volume: QFile copies and deletes, undoing the copy when the delete fails.
        QFile file(path);
        if (file.rename(candidate))
            return candidate;
        why = file.errorString();
        if (!QFileInfo::exists(candidate) || !QFileInfo::exists(path))
            break;
    }
    throw AppError(why.isEmpty()
                       ? QStringLiteral("não há nome livre em %1").arg(QDir::toNativeSeparators(folder))
                       : why);
}

FileTransfer::Result FileTransfer::run(const Events& events) const
{
    return run(pendingFiles(m_pendentes), events);
}

FileTransfer::Result FileTransfer::run(const QStringList& names, const Events& events) const
{
    Result result;
    result.listed = int(names.size());
    int index = 0;
    for (; index < names.size(); ++index) {
        const QString& name = names.at(index);
        const QString path = QDir(m_pendentes).filePath(name);
        emitEvent(events.fileStarted, index, int(names.size()), name);
        emitEvent(events.status, kTransferring + name);
        try {
            m_client.upload(path, name, events.progress);
        } catch (const FtpError& e) {
            if (e.stage() == FtpError::Stage::Upload) {
                emitEvent(events.message,
                          kUploadError + QDir::toNativeSeparators(path) + QLatin1Char('\r') + e.message());
                emitEvent(events.fileDone, name, Outcome::Failed, e.message());
                continue;
            }
            // Without a session or the folder no later file can go either.
            const QString detail = e.stage() == FtpError::Stage::Folder && !e.serverReply().isEmpty()
                                       ? e.serverReply()
                                       : e.message();
            emitEvent(events.message, kConnectionError + QLatin1Char('\r') + detail);
            emitEvent(events.fileDone, name, Outcome::Failed, detail);
            result.stopped = true;
            result.loginRefused =
                e.stage() == FtpError::Stage::Connect && e.serverReply().startsWith(QLatin1String("530"));
            break;
        }
        ++result.sent;
        emitEvent(events.status, kSuccess);
        try {
            moveInto(path, m_enviados);
            emitEvent(events.fileDone, name, Outcome::Sent, QString());
        } catch (const AppError& e) {
            const QString text =
                QStringLiteral("O arquivo %1 foi enviado, mas não foi movido para Enviados (%2). "
                               "Ele continua em Pendentes e será enviado de novo na próxima "
                               "transferência.")
                    .arg(name, e.message());
            emitEvent(events.warning, text);
            emitEvent(events.fileDone, name, Outcome::SentNotMoved, e.message());
        }
    }
    for (const QString& name : names)
        if (QFileInfo::exists(QDir(m_pendentes).filePath(name)))
            ++result.left;
    if (result.left > 0)
        emitEvent(events.status, kWithFailures + QString::number(result.left));
    return result;
}
