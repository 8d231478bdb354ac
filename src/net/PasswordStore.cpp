#include "net/PasswordStore.h"

#include "net/FtpClient.h"

#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

PasswordStore* g_instance = nullptr;

// QtKeychain's jobs answer through the event loop. The wait has no limit of ours: the system may be
// showing its own prompt (unlock the keyring, allow access) for as long as the user takes, and only
// its answer says what happened. A store that is not there answers at once with an error.
void finish(QKeychain::Job& job)
{
    job.setAutoDelete(false);
    QEventLoop loop;
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    job.start();
    if (!done)
        loop.exec();
}

// The store's failure in Portuguese, its own words after it.
QString failureText(const QKeychain::Job& job)
{
    QString text;
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
        text = QStringLiteral("nenhum cofre de senhas do sistema está disponível");
        break;
    case QKeychain::AccessDeniedByUser:
        text = QStringLiteral("o acesso ao cofre de senhas foi recusado pelo usuário");
        break;
    case QKeychain::AccessDenied:
        text = QStringLiteral("o acesso ao cofre de senhas foi negado");
        break;
    case QKeychain::NotImplemented:
        text = QStringLiteral("o cofre de senhas do sistema não oferece esta operação");
        break;
    default:
        text = QStringLiteral("não foi possível usar o cofre de senhas do sistema");
        break;
    }
    const QString detail = job.errorString().trimmed();
    return detail.isEmpty() ? text : QStringLiteral("%1: %2").arg(text, detail);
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
    finish(job);
    switch (job.error()) {
    case QKeychain::NoError:
        out.available = true;
        out.password = job.textData();
        break;
    case QKeychain::EntryNotFound:
        out.available = true;
        break;
    default:
        out.error = failureText(job);
        break;
    }
    return out;
}

bool SystemPasswordStore::write(const QString& account, const QString& password, QString* error)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(account);
    job.setTextData(password);
    finish(job);
    if (job.error() == QKeychain::NoError)
        return true;
    if (error)
        *error = failureText(job);
    return false;
}

void SystemPasswordStore::remove(const QString& account)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(account);
    finish(job);
}
