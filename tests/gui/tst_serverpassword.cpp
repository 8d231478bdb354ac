// The database server's password in the window program: the credential store first, else asked.
#include "TestSupport.h"
#include "gui/Dialogs.h"
#include "gui/ServerPasswordDialog.h"
#include "net/MemoryPasswordStore.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Each test calls ServerPasswordDialog::obtain with the same settings. A MemoryPasswordStore is
// installed as the PasswordStore instance, and the modal dialog is answered by a script set with
// TestSupport::whenModal.
class TestServerPassword : public QObject
{
    Q_OBJECT

    MemoryPasswordStore store;

    // Fixed connection settings; the account key that obtain and the store share is built from
    // them.
    static ServerSettings settings()
    {
        ServerSettings s;
        s.type = QStringLiteral("postgresql");
        s.host = QStringLiteral("servidor.local");
        s.port = 5433;
        s.database = QStringLiteral("quelvaris");
        s.user = QStringLiteral("escritorio");
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::initEnvironment();
        // The store member's address is installed for every test, and cleanupTestCase clears it
        // before the test object goes away.
        PasswordStore::setInstance(&store);
    }
    void cleanupTestCase() { PasswordStore::setInstance(nullptr); }
    // Assigning a fresh store keeps the installed address valid while resetting its entries, read
    // count and flags before each test.
    void init() { store = MemoryPasswordStore(); }

    void keyIsApartFromFtp()
    {
        // The key is "banco:" followed by user@host:port/database from the settings.
        QCOMPARE(ServerPasswordDialog::account(settings()),
                 QString("banco:escritorio@servidor.local:5433/quelvaris"));
    }

    void storedPasswordIsUsedWithoutAsking()
    {
        store.entries.insert(ServerPasswordDialog::account(settings()), QStringLiteral("s3gr3do"));
        // No dialog may open: one that did would wait for ever, failing by the test's time limit.
        QCOMPARE(ServerPasswordDialog::obtain(nullptr, settings()), std::optional<QString>("s3gr3do"));
        // The store is read exactly once.
        QCOMPARE(store.reads, 1);
    }

    void missingPasswordIsAsked_data()
    {
        // storeWorks and storeKeeps set the store's available and keeps flags. remember is the
        // checkbox state the script sets. kept is whether the password should end up stored, and
        // warning is the message expected through the dialogs.
        QTest::addColumn<bool>("storeWorks");
        QTest::addColumn<bool>("storeKeeps");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("warning");
        QTest::newRow("lembrar") << true << true << true << true << QString();
        QTest::newRow("sem lembrar") << true << true << false << false << QString();
        // With no store, the remember box is hidden and nothing is kept, even with remember set.
        QTest::newRow("cofre ausente") << false << true << true << false << QString();
        QTest::newRow("cofre recusa")
            << true << false << true << false << QString("Não foi possível guardar a senha: cofre bloqueado");
    }
    void missingPasswordIsAsked()
    {
        QFETCH(bool, storeWorks);
        QFETCH(bool, storeKeeps);
        QFETCH(bool, remember);
        QFETCH(bool, kept);
        QFETCH(QString, warning);
        store.available = storeWorks;
        store.keeps = storeKeeps;
        ScriptedDialogs dialogs;
        bool asked = false;
        TestSupport::whenModal("ServerPasswordDialog", [&](QWidget* d) {
            asked = true;
            QCOMPARE(d->windowTitle(), QString("Senha do banco de dados"));
            auto* box = TestSupport::control<QCheckBox>(d, "cbRememberPassword");
            // The remember box is shown only when the store is available.
            QCOMPARE(box->isVisible(), storeWorks);
            QCOMPARE(box->text(), QString("Lembrar senha"));
            box->setChecked(remember);
            auto* edit = TestSupport::control<QLineEdit>(d, "edtPassword");
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QTest::keyClicks(edit, "digitada");
            TestSupport::control<QPushButton>(d, "btnOK")->click();
        });
        QCOMPARE(ServerPasswordDialog::obtain(nullptr, settings()), std::optional<QString>("digitada"));
        QVERIFY(asked);
        QCOMPARE(store.entries.contains(ServerPasswordDialog::account(settings())), kept);
        if (kept)
            QCOMPARE(store.entries.value(ServerPasswordDialog::account(settings())), QString("digitada"));
        // An empty warning means no message was shown at all.
        QCOMPARE(dialogs.lastText(), warning);
    }

    // The stored password the server refused is not offered again: the dialog says why and asks,
    // and the password typed with "Lembrar senha" replaces it.
    void refusedPasswordIsAskedAgain()
    {
        const QString key = ServerPasswordDialog::account(settings());
        store.entries.insert(key, QStringLiteral("antiga"));
        const QString refusal =
            QStringLiteral("FATAL:  password authentication failed for user \"escritorio\"");
        QString shown;
        TestSupport::whenModal("ServerPasswordDialog", [&](QWidget* d) {
            shown = TestSupport::control<QLabel>(d, "lblRefusal")->text();
            TestSupport::control<QCheckBox>(d, "cbRememberPassword")->setChecked(true);
            QTest::keyClicks(TestSupport::control<QLineEdit>(d, "edtPassword"), "nova");
            TestSupport::control<QPushButton>(d, "btnOK")->click();
        });
        QCOMPARE(ServerPasswordDialog::obtain(nullptr, settings(), refusal), std::optional<QString>("nova"));
        // The refusal is shown after a fixed prefix in the lblRefusal label.
        QCOMPARE(shown, "O servidor recusou a conexão: " + refusal);
        // The new password replaces the old one under the same key.
        QCOMPARE(store.entries.value(key), QString("nova"));
    }

    void cancelGivesUp()
    {
        TestSupport::whenModal("ServerPasswordDialog", [](QWidget* d) {
            TestSupport::control<QLineEdit>(d, "edtPassword")->setText("nao");
            TestSupport::control<QPushButton>(d, "btnCancel")->click();
        });
        // Cancel gives no password at all, not an empty one, and the text typed before it is never
        // stored.
        QCOMPARE(ServerPasswordDialog::obtain(nullptr, settings()), std::nullopt);
        QVERIFY(store.entries.isEmpty());
    }
};

// Generates main and runs each slot; the moc include below serves the Q_OBJECT class in this .cpp.
QTEST_MAIN(TestServerPassword)
#include "tst_serverpassword.moc"
