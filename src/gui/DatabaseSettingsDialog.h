#pragma once

#include "store/ServerSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The [Banco] section of Quelvaris.ini: the Quelvaris.db file or a PostgreSQL server, and the
// server's password in the system's credential store. What is saved is used from the next start.
class DatabaseSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DatabaseSettingsDialog(QWidget* parent = nullptr);
    ServerSettings settings() const;

public Q_SLOTS:
    void testConnection();
    void save();

private:
    void showType();

    QComboBox* cbTipo;
    QLineEdit* edtServidor;
    QSpinBox* edtPorta;
    QLineEdit* edtNome;
    QLineEdit* edtUsuario;
    QComboBox* cbSSL;
    QLineEdit* edtSenha;
    QCheckBox* cbLembrarSenha;
};
