/*
 * Tests Query and Connection against a fresh store for each test: init creates a Workspace and
 * opens a Connection on its file, and cleanup destroys them in reverse order. The helpers insert
 * rows through Connection::exec with bound placeholders and read one column by walking the query
 * from first to eof. The tests cover parameter binding, replacing SQL lines, filters switched on
 * and off over an open result, navigation, and the Browse/Insert/Edit states around append, edit,
 * post, cancel and remove. They also cover which results can be written back, refusals when
 * another connection changed or removed the row, field conversions and their error texts,
 * transactions, and what queries do when their connection closes or goes away.
 */
#include "TestSupport.h"
#include "store/Connection.h"
#include "store/Query.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

class TestQuery : public QObject
{
    Q_OBJECT

private:
    // Both objects are recreated for every test, so no rows carry over from one test to the next.
    std::unique_ptr<TestSupport::Workspace> ws;
    std::unique_ptr<Connection> conn;

    // Binds the four values in placeholder order; every value is passed as text, including the
    // code.
    void addSacado(const QString& cod, const QString& nome, const QString& cpf, const QString& status)
    {
        conn->exec(
            QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) VALUES (?,?,?,?)"),
            {cod, nome, cpf, status});
    }
    // TIPO_TITULO is always 'DP' and VENCIMENTO is one fixed value, and NUM_TITULO is "NF"
    // followed by the code, so code 3 gives "NF3", which the remittance case relies on.
    void addTitulo(const QString& cod, const QString& cpf, const QString& entrada,
                   const QString& status = "A")
    {
        conn->exec(QStringLiteral("INSERT INTO TITULO (COD_TITULO, NUM_TITULO, TIPO_TITULO, CPF_CNPJ, "
                                  "DATA_ENTRADA, VENCIMENTO, STATUS) VALUES (?,?,'DP',?,?,'28/02/2026',?)"),
                   {cod, QString("NF" + cod), cpf, entrada, status});
    }
    // Moves the cursor to the first row and walks the rows the query currently shows, so a filter
    // applies and the cursor ends at eof; an empty result gives an empty list.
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
        ws = std::make_unique<TestSupport::Workspace>();
        conn = std::make_unique<Connection>();
        TestSupport::openStore(*conn, ws->workFile("Quelvaris.db"));
    }
    void cleanup()
    {
        // The connection is released before the workspace, so the store file is closed before the
        // workspace goes away.
        conn.reset();
        ws.reset();
    }

    void newStoreHoldsOneParametrosRowAndEmptyRemessa()
    {
        Query p(conn.get());
        p.setSql("SELECT * FROM PARAMETROS");
        p.open();
        QCOMPARE(p.recordCount(), 1);
        // PARAMETROS has 17 columns, and field lookup ignores letter case, as "cod_titulo" and
        // "Cod_Sacado" show.
        QCOMPARE(p.fieldCount(), 17);
        QCOMPARE(p.field("cod_titulo").asString(), QString("0"));
        QCOMPARE(p.field("Cod_Sacado").asString(), QString("0"));
        Query r(conn.get());
        r.setSql("SELECT * FROM REMESSA");
        r.open();
        // An empty result is both isEmpty and eof, yet it still reports its column names.
        QVERIFY(r.isEmpty());
        QVERIFY(r.eof());
        QCOMPARE(r.fieldNames(), QStringList({"SEQUENCIAL", "TESTE"}));
    }

    void unreadableStoreIsReportedAndLeftUntouched()
    {
        const QString path = ws->workFile("broken.db");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is compared byte for byte after the failed open, so open must leave a non-store
        // file unchanged.
        const QByteArray junk = QByteArray("not a database at all, just text\n").repeated(200);
        f.write(junk);
        f.close();
        Connection c;
        try {
            c.open(path);
            QFAIL("opening a non-store file must fail");
        } catch (const StoreError& e) {
            // The message is the engine's own text, with nothing added.
            QCOMPARE(e.message(), QString("file is not a database"));
        }
        QVERIFY(!c.isOpen());
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), junk);
    }

    void parametersMatchInAnyCaseAndAreNeverPasted()
    {
        addSacado("1", "ANA", "12345678909", "A");
        addSacado("2", "O'BRIEN", "11222333000181", "A");
        Query q(conn.get());
        q.addLine("SELECT * FROM SACADO");
        // The placeholders are written in a different case from the names given to setParam, and
        // they still match.
        q.addLine(" where CPF_CNPJ = :CPF_CNPJ");
        q.addLine("   and NOME_SACADO = :nome");
        q.setParam("cpf_cnpj", "11222333000181");
        q.setParam("NOME", "O'BRIEN");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.field("COD_SACADO").asString(), QString("2"));

        // The value is bound and not pasted into the SQL, so its quotes are only data and no row
        // has that name.
        q.setParam("Nome", "x' OR '1'='1");
        q.open();
        QVERIFY(q.isEmpty());
    }

    void sqlLinesCanBeReplacedAndBlanked()
    {
        addTitulo("1", "1", "01/01/2026", "A");
        addTitulo("2", "1", "01/01/2026", "I");
        Query q(conn.get());
        q.addLine("SELECT * FROM TITULO WHERE 0=0");
        q.addLine("");
        // Line indexes start at zero, so index 1 replaces the blank second line; setting it back
        // to "" drops the condition and both rows return.
        q.setLine(1, " AND STATUS = 'A'");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        q.setLine(1, "");
        q.open();
        QCOMPARE(q.recordCount(), 2);
    }

    void filterKeepsActiveAndInactive_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        // "glued OR" has no space between the closing quote and OR, and the filter must still read
        // it as two conditions.
        QTest::newRow("glued OR") << "STATUS = 'A'OR STATUS = 'I'" << QStringList{"ANA", "BIA"};
        QTest::newRow("active") << "STATUS = 'A'" << QStringList{"ANA"};
        QTest::newRow("not deleted") << "status <> 'E'" << QStringList{"ANA", "BIA"};
        QTest::newRow("and, brackets")
            << "(STATUS = 'A' OR STATUS = 'E') AND NOME_SACADO = 'CAIO'" << QStringList{"CAIO"};
    }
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
        // The filter is set on an already open result and takes effect only when setFiltered(true)
        // switches it on, without reopening.
        q.setFilter(filter);
        q.setFiltered(true);
        QCOMPARE(column(q, "NOME_SACADO"), names);
        QCOMPARE(q.recordCount(), names.size());
    }

    void filterAppendedTextAppliesWhenSwitchedOn()
    {
        addSacado("1", "ANA", "1", "A");
        addSacado("2", "BIA", "2", "I");
        addSacado("3", "CAIO", "", "E");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.setFilter("STATUS = 'A'");
        // filter() returns the current text, so this appends a second condition glued to the
        // first; the count stays 3 until filtering is switched on.
        q.setFilter(q.filter() + "OR STATUS = 'I'");
        QCOMPARE(q.recordCount(), 3); // not filtered yet
        q.setFiltered(true);
        QCOMPARE(q.recordCount(), 2);
    }

    void postedRowLeavingTheFilterLeavesTheResult()
    {
        addSacado("1", "ANA", "1", "A");
        addSacado("2", "BIA", "2", "I");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.setFilter("STATUS = 'A'OR STATUS = 'I'");
        q.setFiltered(true);
        // locate moves the cursor to the first visible row whose column matches and returns true
        // when it finds one.
        QVERIFY(q.locate("NOME_SACADO", "ANA"));
        q.edit();
        q.field("STATUS").setValue(QString("E"));
        q.field("CPF_CNPJ").setValue(QString(""));
        q.post();
        // After the post the row no longer satisfies the filter and leaves the visible result,
        // while the store holds the new values; the empty CPF_CNPJ is stored as "" and not as
        // null.
        QCOMPARE(column(q, "NOME_SACADO"), QStringList{"BIA"});
        QCOMPARE(conn->scalar("SELECT STATUS FROM SACADO WHERE COD_SACADO = 1"), QString("E"));
        QCOMPARE(conn->scalar("SELECT CPF_CNPJ FROM SACADO WHERE COD_SACADO = 1"), QString(""));
    }

    void joinedColumnsSharedByTwoTablesCarryTheTableName()
    {
        addSacado("7", "ANA", "12345678909", "A");
        addTitulo("3", "12345678909", "05/02/2026");
        Query q(conn.get());
        q.setSql("SELECT * FROM TITULO, SACADO WHERE TITULO.CPF_CNPJ = SACADO.CPF_CNPJ");
        q.open();
        QCOMPARE(q.recordCount(), 1);
        const QStringList names = q.fieldNames();
        // A column that both joined tables have is named TABLE.COLUMN, and a column in only one
        // table keeps its bare name.
        for (const char* n : {"SACADO.COD_SACADO", "TITULO.COD_SACADO", "SACADO.STATUS", "TITULO.STATUS",
                              "TITULO.CPF_CNPJ", "SACADO.CPF_CNPJ", "NOME_SACADO", "COD_TITULO", "ENDERECO"})
            QVERIFY2(names.contains(n), n);
        QCOMPARE(q.field("sacado.cod_sacado").asString(), QString("7"));
        QCOMPARE(q.field("NOME_SACADO").asString(), QString("ANA"));
        // The bare COD_SACADO exists in both tables, so it has no index of its own, and only the
        // qualified names find it.
        QCOMPARE(q.fieldIndex("COD_SACADO"), -1);
    }

    void formatTurnsStoredDatesIntoSortableText_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QStringList>("codes");
        // format(column,"yyyymmdd") turns the stored day-first text into year-month-day text, so
        // plain string comparison orders the values by date, also across a change of year.
        QTest::newRow(">= and <=") << "format(data_entrada,\"yyyymmdd\") >= '20260110' AND "
                                      "format(data_entrada,\"yyyymmdd\") <= '20260131'"
                                   << QStringList{"2", "3"};
        QTest::newRow("< across years")
            << "format(DATA_ENTRADA,\"yyyymmdd\") < '20260101'" << QStringList{"1"};
        // The format pattern may also be written in single quotes.
        QTest::newRow("single quotes") << "format(data_entrada,'yyyymmdd') = '20260201'" << QStringList{"4"};
    }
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

    void orderByCodeSortsAsNumbers()
    {
        // The codes are stored as text; a text sort would give 10, 100, 2, 9, but the query must
        // give 2, 9, 10, 100.
        for (const char* c : {"10", "9", "100", "2"})
            addTitulo(c, "", "01/01/2026");
        Query q(conn.get());
        q.setSql("select * from titulo order by cod_titulo");
        q.open();
        QCOMPARE(column(q, "COD_TITULO"), (QStringList{"2", "9", "10", "100"}));
    }

    void postIsVisibleToALaterQuery()
    {
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.append();
        // append enters Insert, and a successful post returns to Browse.
        QCOMPARE(q.state(), Query::State::Insert);
        q.field("COD_SACADO").setValue(qint64(5));
        q.field("nome_sacado").setValue(QString("ANA"));
        q.post();
        QCOMPARE(q.state(), Query::State::Browse);
        Query other(conn.get());
        other.setSql("SELECT NOME_SACADO, CPF_CNPJ FROM SACADO WHERE COD_SACADO = :c");
        // The parameter name "C" matches the placeholder ":c".
        other.setParam("C", "5");
        other.open();
        QCOMPARE(other.recordCount(), 1);
        QCOMPARE(other.field("NOME_SACADO").asString(), QString("ANA"));
        // A column left unset at insert reads back as null, not as an empty string.
        QVERIFY(other.field("CPF_CNPJ").isNull());

        q.edit();
        q.field("NOME_SACADO").setValue(QString("ANA MARIA"));
        q.post();
        // The other query holds its own copy of the rows, so it must be reopened to see the edit.
        other.open();
        QCOMPARE(other.field("NOME_SACADO").asString(), QString("ANA MARIA"));
    }

    void postAddressesTheRowItReadNotItsLookalike()
    {
        // Two rows with identical values; editing the last one must change only that row, so
        // exactly one 'IGUAL' remains, whereas a write keyed on the row's values would change
        // both.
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

    void cancelDropsInsertAndRestoresEdit()
    {
        addSacado("1", "ANA", "1", "A");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.append();
        q.field("NOME_SACADO").setValue(QString("NOVO"));
        // Cancelling an insert drops the unsaved row and leaves the cursor on the existing row;
        // cancelling an edit restores the values that were read, and nothing reaches the store.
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

    void deleteRemovesTheCurrentRow()
    {
        addSacado("1", "ANA", "1", "A");
        addSacado("2", "BIA", "2", "A");
        addSacado("3", "CAIO", "3", "A");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO ORDER BY COD_SACADO");
        q.open();
        q.next();
        // remove deletes the row under the cursor, the second of three, and the cursor moves to
        // the row after it.
        q.remove();
        QCOMPARE(q.field("NOME_SACADO").asString(), QString("CAIO"));
        QCOMPARE(column(q, "NOME_SACADO"), (QStringList{"ANA", "CAIO"}));
        QCOMPARE(conn->scalar("SELECT group_concat(NOME_SACADO) FROM SACADO"), QString("ANA,CAIO"));
    }

    void editOnAnEmptyResultInserts()
    {
        Query q(conn.get());
        q.setSql("SELECT * FROM REMESSA");
        q.open();
        // edit on an empty result switches to Insert instead of failing.
        q.edit();
        QCOMPARE(q.state(), Query::State::Insert);
        q.field("SEQUENCIAL").setValue(QString("1"));
        q.post();
        QCOMPARE(conn->scalar("SELECT SEQUENCIAL FROM REMESSA"), QString("1"));
    }

    void afterInsertRunsAtOnceAndAFailureDropsTheRow()
    {
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        int posts = 0;
        // afterInsert runs inside append, before append returns, so its default value is already
        // visible; afterPost runs once for each successful post.
        q.afterInsert = [&q] { q.field("STATUS").setValue(QString("A")); };
        q.afterPost = [&posts] { ++posts; };
        q.append();
        QCOMPARE(q.field("STATUS").asString(), QString("A"));
        q.post();
        QCOMPARE(posts, 1);

        // An exception from afterInsert passes out of append; the appended row is dropped, the
        // state returns to Browse, and both the result and the store keep their single row.
        q.afterInsert = [] { throw ConversionError("'' não é um valor inteiro válido"); };
        QVERIFY_THROWS_EXCEPTION(ConversionError, q.append());
        QCOMPARE(q.state(), Query::State::Browse);
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(conn->scalar("SELECT count(*) FROM SACADO"), QString("1"));
    }

    // Each row stores text in NUM_TITULO and reads it as an integer, a float or a date; expected
    // holds either the value or the ConversionError message.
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
        // A comma decimal separator is accepted, so "1234,56" reads as 1234.56.
        QTest::newRow("float") << "1234,56"
                               << "float"
                               << "1234.56";
        QTest::newRow("empty float") << ""
                                     << "float"
                                     << "'' não é um valor numérico válido";
        QTest::newRow("bad float") << "12x"
                                   << "float"
                                   << "'12x' não é um valor numérico válido";
        QTest::newRow("date") << "05/02/2026"
                              << "date"
                              << "2026-02-05";
        // A day that does not exist in its month is refused rather than carried into the next
        // month.
        QTest::newRow("bad date") << "31/02/2026"
                                  << "date"
                                  << "'31/02/2026' não é uma data válida";
    }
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

    void navigationAndEof()
    {
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        // Open on an empty table gives eof and bof together and recNo -1.
        QVERIFY(q.eof() && q.bof());
        QCOMPARE(q.recNo(), -1);
        addSacado("1", "ANA", "1", "A");
        addSacado("2", "BIA", "2", "A");
        // Reopening picks up the rows added after the first open.
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QVERIFY(!q.eof());
        // Two next calls on two rows reach eof, but the fields still read the last row, so the
        // cursor stays on it.
        q.next();
        q.next();
        QVERIFY(q.eof());
        QCOMPARE(q.field("NOME_SACADO").asString(), QString("BIA"));
        q.first();
        QCOMPARE(q.field("NOME_SACADO").asString(), QString("ANA"));
    }

    void engineErrorsCarrySqliteText()
    {
        Query q(conn.get());
        q.setSql("SELECT * FROM NAOEXISTE");
        try {
            q.open();
            QFAIL("must fail");
        } catch (const StoreError& e) {
            // engineText picks one of the two expected texts, and the message carries the engine's
            // text unchanged.
            QCOMPARE(e.message(), TestSupport::engineText("no such table: NAOEXISTE",
                                                          "relation \"naoexiste\" does not exist"));
        }
        // A failed open leaves the query closed.
        QVERIFY(!q.isOpen());
    }

    void readOnlyResultRefusesPost()
    {
        addSacado("1", "ANA", "1", "A");
        addTitulo("1", "1", "01/01/2026");
        Query q(conn.get());
        // The edit on this join is accepted, but the post is refused with StoreError.
        q.setSql("SELECT * FROM TITULO T, SACADO S WHERE T.CPF_CNPJ = S.CPF_CNPJ");
        q.open();
        q.edit();
        q.field("NOME_SACADO").setValue(QString("X"));
        QVERIFY_THROWS_EXCEPTION(StoreError, q.post());
    }

    // The statements the windows and reports send, each against the same small store.
    void sqlFormsTheWindowsSend_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("aliases over a comma join")
            << QStringList{"SELECT T.COD_TITULO, S.NOME_SACADO AS NOME, T.STATUS",
                           "  FROM TITULO T, SACADO S", " WHERE T.CPF_CNPJ = S.CPF_CNPJ",
                           " ORDER BY T.COD_TITULO"}
            << "nome" << QStringList{"ANA", "ANA", "BIA", "ANA"};
        // Only rows with status A and the first CPF_CNPJ qualify, which are codes 1 and 10; the
        // blank line adds nothing.
        QTest::newRow("0=0 then AND lines") << QStringList{"SELECT * FROM TITULO",
                                                           " WHERE 0=0",
                                                           "   AND STATUS = 'A'",
                                                           "",
                                                           "   AND CPF_CNPJ = '12345678909'",
                                                           "ORDER BY COD_TITULO"}
                                            << "COD_TITULO" << QStringList{"1", "10"};
        QTest::newRow("IN list of quoted codes")
            << QStringList{"SELECT * FROM TITULO WHERE COD_TITULO IN ('2','10','99') ORDER BY COD_TITULO"}
            << "COD_TITULO" << QStringList{"2", "10"};
        QTest::newRow("IN list of quoted texts")
            << QStringList{"SELECT * FROM TITULO WHERE STATUS IN ('I','E') ORDER BY COD_TITULO"}
            << "COD_TITULO" << QStringList{"2", "9"};
        QTest::newRow("keywords and names in any case")
            << QStringList{"Select t.Cod_Titulo From Titulo t", " where t.Status = 'A' oRDER bY t.cod_titulo"}
            << "COD_TITULO" << QStringList{"1", "3", "10"};
        // Descending order is numeric too: 10, 9, 3, 2, 1.
        QTest::newRow("code order descending") << QStringList{"select * from titulo order by cod_titulo desc"}
                                               << "cod_titulo" << QStringList{"10", "9", "3", "2", "1"};
        QTest::newRow("drawee codes sort as numbers")
            << QStringList{"SELECT * FROM SACADO ORDER BY COD_SACADO"} << "NOME_SACADO"
            << QStringList{"ANA", "BIA", "CAIO"};
        // A code compared with the quoted '10' still matches the row stored with code 10.
        QTest::newRow("code compared with a quoted number")
            << QStringList{"SELECT * FROM SACADO WHERE COD_SACADO = '10'"} << "NOME_SACADO"
            << QStringList{"CAIO"};
        QTest::newRow("format in the column list")
            << QStringList{"SELECT format(DATA_ENTRADA,\"yyyymmdd\") AS DIA FROM TITULO",
                           " WHERE format(data_entrada,\"yyyymmdd\") < '20260201' ORDER BY 1"}
            << "DIA" << QStringList{"20251231", "20260110"};
        // The blank lines are ignored. Codes 1 and 2 fall in the entry range and before the due
        // limit, and both belong to the first SACADO row, so the same name appears twice.
        QTest::newRow("bills listing, fifteen lines")
            << QStringList{"SELECT *  FROM SACADO , TITULO",
                           "WHERE SACADO.CPF_CNPJ = TITULO.CPF_CNPJ",
                           "",
                           " AND TIPO_TITULO = 'DP' ",
                           "   and (format(data_entrada,\"yyyymmdd\") >= '20251201' and "
                           "format(data_entrada,\"yyyymmdd\") <= '20260131' ) ",
                           "",
                           "   and (format(vencimento,\"yyyymmdd\") < '20260301' ) ",
                           "",
                           "",
                           "",
                           "",
                           "",
                           "ORDER BY COD_TITULO",
                           "",
                           ""}
            << "NOME_SACADO" << QStringList{"ANA", "ANA"};
        QTest::newRow("drawees by status, nine lines")
            << QStringList{"SELECT * FROM SACADO", "WHERE 0=0", " AND STATUS = 'A' ", "", "", "", "", "",
                           "ORDER BY COD_SACADO"}
            << "NOME_SACADO" << QStringList{"ANA"};
        // Long runs of spaces separate the clauses; the NUM_TITULO values follow addTitulo's "NF"
        // prefix.
        QTest::newRow("remittance join with the ticked codes")
            << QStringList{"SELECT S.NOME_SACADO, S.CPF_CNPJ,  T.NUM_TITULO, T.VALOR_TITULO" +
                           QString(41, ' ') + "FROM TITULO T, SACADO S" + QString(67, ' ') +
                           "WHERE T.CPF_CNPJ = S.CPF_CNPJ AND COD_TITULO IN ('3','10')"}
            << "NUM_TITULO" << QStringList{"NF3", "NF10"};
    }
    void sqlFormsTheWindowsSend()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, name);
        QFETCH(QStringList, values);
        addSacado("1", "ANA", "12345678909", "A");
        addSacado("2", "BIA", "11222333000181", "I");
        addSacado("10", "CAIO", "52998224725", "E");
        addTitulo("1", "12345678909", "10/01/2026");
        addTitulo("2", "12345678909", "31/12/2025", "I");
        addTitulo("3", "11222333000181", "01/02/2026");
        addTitulo("9", "", "02/02/2026", "E");
        addTitulo("10", "12345678909", "05/02/2026");
        Query q(conn.get());
        for (const QString& l : lines)
            q.addLine(l);
        q.open();
        QCOMPARE(column(q, name), values);
    }

    // A result row that is not one row of its table (grouped, aggregated) cannot be written back: a
    // post would hit an arbitrary row. A subquery elsewhere does not make a plain result read-only.
    void onlyTableRowsAreWrittenBack_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("statuses");
        QTest::addColumn<QString>("serverRefusal"); // the server's text for SQL only SQLite runs
        // statuses is the store's STATUS column in code order after the attempt: "AA" means
        // nothing was written, and "AI" means row 2 was changed to I.
        QTest::newRow("grouped") << "SELECT CPF_CNPJ, STATUS FROM TITULO GROUP BY CPF_CNPJ, STATUS" << false
                                 << "AA" << QString();
        // SQLite gives the other columns from the row of the maximum, each naming its table column;
        // the server refuses such a statement itself.
        QTest::newRow("aggregate without grouping")
            << "select STATUS, max(COD_TITULO) as ULTIMO from TITULO" << false << "AA"
            << "column \"titulo.status\" must appear in the GROUP BY clause or be used in an aggregate "
               "function";
        QTest::newRow("aggregates only")
            << "select max(STATUS) as STATUS, max(COD_TITULO) as ULTIMO from TITULO" << false << "AA"
            << QString();
        QTest::newRow("aggregate in a subquery")
            << "SELECT * FROM TITULO WHERE COD_TITULO = (SELECT MAX(COD_TITULO) FROM TITULO)" << true << "AI"
            << QString();
        // A GROUP BY inside a quoted value does not make the result read-only.
        QTest::newRow("keyword inside a value")
            << "SELECT * FROM TITULO WHERE NUM_TITULO <> 'GROUP BY' AND COD_TITULO = '2'" << true << "AI"
            << QString();
    }
    void onlyTableRowsAreWrittenBack()
    {
        QFETCH(QString, sql);
        QFETCH(bool, writable);
        QFETCH(QString, statuses);
        QFETCH(QString, serverRefusal);
        addTitulo("1", "12345678909", "01/01/2026");
        addTitulo("2", "12345678909", "02/01/2026");
        Query q(conn.get());
        q.setSql(sql);
        // On a server, a statement that only SQLite runs is refused at open with the server's
        // text, and the stored statuses are still checked afterwards.
        if (TestSupport::onServer() && !serverRefusal.isEmpty()) {
            try {
                q.open();
                QFAIL("the server ran a statement it refuses");
            } catch (const StoreError& e) {
                QCOMPARE(e.message(), serverRefusal);
            }
        } else {
            q.open();
            QCOMPARE(q.recordCount(), 1);
            q.edit();
            q.field("STATUS").setValue(QString("I"));
            try {
                q.post();
                QVERIFY2(writable, "a grouped result must not be written back");
            } catch (const StoreError& e) {
                QVERIFY2(!writable, qPrintable(e.message()));
                QCOMPARE(e.message(), QString("Esta consulta não pode ser alterada."));
            }
        }
        // group_concat with an empty separator joins the statuses in code order, for example "AI".
        QCOMPARE(conn->scalar("SELECT group_concat(STATUS, '') FROM (SELECT STATUS FROM TITULO ORDER BY "
                              "COD_TITULO)"),
                 statuses);
    }

    void connectionCloseClosesItsQueries()
    {
        addSacado("1", "ANA", "1", "A");
        Query a(conn.get());
        a.setSql("SELECT * FROM SACADO");
        a.open();
        Query b(conn.get());
        b.setSql("SELECT * FROM PARAMETROS");
        b.open();
        b.edit();
        // The spy counts how often query a signals that its record changed.
        QSignalSpy cleared(&a, &Query::recordChanged);
        // Closing the connection closes every query on it, both the browsing one and the one in
        // Edit, empties a's rows and signals a's change once.
        conn->close();
        QVERIFY(!a.isOpen());
        QVERIFY(!b.isOpen());
        QCOMPARE(a.recordCount(), 0);
        QCOMPARE(cleared.count(), 1);

        // The same Connection object reopens the file, so a can open again, while b, never
        // reopened, stays Inactive.
        TestSupport::openStore(*conn, ws->workFile("Quelvaris.db"));
        a.open();
        QCOMPARE(a.field("NOME_SACADO").asString(), QString("ANA"));
        QCOMPARE(b.state(), Query::State::Inactive); // its pending edit went with the old result

        // A query that outlives its connection fails with the engine's error, it does not crash.
        conn.reset();
        QVERIFY(!a.isOpen());
        QCOMPARE(a.connection(), nullptr);
        try {
            a.open();
            QFAIL("a query without a connection cannot open");
        } catch (const StoreError& e) {
            QCOMPARE(e.message(), QString("A conexão com o banco de dados não está aberta."));
        }
    }

    // A filter text that does not parse is refused and the result stays as it was.
    void badFilterLeavesTheResultAsItWas()
    {
        addSacado("1", "ANA", "1", "A");
        addSacado("2", "BIA", "2", "I");
        Query q(conn.get());
        q.setSql("SELECT * FROM SACADO");
        q.open();
        q.setFilter("STATUS = 'X' OR");
        // An unparsable filter throws AppError when switched on, and filtering stays off with all
        // rows visible.
        QVERIFY_THROWS_EXCEPTION(AppError, q.setFiltered(true));
        QVERIFY(!q.isFiltered());
        QCOMPARE(q.recordCount(), 2);

        q.setFilter("STATUS = 'A'");
        q.setFiltered(true);
        QCOMPARE(q.recordCount(), 1);
        try {
            // While filtering is on, setFilter checks the text at once and throws; the previous
            // filter text and its result stay in place.
            q.setFilter("STATUS = ");
            QFAIL("a filter without a value must be refused");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), QString("Filtro inválido: STATUS = "));
        }
        QCOMPARE(q.filter(), QString("STATUS = 'A'"));
        QCOMPARE(column(q, "NOME_SACADO"), QStringList{"ANA"});

        // Reopened with a filter on, the result is filtered at once.
        q.open();
        QCOMPARE(column(q, "NOME_SACADO"), QStringList{"ANA"});
    }

    void transactionsRollBackAsAUnit()
    {
        {
            // A Transaction destroyed without commit rolls its work back; after commit the insert
            // stays.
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

    // Two clerks read the same drawee; the second one to save, after the first changed or removed
    // it, is refused with the exact text, nothing of the first one's save is overwritten, no removed
    // row comes back, and the refused row stays in Edit with what was typed.
    void saveAfterAnotherClerkIsRefused_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("changed") << false;
        QTest::newRow("removed") << true;
    }
    void saveAfterAnotherClerkIsRefused()
    {
        QFETCH(bool, removed);
        addSacado("1", "ANA", "12345678909", "A");
        // A second Connection on the same file acts as the other clerk.
        Connection other;
        TestSupport::openStore(other, ws->workFile("Quelvaris.db"));
        Query mine(conn.get());
        mine.setSql("SELECT * FROM SACADO");
        mine.open();
        Query theirs(&other);
        theirs.setSql("SELECT * FROM SACADO");
        theirs.open();
        theirs.edit();
        if (removed) {
            // The edit begun above is cancelled first, then the row is removed from the store.
            theirs.cancel();
            theirs.remove();
        } else {
            theirs.field("NOME_SACADO").setValue(QString("ANA MARIA"));
            theirs.post();
        }
        // mine still holds the row as it was read before the other clerk's change.
        mine.edit();
        mine.field("FONE").setValue(QString("1133334444"));
        try {
            mine.post();
            QFAIL("the save went through");
        } catch (const StoreError& e) {
            QCOMPARE(e.message(),
                     removed ? QString("Este registro foi excluído por outro usuário. Feche e abra a "
                                       "janela para ver a versão atual.")
                             : QString("Este registro foi alterado por outro usuário. Feche e abra a "
                                       "janela para ver a versão atual."));
        }
        // The refused row stays in Edit with the typed value, and the store keeps the other
        // clerk's name with FONE still null.
        QCOMPARE(mine.state(), Query::State::Edit);
        QCOMPARE(mine.field("FONE").asString(), QString("1133334444"));
        QCOMPARE(conn->scalar("SELECT count(*) FROM SACADO"), QString(removed ? "0" : "1"));
        if (!removed) {
            QCOMPARE(conn->scalar("SELECT NOME_SACADO FROM SACADO"), QString("ANA MARIA"));
            QVERIFY(conn->scalar("SELECT FONE FROM SACADO").isNull());
        }
        // The refused post leaves no transaction open on the connection.
        QVERIFY(!conn->inTransaction());
        // Read again, the row saves.
        if (!removed) {
            // Cancelling and reopening reads the current version, and the same edit then saves on
            // top of the other clerk's change.
            mine.cancel();
            mine.open();
            mine.edit();
            mine.field("FONE").setValue(QString("1133334444"));
            mine.post();
            QCOMPARE(conn->scalar("SELECT NOME_SACADO || '|' || FONE FROM SACADO"),
                     QString("ANA MARIA|1133334444"));
        }
    }
};

QTEST_GUILESS_MAIN(TestQuery)
#include "tst_query.moc"
