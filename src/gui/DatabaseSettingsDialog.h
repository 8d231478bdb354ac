#pragma once

#include "store/ServerSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The [Banco] section of Quelvaris.ini: the Quelvaris.db file or a PostgreSQL server, and the
// server's password in the system's credential store. What is saved is used from the next start:
// the open windows keep working on the store they opened, and saving a change says so.
class DatabaseSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DatabaseSettingsDialog(QWidget* parent = nullptr);
    ServerSettings settings() const;
    // The message that saving a change of store shows.
    static QString nextStartText();

public Q_SLOTS:
    // Tries the connection on a worker thread (up to the engine's 10 s): the dialog stays usable,
    // the button is disabled and the busy cursor shows until the answer arrives.
    void testConnection();
    void save();

private:
    void showType();
    void showTestResult(bool connected, const QString& text);

    QComboBox* cbTipo;
    QLineEdit* edtServidor;
    QSpinBox* edtPorta;
    QLineEdit* edtNome;
    QLineEdit* edtUsuario;
    QComboBox* cbSSL;
    QLineEdit* edtSenha;
    QCheckBox* cbLembrarSenha;
    QPushButton* btnTestConnection;
    ServerSettings m_opened; // as the file had it when the dialog opened
};
