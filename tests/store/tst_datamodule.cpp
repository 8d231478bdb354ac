/*
 * Tests DataModule against a fresh store file that TestSupport::Workspace provides for each test.
 * The tests cover the fixed SQL and column order of the parameters query, column lookup through
 * parameter() in any letter case, and saves of the single PARAMETROS row while a second DataModule
 * on the same file changes it. They also check that a store blocked with a reason refuses to open.
 * Each test builds its own Workspace and DataModule and calls openStore before reading or writing
 * data. Each test then checks the outcome through the module's own query or through the other
 * module's connection.
 */
#include "TestSupport.h"
#include "gui/Dialogs.h"
#include "store/DataModule.h"

#include <QFile>
#include <QtTest>

class TestDataModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every test in the class to set up the environment that TestSupport shares.
    void initTestCase() { TestSupport::initEnvironment(); }

    void parametrosHasItsSeventeenColumnsInTableOrder()
    {
        TestSupport::Workspace ws;
        DataModule dm;
        // Before openStore, neither the connection nor the parameters query is open, yet the query
        // already carries its SQL text, so the text is set when the DataModule is built.
        QVERIFY(!dm.connection.isOpen());
        QVERIFY(!dm.parameters->isOpen());
        QCOMPARE(dm.parameters->sqlText(), QStringLiteral("SELECT * FROM PARAMETROS"));

        dm.openStore(ws.workFile(QStringLiteral("Quelvaris.db")));
        const QStringList columns = {"NOME_EMPRESA",   "CNPJ_EMPRESA",   "EMAIL",     "SERVIDOR_EMAIL",
                                     "SENHA_EMAIL",    "SERVIDOR_FTP",   "LOGIN_FTP", "SENHA_FTP",
                                     "NOME_FACTORING", "CNPJ_FACTORING", "ENDERECO",  "BAIRRO",
                                     "CIDADE",         "ESTADO",         "CEP",       "COD_TITULO",
                                     "COD_SACADO"};
        // The static column list must match both the names and the order of the fields the opened
        // query reports, so a reordered or missing column in either place fails here.
        QCOMPARE(DataModule::parameterColumns(), columns);
        QCOMPARE(dm.parameters->fieldNames(), columns);
        // A newly created store holds exactly one PARAMETROS row, and both code counters start as
        // the text "0".
        QCOMPARE(dm.parameters->recordCount(), 1);
        QCOMPARE(dm.parameter(QStringLiteral("COD_TITULO")).asString(), QStringLiteral("0"));
        QCOMPARE(dm.parameter(QStringLiteral("COD_SACADO")).asString(), QStringLiteral("0"));
    }

    // The report header and the duplicata read the address columns in mixed case.
    void columnsAreFoundInAnyCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("Endereco") << "Endereco"
                                  << "RUA A";
        QTest::newRow("bairro") << "bairro"
                                << "CENTRO";
        QTest::newRow("Cep") << "Cep"
                             << "01310100";
        QTest::newRow("Cidade") << "Cidade"
                                << "SAO PAULO";
        QTest::newRow("estado") << "estado"
                                << "SP";
    }
    void columnsAreFoundInAnyCase()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        TestSupport::Workspace ws;
        DataModule dm;
        dm.openStore(ws.workFile(QStringLiteral("Quelvaris.db")));
        // This writes through the connection and bypasses the query, so the query must be reopened
        // below; otherwise parameter() would still return the values read at openStore.
        dm.connection.exec(
            QStringLiteral("UPDATE PARAMETROS SET ENDERECO = 'RUA A', BAIRRO = 'CENTRO', CEP = "
                           "'01310100', CIDADE = 'SAO PAULO', ESTADO = 'SP'"));
        dm.parameters->open();
        // The row name differs in case from the column, for example "bairro" must find BAIRRO and
        // return "CENTRO".
        QCOMPARE(dm.parameter(name).asString(), value);
    }

    // Settings saved by one program while another registers drawees and bills: the code counters
    // the other one drew are neither a change of the row nor overwritten; a setting the other one
    // changed, or a counter edited here that the other one drew meanwhile, still refuses the save.
    void settingsSavedBesideAnotherProgramsCodes_data()
    {
        QTest::addColumn<QString>("column");    // edited here
        QTest::addColumn<QString>("elsewhere"); // statement of the other program meanwhile
        QTest::addColumn<bool>("saved");
        QTest::newRow("codes drawn") << "NOME_EMPRESA"
                                     << "UPDATE PARAMETROS SET COD_TITULO = '7', COD_SACADO = '3'" << true;
        QTest::newRow("setting changed") << "NOME_EMPRESA"
                                         << "UPDATE PARAMETROS SET EMAIL = 'b@c.d'" << false;
        QTest::newRow("counter edited here") << "COD_TITULO"
                                             << "UPDATE PARAMETROS SET COD_TITULO = '7'" << false;
    }
    void settingsSavedBesideAnotherProgramsCodes()
    {
        QFETCH(QString, column);
        QFETCH(QString, elsewhere);
        QFETCH(bool, saved);
        TestSupport::Workspace ws;
        const QString path = ws.workFile(QStringLiteral("Quelvaris.db"));
        // Two modules open the same file and act as two programs sharing one store.
        DataModule here;
        here.openStore(path);
        DataModule other;
        other.openStore(path);

        // The edit starts from the row that was read at openStore, and the other program's
        // statement runs between that read and the post, so the post finds the stored row changed
        // underneath it.
        here.parameters->edit();
        here.parameters->field(column).setValue(QStringLiteral("100"));
        other.connection.exec(elsewhere);
        try {
            // post either saves or throws StoreError; a save in a row marked not to save fails on
            // the QVERIFY below.
            here.parameters->post();
            QVERIFY(saved);
        } catch (const StoreError& e) {
            QVERIFY2(!saved, qPrintable(e.message()));
            QCOMPARE(e.message(),
                     QStringLiteral("Este registro foi alterado por outro usuário. Feche e abra a "
                                    "janela para ver a versão atual."));
            // After a refusal, cancel takes the query out of Edit so the module is not left in the
            // middle of an edit.
            here.parameters->cancel();
        }
        const QStringList row = {
            other.connection.scalar(QStringLiteral("SELECT NOME_EMPRESA FROM PARAMETROS")),
            other.connection.scalar(QStringLiteral("SELECT COD_TITULO FROM PARAMETROS")),
            other.connection.scalar(QStringLiteral("SELECT COD_SACADO FROM PARAMETROS"))};
        // In "codes drawn" the name becomes "100" while the counters keep the other program's 7
        // and 3, so the post wrote the edited column without writing back the stale counters. In
        // the refused cases the name stays as the new store left it.
        if (column == QLatin1String("NOME_EMPRESA") && saved)
            QCOMPARE(row, QStringList({"100", "7", "3"}));
        else
            QCOMPARE(row.at(0), QString());
        // The refused counter edit leaves the other program's 7 in place, not the "100" typed
        // here.
        if (!saved && column == QLatin1String("COD_TITULO"))
            QCOMPARE(row.at(1), QString("7"));
        // Whatever the outcome, the table still has one row, so neither save path inserted a
        // second row.
        QCOMPARE(other.connection.scalar(QStringLiteral("SELECT count(*) FROM PARAMETROS")), QString("1"));
    }

    // A failed workbook import blocks the store: the error is reported and no store is created.
    void blockedStoreFailsWithItsReason()
    {
        TestSupport::Workspace ws;
        DataModule dm;
        // The block is set before openStore, and its reason text becomes the StoreError message.
        dm.blockStore(QStringLiteral("Planilha inválida"));
        try {
            dm.openStore(ws.workFile(QStringLiteral("Quelvaris.db")));
            QFAIL("a blocked store must not open");
        } catch (const StoreError& e) {
            QCOMPARE(e.message(), QStringLiteral("Planilha inválida"));
        }
        QVERIFY(!dm.connection.isOpen());
        // No store file was created on disk, and the connection stays closed.
        QVERIFY(!QFile::exists(ws.workFile(QStringLiteral("Quelvaris.db"))));
    }
};

QTEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
