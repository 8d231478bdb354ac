#include "gui/remittance/FtpSettingsDialog.h"

#include "core/Paths.h"
#include "gui/BackgroundWork.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "transfer/FileTransfer.h"
#include "ui_FtpSettingsDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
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
    connect(ui->btnTestConnection, &QPushButton::clicked, this,
            ErrorReport::guard([this] { testConnection(); }));
    connect(ui->btnSave, &QPushButton::clicked, this, ErrorReport::guard([this] { save(); }));
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

FtpSettingsDialog::~FtpSettingsDialog() = default;

FtpSettings FtpSettingsDialog::settings() const
{
    FtpSettings s;
    s.host = ui->edtServidor->text().trimmed();
    s.port = ui->edtPorta->value();
    s.user = ui->edtUsuario->text();
    s.folder = ui->edtPasta->text().trimmed();
    s.passive = ui->cbPassivo->isChecked();
    return s;
}

void FtpSettingsDialog::testConnection()
{
    FtpSettings s = settings();
    if (!s.complete()) {
        Dialogs::showMessage(QStringLiteral("Informe o Servidor e o Usuário!"), this);
        ui->edtServidor->setFocus();
        return;
    }
    if (FtpPasswordDialog::obtain(this, s) == FtpPassword::Source::None)
        return;
    QString failure;
    BackgroundWork::run(this, [&] {
        try {
            FtpClient(s, FtpWindowLimits::get()).testConnection();
        } catch (const FtpError& e) {
            failure = e.message();
        }
    });
    if (failure.isEmpty())
        Dialogs::showMessage(QStringLiteral("Conexão realizada com sucesso!"), this);
    else
        Dialogs::showMessage(FileTransfer::kConnectionError + QLatin1Char('\r') + failure, this);
}

void FtpSettingsDialog::save()
{
    settings().write(Paths::iniFile());
    accept();
}

FtpPasswordDialog::FtpPasswordDialog(const FtpSettings& settings, bool canRemember, QWidget* parent)
    : QDialog(parent), edtPassword(new QLineEdit(this)),
      cbRememberPassword(new QCheckBox(QStringLiteral("Lembrar senha"), this))
{
    setObjectName(QStringLiteral("FtpPasswordDialog"));
    setWindowTitle(QStringLiteral("Senha do FTP"));
    auto* label =
        new QLabel(QStringLiteral("Senha do usuário %1 em %2:").arg(settings.user, settings.host), this);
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
    layout->addWidget(label);
    layout->addWidget(edtPassword);
    layout->addWidget(cbRememberPassword);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    setFixedSize(sizeHint());
}

QString FtpPasswordDialog::password() const
{
    return edtPassword->text();
}

bool FtpPasswordDialog::remember() const
{
    return cbRememberPassword->isVisibleTo(this) && cbRememberPassword->isChecked();
}

FtpPassword::Source FtpPasswordDialog::obtain(QWidget* parent, FtpSettings& settings)
{
    const FtpPassword::Resolution found = FtpPassword::resolve(
        settings, [parent](const FtpSettings& s, bool canRemember) -> std::optional<FtpPassword::Typed> {
            FtpPasswordDialog dialog(s, canRemember, parent);
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return FtpPassword::Typed{dialog.password(), dialog.remember()};
        });
    if (!found.warning.isEmpty())
        Dialogs::warning(QStringLiteral("ATENÇÃO"), found.warning, parent);
    return found.source;
}
