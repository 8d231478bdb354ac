// The store's copies: taken with the online backup and checked, kept 7 days and 12 months,
// consistent while another connection writes, restored keeping the store they replace.
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/Paths.h"
#include "store/Backup.h"
#include "store/Connection.h"
#include "store/StoreFileFixture.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <atomic>
#include <thread>

using namespace StoreFileFixture;

namespace {

// Writes bills with codes 1 to count inside one transaction, so thousands of rows go in with a
// single commit. Every bill starts with STATUS 'A' and an empty REMESSA, which the consistency
// test counts on.
void addBills(Connection& c, int count)
{
    Transaction t(c);
    for (int i = 1; i <= count; ++i)
        c.exec(QStringLiteral(
                   "INSERT INTO TITULO (COD_TITULO, NUM_TITULO, TIPO_TITULO, DATA_ENTRADA, VENCIMENTO, "
                   "VALOR_TITULO, CPF_CNPJ, STATUS, REMESSA) VALUES (?, ?, 'DP', '01/03/2026', "
                   "'01/04/2026', '10', '10000000001', 'A', '')"),
               {QString::number(i), QStringLiteral("N%1").arg(i)});
    t.commit();
}

// Opens a connection of its own, so the file is read as it is now on disk; the count comes back as
// text.
QString count(const QString& path, const QString& table)
{
    Connection c;
    c.open(path);
    return c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table));
}

} // namespace

class TstBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every test; each test then makes its own Workspace, so the store files
    // never mix.
    void initTestCase() { TestSupport::initEnvironment(); }

    void takesACheckedCopyBesideTheStore()
    {
        // The inner block closes the connection before the copy is taken.
        TestSupport::Workspace ws;
        {
            Connection c;
            c.open(Paths::storeFile());
            addDrawees(c, 1, 3);
            addBills(c, 5);
        }
        // The copy goes into the backup folder beside the store and is named by the date given,
        // not by today's date.
        const QString copy = Backup::take(Paths::storeFile(), QDate(2026, 3, 15));
        QCOMPARE(copy, QDir(ws.workDir()).filePath(QStringLiteral("Backup/Quelvaris-2026-03-15.db")));
        // An empty text means the check found no problem.
        QCOMPARE(Backup::check(copy, true), QString());
        const QVector<Backup::Copy> copies = Backup::list(Paths::storeFile());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().path, copy);
        QCOMPARE(copies.first().date, QDate(2026, 3, 15));
        // list reads each copy's size from the file and counts its drawees and bills: 3 and 5, the
        // rows written above.
        QCOMPARE(copies.first().bytes, QFileInfo(copy).size());
        QCOMPARE(copies.first().drawees, 3);
        QCOMPARE(copies.first().bills, 5);
        // Hidden files are listed too, so any temporary or journal file left by the copy would
        // show up here.
        QCOMPARE(QDir(Backup::folder(Paths::storeFile())).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Quelvaris-2026-03-15.db")});
    }

    // Every day for more than a year: the 7 newest stay, and the newest of each of the 12 months
    // up to today's; files of other names are left alone.
    void keepsSevenDaysAndTwelveMonths()
    {
        // The dated files are empty, so pruning can go only by their names.
        TestSupport::Workspace ws;
        const QString folder = Backup::folder(Paths::storeFile());
        QVERIFY(QDir().mkpath(folder));
        const QDate today(2026, 3, 15);
        // 421 files, one a day from 420 days back up to today.
        for (QDate d = today.addDays(-420); d <= today; d = d.addDays(1)) {
            QFile f(QDir(folder).filePath(d.toString(QStringLiteral("'Quelvaris-'yyyy-MM-dd'.db'"))));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        for (const char* other : {"Quelvaris-antes-da-restauracao-2025-01-01-080000.db", "notas.txt"}) {
            QFile f(QDir(folder).filePath(QLatin1String(other)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // 7 newest days plus the last day of each of the 11 months before today's make 18 dated
        // files. With the two files of other names, 20 are left.
        Backup::prune(folder, today);
        QStringList expected;
        for (const char* day :
             {"2025-04-30", "2025-05-31", "2025-06-30", "2025-07-31", "2025-08-31", "2025-09-30",
              "2025-10-31", "2025-11-30", "2025-12-31", "2026-01-31", "2026-02-28", "2026-03-09",
              "2026-03-10", "2026-03-11", "2026-03-12", "2026-03-13", "2026-03-14", "2026-03-15"})
            expected << QStringLiteral("Quelvaris-%1.db").arg(QLatin1String(day));
        expected << QStringLiteral("Quelvaris-antes-da-restauracao-2025-01-01-080000.db")
                 << QStringLiteral("notas.txt");
        expected.sort();
        QStringList left = QDir(folder).entryList(QDir::Files);
        left.sort();
        QCOMPARE(left, expected);
    }

    // A copy that cannot be made or does not pass the check leaves the day's earlier copy as it
    // was, and nothing half made; the message says so in Portuguese before the engine's text.
    void failedCopyLeavesTheDaysCopy()
    {
        // 3000 drawees make the store bigger than the 16 pages damage requires, so the middle
        // pages it overwrites hold table data.
        TestSupport::Workspace ws;
        {
            Connection c;
            c.open(Paths::storeFile());
            addDrawees(c, 1, 3000);
        }
        const QString copy = Backup::take(Paths::storeFile(), QDate(2026, 3, 15));
        // The digest of the day's good copy, to prove the failed attempt leaves it untouched.
        const QByteArray before = digest(copy);
        damage(Paths::storeFile());
        QString error;
        try {
            // A second copy on the same date would replace the first; the damaged store makes it
            // fail instead.
            Backup::take(Paths::storeFile(), QDate(2026, 3, 15));
        } catch (const AppError& e) {
            error = e.message();
        }
        const QString head =
            QStringLiteral("Não foi possível fazer a cópia de segurança do banco de dados %1 em %2. O "
                           "trabalho continua; verifique o espaço em disco e a pasta %2.\n")
                .arg(QDir::toNativeSeparators(Paths::storeFile()),
                     QDir::toNativeSeparators(Backup::folder(Paths::storeFile())));
        QVERIFY2(error.startsWith(head), qPrintable(error));
        // Text must follow the Portuguese head: the engine's own message.
        QVERIFY2(error.size() > head.size(), qPrintable(error));
        QCOMPARE(digest(copy), before);
        // Only the earlier copy remains, so the failed attempt left no temporary file.
        QCOMPARE(QDir(Backup::folder(Paths::storeFile())).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Quelvaris-2026-03-15.db")});
    }

    // check with false is the quick check. It passes on the healthy store and returns the engine's
    // description after damage.
    void quickCheckFindsADamagedStore()
    {
        TestSupport::Workspace ws;
        {
            Connection c;
            c.open(Paths::storeFile());
            addDrawees(c, 1, 3000);
        }
        QCOMPARE(Backup::check(Paths::storeFile(), false), QString());
        damage(Paths::storeFile());
        const QString problem = Backup::check(Paths::storeFile(), false);
        QVERIFY(!problem.isEmpty());
        // damagedText puts a sentence naming the store before the problem text.
        QCOMPARE(Backup::damagedText(Paths::storeFile(), problem),
                 QStringLiteral("O banco de dados %1 está danificado.\n")
                         .arg(QDir::toNativeSeparators(Paths::storeFile())) +
                     problem);
        // No copy was ever taken in this workspace, so there is none to offer.
        QCOMPARE(Backup::latestGoodCopy(Paths::storeFile()), QString());
    }

    // Whatever moment the copy is taken at, it holds whole transactions only: each one here writes
    // a remittance row and marks its hundred bills, as a generation does.
    void copyWhileAnotherConnectionWritesIsConsistent()
    {
        // 3000 bills are exactly what 30 transactions of 100 bills each mark.
        TestSupport::Workspace ws;
        {
            Connection c;
            c.open(Paths::storeFile());
            addBills(c, 3000);
        }
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        QString writerError;
        // Captures everything by reference. The thread is joined before any of it goes out of
        // scope.
        std::thread writer([&] {
            try {
                Connection c;
                c.open(Paths::storeFile());
                // Remittance n marks the bills (n − 1) × 100 + 1 to n × 100. stop lets the main
                // thread end the writer early once it stops taking copies.
                for (int n = 1; n <= 30 && !stop; ++n) {
                    Transaction t(c);
                    c.exec(QStringLiteral("INSERT INTO REMESSA (SEQUENCIAL) VALUES (?)"),
                           {QString::number(n)});
                    for (int i = 0; i < 100; ++i)
                        c.exec(QStringLiteral(
                                   "UPDATE TITULO SET REMESSA = ?, STATUS = 'E' WHERE COD_TITULO = ?"),
                               {QString::number(n), QString::number((n - 1) * 100 + i + 1)});
                    t.commit();
                    ++written;
                }
            } catch (const std::exception& e) {
                // The error is kept as text so the main thread can report it after the join.
                writerError = errorText(e);
            }
        });
        QStringList seen;
        // Up to 200 copies, ending once all 30 transactions are written or the writer fails; each
        // copy overwrites the same day's file.
        for (int i = 0; i < 200 && written < 30 && writerError.isEmpty(); ++i) {
            const QString copy = Backup::take(Paths::storeFile(), QDate(2026, 3, 15));
            Connection c;
            c.open(copy);
            const QString remittances = c.scalar(QStringLiteral("SELECT count(*) FROM REMESSA"));
            // Every remittance of the copy has all its bills, and no bill names one it lacks.
            QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM TITULO WHERE STATUS = 'E'")),
                     QString::number(remittances.toInt() * 100));
            QCOMPARE(
                c.scalar(QStringLiteral("SELECT count(*) FROM TITULO WHERE REMESSA <> '' AND REMESSA NOT IN "
                                        "(SELECT SEQUENCIAL FROM REMESSA)")),
                QStringLiteral("0"));
            seen << remittances;
        }
        stop = true;
        writer.join();
        QCOMPARE(writerError, QString());
        // Each distinct count is a different moment in the writing. More than two means copies
        // fell between the first and last transactions.
        seen.removeDuplicates();
        // The copies were taken while the writing went on, not only before or after it.
        QVERIFY2(seen.size() > 2, qPrintable(seen.join(QLatin1Char(','))));
    }

    void restoreKeepsTheStoreItReplaces()
    {
        TestSupport::Workspace ws;
        {
            Connection c;
            c.open(Paths::storeFile());
            addDrawees(c, 1, 2);
        }
        // The copy holds 2 drawees; 5 more (codes 3 to 7) are added after it.
        const QString copy = Backup::take(Paths::storeFile(), QDate(2026, 3, 14));
        {
            Connection c;
            c.open(Paths::storeFile());
            addDrawees(c, 3, 5);
        }
        const QByteArray current = digest(Paths::storeFile());
        const QString kept =
            Backup::restore(Paths::storeFile(), copy, QDateTime(QDate(2026, 3, 15), QTime(10, 15, 0)));
        QCOMPARE(kept, QDir(Backup::folder(Paths::storeFile()))
                           .filePath(QStringLiteral("Quelvaris-antes-da-restauracao-2026-03-15-101500.db")));
        // The kept file is byte for byte the store as it was just before the restore.
        QCOMPARE(digest(kept), current);
        QCOMPARE(count(Paths::storeFile(), QStringLiteral("SACADO")), QStringLiteral("2"));
        // The restored store has the copy's 2 drawees, and the kept one still has all 7.
        QCOMPARE(count(kept, QStringLiteral("SACADO")), QStringLiteral("7"));
        // The kept store is no dated copy: the list and the pruning leave it out.
        QCOMPARE(Backup::list(Paths::storeFile()).size(), 1);
    }

    // A store so damaged the engine cannot open it still gets the copy, and is kept as it was.
    void restoreOverAStoreThatIsNoDatabase()
    {
        TestSupport::Workspace ws;
        {
            Connection c;
            c.open(Paths::storeFile());
            addDrawees(c, 1, 4);
        }
        const QString copy = Backup::take(Paths::storeFile(), QDate(2026, 3, 14));
        // Overwrites the store with 8192 bytes of one letter, so it is no longer a database.
        QFile junk(Paths::storeFile());
        QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        junk.write(QByteArray(8192, 'x'));
        junk.close();
        const QString kept =
            Backup::restore(Paths::storeFile(), copy, QDateTime(QDate(2026, 3, 15), QTime(9, 0)));
        // The kept file holds exactly those bytes.
        QCOMPARE(digest(kept), QCryptographicHash::hash(QByteArray(8192, 'x'), QCryptographicHash::Sha256));
        QCOMPARE(count(Paths::storeFile(), QStringLiteral("SACADO")), QStringLiteral("4"));
        // The restored store passes the full check.
        QCOMPARE(Backup::check(Paths::storeFile(), true), QString());
    }

    void refusesToRestoreADamagedCopy()
    {
        TestSupport::Workspace ws;
        {
            Connection c;
            c.open(Paths::storeFile());
            addDrawees(c, 1, 3000);
        }
        const QString copy = Backup::take(Paths::storeFile(), QDate(2026, 3, 14));
        // Damaging the copy, not the store, makes the restore refuse it.
        damage(copy);
        const QByteArray before = digest(Paths::storeFile());
        QString error;
        try {
            // Called without a time; it must throw before anything is changed.
            Backup::restore(Paths::storeFile(), copy);
        } catch (const AppError& e) {
            error = e.message();
        }
        const QString head =
            QStringLiteral("A cópia %1 não pode ser restaurada: ela não é um banco de dados do "
                           "Quelvaris em bom estado. Escolha outra cópia.\n")
                .arg(QDir::toNativeSeparators(copy));
        QVERIFY2(error.startsWith(head) && error.size() > head.size(), qPrintable(error));
        // The store is left as it was, and no file keeps it, since the folder holds only the copy.
        QCOMPARE(digest(Paths::storeFile()), before);
        QCOMPARE(QDir(Backup::folder(Paths::storeFile())).entryList(QDir::Files),
                 QStringList{QStringLiteral("Quelvaris-2026-03-14.db")});
        // The only copy is damaged, so no good copy is found.
        QCOMPARE(Backup::latestGoodCopy(Paths::storeFile()), QString());
    }
};

// The tests need no GUI, so no GUI application is created.
QTEST_GUILESS_MAIN(TstBackup)
#include "tst_backup.moc"
