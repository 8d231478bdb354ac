/*
 * Checks ReportPreview, the window that shows a built Report: how it opens, how it saves a PDF and
 * how its zoom box reads and takes zoom levels. Each test fills a Rows source with n rows and
 * builds a report whose detail band is tall enough (200.0) that each row takes a page of its own,
 * so n rows give n pages. Saving goes through ScriptedDialogs, which answers file requests from
 * names queued in advance and records each request and message box for the checks. Rows is
 * declared before the Report in each test, so it outlives the report that holds a pointer to it.
 */
#include "TestSupport.h"
#include "gui/Dialogs.h"
#include "gui/reports/ReportPreview.h"
#include "reports/PdfText.h"
#include "reports/Report.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace Reports;

namespace {
// A report of n pages, one label per page in the detail band.
class Rows : public ReportData
{
public:
    // Number of rows, and so of pages in the built report.
    int n = 0;
    int rowCount() const override { return n; }
    int column(const QString&) const override { return 0; }
    // Every column reads the same: row 0 gives Linha1, row 1 gives Linha2, which the PDF test
    // finds on page 2.
    QString value(int row, int) const override { return QStringLiteral("Linha%1").arg(row + 1); }
};

// A page header with a right-aligned page number prefixed by Pag: and a detail band holding one
// field.
void buildReport(Report& r, Rows& data)
{
    r.setData(&data);
    r.title = QStringLiteral("Relatório Sacados");
    r.addBand(BandKind::PageHeader, QStringLiteral("head"), 10.0)
        .add(Element::pageNumber(QStringLiteral("pg"), {150, 1, 48, 4}, QStringLiteral("Pag: "),
                                 ReportFont(QStringLiteral("Arial"), 7), Qt::AlignRight));
    r.addBand(BandKind::Detail, QStringLiteral("det"), 200.0)
        .add(Element::field(QStringLiteral("f"), {2, 1, 50, 4}, QStringLiteral("x"),
                            ReportFont(QStringLiteral("Arial"), 8)));
}
} // namespace

class TestReportPreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void opensMaximisedAtFullSizeWithoutBlockingOthers();
    void savePdfAsksForTheFileAndWritesTheReport();
    void savePdfGivenUpWritesNothing();
    void opensAtTheTopOfPageOneAtFullSizeHoweverShown_data();
    void opensAtTheTopOfPageOneAtFullSizeHoweverShown();
    void zoomBoxSpeaksPortuguese();
    void zoomBoxFollowsTheButtons();
};

// Opened with a parent and a callback, the preview must be maximised, non-modal, at 100 % with the
// report's three pages and its title. A click reaching the other window shows nothing blocks it;
// closing runs the callback, and the dialog goes away later, so the null pointer is waited for.
void TestReportPreview::opensMaximisedAtFullSizeWithoutBlockingOthers()
{
    Rows data;
    data.n = 3;
    Report r;
    buildReport(r, data);
    QMainWindow main;
    auto* other = new QPushButton(QStringLiteral("Outro"), &main);
    main.setCentralWidget(other);
    main.show();
    bool closed = false;
    QPointer<ReportPreview> dlg = ReportPreview::open(&r, &main, [&] { closed = true; });
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    QVERIFY(dlg->isMaximized());
    QCOMPARE(dlg->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(dlg->previewWidget());
    QCOMPARE(dlg->previewWidget()->zoomFactor(), 1.0);
    QCOMPARE(dlg->previewWidget()->pageCount(), 3);
    QCOMPARE(dlg->pageCount(), 3);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("Relatório Sacados"));
    QCOMPARE(dlg->savePdfAction()->text(), QStringLiteral("Salvar PDF"));
    // The other window still takes clicks.
    int clicks = 0;
    connect(other, &QPushButton::clicked, this, [&] { ++clicks; });
    QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    QVERIFY(!closed);
    dlg->close();
    QVERIFY(closed);
    QTRY_VERIFY(!dlg);
}

void TestReportPreview::savePdfAsksForTheFileAndWritesTheReport()
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    Rows data;
    data.n = 2;
    Report r;
    buildReport(r, data);
    auto* dlg = ReportPreview::open(&r, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    const QString base = dir.filePath(QStringLiteral("saida"));
    // The name is queued without an extension; the file is expected with .pdf appended.
    dialogs.queueFile(base);
    dlg->savePdfAction()->trigger();
    QCOMPARE(dialogs.fileRequests.size(), 1);
    QCOMPARE(dialogs.fileRequests.first().caption, QStringLiteral("Salvar PDF"));
    QCOMPARE(dialogs.fileRequests.first().filter, QStringLiteral("Arquivos PDF (*.pdf)"));
    QVERIFY(dialogs.shown.isEmpty());
    const auto pages = PdfText::read(base + QStringLiteral(".pdf"));
    QCOMPARE(pages.size(), 2);
    // Page 2 carries its own page number and the second row.
    QVERIFY(pages[1].texts().contains(QStringLiteral("Pag: 2")));
    QVERIFY(pages[1].texts().contains(QStringLiteral("Linha2")));
    dlg->close();
}

void TestReportPreview::savePdfGivenUpWritesNothing()
{
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    Rows data;
    data.n = 1;
    Report r;
    buildReport(r, data);
    auto* dlg = ReportPreview::open(&r, nullptr);
    // Nothing queued stands for the dialog given up: one request is made and nothing is written.
    dlg->savePdf();
    QCOMPARE(dialogs.fileRequests.size(), 1);
    QVERIFY(QDir(dir.path()).isEmpty());
    // A folder that cannot be written is reported by name.
    dialogs.queueFile(dir.filePath(QStringLiteral("nao/existe.pdf")));
    dlg->savePdf();
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown.first().icon, Dialogs::Icon::Warning);
    QVERIFY2(dialogs.lastText().startsWith(QStringLiteral("Não foi possível gravar o PDF em ")),
             qPrintable(dialogs.lastText()));
    dlg->close();
}

namespace {
QScrollBar* verticalBar(ReportPreview* dlg)
{
    // The first scroll area found inside the preview widget; its vertical bar tells where the view
    // is scrolled.
    return dlg->previewWidget()->findChild<QAbstractScrollArea*>()->verticalScrollBar();
}
QAction* action(ReportPreview* dlg, const char* name)
{
    // Found by object name; null when no action has it.
    return dlg->findChild<QAction*>(QLatin1String(name));
}
} // namespace

// Runs the same checks once through open() and once through construction followed by
// showMaximized().
void TestReportPreview::opensAtTheTopOfPageOneAtFullSizeHoweverShown_data()
{
    QTest::addColumn<bool>("throughOpen");
    QTest::newRow("open()") << true;
    // As the bill window shows the duplicatas: built, then shown maximised.
    QTest::newRow("showMaximized()") << false;
}

// At 100 % on the first showing, scrolled to the top of page 1, with no fit button checked and the
// zoom box telling the zoom the page is drawn at.
void TestReportPreview::opensAtTheTopOfPageOneAtFullSizeHoweverShown()
{
    QFETCH(bool, throughOpen);
    Rows data;
    data.n = 2;
    Report r;
    buildReport(r, data);
    QPointer<ReportPreview> dlg;
    if (throughOpen) {
        dlg = ReportPreview::open(&r, nullptr);
    } else {
        dlg = new ReportPreview(&r, nullptr);
        dlg->showMaximized();
    }
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    // Lets the events queued by showing and laying out run before the zoom and scroll position are
    // read.
    QCoreApplication::processEvents();
    QCOMPARE(dlg->previewWidget()->zoomFactor(), 1.0);
    QCOMPARE(dlg->zoomBox()->currentText(), QStringLiteral("100 %"));
    QCOMPARE(dlg->previewWidget()->currentPage(), 1);
    // Without a bar that can move, being at the top would prove nothing.
    QVERIFY(verticalBar(dlg)->maximum() > 0); // the page is taller than the window
    QCOMPARE(verticalBar(dlg)->value(), verticalBar(dlg)->minimum());
    QVERIFY(!action(dlg, "fitPageAction")->isChecked());
    QVERIFY(!action(dlg, "fitWidthAction")->isChecked());
    // Growing the window later (the window manager maximising it) changes neither.
    dlg->resize(dlg->size() + QSize(40, 60));
    QCoreApplication::processEvents();
    QCOMPARE(dlg->previewWidget()->zoomFactor(), 1.0);
    QCOMPARE(dlg->zoomBox()->currentText(), QStringLiteral("100 %"));
    QCOMPARE(verticalBar(dlg)->value(), verticalBar(dlg)->minimum());
    dlg->close();
}

void TestReportPreview::zoomBoxSpeaksPortuguese()
{
    Rows data;
    data.n = 1;
    Report r;
    buildReport(r, data);
    auto* dlg = ReportPreview::open(&r, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    QComboBox* box = dlg->zoomBox();
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    // Nine levels written with a comma decimal and a space before the sign.
    QCOMPARE(items,
             (QStringList{"12,5 %", "25 %", "50 %", "100 %", "125 %", "150 %", "200 %", "400 %", "800 %"}));
    // Picked from the list.
    box->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // it is emitted here.
    Q_EMIT box->activated(0);
    QCOMPARE(dlg->previewWidget()->zoomFactor(), 0.125);
    QCOMPARE(box->currentText(), QStringLiteral("12,5 %"));
    // Typed, with a comma or without the sign.
    const struct
    {
        const char* typed;
        double zoom;
        const char* shown;
    } typed[] = {{"37,5", 0.375, "37,5 %"}, {"150 %", 1.5, "150 %"}, {"80%", 0.8, "80 %"}};
    for (const auto& t : typed) {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), QString::fromUtf8(t.typed));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(dlg->previewWidget()->zoomFactor(), t.zoom);
        QCOMPARE(box->currentText(), QString::fromUtf8(t.shown));
    }
    dlg->close();
}

// After the zoom buttons and the fit buttons, the box reads the zoom in pt_BR.
void TestReportPreview::zoomBoxFollowsTheButtons()
{
    Rows data;
    data.n = 1;
    Report r;
    buildReport(r, data);
    auto* dlg = ReportPreview::open(&r, nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(dlg));
    QComboBox* box = dlg->zoomBox();
    QToolButton* zoomIn = nullptr;
    for (QToolButton* b : dlg->findChildren<QToolButton*>())
        if (b->autoRepeat() && (!zoomIn || b->x() > zoomIn->x()))
            zoomIn = b; // the zoom buttons repeat; "in" comes after "out"
    QVERIFY(zoomIn);
    // One click in takes the zoom from 1.0 to 1.1, shown as 110 %.
    zoomIn->click();
    QCOMPARE(box->currentText(), ReportPreview::zoomText(dlg->previewWidget()->zoomFactor()));
    QCOMPARE(box->currentText(), QStringLiteral("110 %"));
    action(dlg, "fitPageAction")->trigger();
    QVERIFY(action(dlg, "fitPageAction")->isChecked());
    // Fitting the page gives a factor that depends on the window size, so only the format is
    // checked: the same text zoomText makes, ending in the sign and with no dot.
    const QString fitted = box->currentText();
    QCOMPARE(fitted, ReportPreview::zoomText(dlg->previewWidget()->zoomFactor()));
    QVERIFY2(fitted.endsWith(QStringLiteral(" %")) && !fitted.contains(QLatin1Char('.')), qPrintable(fitted));
    dlg->close();
}

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
