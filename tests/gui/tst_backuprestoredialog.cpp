// "Restaurar Cópia de Segurança…": the copies listed with date, size and counts, and one restored
// only after the question, the store it replaces kept; from the configuration window too.
#include "TestSupport.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/BackupRestoreDialog.h"
#include "gui/Dialogs.h"
#include "gui/SettingsWindow.h"
#include "store/Backup.h"
#include "store/DataModule.h"
#include "store/StoreFileFixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using StoreFileFixture::addDrawees;

namespace {

// Reads each cell's text in column order, so a whole row can be checked against one QStringList;
// it expects an item in every cell of the row.
QStringList row(QTableWidget* grid, int r)
{
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << grid->item(r, c)->text();
    return out;
}

} // namespace

// Each test gets its own store from setUpStore() and loses it in tearDownStore(), and uses the
// inherited dm for the connection and dialogs for the scripted message boxes.
class TstBackupRestoreDialog : public TestSupport::StoreFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init() { setUpStore(); }
    void cleanup() { tearDownStore(); }

    void listsTheCopiesNewestFirst()
    {
        // The two copies must differ: the counts shown later (2 and 3 drawees, 0 and 1 titles)
        // come from these additions and the one title inserted before the second copy.
        addDrawees(dm->connection, 1, 2);
        // Backup::take is given the date, so the listed dates are fixed whatever the day the test
        // runs.
        const QString older = Backup::take(Paths::storeFile(), QDate(2026, 3, 1));
        addDrawees(dm->connection, 3, 1);
        dm->connection.exec(QStringLiteral("INSERT INTO TITULO (COD_TITULO, STATUS) VALUES ('1', 'A')"));
        const QString newer = Backup::take(Paths::storeFile(), QDate(2026, 3, 2));
        BackupRestoreDialog dialog(*dm);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Restaurar Cópia de Segurança"));
        // The folder is shown with native separators, so the expected text is built the same way.
        QCOMPARE(TestSupport::control<QLabel>(&dialog, "lblFolder")->text(),
                 QStringLiteral("Cópias de segurança em %1:")
                     .arg(QDir::toNativeSeparators(Backup::folder(Paths::storeFile()))));
        auto* grid = TestSupport::control<QTableWidget>(&dialog, "gridCopies");
        QCOMPARE(grid->rowCount(), 2);
        // The expected size is formatted from the copy on disk with the pt-BR locale, one decimal
        // and the traditional units, so the test does not depend on the exact byte count.
        const auto size = [](const QString& path) {
            return Locale::ptBR().formattedDataSize(QFileInfo(path).size(), 1,
                                                    QLocale::DataSizeTraditionalFormat);
        };
        // Newest first: row 0 is the copy dated 02/03 even though it was taken second; the columns
        // are date, size, drawees, titles.
        QCOMPARE(row(grid, 0), (QStringList{"02/03/2026", size(newer), "3", "1"}));
        QCOMPARE(row(grid, 1), (QStringList{"01/03/2026", size(older), "2", "0"}));
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Data"));
        QCOMPARE(grid->horizontalHeaderItem(3)->text(), QStringLiteral("Títulos"));
    }

    void restoresOnlyAfterTheQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void restoresOnlyAfterTheQuestion()
    {
        QFETCH(bool, yes);
        addDrawees(dm->connection, 1, 2);
        Backup::take(Paths::storeFile(), QDate(2026, 3, 1));
        addDrawees(dm->connection, 3, 5);
        Backup::take(Paths::storeFile(), QDate(2026, 3, 2));
        BackupRestoreDialog dialog(*dm);
        auto* grid = TestSupport::control<QTableWidget>(&dialog, "gridCopies");
        // Rows run newest first, so row 1 is the older copy of 01/03, with 2 drawees and 0 titles.
        grid->selectRow(1);
        // The answer is queued before the click because the question comes up inside the click and
        // takes the next scripted answer.
        dialogs->queueAnswer(yes ? Dialogs::Yes : Dialogs::No);
        QTest::mouseClick(TestSupport::control<QPushButton>(&dialog, "btnRestore"), Qt::LeftButton);
        const QString folder = QDir::toNativeSeparators(Backup::folder(Paths::storeFile()));
        QCOMPARE(dialogs->shown.first().caption, QStringLiteral("Restaurar Cópia de Segurança"));
        QCOMPARE(
            dialogs->shown.first().text,
            QStringLiteral("Restaurar a cópia de segurança de 01/03/2026 (2 sacados, 0 títulos)?\nO banco de "
                           "dados atual será guardado na pasta %1 como Quelvaris-antes-da-restauracao-….db.")
                .arg(folder));
        // No is the default button, so a plain Enter on the question never restores.
        QCOMPARE(dialogs->shown.first().defaultButton, Dialogs::No);
        QCOMPARE(dialog.restored(), yes);
        const QStringList kept = QDir(Backup::folder(Paths::storeFile()))
                                     .entryList({QStringLiteral("Quelvaris-antes-da-restauracao-*.db")});
        // Yes brings back the 2 drawees of the copy; No leaves the 7 of the current store (2 plus
        // 5).
        QCOMPARE(dm->connection.scalar(QStringLiteral("SELECT count(*) FROM SACADO")),
                 QString::number(yes ? 2 : 7));
        // On No nothing follows the question and no store is kept aside.
        if (!yes) {
            QCOMPARE(dialogs->shown.size(), 1);
            QCOMPARE(kept, QStringList());
            return;
        }
        // On Yes exactly one replaced store is kept, and the closing message names its full native
        // path.
        QCOMPARE(kept.size(), 1);
        QCOMPARE(
            dialogs->lastText(),
            QStringLiteral("A cópia de segurança de 01/03/2026 foi restaurada. O banco de dados anterior foi "
                           "guardado em %1.")
                .arg(QDir::toNativeSeparators(
                    QDir(Backup::folder(Paths::storeFile())).filePath(kept.first()))));
        // The kept store is no dated copy: the list stays as it was.
        QCOMPARE(grid->rowCount(), 2);
    }

    // From the configuration window: the row shown afterwards is the copy's.
    void settingsWindowShowsTheRestoredRow()
    {
        // The name is changed after the copy, so the old and new values tell which store the
        // window shows.
        dm->connection.exec(QStringLiteral("UPDATE PARAMETROS SET NOME_EMPRESA = 'EMPRESA ANTIGA'"));
        Backup::take(Paths::storeFile(), QDate(2026, 3, 1));
        dm->connection.exec(QStringLiteral("UPDATE PARAMETROS SET NOME_EMPRESA = 'EMPRESA NOVA'"));
        QPointer<SettingsWindow> win = new SettingsWindow(*dm);
        win->show();
        // The window must be active before the click, so the click reaches its button.
        QVERIFY(QTest::qWaitForWindowActive(win));
        QCOMPARE(TestSupport::control<QLineEdit>(win, "edtNomeEmpresa")->text(),
                 QStringLiteral("EMPRESA NOVA"));
        dialogs->queueAnswer(Dialogs::Yes);
        bool seen = false;
        // The restore dialog is modal and would block the click below; this handler runs once it
        // opens, restores with the queued Yes and closes it.
        TestSupport::whenModal(QStringLiteral("BackupRestoreDialog"), [&](QWidget* dialog) {
            seen = true;
            QTest::mouseClick(TestSupport::control<QPushButton>(dialog, "btnRestore"), Qt::LeftButton);
            QTest::mouseClick(TestSupport::control<QPushButton>(dialog, "btnClose"), Qt::LeftButton);
        });
        QTest::mouseClick(TestSupport::control<QPushButton>(win, "btnRestoreBackup"), Qt::LeftButton);
        // seen proves the dialog did open from the window's button.
        QVERIFY(seen);
        // The window shows the copy's company name, so it reread the row after the restore.
        QCOMPARE(TestSupport::control<QLineEdit>(win, "edtNomeEmpresa")->text(),
                 QStringLiteral("EMPRESA ANTIGA"));
        win->close();
    }
};

QTEST_MAIN(TstBackupRestoreDialog)
#include "tst_backuprestoredialog.moc"
