// What runs beside the main window at start: the store's quick check, the offer of the newest good
// copy for a damaged store, the day's copy, and a failed copy said once.
#include "TestSupport.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/StoreChecks.h"
#include "store/Backup.h"
#include "store/DataModule.h"
#include "store/StoreFileFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

using namespace StoreFileFixture;

// setUpStore and tearDownStore give each test a fresh store at Paths::storeFile(); dialogs records
// each message a run shows and answers questions from its queue.
class TstStoreChecks : public TestSupport::StoreFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        setUpStore();
        // The warning state is static and outlives each test, so it is reset here; otherwise
        // failedCopyWarnsOnce would see no warning if an earlier test had already warned.
        StoreChecks::resetWarning();
    }
    void cleanup() { tearDownStore(); }

    void soundStoreGetsTheDaysCopy()
    {
        // addDrawees takes a first code and a count, so this adds drawees 1 to 3, which the day's
        // copy must then hold.
        addDrawees(dm->connection, 1, 3);
        CHECKED(run());
        QCOMPARE(dialogs->texts(), QStringList());
        const QString copy = Backup::dailyPath(Paths::storeFile(), QDate::currentDate());
        QCOMPARE(Backup::check(copy, true), QString());
        // The newest copy is listed first, and its drawee count of 3 shows that the copy was taken
        // after the drawees were added.
        QCOMPARE(Backup::list(Paths::storeFile()).first().drawees, 3);
        // A second start the same day leaves the day's copy as it is.
        const QByteArray first = digest(copy);
        addDrawees(dm->connection, 4, 1);
        CHECKED(run());
        QCOMPARE(digest(copy), first);
    }

    void damagedStoreOffersTheNewestGoodCopy_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("restored") << true;
        QTest::newRow("declined") << false;
    }
    void damagedStoreOffersTheNewestGoodCopy()
    {
        QFETCH(bool, restore);
        const QString store = Paths::storeFile();
        const QDate today = QDate::currentDate();
        // The older copy holds 3000 drawees and the newer one holds 3010; the newer copy and the
        // store are then damaged, so the offer must skip the damaged copy and name the older one.
        addDrawees(dm->connection, 1, 3000);
        const QString good = Backup::take(store, today.addDays(-2));
        addDrawees(dm->connection, 3001, 10);
        const QString newer = Backup::take(store, today.addDays(-1));
        CHECKED(damage(newer));
        CHECKED(damage(store));
        // The report of the damage is quoted as the second line of the expected question.
        const QString detail = Backup::check(store, false);
        QVERIFY(!detail.isEmpty());
        const QByteArray damaged = digest(store);

        // The queued answer is the reply given to the question dialog: Yes restores the copy, and
        // No leaves the store alone.
        dialogs->queueAnswer(restore ? Dialogs::Yes : Dialogs::No);
        CHECKED(run());
        const QString day = Locale::formatDate(today.addDays(-2));
        QCOMPARE(dialogs->shown.first().text,
                 QStringLiteral(
                     "O banco de dados %1 está danificado.\n%2\nA cópia de segurança mais recente em bom "
                     "estado é a de %3 (%4). Deseja restaurá-la agora? O banco de dados atual será "
                     "guardado na pasta Backup.")
                     .arg(QDir::toNativeSeparators(store), detail, day, QDir::toNativeSeparators(good)));
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Question);
        // A damaged store is never copied over the good copies.
        QVERIFY(!QFile::exists(Backup::dailyPath(store, today)));
        // When the offer is declined, only the question appears and the store's bytes stay as they
        // were when damaged.
        if (!restore) {
            QCOMPARE(dialogs->shown.size(), 1);
            QCOMPARE(digest(store), damaged);
            return;
        }
        // After a restore, a second message says where the damaged store was kept.
        QCOMPARE(dialogs->shown.size(), 2);
        const QString done =
            QStringLiteral("A cópia de %1 foi restaurada. O banco de dados danificado foi guardado em ")
                .arg(day);
        QVERIFY2(dialogs->lastText().startsWith(done), qPrintable(dialogs->lastText()));
        // The kept path is the rest of that message without its last character, and the file there
        // must hold the damaged store's bytes.
        const QString kept = dialogs->lastText().mid(done.size()).chopped(1);
        QCOMPARE(digest(QDir::fromNativeSeparators(kept)), damaged);
        QCOMPARE(Backup::check(store, true), QString());
        // The connection is open on the restored copy, which has the 3000 drawees from before the
        // later 10 were added.
        QVERIFY(dm->connection.isOpen());
        QCOMPARE(dm->connection.scalar(QStringLiteral("SELECT count(*) FROM SACADO")),
                 QStringLiteral("3000"));
    }

    // Started with the main window, the checks wait for its first paint, then run.
    void runsOnceTheWindowHasPainted()
    {
        QWidget window;
        StoreChecks checks(*dm, &window);
        QSignalSpy finished(&checks, &StoreChecks::finished);
        checks.startAfterFirstPaint();
        // startAfterFirstPaint only arms the checks; while the window is unshown, neither a call
        // nor pumping events starts them.
        QVERIFY(!checks.running());
        QCoreApplication::processEvents();
        QVERIFY(!checks.running());
        QCOMPARE(finished.size(), 0);
        // Showing the window paints it, and that paint must start the checks; the 30-second wait
        // bounds a run that never finishes.
        window.show();
        QVERIFY(finished.wait(30000));
        QVERIFY(QFile::exists(Backup::dailyPath(Paths::storeFile(), QDate::currentDate())));
    }

    // The work goes on; the warning comes once however often the copy fails.
    void failedCopyWarnsOnce()
    {
        // A file at the backup folder's path makes every copy fail without touching the store
        // itself.
        QFile blocker(Backup::folder(Paths::storeFile())); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        CHECKED(run());
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Warning);
        QCOMPARE(dialogs->lastText(),
                 QStringLiteral(
                     "Não foi possível fazer a cópia de segurança do banco de dados %1 em %2. O trabalho "
                     "continua; verifique o espaço em disco e a pasta %2.\na pasta não pode ser criada")
                     .arg(QDir::toNativeSeparators(Paths::storeFile()),
                          QDir::toNativeSeparators(Backup::folder(Paths::storeFile()))));
        // A second start and a copy taken before a change both fail again, yet the count of
        // messages stays at one.
        CHECKED(run());
        StoreChecks::backupBeforeChange(Paths::storeFile(), nullptr);
        QCOMPARE(dialogs->shown.size(), 1);
        // The store stays open, so the work goes on after a failed copy.
        QVERIFY(dm->connection.isOpen());
    }

private:
    // Runs the checks with no parent window and waits up to 30 seconds for finished; a failing
    // QVERIFY here returns only from run(), not from the test slot that called it.
    void run()
    {
        StoreChecks checks(*dm, nullptr);
        QSignalSpy finished(&checks, &StoreChecks::finished);
        checks.start();
        QVERIFY(finished.wait(30000));
    }
};

QTEST_MAIN(TstStoreChecks)
#include "tst_storechecks.moc"
