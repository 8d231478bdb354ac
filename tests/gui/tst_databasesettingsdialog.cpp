// The [Banco] settings from the configuration window, with its connection test on real servers.
#include "TestSupport.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "gui/DatabaseSettingsDialog.h"
#include "gui/Dialogs.h"
#include "gui/ServerPasswordDialog.h"
#include "net/MemoryPasswordStore.h"
#include "store/PgEngine.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// Every test shares one MemoryPasswordStore installed as the PasswordStore instance, so what the
// dialog remembers can be read back from store.entries.
class TestDatabaseSettingsDialog : public QObject
{
    Q_OBJECT

    MemoryPasswordStore store;

    // The type is set to postgresql first, then the server fields are filled; only the fields
    // named here change.
    static void fill(DatabaseSettingsDialog& d, const QString& host, int port, const QString& database,
                     const QString& user)
    {
        TestSupport::control<QComboBox>(&d, "cbTipo")->setCurrentText("postgresql");
        TestSupport::control<QLineEdit>(&d, "edtServidor")->setText(host);
        TestSupport::control<QSpinBox>(&d, "edtPorta")->setValue(port);
        TestSupport::control<QLineEdit>(&d, "edtNome")->setText(database);
        TestSupport::control<QLineEdit>(&d, "edtUsuario")->setText(user);
    }
    // Reads one key of the [Banco] section of the ini file, where the dialog saves its settings.
    static QString ini(const char* key)
    {
        return IniFile::read(Paths::iniFile(), QStringLiteral("Banco"), QLatin1String(key));
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::initEnvironment();
        // Installed once for the whole run; init() empties it before every test.
        PasswordStore::setInstance(&store);
    }
    // The member store dies with the test object, so the instance is cleared before that.
    void cleanupTestCase() { PasswordStore::setInstance(nullptr); }
    // Assigning a fresh store drops the entries of the previous test or data row.
    void init() { store = MemoryPasswordStore(); }

    void savesFieldsAndPassword_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("lembrar senha") << true;
        QTest::newRow("sem lembrar") << false;
    }
    void savesFieldsAndPassword()
    {
        QFETCH(bool, remember);
        TestSupport::Workspace ws;
        // Message boxes are recorded rather than shown, so their texts and captions can be
        // compared.
        ScriptedDialogs dialogs;
        DatabaseSettingsDialog d;
        QCOMPARE(d.windowTitle(), QString("Banco de Dados"));
        QCOMPARE(TestSupport::control<QCheckBox>(&d, "cbLembrarSenha")->text(), QString("Lembrar senha"));
        QCOMPARE(TestSupport::control<QPushButton>(&d, "btnTestConnection")->text(),
                 QString("Testar Conexão"));
        fill(d, "servidor.local", 5433, "quelvaris", "escritorio");
        TestSupport::control<QComboBox>(&d, "cbSSL")->setCurrentText("verify-full");
        auto* password = TestSupport::control<QLineEdit>(&d, "edtSenha");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        password->setText("s3gr3do");
        TestSupport::control<QCheckBox>(&d, "cbLembrarSenha")->setChecked(remember);
        // Saving accepts the dialog and says once that the change applies at the next start.
        TestSupport::control<QPushButton>(&d, "btnSave")->click();

        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(dialogs.texts(),
                 QStringList{"A configuração do banco de dados foi gravada e passa a valer na "
                             "próxima vez que o programa for aberto."});
        QCOMPARE(ini("Tipo"), QString("postgresql"));
        QCOMPARE(ini("Servidor"), QString("servidor.local"));
        QCOMPARE(ini("Porta"), QString("5433"));
        QCOMPARE(ini("Nome"), QString("quelvaris"));
        QCOMPARE(ini("Usuario"), QString("escritorio"));
        QCOMPARE(ini("SSL"), QString("verify-full"));
        // The password never goes into the file.
        QFile file(Paths::iniFile());
        // The file is read raw to check the password appears nowhere in it, not only under a known
        // key.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("s3gr3do"));
        const QString key = QStringLiteral("banco:escritorio@servidor.local:5433/quelvaris");
        // Only with "Lembrar senha" checked is anything kept: one entry, or none at all.
        QCOMPARE(store.entries.value(key), remember ? QString("s3gr3do") : QString());
        QCOMPARE(store.entries.size(), remember ? 1 : 0);

        // Opened again, it shows what was saved.
        DatabaseSettingsDialog again;
        // A new dialog loads what was saved; describe() gives host:port/database without the user.
        QCOMPARE(again.settings().describe(), QString("servidor.local:5433/quelvaris"));
        QCOMPARE(again.settings().user, QString("escritorio"));
        QCOMPARE(again.settings().ssl, QString("verify-full"));
        QVERIFY(again.settings().isServer());
    }

    // The store in use stays until the next start, and saving says so only when the store changes.
    void savingSaysWhenTheChangeApplies_data()
    {
        QTest::addColumn<QString>("before"); // Tipo in the file when the dialog opens
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("database");
        QTest::addColumn<bool>("said");
        // The message comes when the type changes either way or the database name changes; saving
        // the same server or keeping the file says nothing.
        QTest::newRow("file to server") << "sqlite"
                                        << "postgresql"
                                        << "quelvaris" << true;
        QTest::newRow("server to file") << "postgresql"
                                        << "sqlite"
                                        << "quelvaris" << true;
        QTest::newRow("another database") << "postgresql"
                                          << "postgresql"
                                          << "outro" << true;
        QTest::newRow("same server") << "postgresql"
                                     << "postgresql"
                                     << "quelvaris" << false;
        QTest::newRow("file kept") << "sqlite"
                                   << "sqlite"
                                   << "quelvaris" << false;
    }
    void savingSaysWhenTheChangeApplies()
    {
        QFETCH(QString, before);
        QFETCH(QString, type);
        QFETCH(QString, database);
        QFETCH(bool, said);
        TestSupport::Workspace ws;
        // The ini file is written before the dialog opens, so the dialog starts from before and
        // only the type and database are then changed.
        ServerSettings s;
        s.type = before;
        s.host = "servidor.local";
        s.database = "quelvaris";
        s.user = "escritorio";
        s.writeTo(Paths::iniFile());
        ScriptedDialogs dialogs;
        DatabaseSettingsDialog d;
        TestSupport::control<QComboBox>(&d, "cbTipo")->setCurrentText(type);
        TestSupport::control<QLineEdit>(&d, "edtNome")->setText(database);
        TestSupport::control<QPushButton>(&d, "btnSave")->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(ini("Tipo"), type);
        QCOMPARE(dialogs.texts(),
                 said ? QStringList{DatabaseSettingsDialog::nextStartText()} : QStringList());
        if (said) {
            // The next-start message has no icon.
            QCOMPARE(dialogs.shown.first().icon, Dialogs::Icon::None);
            QCOMPARE(
                DatabaseSettingsDialog::nextStartText(),
                QString("A configuração do banco de dados foi gravada e passa a valer na próxima vez que o "
                        "programa for aberto."));
        }
    }

    void refusedConnectionIsSaid()
    {
        TestSupport::Workspace ws;
        ScriptedDialogs dialogs;
        // A port nobody listens on: taken, then let go.
        QTcpServer probe;
        // Listening on port 0 lets the system pick a free port; closing it leaves a port that
        // refuses connections.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        // Taken before the test to show below that testing writes nothing to the file.
        const QString portBefore = ini("Porta");
        DatabaseSettingsDialog d;
        fill(d, "127.0.0.1", port, "quelvaris", "escritorio");
        auto* test = TestSupport::control<QPushButton>(&d, "btnTestConnection");
        test->click();
        // The test connection answers later, so the check waits for the message while the event
        // loop runs.
        QTRY_COMPARE(dialogs.shown.size(), 1);
        // The button is enabled again once the answer is shown.
        QVERIFY(test->isEnabled());
        QCOMPARE(dialogs.shown.last().caption, QString("Banco de Dados"));
        // The dialog's own words name host:port/database, followed by the connection error's own
        // text.
        QCOMPARE(
            dialogs.lastText(),
            QString(
                "Não foi possível abrir a conexão com o servidor de banco de dados 127.0.0.1:%1/quelvaris: "
                "connection to server at \"127.0.0.1\", port %1 failed: Connection refused\n"
                "\tIs the server running on that host and accepting TCP/IP connections?")
                .arg(port));
        // Testing saves nothing.
        QCOMPARE(ini("Porta"), portBefore);
    }

    void connectsToTheServer()
    {
        // Needs a real server and runs only in the server run.
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        TestSupport::Workspace ws; // names its new database in [Banco]
        ScriptedDialogs dialogs;
        const ServerSettings s = ServerSettings::read();
        DatabaseSettingsDialog d;
        // The dialog opens on the settings already in the ini file.
        QCOMPARE(d.settings().describe(), s.describe());
        TestSupport::control<QPushButton>(&d, "btnTestConnection")->click();
        QTRY_COMPARE(dialogs.shown.size(), 1);
        // The version in the expected text comes from a separate connection opened with the same
        // settings.
        QCOMPARE(dialogs.lastText(),
                 QString("Conexão realizada com sucesso: servidor de banco de dados %1, PostgreSQL %2.")
                     .arg(s.describe(), PgEngine::connectOnly(s)->serverVersion()));

        // A database the server does not have: its own words follow ours.
        TestSupport::control<QLineEdit>(&d, "edtNome")->setText("nao_existe");
        TestSupport::control<QPushButton>(&d, "btnTestConnection")->click();
        QTRY_COMPARE(dialogs.shown.size(), 2);
        // Only the start is fixed; the rest is the server's own text, checked below for the
        // missing database.
        QVERIFY2(dialogs.lastText().startsWith(QString("Não foi possível abrir a conexão com o servidor de "
                                                       "banco de dados 127.0.0.1:%1/nao_existe: ")
                                                   .arg(s.port)),
                 qPrintable(dialogs.lastText()));
        QVERIFY2(dialogs.lastText().contains("database \"nao_existe\" does not exist"),
                 qPrintable(dialogs.lastText()));
    }

    // A server that takes the connection and answers nothing until the test lets it go: meanwhile
    // the dialog keeps taking keys, its button waits disabled under the busy cursor, and the answer
    // shows when it arrives.
    void testingKeepsTheDialogResponsive()
    {
        TestSupport::Workspace ws;
        ScriptedDialogs dialogs;
        // This server accepts connections and never answers, so the dialog's test waits until the
        // held sockets are aborted.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket*> held;
        bool letGo = false;
        // Connections arriving after letGo are aborted at once, so a second attempt by the client
        // also fails fast instead of waiting.
        connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            while (QTcpSocket* c = silent.nextPendingConnection()) {
                if (letGo)
                    c->abort();
                else
                    held << c;
            }
        });
        DatabaseSettingsDialog d;
        TestSupport::showActive(d);
        fill(d, "127.0.0.1", silent.serverPort(), "quelvaris", "escritorio");
        auto* test = TestSupport::control<QPushButton>(&d, "btnTestConnection");
        test->click();
        // Checked right after the click, before any event runs: the button is disabled and the
        // cursor busy as soon as the test starts.
        QVERIFY(!test->isEnabled());
        QCOMPARE(d.cursor().shape(), Qt::BusyCursor);
        // Waits until the client's connection is accepted and held, so the dialog is surely
        // waiting.
        QTRY_COMPARE(held.size(), 1);
        auto* user = TestSupport::control<QLineEdit>(&d, "edtUsuario");
        // Typing still works while the test waits, so the wait does not block the event loop.
        TestSupport::retype(user, "outro");
        QCOMPARE(user->text(), QString("outro"));
        QCOMPARE(dialogs.shown.size(), 0);

        letGo = true;
        // Aborting the held sockets closes the connection under the waiting client, which turns
        // into the failure message.
        for (QTcpSocket* c : std::as_const(held))
            c->abort();
        QTRY_COMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.last().caption, QString("Banco de Dados"));
        QVERIFY2(dialogs.lastText().startsWith(QString("Não foi possível abrir a conexão com o servidor de "
                                                       "banco de dados 127.0.0.1:%1/quelvaris: ")
                                                   .arg(silent.serverPort())),
                 qPrintable(dialogs.lastText()));
        QVERIFY(test->isEnabled());
        // Button and cursor come back once the answer is in, and the dialog stays open.
        QCOMPARE(d.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(d.isVisible());
    }
};

QTEST_MAIN(TestDatabaseSettingsDialog)
#include "tst_databasesettingsdialog.moc"
