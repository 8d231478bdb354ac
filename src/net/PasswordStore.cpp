#include "net/PasswordStore.h"

#include "net/FtpClient.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

PasswordStore* g_instance = nullptr;

// QtKeychain's jobs answer through the event loop; wait for one with a limit of our own.
bool finish(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(SystemPasswordStore::TimeoutMs, &loop, &QEventLoop::quit);
    job.start();
    if (!done)
        loop.exec();
    return done;
}

} // namespace

QString PasswordStore::accountFor(const FtpSettings& s)
{
    return QStringLiteral("%1@%2:%3").arg(s.user, s.host.trimmed()).arg(s.port);
}

PasswordStore& PasswordStore::instance()
{
    static SystemPasswordStore system;
    return g_instance ? *g_instance : system;
}

void PasswordStore::setInstance(PasswordStore* store)
{
    g_instance = store;
}

PasswordStore::Lookup SystemPasswordStore::read(const QString& account)
{
    Lookup out;
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(account);
    if (!finish(job)) {
        out.error = QStringLiteral("o cofre de senhas do sistema não respondeu");
        return out;
    }
    switch (job.error()) {
    case QKeychain::NoError:
        out.available = true;
        out.password = job.textData();
        break;
    case QKeychain::EntryNotFound:
        out.available = true;
        break;
    default:
        out.error = job.errorString();
        break;
    }
    return out;
}

bool SystemPasswordStore::write(const QString& account, const QString& password, QString* error)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(account);
    job.setTextData(password);
    const bool done = finish(job);
    if (done && job.error() == QKeychain::NoError)
        return true;
    if (error)
        *error = done ? job.errorString() : QStringLiteral("o cofre de senhas do sistema não respondeu");
    return false;
}

void SystemPasswordStore::remove(const QString& account)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(account);
    finish(job);
}
