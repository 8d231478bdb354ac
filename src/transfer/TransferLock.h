#pragma once

#include <QString>

// One transfer at a time across processes (the window, the command line, a second copy of
// either): a lock on a file of the application folder, held by the system for as long as the
// process holding it lives. A killed process loses it at once, so no lock is ever left stale.
class TransferLock
{
public:
    static inline const QString kBusy = QStringLiteral("Já existe uma transferência em andamento.");
    static inline const QString kFileName = QStringLiteral("Quelvaris.envio.lock");

    // The lock file of the application folder (Paths::appDir()).
    TransferLock();
    explicit TransferLock(const QString& path);
    ~TransferLock();
    TransferLock(const TransferLock&) = delete;
    TransferLock& operator=(const TransferLock&) = delete;

    // Takes the lock without waiting; false when another transfer holds it, or the file cannot be
    // opened (error() says why).
    bool tryLock();
    void unlock();
    bool held() const { return m_held; }
    QString error() const { return m_error; }

private:
    QString m_path;
    bool m_held = false;
    QString m_error;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
