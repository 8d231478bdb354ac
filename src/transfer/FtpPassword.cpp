/*
 * Fills the password of an FTP session from the first source that gives one: the environment
 * variable, then the credential store under the account PasswordStore derives from the settings,
 * then the caller's prompt. Each early return leaves the source set, so found() tells the caller
 * whether to go on, and the settings change only when a password was found.
 */
#include "transfer/FtpPassword.h"

#include "net/PasswordStore.h"

namespace FtpPassword {

Resolution resolve(FtpSettings& settings, const Prompt& prompt)
{
    Resolution result;
    // Set for a scheduled run, it wins over whatever the store keeps.
    const QByteArray fromEnvironment = qgetenv(kEnvironmentVariable);
    // A variable that is set but empty counts as unset, so the lookup falls through to the store.
    if (!fromEnvironment.isEmpty()) {
        settings.password = QString::fromUtf8(fromEnvironment);
        result.source = Source::Environment;
        return result;
    }
    const QString account = PasswordStore::accountFor(settings);
    const PasswordStore::Lookup stored = PasswordStore::instance().read(account);
    if (stored.password) {
        settings.password = *stored.password;
        result.source = Source::Store;
        return result;
    }
    // With no prompt, such as on the command line, missing explains what to do; the store's error
    // is added in parentheses only when the store itself is unavailable.
    if (!prompt) {
        result.missing =
            QStringLiteral("nenhuma senha do FTP guardada para %1%2; marque \"Lembrar senha\" no programa "
                           "ou defina %3")
                .arg(account,
                     stored.available ? QString() : QStringLiteral(" (") + stored.error + QStringLiteral(")"),
                     QLatin1String(kEnvironmentVariable));
        return result;
    }
    const std::optional<Typed> typed = prompt(settings, stored.available);
    // The user gave up: source stays None and settings.password is untouched.
    if (!typed)
        return result;
    settings.password = typed->password;
    result.source = Source::Prompt;
    QString why;
    // A failed write does not stop the session; the typed password is used and the warning carries
    // why it was not kept.
    if (typed->remember && !PasswordStore::instance().write(account, typed->password, &why))
        result.warning = QStringLiteral("Não foi possível guardar a senha: %1").arg(why);
    return result;
}

} // namespace FtpPassword
