// The NF-e import window and its button in the bill window, on a real store and real files.
#include "TestSupport.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/registration/BillWindow.h"
#include "gui/registration/NfeImportWindow.h"
#include "nfe/NfeFixture.h"
#include "store/Backup.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Folder of the test data files, given at build time by a macro.
const QString kData = QStringLiteral(QUELVARIS_TEST_DATA);

QByteArray base()
{
    // The reference NF-e; the other test files are made by editing its text.
    return NfeFixture::file(kData, QStringLiteral("nfe-1234.xml"));
}
} // namespace

class TestNfeImportWindow : public TestSupport::StoreFixture
{
    Q_OBJECT

    QString put(const QString& name, const QByteArray& bytes)
    {
        // Writes the bytes under the work folder, making missing folders first; a failed or short
        // write ends the run, so later checks never read a partial file.
        const QString path = ws->workFile(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        // Native separators, because the tree lists paths in that form, as the first row's check
        // compares.
        return QDir::toNativeSeparators(path);
    }
    // Three files: one to import, one whose instalments do not add up (to buyer 52998224725), one
    // from the test environment.
    void threeFiles()
    {
        // File a is the reference NF-e; b has its own number, 1300, another buyer, and a net
        // invoice value of 1000.00 against instalments of 1234.50; c is number 1400 marked with
        // environment type 2.
        put("notas/a.xml", base());
        put("notas/b.xml", NfeFixture::edited(NfeFixture::invoice(base(), 1300, "52998224725"),
                                              {{"<vLiq>1234.50</vLiq>", "<vLiq>1000.00</vLiq>"}}));
        put("notas/c.xml", NfeFixture::edited(NfeFixture::invoice(base(), 1400),
                                              {{"<tpAmb>1</tpAmb>", "<tpAmb>2</tpAmb>"}}));
    }
    // Collects the texts of every column of top-level row r, so one comparison checks a whole row.
    static QStringList row(QTreeWidget* tree, int r)
    {
        QStringList texts;
        for (int c = 0; c < tree->columnCount(); ++c)
            texts << tree->topLevelItem(r)->text(c);
        return texts;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        setUpStore();
        // The company CNPJ is set and the parameters query is closed and reopened, so the data
        // module reads the new value before the window is built.
        dm->connection.exec(QStringLiteral("UPDATE PARAMETROS SET CNPJ_EMPRESA = '11222333000181'"));
        dm->parameters->close();
        dm->parameters->open();
    }
    void cleanup() { tearDownStore(); }

    void listsEveryFileWithTicksAndTotals()
    {
        threeFiles();
        NfeImportWindow w(*dm);
        TestSupport::showActive(w);
        QCOMPARE(w.windowTitle(), QStringLiteral("Importar NF-e"));
        auto* tree = TestSupport::control<QTreeWidget>(&w, "lstInvoices");
        auto* totals = TestSupport::control<QLabel>(&w, "lblTotals");
        // The model tester checks the tree's model for consistency throughout the test and fails
        // it on any breach.
        QAbstractItemModelTester tester(tree->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(totals->text(), QStringLiteral("Acrescente os arquivos, pastas ou .zip das NF-e."));

        // The queued folder answers the "Pasta de NF-e" dialog that btnAddFolder opens.
        dialogs->queueFile(ws->workFile("notas"));
        TestSupport::control<QPushButton>(&w, "btnAddFolder")->click();
        QCOMPARE(dialogs->fileRequests.size(), 1);
        QCOMPARE(dialogs->fileRequests[0].caption, QStringLiteral("Pasta de NF-e"));

        // One row per file in the folder, listed in the order a, b, c.
        QCOMPARE(tree->topLevelItemCount(), 3);
        const QStringList captions = {"Arquivo", "Resultado", "NF-e", "Sacado", "Títulos", "Valor"};
        for (int c = 0; c < captions.size(); ++c)
            QCOMPARE(tree->headerItem()->text(c), captions[c]);
        QCOMPARE(row(tree, 0),
                 (QStringList{QDir::toNativeSeparators(ws->workFile("notas/a.xml")), "Importar", "1234",
                              "novo: COMÉRCIO DE PEÇAS ARAÚJO LTDA (44333222000100)",
                              "1234/001 09/04/2026 617,25; 1234/002 09/05/2026 617,25", "1.234,50"}));
        QCOMPARE(row(tree, 1)[1],
                 QStringLiteral("Importar só se marcada: as duplicatas somam 1.234,50 e a fatura, 1.000,00"));
        QCOMPARE(row(tree, 2)[1], QStringLiteral("Fora: NF-e de homologação, sem valor fiscal"));
        // File a is ticked, b is unticked because of its warning, and c cannot be ticked at all.
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Checked);
        QCOMPARE(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);
        QVERIFY(!(tree->topLevelItem(2)->flags() & Qt::ItemIsUserCheckable));
        QCOMPARE(totals->text(), QStringLiteral("Total: 1 NF-e a importar, 2 títulos, R$ 1.234,50; 1 fora."));

        // Ticking the NF-e with the warning by hand counts it in.
        tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
        // The total for b uses its instalments, 1.234,50, not the 1.000,00 of the invoice:
        // 1.234,50 + 1.234,50 = 2.469,00 and 2 + 2 = 4 titles.
        QCOMPARE(totals->text(), QStringLiteral("Total: 2 NF-e a importar, 4 títulos, R$ 2.469,00; 1 fora."));
        tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        QCOMPARE(totals->text(), QStringLiteral("Total: 1 NF-e a importar, 2 títulos, R$ 1.234,50; 1 fora."));
        // Ticks only change the totals; nothing is written to TITULO until the import runs.
        QCOMPARE(dm->connection.scalar("SELECT count(*) FROM TITULO"), QStringLiteral("0"));
    }

    void importWritesTheTickedOnes()
    {
        threeFiles();
        NfeImportWindow w(*dm);
        TestSupport::showActive(w);
        // addPaths takes the folder directly, so no file dialog is involved.
        w.addPaths({ws->workFile("notas")});
        auto* tree = TestSupport::control<QTreeWidget>(&w, "lstInvoices");
        tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
        TestSupport::control<QPushButton>(&w, "btnImport")->click();
        // Two NF-e with different buyers give four bills and two new drawees.
        QCOMPARE(dialogs->lastText(), QStringLiteral("Importadas 2 NF-e: 4 títulos, 2 sacados novos."));
        QCOMPARE(w.importedCount(), 2);
        // The day's copy holds the store as it was before the import.
        const QVector<Backup::Copy> copies = Backup::list(Paths::storeFile());
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].bills, 0);
        // The instalments are stored as numbered bills "number/sequence" for both NF-e.
        QCOMPARE(dm->connection.scalar("SELECT group_concat(NUM_TITULO, ' ') FROM TITULO"),
                 QStringLiteral("1234/001 1234/002 1300/001 1300/002"));
        // Listed again: nothing left to import.
        const QString today = Locale::formatDate(QDate::currentDate());
        // After the import the list is read again, and both imported files now show as out, with
        // today's date.
        QCOMPARE(row(tree, 0)[1], "Fora: NF-e já importada em " + today);
        QCOMPARE(row(tree, 1)[1], "Fora: NF-e já importada em " + today);
        // With nothing left ticked, the import refuses with its message.
        TestSupport::control<QPushButton>(&w, "btnImport")->click();
        QCOMPARE(dialogs->lastText(), QStringLiteral("Nenhuma NF-e marcada para importar."));
    }

    void billWindowButtonBesideDuplicatas()
    {
        put("notas/a.xml", base());
        BillWindow bills(*dm);
        TestSupport::showActive(bills);
        auto* button = TestSupport::control<QPushButton>(&bills, "btnImportNfe");
        auto* duplicatas = TestSupport::control<QPushButton>(&bills, "btnPrintDuplicata");
        QCOMPARE(button->text(), QStringLiteral("Importar NF-e"));
        // Right below it, in the same column of buttons.
        QCOMPARE(button->x(), duplicatas->x());
        QVERIFY(button->y() > duplicatas->y() + duplicatas->height() - 1);
        QVERIFY(button->y() < duplicatas->y() + duplicatas->height() + 20);
        QCOMPARE(bills.bills->recordCount(), 0);

        bool opened = false;
        // The callback drives the import window once it opens modally; the test checks opened
        // right after the click, so click() returns only once the callback has closed the window.
        TestSupport::whenModal(QStringLiteral("NfeImportWindow"), [&](QWidget* w) {
            opened = true;
            auto* window = static_cast<NfeImportWindow*>(w);
            window->addPaths({ws->workFile("notas")});
            TestSupport::control<QPushButton>(window, "btnImport")->click();
            TestSupport::control<QPushButton>(window, "btnClose")->click();
        });
        button->click();
        QVERIFY(opened);
        QCOMPARE(dialogs->lastText(), QStringLiteral("Importadas 1 NF-e: 2 títulos, 1 sacados novos."));
        // The bill window lists the new bills at once.
        QCOMPARE(bills.bills->recordCount(), 2);
    }
};

QTEST_MAIN(TestNfeImportWindow)
#include "tst_nfeimportwindow.moc"
