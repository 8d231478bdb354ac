/*
 * Checks how error texts are turned into user messages in Portuguese. Known SQLite texts get a
 * sentence that names the file with native separators, followed by a newline and the original
 * text. Any other text passes through unchanged. userErrorText adds the store sentence only for
 * StoreError, and gives std::bad_alloc its own memory sentence.
 */
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/StoreMessages.h"

#include <QDir>
#include <QtTest>

class TestStoreMessages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    // The read-only row shows that a statement prefix such as "INSERT INTO TITULO: " before the
    // engine text still matches, and the prefix is kept in the appended original.
    void storeErrorText_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("expected");
        const QString file = QDir::toNativeSeparators(QStringLiteral("/dados/Quelvaris.db"));
        QTest::newRow("locked") << "database is locked"
                                << "O banco de dados " + file +
                                       " está em uso por outro programa ou por outra cópia do Quelvaris. "
                                       "Feche-os e tente de novo.\ndatabase is locked";
        QTest::newRow("read-only, with the statement's context")
            << "INSERT INTO TITULO: attempt to write a readonly database"
            << "O banco de dados " + file +
                   " não pode ser gravado. Verifique se o arquivo e a sua pasta permitem gravação (não "
                   "somente "
                   "leitura) e tente de novo.\nINSERT INTO TITULO: attempt to write a readonly database";
        QTest::newRow("not a store")
            << "file is not a database"
            << "O arquivo " + file +
                   " não é um banco de dados do Quelvaris ou está danificado. Restaure "
                   "uma cópia de segurança do arquivo antes de continuar.\nfile is "
                   "not a database";
        QTest::newRow("disk") << "disk I/O error"
                              << "Erro de leitura ou gravação no disco ao usar o banco de dados " + file +
                                     ". Verifique se há espaço livre e se o disco ou a pasta de rede está "
                                     "acessível, e tente de novo.\ndisk I/O error";
        QTest::newRow("full disk")
            << "database or disk is full"
            << "Não há espaço em disco para gravar no banco de dados " + file +
                   ". Libere espaço no disco e tente de novo.\ndatabase or disk is full";
        QTest::newRow("out of memory") << "out of memory"
                                       << "Não há memória suficiente para usar o banco de dados " + file +
                                              ". Feche outros programas e tente de novo.\nout of memory";
        // An unknown engine text and a message already in Portuguese both come back as given, with
        // no sentence and no extra line.
        QTest::newRow("other engine text as it is") << "no such table: TITULOS"
                                                    << "no such table: TITULOS";
        QTest::newRow("our own Portuguese text as it is")
            << "A conexão com o banco de dados não está aberta."
            << "A conexão com o banco de dados não está aberta.";
    }
    void storeErrorText()
    {
        QFETCH(QString, engine);
        QFETCH(QString, expected);
        // The path goes in with forward slashes while the expected text uses toNativeSeparators,
        // so the rows hold on every platform.
        QCOMPARE(StoreMessages::storeErrorText(engine, QStringLiteral("/dados/Quelvaris.db")), expected);
    }

    // Only the store's errors get the sentence: a file of another kind that says "locked" is not
    // the store.
    void userErrorTextLooksAtTheErrorsKind()
    {
        const QString file = QStringLiteral("/dados/Quelvaris.db");
        // A StoreError with the locked text gets the store sentence, with the engine text on the
        // last line.
        const QString store =
            StoreMessages::userErrorText(StoreError(QStringLiteral("database is locked")), file);
        QVERIFY2(store.startsWith(QStringLiteral("O banco de dados ")), qPrintable(store));
        QVERIFY(store.endsWith(QStringLiteral("\ndatabase is locked")));
        // The same text in an AppError or a std::runtime_error comes back unchanged.
        QCOMPARE(StoreMessages::userErrorText(AppError(QStringLiteral("database is locked")), file),
                 QStringLiteral("database is locked"));
        QCOMPARE(StoreMessages::userErrorText(std::runtime_error("disk I/O error"), file),
                 QStringLiteral("disk I/O error"));
        // std::bad_alloc gets a memory sentence that names no file, followed by "std::bad_alloc".
        QCOMPARE(
            StoreMessages::userErrorText(std::bad_alloc(), file),
            QStringLiteral("Não há memória suficiente para concluir a operação. Feche outros programas e "
                           "tente de novo.\nstd::bad_alloc"));
    }
};

QTEST_GUILESS_MAIN(TestStoreMessages)
#include "tst_storemessages.moc"
