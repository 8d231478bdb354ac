/*
 * Edits the saved database choice and turns it into a ServerSettings. The constructor loads the
 * settings read at opening into the controls, and showType() enables the server fields only for
 * the second type. testConnection() and save() each build fresh settings from the controls with
 * settings(). Testing runs PgEngine::connectOnly on its own QThread with copies of the settings,
 * and the result comes back through a shared answer read on the thread's finished signal. Saving
 * checks problem(), may put the password into PasswordStore, writes the ini file and says when the
 * choice names another store than the one opened.
 */
#include "gui/DatabaseSettingsDialog.h"

#include "core/AppError.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "gui/ServerPasswordDialog.h"
#include "net/PasswordStore.h"
#include "store/PgEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>
#include <memory>

namespace {

// One caption serves as the window title and as the caption of every warning the dialog raises.
const QString kCaption = QStringLiteral("Banco de Dados");

// Whether two settings name the same store: the file, or one database of one server as one user.
bool sameStore(const ServerSettings& a, const ServerSettings& b)
{
    // When either side is the file, they match only when both are: file against file is true
    // whatever host or port they keep, and file against server is false. For two servers all five
    // connection fields must agree; the password is not compared, so changing only the password
    // counts as the same store.
    if (!a.isServer() || !b.isServer())
        return a.isServer() == b.isServer();
    return a.host == b.host && a.port == b.port && a.database == b.database && a.user == b.user &&
           a.ssl == b.ssl;
}

} // namespace

// save() shows this only when the saved settings name another store than m_opened.
QString DatabaseSettingsDialog::nextStartText()
{
    return QStringLiteral("A configuração do banco de dados foi gravada e passa a valer na próxima vez "
                          "que o programa for aberto.");
}

// Every control is a child of the dialog, so Qt deletes them with it. m_opened is read once here
// and is what save() compares against.
DatabaseSettingsDialog::DatabaseSettingsDialog(QWidget* parent)
    : QDialog(parent), cbTipo(new QComboBox(this)), edtServidor(new QLineEdit(this)),
      edtPorta(new QSpinBox(this)), edtNome(new QLineEdit(this)), edtUsuario(new QLineEdit(this)),
      cbSSL(new QComboBox(this)), edtSenha(new QLineEdit(this)),
      cbLembrarSenha(new QCheckBox(QStringLiteral("Lembrar senha"), this)),
      btnTestConnection(new QPushButton(QStringLiteral("Testar Conexão"), this)),
      m_opened(ServerSettings::read())
{
    setObjectName(QStringLiteral("DatabaseSettingsDialog"));
    setWindowTitle(kCaption);
    cbTipo->setObjectName(QStringLiteral("cbTipo"));
    cbTipo->addItems({QStringLiteral("sqlite"), QStringLiteral("postgresql")});
    edtServidor->setObjectName(QStringLiteral("edtServidor"));
    edtServidor->setMinimumWidth(260);
    edtPorta->setObjectName(QStringLiteral("edtPorta"));
    edtPorta->setRange(1, 65535);
    edtNome->setObjectName(QStringLiteral("edtNome"));
    edtUsuario->setObjectName(QStringLiteral("edtUsuario"));
    cbSSL->setObjectName(QStringLiteral("cbSSL"));
    // These texts are what settings() stores, through currentText().
    cbSSL->addItems({QStringLiteral("prefer"), QStringLiteral("require"), QStringLiteral("verify-full")});
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    cbLembrarSenha->setObjectName(QStringLiteral("cbLembrarSenha"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Tipo:"), cbTipo);
    form->addRow(QStringLiteral("Servidor:"), edtServidor);
    form->addRow(QStringLiteral("Porta:"), edtPorta);
    form->addRow(QStringLiteral("Nome:"), edtNome);
    form->addRow(QStringLiteral("Usuário:"), edtUsuario);
    form->addRow(QStringLiteral("SSL:"), cbSSL);
    form->addRow(QStringLiteral("Senha:"), edtSenha);
    form->addRow(QString(), cbLembrarSenha);

    btnTestConnection->setObjectName(QStringLiteral("btnTestConnection"));
    // No button is auto-default, so pressing Enter in a field does not test, save or cancel.
    btnTestConnection->setAutoDefault(false);
    auto* saveButton = new QPushButton(QStringLiteral("Salvar"), this);
    saveButton->setObjectName(QStringLiteral("btnSave"));
    saveButton->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnTestConnection);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    const ServerSettings& s = m_opened;
    // Index 0 is the file and index 1 the server; showType() relies on this order.
    cbTipo->setCurrentIndex(s.isServer() ? 1 : 0);
    edtServidor->setText(s.host);
    edtPorta->setValue(s.port);
    edtNome->setText(s.database);
    edtUsuario->setText(s.user);
    // findText answers -1 for a saved text that is none of the three items, and std::max turns
    // that into index 0.
    cbSSL->setCurrentIndex(std::max(0, cbSSL->findText(s.ssl)));
    // Called directly because the signal is connected only below, after the controls are filled.
    showType();

    connect(cbTipo, &QComboBox::currentIndexChanged, this, [this] { showType(); });
    connect(btnTestConnection, &QPushButton::clicked, this, ErrorReport::guard([this] { testConnection(); }));
    connect(saveButton, &QPushButton::clicked, this, ErrorReport::guard([this] { save(); }));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The size is fixed after all rows exist. showType() only disables fields and never hides
    // them, so the form keeps this size.
    setFixedSize(sizeHint());
}

void DatabaseSettingsDialog::showType()
{
    // The Quelvaris.db file beside the program needs none of the server's fields.
    const bool server = cbTipo->currentIndex() == 1;
    for (QWidget* w :
         {static_cast<QWidget*>(edtServidor), static_cast<QWidget*>(edtPorta), static_cast<QWidget*>(edtNome),
          static_cast<QWidget*>(edtUsuario), static_cast<QWidget*>(cbSSL), static_cast<QWidget*>(edtSenha),
          static_cast<QWidget*>(cbLembrarSenha)})
        w->setEnabled(server);
}

// The password is not set here: testConnection() adds it, and save() stores it apart. Trimming
// means " host" and "host" compare equal in sameStore.
ServerSettings DatabaseSettingsDialog::settings() const
{
    ServerSettings s;
    s.type = cbTipo->currentText();
    s.host = edtServidor->text().trimmed();
    s.port = edtPorta->value();
    s.database = edtNome->text().trimmed();
    s.user = edtUsuario->text().trimmed();
    s.ssl = cbSSL->currentText();
    return s;
}

void DatabaseSettingsDialog::testConnection()
{
    ServerSettings s = settings();
    // The file needs no connection, so no thread is started.
    if (!s.isServer()) {
        Dialogs::showMessage(QStringLiteral("O banco de dados local (Quelvaris.db) não precisa de conexão."),
                             this);
        return;
    }
    if (const QString problem = s.problem(); !problem.isEmpty()) {
        Dialogs::warning(kCaption, problem, this);
        return;
    }
    // A typed password wins. An empty edit falls back to the one stored for this account, or to an
    // empty text when none is stored.
    s.password = edtSenha->text();
    if (s.password.isEmpty())
        s.password =
            PasswordStore::instance().read(ServerPasswordDialog::account(s)).password.value_or(QString());
    // Kept disabled so a second test cannot start while one runs; only showTestResult() enables it
    // again.
    btnTestConnection->setEnabled(false);
    setCursor(Qt::BusyCursor);
    // The worker owns copies only. When the dialog closes first, its answer is dropped with the
    // connection below, and the thread deletes itself once libpq returns.
    struct Answer
    {
        bool connected = false;
        QString text;
    };
    // The worker writes the answer and the GUI thread reads it only after finished. The shared
    // pointer keeps it alive for whichever side lets go last.
    auto answer = std::make_shared<Answer>();
    QThread* worker = QThread::create([s, answer] {
        try {
            // The engine's own limit of 10 s to connect holds here too.
            const auto engine = PgEngine::connectOnly(s);
            answer->connected = true;
            answer->text = QStringLiteral("Conexão realizada com sucesso: servidor de banco de dados %1, "
                                          "PostgreSQL %2.")
                               .arg(s.describe(), engine->serverVersion());
        } catch (const std::exception& e) {
            answer->text = errorText(e);
        }
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // With this as the context object, the call is queued into the dialog's thread and dropped if
    // the dialog is destroyed first.
    connect(worker, &QThread::finished, this,
            ErrorReport::guard([this, answer] { showTestResult(answer->connected, answer->text); }));
    worker->start();
}

// Runs only after the worker's function has returned, with or without an exception.
void DatabaseSettingsDialog::showTestResult(bool connected, const QString& text)
{
    unsetCursor();
    btnTestConnection->setEnabled(true);
    if (connected)
        Dialogs::showMessage(text, this);
    else
        Dialogs::warning(kCaption, text, this);
}

void DatabaseSettingsDialog::save()
{
    const ServerSettings s = settings();
    if (const QString problem = s.problem(); !problem.isEmpty()) {
        Dialogs::warning(kCaption, problem, this);
        return;
    }
    // The password is kept only for a server, with the box checked and a non-empty edit. An empty
    // edit leaves any stored password as it was.
    if (s.isServer() && cbLembrarSenha->isChecked() && !edtSenha->text().isEmpty()) {
        QString why;
        // A failure to store the password only warns; the settings are still written.
        if (!PasswordStore::instance().write(ServerPasswordDialog::account(s), edtSenha->text(), &why))
            Dialogs::warning(QStringLiteral("ATENÇÃO"),
                             QStringLiteral("Não foi possível guardar a senha: %1").arg(why), this);
    }
    // Written whether or not the store changed.
    s.writeTo(Paths::iniFile());
    // The store in use stays open until the program starts again: its windows hold its rows.
    if (!sameStore(s, m_opened))
        Dialogs::showMessage(nextStartText(), this);
    // Reached only after writing; a problem found above returns early and leaves the dialog open.
    accept();
}
