#pragma once

#include "gui/PasswordDialog.h"
#include "store/ServerSettings.h"

#include <optional>

// Asks for the database server's password. "Lembrar senha" is offered only where the system's
// credential store works; the password is kept there, beside the FTP one, under its own key.
class ServerPasswordDialog : public PasswordDialog
{
    Q_OBJECT
public:
    // refusal: the server's words on the password tried before, shown above the box.
    ServerPasswordDialog(const ServerSettings& settings, bool canRemember, const QString& refusal = QString(),
                         QWidget* parent = nullptr);

    // The credential store's key of these settings: one per server, database and user, apart from
    // the FTP keys.
    static QString account(const ServerSettings& settings);
    // The password of these settings: the stored one, else typed in this dialog (and kept when
    // "Lembrar senha" is checked; a store that cannot keep it is reported). After a refusal the
    // stored one is not offered again: the dialog shows the server's words and asks. Empty when the
    // user gave up.
    static std::optional<QString> obtain(QWidget* parent, const ServerSettings& settings,
                                         const QString& refusal = QString());
};
