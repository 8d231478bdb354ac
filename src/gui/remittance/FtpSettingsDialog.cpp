/*
 * Edits and tests the transfer settings stored in the ini file, and asks for the FTP password. The
 * constructor loads FtpSettings into the controls and keeps a copy in m_loaded. settings() reads
 * the controls back and drops the accepted certificate when the server, port or protocol differs
 * from m_loaded. testConnection() runs an FtpClient test off the user-interface thread. When the
 * server's certificate or key is not yet trusted and nothing was trusted before, the user may
 * accept its fingerprint and the test runs again. Every window reads its time limits from one
 * file-wide value through FtpWindowLimits.
 */
#include "gui/remittance/FtpSettingsDialog.h"

#include "core/Paths.h"
#include "gui/BackgroundWork.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "transfer/FileTransfer.h"
#include "ui_FtpSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// One value for the whole program: set() replaces it for every FtpClient built afterwards with
// FtpWindowLimits::get().
FtpLimits g_limits;
}

FtpLimits FtpWindowLimits::get()
{
    return g_limits;
}

void FtpWindowLimits::set(const FtpLimits& limits)
{
    g_limits = limits;
}

FtpSettingsDialog::FtpSettingsDialog(QWidget* parent) : QDialog(parent), ui(new Ui::FtpSettingsDialog)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FtpSettingsDialog"));
    const FtpSettings s = FtpSettings::read(Paths::iniFile());
    ui->edtServidor->setText(s.host);
    ui->edtPorta->setValue(s.port);
    ui->edtUsuario->setText(s.user);
    ui->edtPasta->setText(s.folder);
    ui->cbPassivo->setChecked(s.passive);
    // The combo's index is the FtpProtocol value, both here and in protocol(), so the rows must
    // follow the enumeration's order.
    ui->cbProtocolo->setCurrentIndex(int(s.protocol));
    ui->edtChavePrivada->setText(s.privateKey);
    ui->edtCertificado->setText(s.certificate);
    ui->cbNomeTemporario->setChecked(s.temporaryName);
    // Used by settings() to tell whether the server changed; testConnection() moves it to a server
    // whose fingerprint was just accepted.
    m_loaded = s;
    showProtocol();
    // Switching to SFTP while the port is FTP's default turns the port to 22, and switching back
    // from SFTP with 22 restores the default. A typed port such as 2121 stays.
    connect(ui->cbProtocolo, &QComboBox::currentIndexChanged, this, [this] {
        // The usual port of the protocol, unless the user typed another.
        const int port = ui->edtPorta->value();
        const bool sftp = protocol() == FtpProtocol::Sftp;
        if (sftp && port == FtpSettings::DefaultPort)
            ui->edtPorta->setValue(22);
        else if (!sftp && port == 22)
            ui->edtPorta->setValue(FtpSettings::DefaultPort);
        showProtocol();
    });
    connect(ui->btnForget, &QPushButton::clicked, ui->edtCertificado, &QLineEdit::clear);
    connect(ui->btnTestConnection, &QPushButton::clicked, this,
            ErrorReport::guard([this] { testConnection(); }));
    connect(ui->btnSave, &QPushButton::clicked, this, ErrorReport::guard([this] { save(); }));
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fixed to the size the loaded controls need.
    setFixedSize(sizeHint());
}

FtpSettingsDialog::~FtpSettingsDialog() = default;

FtpProtocol FtpSettingsDialog::protocol() const
{
    // Clamped to 0..2, so an index of -1 with no row chosen reads as value 0.
    return FtpProtocol(std::clamp(ui->cbProtocolo->currentIndex(), 0, 2));
}

void FtpSettingsDialog::showProtocol()
{
    const FtpProtocol p = protocol();
    // FTPS always opens its data connections itself; SFTP has none.
    ui->cbPassivo->setEnabled(p == FtpProtocol::Ftp);
    // Only SFTP uses a private key file.
    ui->edtChavePrivada->setEnabled(p == FtpProtocol::Sftp);
    // The same edit holds a certificate for FTP and FTPS, or a host key for SFTP, so only the
    // label changes.
    ui->lblCertificado->setText(p == FtpProtocol::Sftp ? QStringLiteral("Chave aceita:")
                                                       : QStringLiteral("Certificado aceito:"));
}

FtpSettings FtpSettingsDialog::settings() const
{
    FtpSettings s;
    s.host = ui->edtServidor->text().trimmed();
    s.port = ui->edtPorta->value();
    // The user name is kept as typed; the host, folder and key path are trimmed.
    s.user = ui->edtUsuario->text();
    s.folder = ui->edtPasta->text().trimmed();
    s.passive = ui->cbPassivo->isChecked();
    s.protocol = protocol();
    s.privateKey = ui->edtChavePrivada->text().trimmed();
    s.temporaryName = ui->cbNomeTemporario->isChecked();
    // An accepted certificate or key belongs to one server: another server starts without one.
    const bool sameServer =
        s.host == m_loaded.host && s.port == m_loaded.port && s.protocol == m_loaded.protocol;
    // Changing the host away from the loaded one, or switching FTP to FTPS, empties the
    // certificate even though the edit still shows it.
    s.certificate = sameServer ? ui->edtCertificado->text().trimmed() : QString();
    return s;
}

void FtpSettingsDialog::testConnection()
{
    FtpSettings s = settings();
    // Without a complete server and user the test stops before any password prompt.
    if (!s.complete()) {
        Dialogs::showMessage(QStringLiteral("Informe o Servidor e o Usuário!"), this);
        ui->edtServidor->setFocus();
        return;
    }
    // obtain() fills s.password. Giving up at the prompt ends the test without a message.
    if (FtpPasswordDialog::obtain(this, s) == FtpPassword::Source::None)
        return;
    // Each round tests once. The loop ends on success, on a failure it cannot offer to trust, or
    // on a refusal, and repeats only after a fingerprint is accepted.
    for (;;) {
        QString failure;
        QString untrusted;
        QString trustedBefore;
        // FtpError is caught inside the worker and turned into strings, which the loop reads once
        // run() has returned.
        BackgroundWork::run(this, [&] {
            try {
                FtpClient(s, FtpWindowLimits::get()).testConnection();
            } catch (const FtpError& e) {
                failure = e.message();
                // At the trust stage the sentence replaces the message, and the fingerprint
                // offered and any fingerprint trusted before are kept.
                if (e.stage() == FtpError::Stage::Trust) {
                    failure = e.sentence();
                    untrusted = e.fingerprint;
                    trustedBefore = e.trustedBefore;
                }
            }
        });
        if (failure.isEmpty()) {
            Dialogs::showMessage(QStringLiteral("Conexão realizada com sucesso!"), this);
            return;
        }
        // A failure without a fingerprint, or one for a server where something was trusted before,
        // is only reported. Acceptance is offered only when nothing was trusted yet.
        if (untrusted.isEmpty() || !trustedBefore.isEmpty()) {
            Dialogs::showMessage(FileTransfer::kConnectionError + QLatin1Char('\r') + failure, this);
            return;
        }
        // Accepted here, it is saved with the other settings.
        if (!Dialogs::question(QStringLiteral("ATENÇÃO"),
                               failure +
                                   QStringLiteral("\n\nConfira a impressão digital com o responsável pelo "
                                                  "servidor. Aceitar e continuar?"),
                               this, Dialogs::No))
            return;
        // The accepted fingerprint goes into s for the next round and into the edit. m_loaded
        // takes this server, so settings() keeps the fingerprint when the dialog is saved.
        s.certificate = untrusted;
        ui->edtCertificado->setText(untrusted);
        m_loaded.host = s.host;
        m_loaded.port = s.port;
        m_loaded.protocol = s.protocol;
    }
}

void FtpSettingsDialog::save()
{
    // settings() reads the controls afresh, so a fingerprint accepted in a test is saved only if
    // the server has not changed since.
    settings().write(Paths::iniFile());
    accept();
}

FtpPasswordDialog::FtpPasswordDialog(const FtpSettings& settings, bool canRemember, QWidget* parent)
    : PasswordDialog(QStringLiteral("FtpPasswordDialog"), QStringLiteral("Senha do FTP"),
                     QStringLiteral("Senha do usuário %1 em %2:").arg(settings.user, settings.host),
                     canRemember, QString(), parent)
{}

FtpPassword::Source FtpPasswordDialog::obtain(QWidget* parent, FtpSettings& settings)
{
    // resolve decides whether a prompt is needed. The callback shows the dialog only when called,
    // and a cancelled dialog gives no password.
    const FtpPassword::Resolution found = FtpPassword::resolve(
        settings, [parent](const FtpSettings& s, bool canRemember) -> std::optional<FtpPassword::Typed> {
            FtpPasswordDialog dialog(s, canRemember, parent);
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return FtpPassword::Typed{dialog.password(), dialog.remember()};
        });
    // The warning is shown without changing the source returned, so the caller goes on with the
    // password it has.
    if (!found.warning.isEmpty())
        Dialogs::warning(QStringLiteral("ATENÇÃO"), found.warning, parent);
    return found.source;
}
