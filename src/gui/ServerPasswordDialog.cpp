/*
 * Supplies the database server's password: account forms the credential-store key from the
 * settings, and obtain reads that key, shows the dialog only when nothing stored may be used, and
 * writes a typed password back when asked. The constructor builds the prompt from the user and
 * server, adding the server's refusal only when one was given.
 */
#include "gui/ServerPasswordDialog.h"

#include "gui/Dialogs.h"
#include "net/PasswordStore.h"

ServerPasswordDialog::ServerPasswordDialog(const ServerSettings& settings, bool canRemember,
                                           const QString& refusal, QWidget* parent)
    : PasswordDialog(
          QStringLiteral("ServerPasswordDialog"), QStringLiteral("Senha do banco de dados"),
          QStringLiteral("Senha do usuário %1 no servidor %2:").arg(settings.user, settings.describe()),
          canRemember,
          refusal.isEmpty() ? QString() : QStringLiteral("O servidor recusou a conexão: %1").arg(refusal),
          parent)
{}

QString ServerPasswordDialog::account(const ServerSettings& settings)
{
    return QStringLiteral("banco:") + settings.account();
}

std::optional<QString> ServerPasswordDialog::obtain(QWidget* parent, const ServerSettings& settings,
                                                    const QString& refusal)
{
    const QString key = account(settings);
    const PasswordStore::Lookup stored = PasswordStore::instance().read(key);
    // A refusal always leads to the dialog, even when the store holds a password for this key.
    if (stored.password && refusal.isEmpty())
        return stored.password;
    // stored.available decides whether "Lembrar senha" is offered at all.
    ServerPasswordDialog dialog(settings, stored.available, refusal, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QString why;
    // A store that cannot keep the password only brings a warning: the typed password is still
    // returned.
    if (dialog.remember() && !PasswordStore::instance().write(key, dialog.password(), &why))
        Dialogs::warning(QStringLiteral("ATENÇÃO"),
                         QStringLiteral("Não foi possível guardar a senha: %1").arg(why), parent);
    return dialog.password();
}
