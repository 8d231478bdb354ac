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
#include <QtTest>

class TestDatabaseSettingsDialog : public QObject
{
    Q_OBJECT

    MemoryPasswordStore store;

    static void fill(DatabaseSettingsDialog& d, const QString& host, int port, const QString& database,
                     const QString& user)
    {
        TestSupport::control<QComboBox>(&d, "cbTipo")->setCurrentText("postgresql");
        TestSupport::control<QLineEdit>(&d, "edtServidor")->setText(host);
        TestSupport::control<QSpinBox>(&d, "edtPorta")->setValue(port);
        TestSupport::control<QLineEdit>(&d, "edtNome")->setText(database);
        TestSupport::control<QLineEdit>(&d, "edtUsuario")->setText(user);
    }
    static QString ini(const char* key)
    {
        return IniFile::read(Paths::iniFile(), QStringLiteral("Banco"), QLatin1String(key));
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::initEnvironment();
        PasswordStore::setInstance(&store);
    }
    void cleanupTestCase() { PasswordStore::setInstance(nullptr); }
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
        TestSupport::control<QPushButton>(&d, "btnSave")->click();

        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(dialogs.shown.size(), 0);
        QCOMPARE(ini("Tipo"), QString("postgresql"));
        QCOMPARE(ini("Servidor"), QString("servidor.local"));
        QCOMPARE(ini("Porta"), QString("5433"));
        QCOMPARE(ini("Nome"), QString("quelvaris"));
        QCOMPARE(ini("Usuario"), QString("escritorio"));
        QCOMPARE(ini("SSL"), QString("verify-full"));
        // The password never goes into the file.
        QFile file(Paths::iniFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("s3gr3do"));
        const QString key = QStringLiteral("banco:escritorio@servidor.local:5433/quelvaris");
        QCOMPARE(store.entries.value(key), remember ? QString("s3gr3do") : QString());
        QCOMPARE(store.entries.size(), remember ? 1 : 0);

        // Opened again, it shows what was saved.
        DatabaseSettingsDialog again;
        QCOMPARE(again.settings().describe(), QString("servidor.local:5433/quelvaris"));
        QCOMPARE(again.settings().user, QString("escritorio"));
        QCOMPARE(again.settings().ssl, QString("verify-full"));
        QVERIFY(again.settings().isServer());
    }

    void refusedConnectionIsSaid()
    {
        TestSupport::Workspace ws;
        ScriptedDialogs dialogs;
        // A port nobody listens on: taken, then let go.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        const QString portBefore = ini("Porta");
        DatabaseSettingsDialog d;
        fill(d, "127.0.0.1", port, "quelvaris", "escritorio");
        TestSupport::control<QPushButton>(&d, "btnTestConnection")->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown.last().caption, QString("Banco de Dados"));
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
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        TestSupport::Workspace ws; // names its new database in [Banco]
        ScriptedDialogs dialogs;
        const ServerSettings s = ServerSettings::read();
        DatabaseSettingsDialog d;
        QCOMPARE(d.settings().describe(), s.describe());
        TestSupport::control<QPushButton>(&d, "btnTestConnection")->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.lastText(),
                 QString("Conexão realizada com sucesso: servidor de banco de dados %1, PostgreSQL %2.")
                     .arg(s.describe(), PgEngine::connectOnly(s)->serverVersion()));

        // A database the server does not have: its own words follow ours.
        TestSupport::control<QLineEdit>(&d, "edtNome")->setText("nao_existe");
        TestSupport::control<QPushButton>(&d, "btnTestConnection")->click();
        QCOMPARE(dialogs.shown.size(), 2);
        QVERIFY2(dialogs.lastText().startsWith(QString("Não foi possível abrir a conexão com o servidor de "
                                                       "banco de dados 127.0.0.1:%1/nao_existe: ")
                                                   .arg(s.port)),
                 qPrintable(dialogs.lastText()));
        QVERIFY2(dialogs.lastText().contains("database \"nao_existe\" does not exist"),
                 qPrintable(dialogs.lastText()));
    }
};

QTEST_MAIN(TestDatabaseSettingsDialog)
#include "tst_databasesettingsdialog.moc"
