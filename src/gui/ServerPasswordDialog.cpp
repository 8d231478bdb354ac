#include "gui/ServerPasswordDialog.h"

#include "gui/Dialogs.h"
#include "net/PasswordStore.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ServerPasswordDialog::ServerPasswordDialog(const ServerSettings& settings, bool canRemember,
                                           const QString& refusal, QWidget* parent)
    : QDialog(parent), edtPassword(new QLineEdit(this)),
      cbRememberPassword(new QCheckBox(QStringLiteral("Lembrar senha"), this))
{
    setObjectName(QStringLiteral("ServerPasswordDialog"));
    setWindowTitle(QStringLiteral("Senha do banco de dados"));
    auto* label = new QLabel(
        QStringLiteral("Senha do usuário %1 no servidor %2:").arg(settings.user, settings.describe()), this);
    label->setObjectName(QStringLiteral("lblPassword"));
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMinimumWidth(260);
    cbRememberPassword->setObjectName(QStringLiteral("cbRememberPassword"));
    cbRememberPassword->setVisible(canRemember);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    if (!refusal.isEmpty()) {
        auto* refused = new QLabel(QStringLiteral("O servidor recusou a conexão: %1").arg(refusal), this);
        refused->setObjectName(QStringLiteral("lblRefusal"));
        refused->setWordWrap(true);
        layout->addWidget(refused);
    }
    layout->addWidget(label);
    layout->addWidget(edtPassword);
    layout->addWidget(cbRememberPassword);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

QString ServerPasswordDialog::password() const
{
    return edtPassword->text();
}

bool ServerPasswordDialog::remember() const
{
    return cbRememberPassword->isVisibleTo(this) && cbRememberPassword->isChecked();
}

QString ServerPasswordDialog::account(const ServerSettings& settings)
{
    return QStringLiteral("banco:") + settings.account();
}

std::optional<QString> ServerPasswordDialog::obtain(QWidget* parent, const ServerSettings& settings,
                                                    const QString& refusal)
{
    const QString key = account(settings);
    const PasswordStore::Lookup stored = PasswordStore::instance().read(key);
    if (stored.password && refusal.isEmpty())
        return stored.password;
    ServerPasswordDialog dialog(settings, stored.available, refusal, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QString why;
    if (dialog.remember() && !PasswordStore::instance().write(key, dialog.password(), &why))
        Dialogs::warning(QStringLiteral("ATENÇÃO"),
                         QStringLiteral("Não foi possível guardar a senha: %1").arg(why), parent);
    return dialog.password();
}
