// The PARAMETROS code counters: each new record takes the next code from the store itself, so two
// programs on one store never hand out the same code.
#include "TestSupport.h"
#include "core/AppError.h"
#include "store/Connection.h"
#include "store/Counters.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QTest>
#include <algorithm>
#include <functional>
#include <latch>
#include <sqlite3.h>
#include <thread>

namespace {

// The text of the AppError (or subclass) f throws, or a null text when it throws nothing.
QString errorOf(const std::function<void()>& f)
{
    // Only AppError and its subclasses are caught; any other exception leaves this function.
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

QString counter(DataModule& dm, const char* column)
{
    // Reads the column straight from the store, not from dm.parameters, whose row may hold a
    // cached or unposted value.
    return dm.connection.scalar(QStringLiteral("SELECT %1 FROM PARAMETROS").arg(QLatin1String(column)));
}

} // namespace

class TestCounters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    void nextCodeAdvancesStoreRowAndRecord()
    {
        TestSupport::Workspace ws;
        DataModule dm;
        dm.openStore(ws.workFile(QStringLiteral("Quelvaris.db")));
        // The store's counters are set behind the shared row's back, so it still holds the old
        // values.
        dm.connection.exec(QStringLiteral("UPDATE PARAMETROS SET COD_TITULO = '9', COD_SACADO = '3'"));

        Query bills(&dm.connection);
        bills.setSql(QStringLiteral("SELECT * FROM TITULO"));
        bills.open();
        // Every append runs the hook, which writes the next code into the new record.
        bills.afterInsert = [&] { takeNextCode(dm, QStringLiteral("TITULO"), bills); };

        // The shared row still caches 0: the counter comes from the store, not from the cache.
        bills.append();
        // The store held 9, so the record gets 10, and the store and the shared row both now hold
        // 10.
        QCOMPARE(bills.field(QStringLiteral("COD_TITULO")).asString(), QStringLiteral("10"));
        QCOMPARE(counter(dm, "COD_TITULO"), QStringLiteral("10"));
        QCOMPARE(dm.parameter(QStringLiteral("COD_TITULO")).asString(), QStringLiteral("10"));
        // The shared row is not left in edit.
        QCOMPARE(dm.parameters->state(), Query::State::Browse);
        QCOMPARE(counter(dm, "COD_SACADO"), QStringLiteral("3"));

        // A cancelled record leaves a gap; the next one gets the following number.
        bills.cancel();
        bills.append();
        // The store already holds 10 from the cancelled record, so this one gets 11.
        QCOMPARE(bills.field(QStringLiteral("COD_TITULO")).asString(), QStringLiteral("11"));
        bills.post();
        QCOMPARE(dm.connection.scalar(QStringLiteral("SELECT group_concat(COD_TITULO) FROM TITULO")),
                 QStringLiteral("11"));
        QCOMPARE(counter(dm, "COD_TITULO"), QStringLiteral("11"));

        // Another program advanced the counter meanwhile.
        {
            Connection other;
            TestSupport::openStore(other, ws.workFile(QStringLiteral("Quelvaris.db")));
            other.exec(QStringLiteral("UPDATE PARAMETROS SET COD_TITULO = '41'"));
        }
        bills.append();
        // The counter is read from the store at each append: 41 + 1 = 42.
        QCOMPARE(bills.field(QStringLiteral("COD_TITULO")).asString(), QStringLiteral("42"));
        QCOMPARE(counter(dm, "COD_TITULO"), QStringLiteral("42"));
        QCOMPARE(dm.parameter(QStringLiteral("COD_TITULO")).asString(), QStringLiteral("42"));
    }

    // The configuration window may hold the shared row in edit: the counter must survive its post.
    void nextCodeWhileParametrosIsEdited()
    {
        TestSupport::Workspace ws;
        DataModule dm;
        dm.openStore(ws.workFile(QStringLiteral("Quelvaris.db")));
        // The company name is changed but not posted.
        dm.parameters->edit();
        dm.parameter(QStringLiteral("NOME_EMPRESA")).setValue(QStringLiteral("EMPRESA NOVA"));

        Query drawees(&dm.connection);
        drawees.setSql(QStringLiteral("SELECT * FROM SACADO"));
        drawees.open();
        drawees.afterInsert = [&] { takeNextCode(dm, QStringLiteral("SACADO"), drawees); };
        drawees.append();

        // A new store's counter starts at 0, so the first drawee gets 1.
        QCOMPARE(drawees.field(QStringLiteral("COD_SACADO")).asString(), QStringLiteral("1"));
        QCOMPARE(dm.parameters->state(), Query::State::Edit);
        QCOMPARE(dm.parameter(QStringLiteral("COD_SACADO")).asString(), QStringLiteral("1"));
        // The unposted name is not in the store yet.
        QCOMPARE(counter(dm, "NOME_EMPRESA"), QString());

        dm.parameters->post();
        // Posting the shared row saves the name and keeps the counter at 1; the post does not
        // write back an older value.
        QCOMPARE(counter(dm, "NOME_EMPRESA"), QStringLiteral("EMPRESA NOVA"));
        QCOMPARE(counter(dm, "COD_SACADO"), QStringLiteral("1"));
    }

    void nextCodeRefusesBadCounter_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("error");
        QTest::newRow("no PARAMETROS row") << "DELETE FROM PARAMETROS"
                                           << "'' não é um valor inteiro válido";
        QTest::newRow("empty counter") << "UPDATE PARAMETROS SET COD_TITULO = ''"
                                       << "'' não é um valor inteiro válido";
        QTest::newRow("null counter") << "UPDATE PARAMETROS SET COD_TITULO = NULL"
                                      << "'' não é um valor inteiro válido";
        QTest::newRow("letters") << "UPDATE PARAMETROS SET COD_TITULO = 'abc'"
                                 << "'abc' não é um valor inteiro válido";
        QTest::newRow("decimal") << "UPDATE PARAMETROS SET COD_TITULO = '4,0'"
                                 << "'4,0' não é um valor inteiro válido";
    }
    void nextCodeRefusesBadCounter()
    {
        QFETCH(QString, setup);
        QFETCH(QString, error);
        TestSupport::Workspace ws;
        DataModule dm;
        dm.openStore(ws.workFile(QStringLiteral("Quelvaris.db")));
        // COD_SACADO holds a value, so the snapshot would also catch a change to the other
        // counter.
        dm.connection.exec(QStringLiteral("UPDATE PARAMETROS SET COD_SACADO = '5'"));
        dm.connection.exec(setup);
        // The snapshot joins the row count with each counter's quoted value, so a NULL and an
        // empty text look different in it.
        const QString before = dm.connection.scalar(QStringLiteral(
            "SELECT count(*) || '|' || ifnull(group_concat(quote(COD_TITULO) || quote(COD_SACADO)), '') "
            "FROM PARAMETROS"));

        Query bills(&dm.connection);
        bills.setSql(QStringLiteral("SELECT * FROM TITULO"));
        bills.open();
        bills.append();
        QCOMPARE(errorOf([&] { takeNextCode(dm, QStringLiteral("TITULO"), bills); }), error);
        // A refused counter writes nothing into the record, leaves no open transaction and leaves
        // PARAMETROS as it was.
        QCOMPARE(bills.field(QStringLiteral("COD_TITULO")).asString(), QString());
        QVERIFY(!dm.connection.inTransaction());
        QCOMPARE(
            dm.connection.scalar(QStringLiteral(
                "SELECT count(*) || '|' || ifnull(group_concat(quote(COD_TITULO) || quote(COD_SACADO)), '') "
                "FROM PARAMETROS")),
            before);

        // The write lock was given back: another program can still write.
        Connection other;
        TestSupport::openStore(other, ws.workFile(QStringLiteral("Quelvaris.db")));
        // This write would wait and fail if the refused call still held the lock.
        other.exec(QStringLiteral("UPDATE PARAMETROS SET COD_SACADO = '6'"));
    }

    void twoProgramsNeverShareACode()
    {
        TestSupport::Workspace ws;
        const QString path = ws.workFile(QStringLiteral("Quelvaris.db"));
        // Each thread opens its own connection to the same file, as two programs would.
        Connection::createStore(path);
        const int perProgram = 200;
        // Each thread writes only its own slot, so the lists need no lock.
        QList<qint64> codes[2];
        QString errors[2];
        std::latch start(2);
        auto program = [&](int i) {
            Connection c;
            try {
                c.open(path);
                // Both loops take the lock again at once, so the waiting side may be shut out until
                // the other has finished: longer than the wait a person's pace ever needs.
                sqlite3_busy_timeout(c.handle(), 60000);
            } catch (const AppError& e) {
                errors[i] = e.message();
            }
            start.arrive_and_wait(); // both open before either counts, so the loops overlap
            try {
                // A failed open leaves errors[i] set, and the loop then takes no codes.
                for (int n = 0; errors[i].isEmpty() && n < perProgram; ++n)
                    codes[i].append(advanceCounter(c, QStringLiteral("SACADO")));
            } catch (const AppError& e) {
                errors[i] = e.message();
            }
        };
        std::thread a(program, 0);
        std::thread b(program, 1);
        a.join();
        b.join();
        QCOMPARE(errors[0], QString());
        QCOMPARE(errors[1], QString());

        QList<qint64> all = codes[0] + codes[1];
        std::sort(all.begin(), all.end());
        QList<qint64> expected;
        // 2 × 200 codes from 1 to 400 with no repeat and no gap: each code was handed out once.
        for (qint64 c = 1; c <= 2 * perProgram; ++c)
            expected.append(c);
        QCOMPARE(all, expected);

        Connection c;
        c.open(path);
        // The store's counter ends at the last code given out, 400.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COD_SACADO FROM PARAMETROS")),
                 QString::number(2 * perProgram));
    }
};

// The private slots run in declaration order, and each one builds its own workspace.
QTEST_MAIN(TestCounters)
#include "tst_counters.moc"
