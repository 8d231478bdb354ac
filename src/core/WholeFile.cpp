#include "core/WholeFile.h"

#include "core/AppError.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

[[noreturn]] void cannotWrite(const QString& path, const QString& why)
{
    throw AppError(
        QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(QDir::toNativeSeparators(path), why));
}

} // namespace

QString WholeFile::freeSideName(const QString& path)
{
    QTemporaryFile reserved(path + QStringLiteral(".XXXXXX"));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        cannotWrite(path, reserved.errorString());
    const QString side = reserved.fileName();
    reserved.close();
    // Made again by the writer, with the permissions of a new file rather than a temporary one's.
    QFile::remove(side);
    return side;
}

void WholeFile::write(const QString& path, const QByteArray& bytes)
{
    const QFileInfo target(path);
    // A file the user made read-only stays as it is, though its folder would allow the rename.
    if (target.exists() && !target.isWritable())
        cannotWrite(path, QStringLiteral("Existing file %1 is not writable").arg(path));
    const QString side = freeSideName(path);
    Writer file(side, path);
    file.buffer() = bytes;
    file.finish();
    if (target.exists())
        QFile::setPermissions(side, target.permissions());
    if (!putInPlace(side, path)) {
        const QString why = qt_error_string(errno);
        QFile::remove(side);
        cannotWrite(path, why);
    }
}

WholeFile::Writer::Writer(const QString& sidePath, const QString& finalPath)
    : m_file(sidePath), m_finalPath(finalPath)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        fail();
    m_buffer.reserve(kChunk + 4096);
}

WholeFile::Writer::~Writer()
{
    if (!m_done) {
        m_file.close();
        QFile::remove(m_file.fileName());
    }
}

void WholeFile::Writer::finish()
{
    flush();
#ifdef Q_OS_UNIX
    // On disk before the caller commits what the file stands for.
    if (::fsync(m_file.handle()) != 0)
        fail(errno == ENOSPC || errno == EDQUOT, errno);
#endif
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        fail();
    m_done = true;
}

void WholeFile::Writer::flush()
{
#ifdef Q_OS_UNIX
    // Written here rather than through QFile, which reports a full disk as "Unknown error".
    const char* p = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_file.handle(), p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n == 0 || errno == ENOSPC || errno == EDQUOT, n < 0 ? errno : ENOSPC);
        p += n;
        left -= n;
    }
#else
    if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
        fail();
#endif
    m_buffer.resize(0); // keeps its capacity for the next chunk
}

void WholeFile::Writer::fail(bool noSpace, int error)
{
    noSpace = noSpace || m_file.error() == QFileDevice::ResourceError;
    const QString why = error != 0 ? qt_error_string(error) : m_file.errorString();
    m_file.close();
    QFile::remove(m_file.fileName());
    m_done = true;
    if (noSpace)
        throw AppError(QStringLiteral("Não há espaço em disco para gravar o arquivo %1.")
                           .arg(QDir::toNativeSeparators(m_finalPath)));
    cannotWrite(m_finalPath, why);
}

bool WholeFile::putInPlace(const QString& sidePath, const QString& path)
{
#ifdef Q_OS_UNIX
    if (::rename(QFile::encodeName(sidePath).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    // The new name on disk too.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
#else
    QFile::remove(path);
    return QFile::rename(sidePath, path);
#endif
}

bool WholeFile::placeNew(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_WRITE_THROUGH) != 0;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // A hard link fails when the name exists; the side name is then dropped.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return true;
    }
    if (errno == EEXIST)
        return false;
#ifdef RENAME_NOREPLACE
    // File systems without hard links (FAT, some network shares).
    return ::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0;
#else
    return false;
#endif
#endif
}
