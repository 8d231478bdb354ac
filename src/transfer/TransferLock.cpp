#include "transfer/TransferLock.h"

#include "core/Paths.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

TransferLock::TransferLock() : TransferLock(Paths::appFile(kFileName))
{}

TransferLock::TransferLock(const QString& path) : m_path(path)
{}

TransferLock::~TransferLock()
{
    unlock();
}

bool TransferLock::tryLock()
{
    if (m_held)
        return true;
    m_error.clear();
#ifdef Q_OS_WIN
    // No sharing: a second open fails while this handle lives; the system closes it with the process.
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(m_path.utf16()), GENERIC_READ | GENERIC_WRITE, 0,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_SHARING_VIOLATION)
            m_error = QStringLiteral("não foi possível abrir %1").arg(m_path);
        return false;
    }
    m_handle = h;
#else
    // flock belongs to the open file, not to the name: it goes with the last descriptor, which the
    // kernel closes when the process ends however it ends. Close-on-exec keeps it from children.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_error = QStringLiteral("não foi possível abrir %1: %2")
                      .arg(m_path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK)
            m_error = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    // Who holds it, for a person looking at the folder; the lock itself is the flock.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.constData(), size_t(pid.size())) < 0)
        m_error.clear();
#endif
    m_held = true;
    return true;
}

void TransferLock::unlock()
{
    if (!m_held)
        return;
#ifdef Q_OS_WIN
    CloseHandle(static_cast<HANDLE>(m_handle));
    m_handle = nullptr;
#else
    // The file stays: removing it could let a third process lock a new file while a second one
    // waits on the old.
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
#endif
    m_held = false;
}
