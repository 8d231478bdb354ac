// Where the FTP password comes from, for the transfer window and the command line alike.
#include "TestSupport.h"
#include "net/MemoryPasswordStore.h"
#include "net/PasswordStore.h"
#include "transfer/FtpPassword.h"

#include <QtTest>

namespace {

// A prompt that records how it was asked and answers from a script.
struct ScriptedPrompt
{
    std::optional<FtpPassword::Typed> answer;
    int asked = 0;
    bool offeredToRemember = false;
    QString askedFor;

    // The lambda captures this, so the ScriptedPrompt must outlive the resolve call it is passed
    // to; each test keeps it as a local for the whole call.
    FtpPassword::Prompt prompt()
    {
        return [this](const FtpSettings& s, bool canRemember) {
            ++asked;
            offeredToRemember = canRemember;
            // Recording the account key lets promptAnswered check that the prompt names the same
            // account the store is keyed by, so kAccount must equal what PasswordStore::accountFor
            // gives for settings().
            askedFor = PasswordStore::accountFor(s);
            // Left unset, answer is an empty optional, which resolve treats as a cancelled dialog.
            return answer;
        };
    }
};

// Store entries are inserted under this key, so a mismatch with accountFor would make every store
// test fall through to the prompt.
const QString kAccount = QStringLiteral("remessas@ftp.exemplo.com.br:2121");

} // namespace

class TestFtpPassword : public QObject
{
    Q_OBJECT

    MemoryPasswordStore store;

    static FtpSettings settings()
    {
        FtpSettings s;
        s.host = QStringLiteral("ftp.exemplo.com.br");
        s.port = 2121;
        s.user = QStringLiteral("remessas");
        return s;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    // Every test starts with the variable unset and a fresh, empty store installed as the global
    // instance, so entries, read counts and the available and keeps flags never carry over between
    // data rows.
    void init()
    {
        qunsetenv(FtpPassword::kEnvironmentVariable);
        store = MemoryPasswordStore();
        PasswordStore::setInstance(&store);
    }
    void cleanup()
    {
        // The global pointer is cleared so no later code can reach this test object's store
        // through PasswordStore.
        PasswordStore::setInstance(nullptr);
        qunsetenv(FtpPassword::kEnvironmentVariable);
    }

    // The environment is checked first: the store is never even read, the prompt is not asked, and
    // the stored entry is left as it was rather than overwritten with the variable's value.
    void environmentWinsOverTheStoreAndThePrompt()
    {
        store.entries.insert(kAccount, QStringLiteral("senha-guardada"));
        qputenv(FtpPassword::kEnvironmentVariable, "senha-do-ambiente");
        ScriptedPrompt prompt;
        prompt.answer = FtpPassword::Typed{QStringLiteral("senha-digitada"), true};
        FtpSettings s = settings();
        const FtpPassword::Resolution r = FtpPassword::resolve(s, prompt.prompt());
        QCOMPARE(r.source, FtpPassword::Source::Environment);
        QCOMPARE(s.password, QString("senha-do-ambiente"));
        QCOMPARE(store.reads, 0);
        QCOMPARE(prompt.asked, 0);
        QCOMPARE(store.entries.value(kAccount), QString("senha-guardada"));
    }

    // An empty variable names no password: the store is asked as if it were not set.
    void storedPasswordIsUsedWithoutAsking_data()
    {
        QTest::addColumn<bool>("emptyVariable");
        QTest::newRow("variable not set") << false;
        QTest::newRow("variable set but empty") << true;
    }
    void storedPasswordIsUsedWithoutAsking()
    {
        QFETCH(bool, emptyVariable);
        if (emptyVariable)
            qputenv(FtpPassword::kEnvironmentVariable, "");
        store.entries.insert(kAccount, QStringLiteral("senha-guardada"));
        // Another server's entry is never taken for this one.
        store.entries.insert(QStringLiteral("remessas@ftp.exemplo.com.br:21"), QStringLiteral("outra"));
        ScriptedPrompt prompt;
        FtpSettings s = settings();
        const FtpPassword::Resolution r = FtpPassword::resolve(s, prompt.prompt());
        QCOMPARE(r.source, FtpPassword::Source::Store);
        // found() is true here because the source is Store; the None cases below give false.
        QVERIFY(r.found());
        QCOMPARE(s.password, QString("senha-guardada"));
        QCOMPARE(prompt.asked, 0);
        // missing stays empty whenever a password was found.
        QCOMPARE(r.missing, QString());
    }

    void nothingStoredAndNoPromptSaysWhatToDo_data()
    {
        QTest::addColumn<bool>("storeWorks");
        QTest::addColumn<QString>("missing");
        QTest::newRow("store works")
            << true
            << "nenhuma senha do FTP guardada para remessas@ftp.exemplo.com.br:2121; marque \"Lembrar "
               "senha\" no programa ou defina QUELVARIS_FTP_SENHA";
        QTest::newRow("no store")
            << false
            << "nenhuma senha do FTP guardada para remessas@ftp.exemplo.com.br:2121 (o cofre de senhas do "
               "sistema não respondeu); marque \"Lembrar senha\" no programa ou defina QUELVARIS_FTP_SENHA";
    }
    // Called with no prompt, resolve cannot ask anyone, so it ends with Source::None and fills
    // missing with advice; the text changes when the store is unavailable.
    void nothingStoredAndNoPromptSaysWhatToDo()
    {
        QFETCH(bool, storeWorks);
        QFETCH(QString, missing);
        store.available = storeWorks;
        FtpSettings s = settings();
        // A value set beforehand shows that a failed resolve leaves the password untouched instead
        // of clearing it.
        s.password = QStringLiteral("antes");
        const FtpPassword::Resolution r = FtpPassword::resolve(s);
        QCOMPARE(r.source, FtpPassword::Source::None);
        QVERIFY(!r.found());
        QCOMPARE(r.missing, missing);
        // The failure is reported only through missing; warning is reserved for problems after a
        // password was obtained.
        QCOMPARE(r.warning, QString());
        QCOMPARE(s.password, QString("antes"));
    }

    void promptAnswered_data()
    {
        QTest::addColumn<bool>("storeWorks");
        QTest::addColumn<bool>("storeKeeps");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("warning");
        QTest::newRow("remembered") << true << true << true << "senha-digitada"
                                    << "";
        QTest::newRow("not remembered") << true << true << false << ""
                                        << "";
        QTest::newRow("the store refuses to keep it") << true << false << true << ""
                                                      << "Não foi possível guardar a senha: cofre bloqueado";
        QTest::newRow("no store: nothing offered, nothing kept") << false << true << false << ""
                                                                 << "";
    }
    // Traced rows: with storeWorks false the prompt gets canRemember false, so nothing is stored;
    // with storeWorks true, remember true and storeKeeps false the typed password is still used,
    // but saving fails and the store's error appears in warning.
    void promptAnswered()
    {
        QFETCH(bool, storeWorks);
        QFETCH(bool, storeKeeps);
        QFETCH(bool, remember);
        QFETCH(QString, kept);
        QFETCH(QString, warning);
        store.available = storeWorks;
        store.keeps = storeKeeps;
        ScriptedPrompt prompt;
        prompt.answer = FtpPassword::Typed{QStringLiteral("senha-digitada"), remember};
        FtpSettings s = settings();
        const FtpPassword::Resolution r = FtpPassword::resolve(s, prompt.prompt());
        QCOMPARE(prompt.asked, 1);
        QCOMPARE(prompt.askedFor, kAccount);
        QCOMPARE(prompt.offeredToRemember, storeWorks);
        QCOMPARE(r.source, FtpPassword::Source::Prompt);
        QCOMPARE(s.password, QString("senha-digitada"));
        // An absent entry reads back as an empty QString, which is how the rows with an empty kept
        // assert that nothing was saved.
        QCOMPARE(store.entries.value(kAccount), kept);
        QCOMPARE(r.warning, warning);
        QCOMPARE(r.missing, QString());
    }

    void promptCancelledGivesNoPassword()
    {
        ScriptedPrompt prompt; // answers nothing, as a cancelled dialog
        FtpSettings s = settings();
        const FtpPassword::Resolution r = FtpPassword::resolve(s, prompt.prompt());
        QCOMPARE(prompt.asked, 1);
        // With no prompt, missing explains what to do; a cancelled prompt leaves missing empty
        // because the user declined on purpose.
        QCOMPARE(r.source, FtpPassword::Source::None);
        QCOMPARE(r.missing, QString()); // the user chose: nothing to explain
        QCOMPARE(r.warning, QString());
        QCOMPARE(s.password, QString());
        // Cancelling must not write anything to the store.
        QVERIFY(store.entries.isEmpty());
    }
};

// No GUI application is needed, because the prompt is a plain callback rather than a dialog.
QTEST_GUILESS_MAIN(TestFtpPassword)
#include "tst_ftppassword.moc"
