/*
 * Builds a fixed-size password prompt from the constructor's texts and reads back what was typed.
 * From top to bottom it holds the refusal text when one is given, the prompt, the box with its
 * echo hidden and the remember box, then OK and Cancelar at the right, which accept and reject the
 * dialog.
 */
#include "gui/PasswordDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PasswordDialog::PasswordDialog(const QString& objectName, const QString& title, const QString& prompt,
                               bool canRemember, const QString& refusal, QWidget* parent)
    : QDialog(parent), edtPassword(new QLineEdit(this)),
      cbRememberPassword(new QCheckBox(QStringLiteral("Lembrar senha"), this))
{
    setObjectName(objectName);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    // An empty refusal adds no label, so a first request shows only the prompt.
    if (!refusal.isEmpty()) {
        auto* refused = new QLabel(refusal, this);
        refused->setObjectName(QStringLiteral("lblRefusal"));
        refused->setWordWrap(true);
        layout->addWidget(refused);
    }
    auto* label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("lblPassword"));
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMinimumWidth(260);
    cbRememberPassword->setObjectName(QStringLiteral("cbRememberPassword"));
    // Hidden rather than left out, so remember() can test its visibility instead of a stored flag.
    cbRememberPassword->setVisible(canRemember);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    // OK is the default button so Enter in the box accepts; Cancelar is kept from becoming the
    // default when it takes focus.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addWidget(label);
    layout->addWidget(edtPassword);
    layout->addWidget(cbRememberPassword);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Taken after every widget is in the layout, so the fixed size fits exactly what is shown.
    setFixedSize(sizeHint());
}

QString PasswordDialog::password() const
{
    return edtPassword->text();
}

bool PasswordDialog::remember() const
{
    // isVisibleTo answers for the box within the dialog even before the dialog is shown, so a
    // ticked but hidden box still gives false.
    return cbRememberPassword->isVisibleTo(this) && cbRememberPassword->isChecked();
}
