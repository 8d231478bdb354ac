#include "TestSupport.h"
#include "gui/Dialogs.h"
#include "gui/reports/ReportPreview.h"
#include "reports/PdfText.h"
#include "reports/Report.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace Reports;

namespace {
// A report of n pages, one label per page in the detail band.
class Rows : public ReportData
{
public:
    int n = 0;
    int rowCount() const override { return n; }
    int column(const QString&) const override { return 0; }
    QString value(int row, int) const override { return QStringLiteral("Linha%1").arg(row + 1); }
};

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
};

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
    dialogs.queueFile(base);
    dlg->savePdfAction()->trigger();
    QCOMPARE(dialogs.fileRequests.size(), 1);
    QCOMPARE(dialogs.fileRequests.first().caption, QStringLiteral("Salvar PDF"));
    QCOMPARE(dialogs.fileRequests.first().filter, QStringLiteral("Arquivos PDF (*.pdf)"));
    QVERIFY(dialogs.shown.isEmpty());
    const auto pages = PdfText::read(base + QStringLiteral(".pdf"));
    QCOMPARE(pages.size(), 2);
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

QTEST_MAIN(TestReportPreview)
#include "tst_reportpreview.moc"
