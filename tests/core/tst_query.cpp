/*
 * Tests the Query and Connection layer against a fresh store file for each test. init opens a
 * Connection on a new workspace file, and each test seeds rows with plain exec calls. Each test
 * then drives a Query through setSql or addLine, parameters, open, navigation, filters and the
 * edit, append, post, cancel and remove cycle. Results are checked through the Query and also
 * through separate scalar reads on the same connection. The ws and conn pair is the only shared
 * state, and QtTest rebuilds it through init and cleanup before and after every test function and
 * every data row.
 */
#include "Connection.h"
#include "Query.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>

class TestQuery : public QObject
{
    Q_OBJECT

private:
    // Scratch folder that holds this test's store file; it is reset only after conn, in cleanup.
    std::unique_ptr<TestSupport::Workspace> ws;
    // Connection opened in init on Quelvaris.db inside ws; every Query in the tests is built on
    // it.
    std::unique_ptr<Connection> conn;

    // Seeds a SACADO row with bound values through the connection, not through Query, so Query is
    // checked against rows it did not write itself.
    void addSacado(const QString& cod, const QString& nome, const QString& cpf, const QString& status)
    {
        conn->exec(
            QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) VALUES (?,?,?,?)"),
            {cod, nome, cpf, status});
    }
    // DATA_ENTRADA goes in as dd/mm/yyyy text, the form that the format() tests turn into sortable
    // yyyymmdd text.
    void addTitulo(const QString& cod, const QString& cpf, const QString& entrada,
                   const QString& status = "A")
    {
        conn->exec(QStringLiteral(
                       "INSERT INTO TITULO (COD_TITULO, CPF_CNPJ, DATA_ENTRADA, STATUS) VALUES (?,?,?,?)"),
                   {cod, cpf, entrada, status});
    }
    // Walks the Query from first to eof and collects one column as text, so on a filtered Query it
    // lists only the rows the filter keeps; it leaves the cursor at eof.
    QStringList column(Query& q, const QString& name)
    {
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.field(name).asString();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        // The workspace comes first because the connection opens a file inside it.
        ws = std::make_unique<TestSupport::Workspace>();
        conn = std::make_unique<Connection>();
        conn->open(ws->workFile("Quelvaris.db"));
    }
    void cleanup()
    {
        // The connection goes before the workspace so the store file is closed before its folder
        // is removed.
        conn.reset();
        ws.reset();
    }

    // Opening a new file sets up the store: PARAMETROS holds one row of 17 columns with its
    // counters at "0", and field lookup ignores case ("cod_titulo", "Cod_Sacado").
    void newStoreHoldsOneParametrosRowAndEmptyRemessa()
    {
        Query p(conn.get());
        p.setSql("SELECT * FROM PARAMETROS");
        p.open();
        QCOMPARE(p.recordCount(), 1);
        QCOMPARE(p.fieldCount(), 17);
        QCOMPARE(p.field("cod_titulo").asString(), QString("0"));
        QCOMPARE(p.field("Cod_Sacado").asString(), QString("0"));
        // With no rows, REMESSA reports isEmpty and eof together, and fieldNames still lists its
        // two columns.
        Query r(conn.get());
        r.setSql("SELECT * FROM REMESSA");
        r.open();
        QVERIFY(r.isEmpty());
        QVERIFY(r.eof());
        QCOMPARE(r.fieldNames(), QStringList({"SEQUENCIAL", "TESTE"}));
    }

    // Opening a file that is not a store throws StoreError with the engine's text and leaves the
    // connection closed.
    void unreadableStoreIsReportedAndLeftUntouched()
    {
        const QString path = ws->workFile("broken.db");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray junk = QByteArray("not a database at all, just text\n").repeated(200);
        f.write(junk);
        f.close();
        Connection c;
        try {
            c.open(path);
            QFAIL("opening a non-store file must fail");
        } catch (const StoreError& e) {
            QCOMPARE(e.message(), QString("file is not a database"));
        }
        QVERIFY(!c.isOpen());
        // Reading the file back byte for byte shows that the failed open neither rewrote nor set
        // up the file.
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), junk);
    }

    // Parameter names match in any case: ":CPF_CNPJ" is set as "cpf_cnpj" and ":nome" as "NOME".
    // Values are bound, not pasted into the SQL, so the quote in O'BRIEN needs no escaping.
    void parametersMatchInAnyCaseAndAreNeverPasted()
    {
        addSacado("1", "ANA", "12345678909", "A");
        addSacado("2", "O'BRIEN", "11222333000181", "A");
        Query q(conn.get());
        q.addLine("SELECT * FROM SACADO");
        q.addLine(" where CPF_CNPJ = :CPF_CNPJ");
        q.addLine("   and NOME_SACADO = :nome");
        q.setParam("cpf_cnpj", "11222333000181");
        q.setParam("NOME", "O'BRIEN");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.field("COD_SACADO").asString(), QString("2"));

        // The quoted text is bound as a plain name that no row has, so the reopened query comes
        // back empty instead of matching every row.
        q.setParam("Nome", "x' OR '1'='1");
        q.open();
        QVERIFY(q.isEmpty());
    }

    // setLine counts from zero, so index 1 is the second line added. Setting it to " AND STATUS =
    // 'A'" keeps 1 of the 2 rows, and blanking it brings back both.
    void sqlLinesCanBeReplacedAndBlanked()
    {
        addTitulo("1", "1", "01/01/2026", "A");
        addTitulo("2", "1", "01/01/2026", "I");
        Query q(conn.get());
        q.addLine("SELECT * FROM TITULO WHERE 0=0");
        q.addLine("");
        q.setLine(1, " AND STATUS = 'A'");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        q.setLine(1, "");
        q.open();
        QCOMPARE(q.recordCount(), 2);
    }

    // "glued OR" has no space between the closing quote and OR. The other rows use a lowercase
    // column with <>, and brackets mixed with AND.
    void filterKeepsActiveAndInactive_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("glued OR") << "STATUS = 'A'OR STATUS = 'I'" << QStringList{"ANA", "BIA"};
        QTest::newRow("active") << "STATUS = 'A'" << QStringList{"ANA"};
        QTest::newRow("not deleted") << "status <> 'E'" << QStringList{"ANA", "BIA"};
        QTest::newRow("and, brackets")
            << "(STATUS = 'A' OR STATUS = 'E') AND NOME_SACADO = 'CAIO'" << QStringList{"CAIO"};
    }
    // The filter takes effect once setFiltered(true) is called on an open Query, with no second
    // open. recordCount and navigation then see only the kept rows. With ANA 'A', BIA 'I' and CAIO
    // 'E', "status <> 'E'" keeps ANA and BIA.
    void filterKeepsActiveAndInactive()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        addSacado("1", "ANA", "1", "A");
        addSacado("2", "BIA", "2", "I");
        addSacado("3", "CAIO", "", "E");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.setFilter(filter);
        q.setFiltered(true);
        QCOMPARE(column(q, "NOME_SACADO"), names);
        QCOMPARE(q.recordCount(), names.size());
    }

    // setFilter alone changes nothing, so the count stays 3 until filtering is switched on. The
    // appended "OR STATUS = 'I'" is glued to "'A'" just as in the glued row, and it keeps ANA and
    // BIA, which makes 2.
    void filterAppendedTextAppliesWhenSwitchedOn()
    {
        addSacado("1", "ANA", "1", "A");
        addSacado("2", "BIA", "2", "I");
        addSacado("3", "CAIO", "", "E");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.setFilter("STATUS = 'A'");
        q.setFilter(q.filter() + "OR STATUS = 'I'");
        QCOMPARE(q.recordCount(), 3); // not filtered yet
        q.setFiltered(true);
        QCOMPARE(q.recordCount(), 2);
    }

    // Once ANA is posted with STATUS 'E', it no longer passes the filter and drops out of the
    // result, while the store keeps the row with its new values.
    void postedRowLeavingTheFilterLeavesTheResult()
    {
        addSacado("1", "ANA", "1", "A");
        addSacado("2", "BIA", "2", "I");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.setFilter("STATUS = 'A'OR STATUS = 'I'");
        q.setFiltered(true);
        QVERIFY(q.locate("NOME_SACADO", "ANA"));
        q.edit();
        q.field("STATUS").setValue(QString("E"));
        q.field("CPF_CNPJ").setValue(QString(""));
        q.post();
        QCOMPARE(column(q, "NOME_SACADO"), QStringList{"BIA"});
        QCOMPARE(conn->scalar("SELECT STATUS FROM SACADO WHERE COD_SACADO = 1"), QString("E"));
        // A value set to "" is stored as empty text and read back as "", not as null.
        QCOMPARE(conn->scalar("SELECT CPF_CNPJ FROM SACADO WHERE COD_SACADO = 1"), QString(""));
    }

    // When two joined tables share a column name, the field is named "TABLE.COLUMN" and the bare
    // name no longer resolves (fieldIndex gives -1). Columns found in one table only keep their
    // bare name, and the prefixed lookup also ignores case.
    void joinedColumnsSharedByTwoTablesCarryTheTableName()
    {
        addSacado("7", "ANA", "12345678909", "A");
        addTitulo("3", "12345678909", "05/02/2026");
        Query q(conn.get());
        q.setSql("SELECT * FROM TITULO, SACADO WHERE TITULO.CPF_CNPJ = SACADO.CPF_CNPJ");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        const QStringList names = q.fieldNames();
        for (const char* n : {"SACADO.COD_SACADO", "TITULO.COD_SACADO", "SACADO.STATUS", "TITULO.STATUS",
                              "TITULO.CPF_CNPJ", "SACADO.CPF_CNPJ", "NOME_SACADO", "COD_TITULO", "ENDERECO"})
            QVERIFY2(names.contains(n), n);
        QCOMPARE(q.field("sacado.cod_sacado").asString(), QString("7"));
        QCOMPARE(q.field("NOME_SACADO").asString(), QString("ANA"));
        QCOMPARE(q.fieldIndex("COD_SACADO"), -1);
    }

    // format(column,"yyyymmdd"), with the pattern in double or single quotes, turns the stored
    // dd/mm/yyyy text into yyyymmdd text that compares in date order. For example, 31/12/2025
    // becomes 20251231, below 20260101.
    void formatTurnsStoredDatesIntoSortableText_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow(">= and <=") << "format(data_entrada,\"yyyymmdd\") >= '20260110' AND "
                                      "format(data_entrada,\"yyyymmdd\") <= '20260131'"
                                   << QStringList{"2", "3"};
        QTest::newRow("< across years")
            << "format(DATA_ENTRADA,\"yyyymmdd\") < '20260101'" << QStringList{"1"};
        QTest::newRow("single quotes") << "format(data_entrada,'yyyymmdd') = '20260201'" << QStringList{"4"};
    }
    // Codes 1 to 4 are dated 31/12/2025, 10/01/2026, 31/01/2026 and 01/02/2026, so the inclusive
    // range from 10 to 31 January keeps codes 2 and 3.
    void formatTurnsStoredDatesIntoSortableText()
    {
        QFETCH(QString, where);
        QFETCH(QStringList, codes);
        addTitulo("1", "", "31/12/2025");
        addTitulo("2", "", "10/01/2026");
        addTitulo("3", "", "31/01/2026");
        addTitulo("4", "", "01/02/2026");
        Query q(conn.get());
        q.addLine("SELECT * FROM TITULO WHERE 0=0");
        q.addLine(" AND " + where);
        q.addLine("ORDER BY COD_TITULO");
        q.open();
        QCOMPARE(column(q, "COD_TITULO"), codes);
    }

    // The codes go in as text "10", "9", "100" and "2", yet they come back as 2, 9, 10, 100; text
    // order would give 10, 100, 2, 9.
    void orderByCodeSortsAsNumbers()
    {
        for (const char* c : {"10", "9", "100", "2"})
            addTitulo(c, "", "01/01/2026");
        Query q(conn.get());
        q.setSql("select * from titulo order by cod_titulo");
        q.open();
        QCOMPARE(column(q, "COD_TITULO"), (QStringList{"2", "9", "10", "100"}));
    }

    // append puts the Query in Insert state, and post returns it to Browse and writes the row at
    // once, so a second Query on the same connection sees it. A field never set, CPF_CNPJ here,
    // reads as null. The name "C" matches ":c".
    void postIsVisibleToALaterQuery()
    {
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.append();
        QCOMPARE(q.state(), Query::State::Insert);
        q.field("COD_SACADO").setValue(qint64(5));
        q.field("nome_sacado").setValue(QString("ANA"));
        q.post();
        QCOMPARE(q.state(), Query::State::Browse);
        Query other(conn.get());
        other.setSql("SELECT NOME_SACADO, CPF_CNPJ FROM SACADO WHERE COD_SACADO = :c");
        other.setParam("C", "5");
        other.open();
        QCOMPARE(other.recordCount(), 1);
        QCOMPARE(other.field("NOME_SACADO").asString(), QString("ANA"));
        QVERIFY(other.field("CPF_CNPJ").isNull());

        // An edit that is posted is also seen by the other Query once it is reopened.
        q.edit();
        q.field("NOME_SACADO").setValue(QString("ANA MARIA"));
        q.post();
        other.open();
        QCOMPARE(other.field("NOME_SACADO").asString(), QString("ANA MARIA"));
    }

    // There are two identical rows, and editing the last one changes only that row, leaving one
    // "IGUAL". The update therefore targets the row that was read, not whichever rows share its
    // values.
    void postAddressesTheRowItReadNotItsLookalike()
    {
        addSacado("1", "IGUAL", "1", "A");
        addSacado("1", "IGUAL", "1", "A");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.last();
        q.edit();
        q.field("NOME_SACADO").setValue(QString("OUTRO"));
        q.post();
        QCOMPARE(conn->scalar("SELECT count(*) FROM SACADO WHERE NOME_SACADO = 'IGUAL'"), QString("1"));
    }

    // cancel in Insert state drops the appended row, and cancel in Edit state restores the old
    // values. In both cases the store keeps its single unchanged row.
    void cancelDropsInsertAndRestoresEdit()
    {
        addSacado("1", "ANA", "1", "A");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.append();
        q.field("NOME_SACADO").setValue(QString("NOVO"));
        q.cancel();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.field("NOME_SACADO").asString(), QString("ANA"));
        q.edit();
        q.field("NOME_SACADO").setValue(QString("MUDOU"));
        q.cancel();
        QCOMPARE(q.field("NOME_SACADO").asString(), QString("ANA"));
        QCOMPARE(conn->scalar("SELECT count(*) FROM SACADO"), QString("1"));
        QCOMPARE(conn->scalar("SELECT NOME_SACADO FROM SACADO"), QString("ANA"));
    }

    // After one next, remove deletes BIA from both the result and the store, and the cursor moves
    // on to the following row, CAIO.
    void deleteRemovesTheCurrentRow()
    {
        addSacado("1", "ANA", "1", "A");
        addSacado("2", "BIA", "2", "A");
        addSacado("3", "CAIO", "3", "A");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO ORDER BY COD_SACADO");
        q.open();
        q.next();
        q.remove();
        QCOMPARE(q.field("NOME_SACADO").asString(), QString("CAIO"));
        QCOMPARE(column(q, "NOME_SACADO"), (QStringList{"ANA", "CAIO"}));
        QCOMPARE(conn->scalar("SELECT group_concat(NOME_SACADO) FROM SACADO"), QString("ANA,CAIO"));
    }

    // edit on an empty result switches to Insert state, and post then writes a new row.
    void editOnAnEmptyResultInserts()
    {
        Query q(conn.get());
        q.setSql("SELECT * FROM REMESSA");
        q.open();
        q.edit();
        QCOMPARE(q.state(), Query::State::Insert);
        q.field("SEQUENCIAL").setValue(QString("1"));
        q.post();
        QCOMPARE(conn->scalar("SELECT SEQUENCIAL FROM REMESSA"), QString("1"));
    }

    // afterInsert runs inside append, before it returns, so the default it sets is readable at
    // once; afterPost runs once for each post.
    void afterInsertRunsAtOnceAndAFailureDropsTheRow()
    {
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        int posts = 0;
        q.afterInsert = [&q] { q.field("STATUS").setValue(QString("A")); };
        q.afterPost = [&posts] { ++posts; };
        q.append();
        QCOMPARE(q.field("STATUS").asString(), QString("A"));
        q.post();
        QCOMPARE(posts, 1);

        // When afterInsert throws, append passes the exception on and leaves the Query in Browse
        // state, with no extra row in the result or the store.
        q.afterInsert = [] { throw ConversionError("'' não é um valor inteiro válido"); };
        QVERIFY_THROWS_EXCEPTION(ConversionError, q.append());
        QCOMPARE(q.state(), Query::State::Browse);
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(conn->scalar("SELECT count(*) FROM SACADO"), QString("1"));
    }

    // Each row stores text in NUM_TITULO and reads it back as an integer, float or date. A comma
    // works as the decimal sign ("1234,56" gives 1234.56), and an empty integer is an error, not
    // zero. 31/02 is refused as a date.
    void fieldConversions_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected"); // value, or the error text
        QTest::newRow("integer") << "42"
                                 << "int"
                                 << "42";
        QTest::newRow("not an integer") << "4a"
                                        << "int"
                                        << "'4a' não é um valor inteiro válido";
        QTest::newRow("empty integer") << ""
                                       << "int"
                                       << "'' não é um valor inteiro válido";
        QTest::newRow("float") << "1234,56"
                               << "float"
                               << "1234.56";
        QTest::newRow("bad float") << "12x"
                                   << "float"
                                   << "'12x' não é um valor numérico válido";
        QTest::newRow("date") << "05/02/2026"
                              << "date"
                              << "2026-02-05";
        QTest::newRow("bad date") << "31/02/2026"
                                  << "date"
                                  << "'31/02/2026' não é uma data válida";
    }
    // A ConversionError's message becomes the compared result, so values and error texts share the
    // "expected" column.
    void fieldConversions()
    {
        QFETCH(QString, stored);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        conn->exec("INSERT INTO TITULO (NUM_TITULO) VALUES (?)", {stored});
        Query q(conn.get());
        q.setSql("SELECT NUM_TITULO FROM TITULO");
        q.open();
        QString got;
        try {
            if (kind == "int")
                got = QString::number(q.field("num_titulo").asInteger());
            else if (kind == "float")
                got = QString::number(q.field("num_titulo").asFloat());
            else
                got = q.field("num_titulo").asDate().toString(Qt::ISODate);
        } catch (const ConversionError& e) {
            got = e.message();
        }
        QCOMPARE(got, expected);
    }

    // Before any rows, eof and bof both hold and recNo is -1. Reopening picks up the rows added
    // since. Two next calls reach eof, yet the field still reads BIA, so moving past the end
    // leaves the cursor on the last record.
    void navigationAndEof()
    {
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        QVERIFY(q.eof() && q.bof());
        QCOMPARE(q.recNo(), -1);
        addSacado("1", "ANA", "1", "A");
        addSacado("2", "BIA", "2", "A");
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QVERIFY(!q.eof());
        q.next();
        q.next();
        QVERIFY(q.eof());
        QCOMPARE(q.field("NOME_SACADO").asString(), QString("BIA"));
        q.first();
        QCOMPARE(q.field("NOME_SACADO").asString(), QString("ANA"));
    }

    // Engine errors come up as StoreError carrying the SQLite text, and an open that fails leaves
    // the Query closed.
    void engineErrorsCarrySqliteText()
    {
        Query q(conn.get());
        q.setSql("SELECT * FROM NAOEXISTE");
        try {
            q.open();
            QFAIL("must fail");
        } catch (const StoreError& e) {
            QCOMPARE(e.message(), QString("no such table: NAOEXISTE"));
        }
        QVERIFY(!q.isOpen());
    }

    // In an aliased join, edit and setValue go through, but post throws StoreError.
    void readOnlyResultRefusesPost()
    {
        addSacado("1", "ANA", "1", "A");
        addTitulo("1", "1", "01/01/2026");
        Query q(conn.get());
        q.setSql("SELECT * FROM TITULO T, SACADO S WHERE T.CPF_CNPJ = S.CPF_CNPJ");
        q.open();
        q.edit();
        q.field("NOME_SACADO").setValue(QString("X"));
        QVERIFY_THROWS_EXCEPTION(StoreError, q.post());
    }

    // A Transaction destroyed without commit rolls back its insert, giving a count of 0;
    // committed, the insert stays, giving 1.
    void transactionsRollBackAsAUnit()
    {
        {
            Transaction t(*conn);
            conn->exec("INSERT INTO REMESSA (SEQUENCIAL) VALUES ('1')");
        }
        QCOMPARE(conn->scalar("SELECT count(*) FROM REMESSA"), QString("0"));
        {
            Transaction t(*conn);
            conn->exec("INSERT INTO REMESSA (SEQUENCIAL) VALUES ('1')");
            t.commit();
        }
        QCOMPARE(conn->scalar("SELECT count(*) FROM REMESSA"), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
