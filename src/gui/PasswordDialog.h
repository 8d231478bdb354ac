#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;

// Asks for one password: a prompt, the box (its text hidden), "Lembrar senha" where a credential
// store works, OK and Cancelar. Above the prompt, the reason a password is asked again, if any.
class PasswordDialog : public QDialog
{
    Q_OBJECT
public:
    QString password() const;
    bool remember() const;

protected:
    PasswordDialog(const QString& objectName, const QString& title, const QString& prompt, bool canRemember,
                   const QString& refusal, QWidget* parent);

private:
    QLineEdit* edtPassword;
    QCheckBox* cbRememberPassword;
};
