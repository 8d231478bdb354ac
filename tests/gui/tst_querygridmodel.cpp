/*
 * Tests QueryGridModel, the item model that shows a Query's rows in a QTableView. Each test gets a
 * fresh workspace and a store holding four SACADO rows. Columns are declared on the model by field
 * name, title, an optional value formatter and an alignment. The query is then driven while
 * QAbstractItemModelTester watches for broken item-model signals, and the helpers read the grid
 * back as text and check that its row count and current row agree with the query's.
 */
#include "TestSupport.h"
#include "gui/QueryGridModel.h"
#include "store/Connection.h"
#include "store/Query.h"

#include <QAbstractItemModelTester>
#include <QTableView>
#include <QtTest>

class TestQueryGridModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;
    // Both are rebuilt in init and released in cleanup, with the connection dropped before the
    // workspace that holds its store file.
    std::unique_ptr<Connection> conn;

    void addSacado(const QString& cod, const QString& nome, const QString& status)
    {
        conn->exec(QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, STATUS) VALUES (?,?,?)"),
                   {cod, nome, status});
    }

    // Every row the grid shows, as "code name status".
    static QStringList rows(const QueryGridModel& m)
    {
        QStringList out;
        for (int r = 0; r < m.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m.columnCount(); ++c)
                cells << m.index(r, c).data().toString();
            out << cells.join(QLatin1Char(' '));
        }
        return out;
    }

    // The grid's rows, its current row and the query's current row agree.
    static void checkInStep(const QueryGridModel& m, const QTableView& view, const Query& q)
    {
        // A closed query must show no rows, and when the query has no current record (recNo below
        // 0) the current row is not compared.
        QCOMPARE(m.rowCount(), q.isOpen() ? q.recordCount() : 0);
        if (q.recNo() >= 0)
            QCOMPARE(view.currentIndex().row(), q.recNo());
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        conn = std::make_unique<Connection>();
        TestSupport::openStore(*conn, ws->workFile(QStringLiteral("Quelvaris.db")));
        addSacado(QStringLiteral("1"), QStringLiteral("ANA"), QStringLiteral("A"));
        addSacado(QStringLiteral("2"), QStringLiteral("BIA"), QStringLiteral("I"));
        addSacado(QStringLiteral("3"), QStringLiteral("CAIO"), QStringLiteral("E"));
        // With ORDER BY COD_SACADO the expected order is 1, 2, 3, 10, which shows the codes sort
        // as numbers; as text, 10 would come second.
        addSacado(QStringLiteral("10"), QStringLiteral("DORA"), QStringLiteral("A"));
    }
    void cleanup()
    {
        conn.reset();
        ws.reset();
    }

    // The model stays a well-formed item model through everything a registration window does with
    // its query, and the grid follows the query's rows and current row.
    void staysConsistentThroughTheQueryLifecycle()
    {
        Query q(conn.get());
        q.setSql(QStringLiteral("SELECT * FROM SACADO ORDER BY COD_SACADO"));
        QueryGridModel model(&q);
        // Columns are declared before the query opens, as the windows do.
        model.addColumn(QStringLiteral("cod_sacado"), QStringLiteral("Código"));
        model.addColumn(QStringLiteral("NOME_SACADO"), QStringLiteral("Nome"));
        // The formatter turns "A" into "Ativo" and passes every other value through, so "I" and
        // "E" show as they are.
        model.addColumn(QStringLiteral("STATUS"), QStringLiteral("Status"), [](const QString& v) {
            return v == QLatin1String("A") ? QStringLiteral("Ativo") : v;
        });
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTableView view;
        QueryGridModel::attach(&view, &model);
        view.show();
        // Before the query opens there are no rows, but the headers already exist.
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nome"));

        q.open();
        QCOMPARE(rows(model), (QStringList{"1 ANA Ativo", "2 BIA I", "3 CAIO E", "10 DORA Ativo"}));
        checkInStep(model, view, q);

        // The filter keeps statuses A and I, so CAIO (E) drops out and three rows remain.
        q.setFilter(QStringLiteral("STATUS = 'A'OR STATUS = 'I'"));
        q.setFiltered(true);
        QCOMPARE(rows(model), (QStringList{"1 ANA Ativo", "2 BIA I", "10 DORA Ativo"}));
        checkInStep(model, view, q);

        // A new row shows at once, and so does a value its after-insert hook sets.
        q.afterInsert = [&q] { q.field(QStringLiteral("STATUS")).setValue(QStringLiteral("A")); };
        // The appended row is the fourth, index 3, and the hook's "A" already shows as "Ativo"
        // before anything is typed or posted.
        q.append();
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.index(3, 2).data().toString(), QStringLiteral("Ativo"));
        checkInStep(model, view, q);
        q.field(QStringLiteral("COD_SACADO")).setValue(QStringLiteral("11"));
        q.field(QStringLiteral("NOME_SACADO")).setValue(QStringLiteral("EVA"));
        QCOMPARE(model.index(3, 1).data().toString(), QStringLiteral("EVA"));
        q.post();
        QCOMPARE(rows(model), (QStringList{"1 ANA Ativo", "2 BIA I", "10 DORA Ativo", "11 EVA Ativo"}));
        checkInStep(model, view, q);

        // A cancelled insertion leaves no row behind; a cancelled edit shows the old value again.
        q.first();
        // The cancelled append removes its row again, taking the grid from 5 rows back to 4.
        q.append();
        QCOMPARE(model.rowCount(), 5);
        q.cancel();
        QCOMPARE(model.rowCount(), 4);
        checkInStep(model, view, q);
        q.edit();
        q.field(QStringLiteral("NOME_SACADO")).setValue(QStringLiteral("OUTRO"));
        QCOMPARE(model.index(q.recNo(), 1).data().toString(), QStringLiteral("OUTRO"));
        q.cancel();
        // The expected EVA shows the cancelled append left the query on EVA's row, and cancelling
        // the edit restores the name shown there.
        QCOMPARE(model.index(q.recNo(), 1).data().toString(), QStringLiteral("EVA"));

        // A posted row that leaves the filter leaves the grid.
        q.first();
        q.edit();
        q.field(QStringLiteral("STATUS")).setValue(QStringLiteral("E"));
        q.post();
        QCOMPARE(rows(model), (QStringList{"2 BIA I", "10 DORA Ativo", "11 EVA Ativo"}));
        checkInStep(model, view, q);

        // Choosing a row in the grid moves the query there.
        view.setCurrentIndex(model.index(1, 0));
        QCOMPARE(q.recNo(), 1);
        QCOMPARE(q.field(QStringLiteral("NOME_SACADO")).asString(), QStringLiteral("DORA"));
        q.remove();
        QCOMPARE(rows(model), (QStringList{"2 BIA I", "11 EVA Ativo"}));
        checkInStep(model, view, q);
        QCOMPARE(view.currentIndex().data().toString(), q.field(QStringLiteral("COD_SACADO")).asString());

        // Without the filter there are 4 rows: ANA (now E), BIA, CAIO and EVA, since DORA was
        // removed.
        q.setFiltered(false);
        QCOMPARE(model.rowCount(), 4);
        checkInStep(model, view, q);

        // Closing empties the grid, and reopening brings back the same 4 rows.
        q.close();
        QCOMPARE(model.rowCount(), 0);
        q.open();
        QCOMPARE(model.rowCount(), 4);
        checkInStep(model, view, q);
    }

    void alignmentAndMissingColumns()
    {
        Query q(conn.get());
        // The query selects only COD_SACADO, so the second column names a field the query does not
        // have.
        q.setSql(QStringLiteral("SELECT COD_SACADO FROM SACADO"));
        QueryGridModel model(&q);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addColumn(QStringLiteral("COD_SACADO"), QStringLiteral("Código"), {},
                        Qt::AlignRight | Qt::AlignVCenter);
        model.addColumn(QStringLiteral("NAO_EXISTE"), QStringLiteral("Nada"));
        q.open();
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.index(0, 0).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        // The column with no matching field shows empty text rather than failing.
        QCOMPARE(model.index(0, 1).data().toString(), QString());
    }
};

QTEST_MAIN(TestQueryGridModel)
#include "tst_querygridmodel.moc"
