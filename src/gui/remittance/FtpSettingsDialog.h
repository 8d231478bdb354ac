#pragma once

#include "gui/PasswordDialog.h"
#include "net/FtpClient.h"
#include "transfer/FtpPassword.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Ui {
class FtpSettingsDialog;
}

// The server settings of the transfer, section [FTP] of Quelvaris.ini: server, port, user, remote
// folder, passive mode, protocol (FTP, FTPS, SFTP), SFTP key file, temporary name, and the accepted
// certificate or host key ("Esquecer" drops it). "Testar Conexão" logs in, changes to the folder and
// quits; a certificate or key not yet trusted is shown and accepted only by the user.
class FtpSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FtpSettingsDialog(QWidget* parent = nullptr);
    ~FtpSettingsDialog() override;

    FtpSettings settings() const; // as the controls hold them, without a password

public Q_SLOTS:
    void testConnection();
    void save();

private:
    FtpProtocol protocol() const;
    void showProtocol();

    std::unique_ptr<Ui::FtpSettingsDialog> ui;
    FtpSettings m_loaded; // as read from the file, to tell another server
};

// Asks for the FTP password. "Lembrar senha" is offered only where a credential store works.
class FtpPasswordDialog : public PasswordDialog
{
    Q_OBJECT
public:
    FtpPasswordDialog(const FtpSettings& settings, bool canRemember, QWidget* parent = nullptr);

    // Fills settings.password as the command line does, with this dialog as the prompt; a typed
    // password the store could not keep is reported. Source::None when the user gave up.
    static FtpPassword::Source obtain(QWidget* parent, FtpSettings& settings);
};

// The time limits the windows use; tests shorten them.
namespace FtpWindowLimits {
FtpLimits get();
void set(const FtpLimits& limits);
} // namespace FtpWindowLimits
