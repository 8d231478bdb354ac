#include "TestSupport.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/QueryRow.h"
#include "store/Statement.h"

#include <QDir>
#include <QtTest>

class TestStatement : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::Workspace> ws;
    std::unique_ptr<Connection> conn;

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        conn = std::make_unique<Connection>();
        TestSupport::openStore(*conn, ws->workFile("Quelvaris.db"));
    }
    void cleanup()
    {
        conn.reset();
        ws.reset();
    }

    // Names match in any case with or without the colon, a name used twice gets the value in both
    // places, a null text is NULL and an empty one is not.
    void bindsByNameAndKeepsNullApartFromEmpty()
    {
        {
            Statement ins(*conn, "INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, EMAIL, STATUS) "
                                 "VALUES (:cod, :Nome, :cpf, :email, :NOME)");
            QCOMPARE(ins.parameterCount(), 5); // SQLite tells :Nome from :NOME; binding by name does not
            QVERIFY(ins.bind("COD", "7"));
            QVERIFY(ins.bind(":nome", "João D'Ávila"));
            QVERIFY(ins.bind("CPF", ""));
            QVERIFY(ins.bind("email", QString()));
            QVERIFY(!ins.bind("FONE", "1"));
            ins.run();
            QCOMPARE(ins.changes(), 1);
        }
        Statement sel(*conn, "SELECT NOME_SACADO, STATUS, CPF_CNPJ, EMAIL, COD_SACADO FROM SACADO "
                             "WHERE COD_SACADO = ?");
        sel.bind(1, "7");
        QVERIFY(sel.step());
        QCOMPARE(sel.columnText(0), QString("João D'Ávila"));
        QCOMPARE(sel.columnText(1), QString("João D'Ávila"));
        QVERIFY(!sel.columnText(2).isNull());
        QCOMPARE(sel.columnText(2), QString(""));
        QVERIFY(sel.columnIsNull(3));
        QVERIFY(sel.columnText(3).isNull());
        QCOMPARE(sel.columnInt64(4), qint64(7));
        QVERIFY(!sel.step());

        // Run again after a reset with new values; the positional list binds a null QVariant as NULL
        // and any other value as its text, an empty one included.
        Statement upd(*conn, "UPDATE SACADO SET FONE = ?, FONE2 = ? WHERE COD_SACADO = ?");
        upd.bindAll({QVariant(), QVariant(QString()), "7"});
        upd.run();
        QCOMPARE(upd.changes(), 1);
        Statement check(
            *conn,
            "SELECT CASE WHEN FONE IS NULL THEN 1 ELSE 0 END, CASE WHEN FONE2 IS NULL THEN 1 ELSE 0 END "
            "FROM SACADO WHERE COD_SACADO = 7");
        QVERIFY(check.step());
        QCOMPARE(check.columnText(0), QString("1"));
        QCOMPARE(check.columnText(1), QString("0"));
    }

    void columnsTellWhereTheyComeFrom()
    {
        const QString sql =
            "SELECT t.NUM_TITULO, s.NOME_SACADO AS NOME, t.CPF_CNPJ, s.CPF_CNPJ, 1 + 1 AS DOIS "
            "FROM TITULO t JOIN SACADO s ON s.CPF_CNPJ = t.CPF_CNPJ";
        Statement st(*conn, sql);
        QCOMPARE(st.columnCount(), 5);
        QCOMPARE(st.columnName(1), QString("NOME"));
        QCOMPARE(st.columnTable(1), QString("SACADO"));
        QCOMPARE(st.columnOrigin(1), QString("NOME_SACADO"));
        QCOMPARE(st.columnTable(4), QString());
        QCOMPARE(st.columnOrigin(4), QString());

        // The query gives the same, in its own column order, beside the names it exposes.
        Query q(conn.get());
        q.setSql(sql);
        q.open();
        const QStringList names = q.fieldNames();
        QCOMPARE(names, (QStringList{"NUM_TITULO", "NOME", "TITULO.CPF_CNPJ", "SACADO.CPF_CNPJ", "DOIS"}));
        const QStringList tables = {"TITULO", "SACADO", "TITULO", "SACADO", ""};
        const QStringList origins = {"NUM_TITULO", "NOME_SACADO", "CPF_CNPJ", "CPF_CNPJ", ""};
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(q.columnTable(i), tables.at(i));
            QCOMPARE(q.columnOrigin(i), origins.at(i));
        }
        QCOMPARE(q.columnTable(5), QString());
        QCOMPARE(q.columnOrigin(-1), QString());
    }

    void errorsCarryTheEnginesText_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("serverMessage");
        QTest::newRow("prepare") << "SELEC 1"
                                 << "near \"SELEC\": syntax error"
                                 << "syntax error at or near \"SELEC\"";
        QTest::newRow("step") << "INSERT INTO NADA VALUES (1)"
                              << "no such table: NADA"
                              << "relation \"nada\" does not exist";
        QTest::newRow("rows") << "SELECT * FROM NADA"
                              << "no such table: NADA"
                              << "relation \"nada\" does not exist";
    }
    void errorsCarryTheEnginesText()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QFETCH(QString, serverMessage);
        if (TestSupport::onServer())
            message = serverMessage;
        try {
            Statement st(*conn, sql);
            st.run();
            QFAIL("must fail");
        } catch (const StoreError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // The stored dates as the searches read them, the same on either engine: a real day of
    // d/m/yyyy; format() lets blanks around it pass (only those six), isdate() does not.
    void storedDatesReadTheSameOnEitherEngine_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("formatted");
        QTest::addColumn<bool>("isDate");
        const QString ymd = QStringLiteral("yyyymmdd");
        QTest::newRow("one digit") << "5/3/2024" << ymd << "20240305" << true;
        QTest::newRow("two digits") << "05/03/2024" << ymd << "20240305" << true;
        QTest::newRow("pattern in capitals") << "5/3/2024"
                                             << "YYYYMMDD"
                                             << "20240305" << true;
        QTest::newRow("blanks around") << " \t5/3/2024\r\n" << ymd << "20240305" << false;
        QTest::newRow("vertical tab and form feed") << "\v\f5/3/2024\v" << ymd << "20240305" << false;
        QTest::newRow("a letter is no blank") << "v5/3/2024" << ymd << "v5/3/2024" << false;
        QTest::newRow("leap day") << "29/02/2024" << ymd << "20240229" << true;
        QTest::newRow("no leap day") << "29/2/2023" << ymd << "29/2/2023" << false;
        QTest::newRow("century, no leap") << "29/02/1900" << ymd << "29/02/1900" << false;
        QTest::newRow("fourth century, leap") << "29/02/2000" << ymd << "20000229" << true;
        QTest::newRow("day 31 of april") << "31/04/2024" << ymd << "31/04/2024" << false;
        QTest::newRow("day 31 of december") << "31/12/9999" << ymd << "99991231" << true;
        QTest::newRow("day 0") << "0/3/2024" << ymd << "0/3/2024" << false;
        QTest::newRow("month 0") << "5/0/2024" << ymd << "5/0/2024" << false;
        QTest::newRow("month 13") << "5/13/2024" << ymd << "5/13/2024" << false;
        QTest::newRow("year 0") << "5/3/0000" << ymd << "5/3/0000" << false;
        QTest::newRow("early year") << "5/3/0007" << ymd << "00070305" << true;
        QTest::newRow("two-digit year") << "5/3/24" << ymd << "5/3/24" << false;
        QTest::newRow("three-digit day") << "005/3/2024" << ymd << "005/3/2024" << false;
        QTest::newRow("wide digit") << "５/3/2024" << ymd << "５/3/2024" << false;
        QTest::newRow("empty") << "" << ymd << "" << false;
        QTest::newRow("null") << QString() << ymd << QString() << false;
        QTest::newRow("other pattern") << " 5/3/2024"
                                       << "dd/mm/yyyy"
                                       << "05/03/2024" << false;
        QTest::newRow("short pattern") << "5/3/2024"
                                       << "d-m-yy"
                                       << "5-3-24" << true;
        QTest::newRow("other pattern, no date") << "31/2/2024"
                                                << "dd/mm/yyyy"
                                                << "31/2/2024" << false;
    }
    void storedDatesReadTheSameOnEitherEngine()
    {
        QFETCH(QString, value);
        QFETCH(QString, pattern);
        QFETCH(QString, formatted);
        QFETCH(bool, isDate);
        Statement st(*conn, "SELECT format(?, ?), CASE WHEN isdate(?) THEN 'sim' ELSE 'não' END");
        st.bind(1, value);
        st.bind(2, pattern);
        st.bind(3, value);
        QVERIFY(st.step());
        QCOMPARE(st.columnIsNull(0), formatted.isNull());
        QCOMPARE(st.columnText(0), formatted);
        QCOMPARE(st.columnText(1), isDate ? QString("sim") : QString("não"));
        // A bill's stored date in the WHERE of a search of March, as the remittance's search has it.
        if (pattern.compare(QLatin1String("yyyymmdd"), Qt::CaseInsensitive) != 0)
            return;
        conn->exec("INSERT INTO TITULO (COD_TITULO, DATA_ENTRADA, STATUS) VALUES ('1', ?, 'A')", {value});
        const QString found =
            conn->scalar("SELECT count(*) FROM TITULO WHERE STATUS = 'A' AND "
                         "(format(DATA_ENTRADA, 'yyyymmdd') BETWEEN ? AND ? OR NOT isdate(DATA_ENTRADA))",
                         {QStringLiteral("20240301"), QStringLiteral("20240331")});
        QCOMPARE(found, QString(formatted.startsWith(QLatin1String("202403")) || !isDate ? "1" : "0"));
    }

    // A statement read part way keeps every row while other statements and units run on the
    // connection; one left part way, reset part way or failed leaves the connection to the next.
    void statementsInterleaveOnOneConnection()
    {
        for (int i = 1; i <= 40; ++i)
            conn->exec("INSERT INTO SACADO (COD_SACADO, NOME_SACADO) VALUES (?, ?)",
                       {QString::number(i), QString("S%1").arg(i)});
        Statement outer(*conn, "SELECT COD_SACADO, NOME_SACADO FROM SACADO ORDER BY rowid");
        QStringList seen;
        int marked = 0;
        while (outer.step()) {
            seen << outer.columnText(0);
            QCOMPARE(outer.columnText(1), "S" + seen.last());
            if (seen.size() % 10 == 1) {
                Transaction unit(*conn);
                conn->exec("UPDATE SACADO SET FONE = '1' WHERE COD_SACADO = ?", {outer.columnText(0)});
                unit.commit();
                QCOMPARE(conn->scalar("SELECT count(*) FROM SACADO WHERE FONE = '1'"),
                         QString::number(++marked));
            }
        }
        QCOMPARE(seen.size(), 40);
        QCOMPARE(seen.first(), QString("1"));
        QCOMPARE(seen.last(), QString("40"));

        {
            Statement partial(*conn, "SELECT NOME_SACADO FROM SACADO ORDER BY rowid");
            QVERIFY(partial.step());
            QCOMPARE(partial.columnText(0), QString("S1"));
            partial.reset();
            QVERIFY(partial.step());
            QVERIFY(partial.step());
            QCOMPARE(partial.columnText(0), QString("S2"));
        }
        QCOMPARE(conn->scalar("SELECT count(*) FROM SACADO"), QString("40"));
        try {
            Statement missing(*conn, "SELECT * FROM NADA");
            missing.step();
            QFAIL("must fail");
        } catch (const StoreError&) {
        }
        QCOMPARE(conn->scalar("SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = '40'"), QString("S40"));
    }

    void stepFailureCarriesTheEnginesText()
    {
        conn->exec("CREATE TABLE U (A TEXT UNIQUE)");
        Statement ins(*conn, "INSERT INTO U VALUES (?)");
        ins.bind(1, "x");
        ins.run();
        ins.reset();
        try {
            ins.run();
            QFAIL("must fail");
        } catch (const StoreError& e) {
            QCOMPARE(e.message(), TestSupport::onServer()
                                      ? QString("duplicate key value violates unique constraint \"u_a_key\"")
                                      : QString("UNIQUE constraint failed: U.A"));
        }
    }

    // A result row keeps its cells in one text: NULL stays apart from empty, accented texts keep
    // their letters, and changing one cell leaves its neighbours as they were.
    void resultRowKeepsEachCellThroughChanges()
    {
        const QByteArray joao = QString("João").toUtf8();
        const QList<QByteArrayView> cells = {QByteArrayView(), QByteArrayView(""), QByteArrayView(joao),
                                             QByteArrayView("DP")};
        QueryRow r = QueryRow::fromUtf8(cells);
        auto all = [&r] {
            QStringList out;
            for (int i = 0; i < r.size(); ++i)
                out << (r.isNull(i) ? QString("∅") : "[" + r.at(i) + "]");
            return out;
        };
        QCOMPARE(all(), (QStringList{"∅", "[]", "[João]", "[DP]"}));
        QVERIFY(r.at(0).isNull());
        QVERIFY(!r.at(1).isNull());

        r.set(0, "Conceição");
        QCOMPARE(all(), (QStringList{"[Conceição]", "[]", "[João]", "[DP]"}));
        r.set(2, QString());
        QCOMPARE(all(), (QStringList{"[Conceição]", "[]", "∅", "[DP]"}));
        r.set(1, "12345678909");
        r.set(3, "");
        QCOMPARE(all(), (QStringList{"[Conceição]", "[12345678909]", "∅", "[]"}));
        const QueryRow saved = r;
        r.set(2, "x");
        QCOMPARE(saved.at(2), QString());
        QCOMPARE(QueryRow(3).isNull(2), true);
    }

    // The path reaches SQLite as UTF-8, so a folder with an accented name holds the store.
    void storeInAFolderWithAnAccentedName()
    {
        const QString folder = ws->workFile(QStringLiteral("João"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/Quelvaris.db");
        {
            Connection c;
            c.open(path);
            c.exec("INSERT INTO SACADO (COD_SACADO, NOME_SACADO) VALUES (1, 'Conceição')");
        }
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"Quelvaris.db"});
        Connection again;
        again.open(path);
        QCOMPARE(again.scalar("SELECT NOME_SACADO FROM SACADO"), QString("Conceição"));
    }

    // Opening a store gives it the indexes the bill window and the remittance read through, a store
    // that lacks them too, and takes away the narrower index of the active bills an earlier version
    // made; the window's active bills are read from the index alone. A store another start is
    // writing opens without them.
    void openingMakesTheReadingIndexes()
    {
        if (TestSupport::onServer())
            QSKIP("the server's indexes are made with its tables");
        const QString path = ws->workFile("Quelvaris.db");
        const QString indexes = "SELECT group_concat(name, ' ') FROM "
                                "(SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name)";
        QCOMPARE(conn->scalar(indexes), QString("IDX_SACADO_CPF_CNPJ IDX_TITULO_ATIVOS_COMPLETO"));
        for (int i = 1; i <= 6; ++i)
            conn->exec("INSERT INTO TITULO (COD_TITULO, STATUS) VALUES (?, ?)", {i, i % 3 == 0 ? "E" : "A"});
        conn->exec("DROP INDEX IDX_TITULO_ATIVOS_COMPLETO");
        conn->exec("DROP INDEX IDX_SACADO_CPF_CNPJ");
        conn->exec("CREATE INDEX IDX_TITULO_ATIVOS ON TITULO (STATUS) WHERE STATUS = 'A'");
        conn->open(path);
        QCOMPARE(conn->scalar(indexes), QString("IDX_SACADO_CPF_CNPJ IDX_TITULO_ATIVOS_COMPLETO"));
        {
            Statement plan(*conn, "EXPLAIN QUERY PLAN SELECT * FROM TITULO WHERE STATUS = 'A'");
            QVERIFY(plan.step());
            QVERIFY2(plan.columnText(3).contains("COVERING INDEX IDX_TITULO_ATIVOS_COMPLETO"),
                     qPrintable(plan.columnText(3)));
        }
        QCOMPARE(conn->scalar("SELECT group_concat(COD_TITULO, ',') FROM TITULO WHERE STATUS = 'A'"),
                 QString("1,2,4,5"));

        Connection writer;
        writer.open(path);
        conn->exec("DROP INDEX IDX_TITULO_ATIVOS_COMPLETO");
        writer.exec("BEGIN IMMEDIATE");
        writer.exec("INSERT INTO TITULO (COD_TITULO, STATUS) VALUES (7, 'A')");
        conn->open(path); // waits for the writer as any write does, then opens without the index
        QCOMPARE(conn->scalar(indexes), QString("IDX_SACADO_CPF_CNPJ"));
        QCOMPARE(conn->scalar("SELECT count(*) FROM TITULO"), QString("6"));
        writer.exec("ROLLBACK");
    }

    // A statement of a text prepared before starts clean: no value bound before, from the first row,
    // apart from another of the same text still running, and with the columns of a table changed
    // since.
    void statementsOfOneTextStartCleanAndApart()
    {
        for (const int code : {1, 2, 3})
            conn->exec("INSERT INTO SACADO (COD_SACADO, NOME_SACADO) VALUES (?, ?)",
                       {code, QString("S%1").arg(code)});
        const QString sql = "SELECT COD_SACADO, ? FROM SACADO ORDER BY COD_SACADO";
        {
            Statement first(*conn, sql);
            first.bind(1, "x");
            QVERIFY(first.step());
            QVERIFY(first.step());
        }
        Statement again(*conn, sql);
        Statement beside(*conn, sql);
        beside.bind(1, "y");
        QVERIFY(again.step());
        QVERIFY(beside.step());
        QCOMPARE(again.columnText(0), QString("1"));
        QVERIFY(again.columnIsNull(1));
        QVERIFY(beside.step());
        QVERIFY(again.step());
        QCOMPARE(again.columnText(0), QString("2"));
        QCOMPARE(beside.columnText(0), QString("2"));
        QCOMPARE(beside.columnText(1), QString("y"));

        const QString all = "SELECT * FROM REMESSA";
        int before = 0;
        {
            Statement st(*conn, all);
            before = st.columnCount();
        }
        conn->exec("ALTER TABLE REMESSA ADD COLUMN OBS VARCHAR(10)");
        Statement st(*conn, all);
        QCOMPARE(st.columnCount(), before + 1);
        QCOMPARE(st.columnName(before).toUpper(), QString("OBS"));
    }

    // A statement kept past its connection is let go without harm.
    void statementOutlivingItsConnection()
    {
        {
            Statement warm(*conn, "SELECT COUNT(*) FROM TITULO");
        }
        auto st = std::make_unique<Statement>(*conn, "SELECT COUNT(*) FROM TITULO");
        QVERIFY(st->step());
        conn.reset();
        st.reset();
        conn = std::make_unique<Connection>();
        TestSupport::openStore(*conn, ws->workFile("Quelvaris.db"));
        Statement after(*conn, "SELECT COUNT(*) FROM TITULO");
        QVERIFY(after.step());
        QCOMPARE(after.columnText(0), QString("0"));
    }

    // The index gives the active bills in its own order; a query asked for the table's order shows
    // them as the table holds them, whatever their codes.
    void activeBillsComeInTheTablesOrder()
    {
        for (const int code : {30, 10, 20, 5, 40})
            conn->exec("INSERT INTO TITULO (COD_TITULO, STATUS) VALUES (?, ?)",
                       {code, code == 5 ? "E" : "A"});
        const auto codes = [](Query& q) {
            QStringList out;
            for (int r = 0; r < q.recordCount(); ++r)
                out << q.value(r, q.fieldIndex("COD_TITULO"));
            return out;
        };
        Query q(conn.get());
        q.setSql("SELECT * FROM TITULO WHERE STATUS = 'A'");
        q.open();
        // SQLite reads them in its index's order; the server in the table's.
        QCOMPARE(codes(q), TestSupport::onServer() ? QStringList({"30", "10", "20", "40"})
                                                   : QStringList({"10", "20", "30", "40"}));
        q.setTableOrder(true);
        q.open();
        QCOMPARE(codes(q), QStringList({"30", "10", "20", "40"}));
        // Still editable row by row after the reordering.
        q.moveTo(1);
        q.edit();
        q.field("NUM_TITULO").setValue("X");
        q.post();
        QCOMPARE(conn->scalar("SELECT NUM_TITULO FROM TITULO WHERE COD_TITULO = 10"), QString("X"));
    }
};

QTEST_MAIN(TestStatement)
#include "tst_statement.moc"
