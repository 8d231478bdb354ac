#include "TestSupport.h"
#include "gui/Dialogs.h"
#include "store/DataModule.h"

#include <QFile>
#include <QtTest>

class TestDataModule : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    void parametrosHasItsSeventeenColumnsInTableOrder()
    {
        TestSupport::Workspace ws;
        DataModule dm;
        QVERIFY(!dm.connection.isOpen());
        QVERIFY(!dm.parameters->isOpen());
        QCOMPARE(dm.parameters->sqlText(), QStringLiteral("SELECT * FROM PARAMETROS"));

        dm.openStore(ws.workFile(QStringLiteral("Quelvaris.db")));
        const QStringList columns = {"NOME_EMPRESA",   "CNPJ_EMPRESA",   "EMAIL",     "SERVIDOR_EMAIL",
                                     "SENHA_EMAIL",    "SERVIDOR_FTP",   "LOGIN_FTP", "SENHA_FTP",
                                     "NOME_FACTORING", "CNPJ_FACTORING", "ENDERECO",  "BAIRRO",
                                     "CIDADE",         "ESTADO",         "CEP",       "COD_TITULO",
                                     "COD_SACADO"};
        QCOMPARE(DataModule::parameterColumns(), columns);
        QCOMPARE(dm.parameters->fieldNames(), columns);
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
        dm.connection.exec(
            QStringLiteral("UPDATE PARAMETROS SET ENDERECO = 'RUA A', BAIRRO = 'CENTRO', CEP = "
                           "'01310100', CIDADE = 'SAO PAULO', ESTADO = 'SP'"));
        dm.parameters->open();
        QCOMPARE(dm.parameter(name).asString(), value);
    }

    // A failed workbook import blocks the store: the error is reported and no store is created.
    void blockedStoreFailsWithItsReason()
    {
        TestSupport::Workspace ws;
        DataModule dm;
        dm.blockStore(QStringLiteral("Planilha inválida"));
        try {
            dm.openStore(ws.workFile(QStringLiteral("Quelvaris.db")));
            QFAIL("a blocked store must not open");
        } catch (const StoreError& e) {
            QCOMPARE(e.message(), QStringLiteral("Planilha inválida"));
        }
        QVERIFY(!dm.connection.isOpen());
        QVERIFY(!QFile::exists(ws.workFile(QStringLiteral("Quelvaris.db"))));
    }
};

QTEST_MAIN(TestDataModule)
#include "tst_datamodule.moc"
