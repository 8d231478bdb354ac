#include "gui/SettingsWindow.h"
#include "gui/ToolbarIcons.h"

#include "core/DocumentNumber.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Settings.h"
#include "core/StoreMessages.h"
#include "gui/BackgroundWork.h"
#include "gui/BackupRestoreDialog.h"
#include "gui/DataBinder.h"
#include "gui/DatabaseSettingsDialog.h"
#include "gui/Dialogs.h"
#include "gui/EnterFilter.h"
#include "gui/ErrorReport.h"
#include "gui/GuiRoutines.h"
#include "gui/ServerPasswordDialog.h"
#include "gui/StoreChecks.h"
#include "gui/WindowShape.h"
#include "store/Backup.h"
#include "store/DataModule.h"
#include "store/Query.h"
#include "store/ServerSettings.h"
#include "store/StoreCopy.h"
#include "ui_SettingsWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QShowEvent>

namespace {

const int kColumnWidth = 255; // every PARAMETROS column
const int kDocumentWidth = 14;

const QString kSection = QStringLiteral("Hambiente");
const QString kLogoKey = QStringLiteral("LOGO");

QString warningCaption()
{
    return QStringLiteral("Aviso");
}

const QString kCopyCaption = QStringLiteral("Copiar dados para o servidor");

bool readable(const QString& suffix)
{
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(suffix.toLatin1());
}

} // namespace

QString SettingsWindow::pictureFilter()
{
    // The picture types the window has always offered, in its order. A type the image reader has no
    // plugin for is left out rather than offered and then refused: Qt reads no Windows metafile
    // (emf, wmf), so those two are dropped here.
    struct Entry
    {
        const char* description;
        QStringList suffixes;
    };
    const Entry entries[] = {
        {"Jpg", {QStringLiteral("jpg")}},
        {"Jpeg", {QStringLiteral("jpeg")}},
        {"Bitmaps (*.bmp)", {QStringLiteral("bmp")}},
    };
    const QStringList all = {QStringLiteral("gif"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                             QStringLiteral("bmp"), QStringLiteral("ico"), QStringLiteral("emf"),
                             QStringLiteral("wmf")};

    auto patterns = [](const QStringList& suffixes) {
        QStringList out;
        for (const QString& s : suffixes)
            if (readable(s))
                out << QStringLiteral("*.") + s;
        return out;
    };

    QStringList filters;
    for (const Entry& e : entries) {
        const QStringList p = patterns(e.suffixes);
        if (p.isEmpty())
            continue;
        QString description = QString::fromUtf8(e.description);
        // Qt takes the patterns from the last parentheses, so a description that already names
        // them is used as it is.
        if (!description.endsWith(QLatin1Char(')')))
            description += QStringLiteral(" (") + p.join(QLatin1Char(' ')) + QLatin1Char(')');
        filters << description;
    }
    const QStringList every = patterns(all);
    if (!every.isEmpty())
        filters << QStringLiteral("All (") + every.join(QLatin1Char(' ')) + QLatin1Char(')');
    return filters.join(QStringLiteral(";;"));
}

SettingsWindow::SettingsWindow(DataModule& data, QWidget* parent)
    : QDialog(parent), m_data(data), ui(std::make_unique<Ui::SettingsWindow>()), m_binder(nullptr)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The factoring fields line up with the company fields above them.
    const int labelWidth = ui->lblEndereco->sizeHint().width();
    ui->lblNomeFactoring->setMinimumWidth(labelWidth);
    ui->lblCnpjFactoring->setMinimumWidth(labelWidth);
    showDataFolder();

    setupBinding();
    setupCommands();
}

void SettingsWindow::showDataFolder()
{
    // Which folder holds the settings file and the folders (and, installed, the store): a long path
    // is shortened in its middle, and shows whole in the tip.
    const QString folder = QDir::toNativeSeparators(Paths::dataDir());
    auto* label = new QLabel(ui->buttonPanel);
    label->setObjectName(QStringLiteral("lblDataFolder"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setToolTip(folder);
    const QString caption = QStringLiteral("Pasta dos dados: ");
    const int room = 380 - label->fontMetrics().horizontalAdvance(caption);
    label->setText(caption + label->fontMetrics().elidedText(folder, Qt::ElideMiddle, room));
    ui->buttonStrip->insertWidget(0, label);
}

void SettingsWindow::setupBinding()
{
    m_binder = new DataBinder(m_data.parameters, this);
    m_binder->bindEdit(ui->edtNomeEmpresa, QStringLiteral("NOME_EMPRESA"),
                       DataBinder::maxLength(kColumnWidth));
    m_binder->bindEdit(ui->edtCnpjEmpresa, QStringLiteral("CNPJ_EMPRESA"),
                       DataBinder::documentNumberEdit(kDocumentWidth));
    m_binder->bindEdit(ui->edtEndereco, QStringLiteral("ENDERECO"), DataBinder::upper(kColumnWidth));
    m_binder->bindEdit(ui->edtCidade, QStringLiteral("CIDADE"), DataBinder::upper(kColumnWidth));
    m_binder->bindCombo(ui->cbUF, QStringLiteral("ESTADO"));
    m_binder->bindEdit(ui->edtCep, QStringLiteral("CEP"), DataBinder::maxLength(kColumnWidth));
    m_binder->bindEdit(ui->edtBairro, QStringLiteral("BAIRRO"), DataBinder::upper(kColumnWidth));
    m_binder->bindEdit(ui->edtNomeFactoring, QStringLiteral("NOME_FACTORING"),
                       DataBinder::maxLength(kColumnWidth));
    m_binder->bindEdit(ui->edtCnpjFactoring, QStringLiteral("CNPJ_FACTORING"),
                       DataBinder::documentNumberEdit(kDocumentWidth));

    // Enter moves on from the two names and the two numbers only; elsewhere it does nothing.
    new EnterMovesFocus(this,
                        {ui->edtNomeEmpresa, ui->edtCnpjEmpresa, ui->edtNomeFactoring, ui->edtCnpjFactoring});
    connect(m_binder, &DataBinder::exited, this, [this](QWidget* control) {
        if (control == ui->edtCnpjEmpresa)
            ErrorReport::run([this] { checkCompanyCnpj(); }, this);
        else if (control == ui->edtCnpjFactoring)
            ErrorReport::run([this] { checkFactoringCnpj(); }, this);
    });
}

void SettingsWindow::setupCommands()
{
    ui->btnAddLogo->setIcon(ToolbarIcons::icon(ToolbarIcon::Include));
    ui->btnClearLogo->setIcon(ToolbarIcons::icon(ToolbarIcon::Delete));
    ui->btnSave->setIcon(ToolbarIcons::icon(ToolbarIcon::Save));
    ui->btnCancel->setIcon(ToolbarIcons::icon(ToolbarIcon::Cancel));
    connect(ui->btnAddLogo, &QPushButton::clicked, this, ErrorReport::guard([this] { chooseLogo(); }));
    connect(ui->btnClearLogo, &QPushButton::clicked, this, ErrorReport::guard([this] { clearLogo(); }));
    connect(ui->btnSave, &QPushButton::clicked, this, ErrorReport::guard([this] { save(); }));
    connect(ui->btnCancel, &QPushButton::clicked, this, ErrorReport::guard([this] { cancel(); }));
    connect(ui->btnRestoreBackup, &QPushButton::clicked, this,
            ErrorReport::guard([this] { restoreBackup(); }));
    connect(ui->btnDatabase, &QPushButton::clicked, this, ErrorReport::guard([this] {
                DatabaseSettingsDialog dialog(this);
                dialog.exec();
            }));
    connect(ui->btnCopyToServer, &QPushButton::clicked, this, ErrorReport::guard([this] { copyToServer(); }));
}

void SettingsWindow::copyToServer()
{
    ServerSettings server = ServerSettings::read();
    if (!server.isServer()) {
        Dialogs::warning(kCopyCaption,
                         QStringLiteral("Informe o servidor em \"Banco de Dados…\" e salve antes de copiar "
                                        "os dados."),
                         this);
        return;
    }
    if (const QString problem = server.problem(); !problem.isEmpty()) {
        Dialogs::warning(kCopyCaption, problem, this);
        return;
    }
    const QString file = Paths::storeFile();
    if (!QFileInfo(file).isFile()) {
        Dialogs::warning(kCopyCaption,
                         QStringLiteral("O arquivo %1 não existe.").arg(QDir::toNativeSeparators(file)),
                         this);
        return;
    }
    if (!Dialogs::question(
            kCopyCaption,
            QStringLiteral("Copiar todos os dados de %1 para o banco de dados %2 do servidor?\n\n"
                           "A cópia só é feita num banco vazio, inteira ou nada.")
                .arg(QDir::toNativeSeparators(file), server.describe()),
            this, Dialogs::No))
        return;
    server.password = qEnvironmentVariable(ServerSettings::kPasswordVariable);
    // The password is asked on this thread, the only one that may show a window; the worker waits.
    const StoreCopy::PasswordSource ask = [this](const ServerSettings& s, const QString& refusal) {
        std::optional<QString> typed;
        QMetaObject::invokeMethod(
            this, [&] { typed = ServerPasswordDialog::obtain(this, s, refusal); },
            Qt::BlockingQueuedConnection);
        return typed;
    };
    StoreCopy::Totals totals;
    QString backupFailure;
    try {
        BackgroundWork::run(this, [&] {
            try {
                Backup::take(file);
            } catch (const std::exception& e) {
                backupFailure = errorText(e);
            }
            totals = StoreCopy::fileToServer(file, server, ask);
        });
    } catch (const std::exception& e) {
        if (!backupFailure.isEmpty())
            StoreChecks::warnOnce(backupFailure, this);
        Dialogs::warning(kCopyCaption,
                         QStringLiteral("Os dados não foram copiados para o servidor.\n\n%1")
                             .arg(StoreMessages::userErrorText(e, file)),
                         this);
        return;
    }
    if (!backupFailure.isEmpty())
        StoreChecks::warnOnce(backupFailure, this);
    // On the server in use the PARAMETROS row shown was replaced: the copy's row shows.
    const bool inUse = m_data.connection.isServer() && m_data.connection.path() == server.describe();
    if (inUse)
        readSettings();
    Dialogs::showMessage(QStringLiteral("Dados copiados para o banco de dados %1 do servidor:\n\n%2%3")
                             .arg(server.describe(), StoreCopy::describe(totals),
                                  inUse ? QString()
                                        : QStringLiteral("\n\nO programa passa a usar o servidor na próxima "
                                                         "vez que for aberto.")),
                         this);
}

void SettingsWindow::restoreBackup()
{
    BackupRestoreDialog dialog(m_data, this);
    dialog.exec();
    // The row shown came from the store that was replaced: what was typed goes, the copy's row shows.
    if (dialog.restored())
        readSettings();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Restoring the minimised window is no new showing: it must not re-read the row under the user.
    if (!event->spontaneous())
        readSettings();
}

void SettingsWindow::readSettings()
{
    // A logo that cannot be read is reported, and the row is read all the same.
    ErrorReport::run([this] { showLogo(); }, this);
    ErrorReport::run([this] { beginRow(); }, this);
}

void SettingsWindow::beginRow()
{
    Query* q = m_data.parameters;
    // Start from what the store holds; whatever was pending in the shared query goes.
    q->close();
    if (!m_data.connection.isOpen())
        return;
    q->open();
    if (q->isEmpty()) {
        q->append(); // the first PARAMETROS row; its counters stay empty
    } else {
        q->first();
        q->edit();
    }
}

bool SettingsWindow::reopenStore()
{
    // The numbers were not checked on leaving, with no row to write them into.
    for (QLineEdit* e : {ui->edtCnpjEmpresa, ui->edtCnpjFactoring}) {
        if (!DocumentNumber::warning(e->text()).isEmpty()) {
            checkDocument(e);
            return false;
        }
    }
    // Nothing typed went into a row: keep it aside while the row is read, then put it back.
    const QList<QLineEdit*> edits = {ui->edtNomeEmpresa,   ui->edtCnpjEmpresa,  ui->edtEndereco,
                                     ui->edtCidade,        ui->edtCep,          ui->edtBairro,
                                     ui->edtNomeFactoring, ui->edtCnpjFactoring};
    QStringList typed;
    for (QLineEdit* e : edits)
        typed << e->text();
    const QString uf = ui->cbUF->currentText();
    // Throws the connection's own error when the store still cannot be opened.
    m_data.openStore(Paths::storeFile());
    beginRow();
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(typed[i]);
    ui->cbUF->setCurrentIndex(ui->cbUF->findText(uf));
    m_binder->commit();
    return true;
}

void SettingsWindow::showLogo()
{
    try {
        Gui::loadLogoImage(ui->imgLogo, kLogoKey);
    } catch (...) {
        ui->lblLogoMarca->setVisible(true);
        throw;
    }
    ui->lblLogoMarca->setVisible(ui->imgLogo->pixmap().isNull());
}

void SettingsWindow::checkDocument(QLineEdit* edit)
{
    const QString t = edit->text();
    if (t.isEmpty())
        return;
    const QString warning = DocumentNumber::warning(t);
    if (warning.isEmpty())
        return;
    Dialogs::warning(warningCaption(), warning, this);
    edit->clear();
    m_binder->commit(edit); // the row must not keep the refused number
    edit->setFocus();
}

void SettingsWindow::checkCompanyCnpj()
{
    checkDocument(ui->edtCnpjEmpresa);
}

void SettingsWindow::checkFactoringCnpj()
{
    checkDocument(ui->edtCnpjFactoring);
}

void SettingsWindow::chooseLogo()
{
    // Start where the current logo lives, if it still does.
    const QFileInfo current(Settings::read(kSection, kLogoKey));
    const QString dir =
        current.filePath().isEmpty() || !current.dir().exists() ? QString() : current.absolutePath();
    const QString file =
        Dialogs::instance().openFileName(this, QStringLiteral("Abrir"), dir, pictureFilter());
    if (file.isEmpty())
        return;
    // Only the path is kept; the picture stays where the user keeps it. Written at once: "Cancelar"
    // does not undo it.
    IniFile::write(Paths::iniFile(), kSection, kLogoKey,
                   QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath()));
    showLogo();
}

void SettingsWindow::clearLogo()
{
    IniFile::write(Paths::iniFile(), kSection, kLogoKey, QString());
    showLogo();
}

void SettingsWindow::save()
{
    if (ui->edtCnpjEmpresa->text().isEmpty()) {
        Dialogs::showMessage(QStringLiteral("Informe o CNPJ da Empresa!"), this);
        ui->edtCnpjEmpresa->setFocus();
        return;
    }
    // Without the store nothing typed could be kept: its error is shown and the window stays open.
    if (!m_data.connection.isOpen() && !reopenStore())
        return;
    // A refused post ends here through the error report: the window stays open, the row in edit.
    if (m_data.parameters->isEditing())
        m_data.parameters->post();
    accept();
}

void SettingsWindow::cancel()
{
    reject();
}

void SettingsWindow::discardChanges()
{
    if (m_data.connection.isOpen() && m_data.parameters->isEditing())
        m_data.parameters->cancel(); // a begun first row is dropped
}

void SettingsWindow::reject()
{
    ErrorReport::run([this] { discardChanges(); }, this);
    QDialog::reject();
}

void SettingsWindow::keyPressEvent(QKeyEvent* event)
{
    if (SwallowEscape(event))
        return;
    // No button is the default one, so Enter in the address fields does nothing; on a focused button
    // it presses that button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled())
            button->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
