#include "transfer/FileTransfer.h"

#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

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

namespace {

enum class Placed
{
    Done,
    Taken,
    OtherVolume,
    Failed
};

// Gives from the name to only if no file has it (the check and the rename are one step).
Placed placeNew(const QString& from, const QString& to, QString& why)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_COPY_ALLOWED the move stays on its volume; without REPLACE_EXISTING it
    // fails on a taken name.
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()), MOVEFILE_WRITE_THROUGH))
        return Placed::Done;
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS)
        return Placed::Taken;
    if (e == ERROR_NOT_SAME_DEVICE)
        return Placed::OtherVolume;
    why = qt_error_string(int(e));
    return Placed::Failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    int e = 0;
    if (::link(source.constData(), target.constData()) == 0) {
        if (::unlink(source.constData()) == 0)
            return Placed::Done;
        // Never two copies: the new name goes again.
        e = errno;
        ::unlink(target.constData());
        why = QString::fromLocal8Bit(strerror(e));
        return Placed::Failed;
    }
    e = errno;
#ifdef RENAME_NOREPLACE
    // File systems without hard links (FAT, some network shares).
    if (e == EPERM || e == EOPNOTSUPP || e == EMLINK || e == ENOSYS) {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
            return Placed::Done;
        e = errno;
    }
#endif
    if (e == EEXIST)
        return Placed::Taken;
    if (e == EXDEV)
        return Placed::OtherVolume;
    why = QString::fromLocal8Bit(strerror(e));
    return Placed::Failed;
#endif
}

QString noSpaceText(const QString& name)
{
    return QStringLiteral("Não há espaço em disco para mover o arquivo %1 para Enviados.").arg(name);
}

// Copies the file into the folder under a hidden side name, whole and on disk, for a move across
// volumes. On any failure the side file goes and MoveError is thrown.
QString copyBeside(const QString& path, const QString& folder)
{
    const QString name = QFileInfo(path).fileName();
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly))
        throw MoveError(source.errorString(), false);
    QTemporaryFile side(QDir(folder).filePath(QStringLiteral(".%1.XXXXXX").arg(name)));
    if (!side.open())
        throw MoveError(side.errorString(), side.error() == QFileDevice::ResourceError);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    bool ok = true;
    while (ok) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0) {
            side.remove();
            throw MoveError(source.errorString(), false);
        }
        if (n == 0)
            break;
        ok = side.write(buffer.constData(), n) == n;
    }
    ok = ok && side.flush();
#ifndef Q_OS_WIN
    ok = ok && ::fsync(side.handle()) == 0;
    if (!ok && side.error() == QFileDevice::NoError && errno == ENOSPC)
        throw MoveError(noSpaceText(name), true); // QTemporaryFile removes it
#endif
    if (!ok) {
        const bool full = side.error() == QFileDevice::ResourceError;
        const QString why = side.errorString();
        throw MoveError(full ? noSpaceText(name) : why, full);
    }
    side.setAutoRemove(false);
    return side.fileName();
}

} // namespace

QString FileTransfer::moveInto(const QString& path, const QString& folder)
{
    const QFileInfo source(path);
    const QDir target(folder);
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        throw MoveError(
            QStringLiteral("não foi possível criar a pasta %1").arg(QDir::toNativeSeparators(folder)), false);
    const QString suffix = source.suffix().isEmpty() ? QString() : QStringLiteral(".") + source.suffix();
    // "a.b.xml" keeps "a.b" whole: only the last extension stays after the number.
    const QString stem =
        source.suffix().isEmpty() ? source.fileName() : source.fileName().chopped(suffix.size());
    QString from = path; // the side copy once the move crosses volumes
    const auto dropSide = [&] {
        if (from != path)
            QFile::remove(from);
    };
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = target.filePath(
            n == 1 ? source.fileName() : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
        if (QFileInfo::exists(candidate))
            continue;
        QString why;
        switch (placeNew(from, candidate, why)) {
        case Placed::Done:
            if (from != path && !QFile::remove(path)) {
                // The copy goes again rather than leave the file in both folders.
                QFile::remove(candidate);
                throw MoveError(QStringLiteral("não foi possível remover %1 de Pendentes")
                                    .arg(QDir::toNativeSeparators(path)),
                                false);
            }
            return candidate;
        case Placed::Taken:
            continue;
        case Placed::OtherVolume:
            if (from != path) {
                dropSide();
                throw MoveError(why.isEmpty() ? QStringLiteral("não foi possível mover o arquivo") : why,
                                false);
            }
            from = copyBeside(path, folder);
            --n; // the same name again, now from the side copy
            continue;
        case Placed::Failed:
            dropSide();
            throw MoveError(why, false);
        }
    }
    dropSide();
    throw MoveError(QStringLiteral("não há nome livre em %1").arg(QDir::toNativeSeparators(folder)), false);
}

FileTransfer::Result FileTransfer::run(const Events& events) const
{
    return run(pendingFiles(m_pendentes), events);
}

FileTransfer::Result FileTransfer::run(const QStringList& names, const Events& events) const
{
    Result result;
    result.listed = int(names.size());
    QList<qint64> sizes;
    qint64 total = 0;
    for (const QString& name : names) {
        sizes << QFileInfo(QDir(m_pendentes).filePath(name)).size();
        total += sizes.last();
    }
    qint64 before = 0; // bytes of the files already done
    for (int index = 0; index < names.size(); before += sizes.at(index), ++index) {
        const QString& name = names.at(index);
        const QString path = QDir(m_pendentes).filePath(name);
        emitEvent(events.fileStarted, index, int(names.size()), name);
        emitEvent(events.status, kTransferring + name);
        try {
            const FtpClient::Progress progress = [&events, before, total](qint64 sent, qint64) {
                emitEvent(events.progress, before + sent, total);
            };
            m_client.upload(path, name, events.progress ? progress : FtpClient::Progress(), m_cancel);
        } catch (const FtpError& e) {
            emitEvent(events.progress, before + sizes.at(index), total);
            // Past the log-in, the server's certificate or key was trusted.
            if (e.stage() == FtpError::Stage::Upload || e.stage() == FtpError::Stage::Folder)
                result.connected = true;
            if (e.stage() == FtpError::Stage::Upload) {
                emitEvent(events.message,
                          kUploadError + QDir::toNativeSeparators(path) + QLatin1Char('\r') + e.message());
                emitEvent(events.fileDone, name, Outcome::Failed, e.message());
                continue;
            }
            emitEvent(events.fileDone, name, Outcome::Failed, e.message());
            result.stopped = true;
            if (e.stage() == FtpError::Stage::Cancelled) {
                result.cancelled = true;
            } else if (e.stage() == FtpError::Stage::Trust) {
                // The caller asks the user, or tells how to accept it.
                result.untrustedFingerprint = e.fingerprint;
                result.trustedBefore = e.trustedBefore;
                result.trustSentence = e.sentence();
            } else {
                // Without a session or the folder no later file can go either.
                emitEvent(events.message, kConnectionError + QLatin1Char('\r') + e.message());
                result.loginRefused =
                    e.stage() == FtpError::Stage::Connect &&
                    (e.serverReply().startsWith(QLatin1String("530")) ||
                     e.sentence() == QLatin1String("Usuário ou senha recusados pelo servidor."));
            }
            break;
        }
        ++result.sent;
        result.connected = true;
        emitEvent(events.status, kSuccess);
        try {
            moveInto(path, m_enviados);
            emitEvent(events.fileDone, name, Outcome::Sent, QString());
        } catch (const MoveError& e) {
            const QString again =
                QStringLiteral("Ele continua em Pendentes e será enviado de novo na próxima transferência.");
            const QString text =
                (e.noSpace()
                     ? noSpaceText(name)
                     : QStringLiteral("O arquivo %1 foi enviado, mas não foi movido para Enviados (%2).")
                           .arg(name, e.message())) +
                QLatin1Char(' ') + again;
            emitEvent(events.warning, text);
            emitEvent(events.fileDone, name, Outcome::SentNotMoved,
                      e.noSpace() ? noSpaceText(name) : e.message());
        }
    }
    for (const QString& name : names)
        if (QFileInfo::exists(QDir(m_pendentes).filePath(name)))
            ++result.left;
    if (result.left > 0)
        emitEvent(events.status, kWithFailures + QString::number(result.left));
    return result;
}
