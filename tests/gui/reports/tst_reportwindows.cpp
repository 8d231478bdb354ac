/*
 * Drives the two report filter windows, the bills one and the drawee-by-status one, over a store
 * that StoreFixture builds afresh before each test and tears down after it. initTestCase registers
 * the factories that let MainWindow's reports menu create these windows, and fixture() fills the
 * store with two drawees and three bills. A test sets radio buttons or types dates, clicks
 * Imprimir, then reads the listing's query (its SQL lines and record count), the preview it opened
 * and the messages dialogs recorded. A window runs one listing at a time: its query stays open and
 * its print button disabled until the preview closes.
 */
#include "TestSupport.h"
#include "core/Paths.h"
#include "gui/AppIcon.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/reports/BillsReportWindow.h"
#include "gui/reports/DraweeStatusReportWindow.h"
#include "gui/reports/ReportPreview.h"
#include "reports/ListingFixture.h"
#include "reports/Listings.h"
#include "store/DataModule.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace ListingFixture;
using TestSupport::control;

// StoreFixture supplies the dm, ws and dialogs used throughout.
class TestReportWindows : public TestSupport::StoreFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup() { tearDownStore(); }

    void initialStates();
    void menuOpensANewWindowEveryTimeAndCloseFreesIt();
    void twoWindowsKeepTheirOwnFilters();
    void printWaitsForItsPreview();
    void emptyResultShowsTheMessage();
    void amountThatIsNoNumberStopsBeforeThePreview();
    void unreadableLogoWarnsAndPreviews();
    void datesTypedIntoTheEdits();
    void dateThatIsNoDayIsRefused_data();
    void dateThatIsNoDayIsRefused();
    void reversedRangeIsRefused_data();
    void reversedRangeIsRefused();
    void reportWindowsShowTheProgramIcon();

private:
    void fixture();
};

void TestReportWindows::initTestCase()
{
    TestSupport::initEnvironment();
    // Maps each window kind to a constructor; the menu tests show action 1 opening the bills
    // window and action 0 the status one.
    MainWindow::setFactory(MainWindow::Window::DraweeStatusReport, [](DataModule& data, QWidget* p) {
        return new DraweeStatusReportWindow(data, p);
    });
    MainWindow::setFactory(MainWindow::Window::BillsReport,
                           [](DataModule& data, QWidget* p) { return new BillsReportWindow(data, p); });
}

void TestReportWindows::init()
{
    setUpStore();
}

// Two drawees, the second given an extra argument that sets it apart: the status filter rbActive
// lists one of the two. Three bills: 1 a cheque, 2 and 3 duplicatas; entry dates 01/06, 10/06 and
// 11/06/2024, due dates 14/06, 15/06 and 16/06/2024. The date and type tests count against these.
void TestReportWindows::fixture()
{
    Connection& c = dm->connection;
    drawee(c, QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("12345678909"));
    drawee(c, QStringLiteral("2"), QStringLiteral("Bia"), QStringLiteral("11222333000181"),
           QStringLiteral("I"));
    bill(c, "1", "A1", "CH", "01/06/2024", "14/06/2024", "100,10", "12345678909");
    bill(c, "2", "A2", "DP", "10/06/2024", "15/06/2024", "200", "11222333000181");
    bill(c, "3", "A3", "DP", "11/06/2024", "16/06/2024", "300", "11222333000181");
}

void TestReportWindows::initialStates()
{
    BillsReportWindow t(*dm);
    QCOMPARE(t.windowTitle(), QStringLiteral("Títulos"));
    QCOMPARE(control<QGroupBox>(&t, "gbEntryDate")->title(), QStringLiteral("Data de Entrada"));
    QCOMPARE(control<QGroupBox>(&t, "gbDueDate")->title(), QStringLiteral("Vencimento"));
    QCOMPARE(control<QGroupBox>(&t, "gbType")->title(), QStringLiteral("Tipo"));
    QCOMPARE(t.checkedType(), 3);
    QVERIFY(!control<QCheckBox>(&t, "cbOverdue")->isChecked());
    QCOMPARE(control<QCheckBox>(&t, "cbOverdue")->text(), QStringLiteral("Vencidos"));
    // Separators and spaces are removed first, so an edit showing only its mask counts as empty.
    for (const char* name : {"edtEntryDateFrom", "edtEntryDateTo", "edtDueDateFrom", "edtDueDateTo"})
        QVERIFY(control<QLineEdit>(&t, name)->text().remove(QLatin1Char('/')).trimmed().isEmpty());
    QCOMPARE(control<QPushButton>(&t, "btnPrint")->text(), QStringLiteral("Imprimir"));
    QCOMPARE(control<QPushButton>(&t, "btnCancel")->text(), QStringLiteral("Cancelar"));
    const QStringList types{QStringLiteral("Cheque"), QStringLiteral("Duplicata"),
                            QStringLiteral("Nota Promissória"), QStringLiteral("Todos")};
    QStringList shown;
    for (const char* name : {"rbCheque", "rbDuplicata", "rbPromissoryNote", "rbAll"})
        shown << control<QRadioButton>(&t, name)->text();
    QCOMPARE(shown, types);

    DraweeStatusReportWindow s(*dm);
    QCOMPARE(s.windowTitle(), QStringLiteral("Sacados por Status"));
    QCOMPARE(control<QGroupBox>(&s, "gbStatus")->title(), QStringLiteral("Status Sacado"));
    // No status is ticked at first.
    QCOMPARE(s.checkedStatus(), -1);
    QCOMPARE(s.listing()->report.title, QStringLiteral("Relatório Sacados"));
    // Only the status listing carries a report title from the start.
    QCOMPARE(t.listing()->report.title, QString());
}

void TestReportWindows::menuOpensANewWindowEveryTimeAndCloseFreesIt()
{
    MainWindow m(*dm);
    m.show();
    // Actions 1, 1, 0 open two bills windows and then the status one, in that order in the list.
    m.reportsMenu()->actions().at(1)->trigger();
    m.reportsMenu()->actions().at(1)->trigger();
    m.reportsMenu()->actions().at(0)->trigger();
    const auto subs = m.clientArea()->subWindowList();
    QCOMPARE(subs.size(), 3);
    QPointer<QWidget> first = subs.at(0)->widget();
    QVERIFY(qobject_cast<BillsReportWindow*>(first.data()));
    QVERIFY(qobject_cast<BillsReportWindow*>(subs.at(1)->widget()));
    QVERIFY(qobject_cast<DraweeStatusReportWindow*>(subs.at(2)->widget()));
    // Fixed border, no maximise button.
    QVERIFY(!(subs.at(0)->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(subs.at(0)->windowFlags() & Qt::WindowMinimizeButtonHint);
    // Equal minimum and maximum sizes keep the sub-window from being resized.
    QCOMPARE(subs.at(0)->minimumSize(), subs.at(0)->maximumSize());
    // Cancel closes the window and frees its widget, which the guarded pointer shows; the list
    // shrinks to 2.
    QTest::mouseClick(control<QPushButton>(first, "btnCancel"), Qt::LeftButton);
    QTRY_VERIFY(!first);
    QTRY_COMPARE(m.clientArea()->subWindowList().size(), 2);
    m.clientArea()->closeAllSubWindows();
    dialogs->queueAnswer(Dialogs::Yes);
}

void TestReportWindows::twoWindowsKeepTheirOwnFilters()
{
    fixture();
    BillsReportWindow a(*dm);
    BillsReportWindow b(*dm);
    a.show();
    b.show();
    // Each window keeps its own type: the cheque filter finds bill 1 only, the duplicata filter
    // bills 2 and 3.
    control<QRadioButton>(&a, "rbCheque")->setChecked(true);
    control<QRadioButton>(&b, "rbDuplicata")->setChecked(true);
    QTest::mouseClick(control<QPushButton>(&a, "btnPrint"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(&b, "btnPrint"), Qt::LeftButton);
    QVERIFY(a.preview() && b.preview());
    QVERIFY(a.preview() != b.preview());
    QCOMPARE(a.listing()->query()->recordCount(), 1);
    QCOMPARE(b.listing()->query()->recordCount(), 2);
    // The fourth SQL line is the type condition, built separately for each window.
    QCOMPARE(a.listing()->query()->sql().at(3), QStringLiteral(" AND TIPO_TITULO = 'CH' "));
    QCOMPARE(b.listing()->query()->sql().at(3), QStringLiteral(" AND TIPO_TITULO = 'DP' "));
    QCOMPARE(a.preview()->previewWidget()->pageCount(), 1);
    // The title band holds each window's caption.
    QCOMPARE(a.listing()->report.element(QStringLiteral("title"))->text, QStringLiteral("Títulos"));
    a.preview()->close();
    b.preview()->close();
    QTRY_VERIFY(!a.preview() && !b.preview());
    // Closing a preview closes its window's query too.
    QVERIFY(!a.listing()->query()->isOpen());
    QVERIFY(dialogs->shown.isEmpty());
}

void TestReportWindows::printWaitsForItsPreview()
{
    fixture();
    DraweeStatusReportWindow s(*dm);
    s.show();
    auto* printButton = control<QPushButton>(&s, "btnPrint");
    control<QRadioButton>(&s, "rbActive")->setChecked(true);
    QTest::mouseClick(printButton, Qt::LeftButton);
    QPointer<ReportPreview> p = s.preview();
    QVERIFY(p);
    QVERIFY(p->isMaximized());
    QCOMPARE(p->previewWidget()->zoomFactor(), 1.0);
    // While the preview is open the print button is off and the query stays open.
    QVERIFY(!printButton->isEnabled());
    QVERIFY(s.listing()->query()->isOpen());
    QCOMPARE(s.listing()->query()->recordCount(), 1);
    // Another filter while the preview shows changes nothing until it closes.
    s.print();
    QCOMPARE(s.preview(), p.data());
    p->close();
    QTRY_VERIFY(!p);
    QVERIFY(printButton->isEnabled());
    QVERIFY(!s.listing()->query()->isOpen());
    // Next run with another choice starts from a clean filter line.
    control<QRadioButton>(&s, "rbAll")->setChecked(true);
    // With rbAll both drawees are listed; the earlier status condition is not carried over.
    QTest::mouseClick(printButton, Qt::LeftButton);
    QVERIFY(s.preview());
    QCOMPARE(s.listing()->query()->recordCount(), 2);
    s.preview()->close();
}

void TestReportWindows::emptyResultShowsTheMessage()
{
    // A drawee and no bills: the listing is empty, so only the plain Ok message shows, with no
    // icon, and nothing stays open.
    drawee(dm->connection, QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("12345678909"));
    BillsReportWindow t(*dm);
    t.show();
    QTest::mouseClick(control<QPushButton>(&t, "btnPrint"), Qt::LeftButton);
    QCOMPARE(dialogs->texts(), QStringList{QStringLiteral("Não há registro para Visualização!")});
    QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::None);
    QCOMPARE(dialogs->shown.first().buttons, int(Dialogs::Ok));
    QVERIFY(!t.preview());
    QVERIFY(!t.listing()->query()->isOpen());
    QVERIFY(control<QPushButton>(&t, "btnPrint")->isEnabled());
}

void TestReportWindows::amountThatIsNoNumberStopsBeforeThePreview()
{
    fixture();
    // A fourth bill whose amount is text: the run stops with a message naming the value, the
    // bill's number and its code, before any preview.
    bill(dm->connection, "9", "Z9", "NP", "01/06/2024", "01/07/2024", "dez reais", "12345678909");
    BillsReportWindow t(*dm);
    t.show();
    QTest::mouseClick(control<QPushButton>(&t, "btnPrint"), Qt::LeftButton);
    QCOMPARE(dialogs->texts(),
             QStringList{QStringLiteral("O valor \"dez reais\" do título Z9 (código 9) não é um número.")});
    QVERIFY(!t.preview());
    QVERIFY(!t.listing()->query()->isOpen());
}

void TestReportWindows::unreadableLogoWarnsAndPreviews()
{
    fixture();
    // A file named like a logo but holding text, set as the logo in the settings: one warning
    // names it in native form, and the preview still opens, without an image.
    const QString logo = ws->appFile(QStringLiteral("logo.jpg"));
    QFile f(logo);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("nada de imagem");
    f.close();
    logoSetting(Paths::iniFile(), logo);
    DraweeStatusReportWindow s(*dm);
    s.show();
    QTest::mouseClick(control<QPushButton>(&s, "btnPrint"), Qt::LeftButton);
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Warning);
    QVERIFY2(dialogs->lastText().contains(QDir::toNativeSeparators(logo)), qPrintable(dialogs->lastText()));
    QVERIFY(s.preview());
    QVERIFY(s.listing()->report.element(QStringLiteral("logo"))->image.isNull());
    s.preview()->close();
}

void TestReportWindows::datesTypedIntoTheEdits()
{
    fixture();
    BillsReportWindow t(*dm);
    TestSupport::showActive(t);
    // Entry dates 10/06 to 11/06/2024 keep bills 2 and 3.
    TestSupport::retype(control<QLineEdit>(&t, "edtEntryDateFrom"), QStringLiteral("10062024"));
    TestSupport::retype(control<QLineEdit>(&t, "edtEntryDateTo"), QStringLiteral("11062024"));
    // Only one bound of the due date: no due-date condition.
    TestSupport::retype(control<QLineEdit>(&t, "edtDueDateFrom"), QStringLiteral("16062024"));
    QTest::mouseClick(control<QPushButton>(&t, "btnPrint"), Qt::LeftButton);
    QVERIFY(t.preview());
    QCOMPARE(t.listing()->query()->recordCount(), 2);
    // The sixth SQL line, the due-date condition, stays empty because only one bound is given.
    QCOMPARE(t.listing()->query()->sql().at(5), QString());
    t.preview()->close();
    QTRY_VERIFY(!t.preview());
    // The window must be active again for the next typing to reach its edit.
    t.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&t));
    // Emptied again, the edit holds no date: no entry-date condition.
    TestSupport::retype(control<QLineEdit>(&t, "edtEntryDateTo"), QString());
    QTest::mouseClick(control<QPushButton>(&t, "btnPrint"), Qt::LeftButton);
    QVERIFY(t.preview());
    QCOMPARE(t.listing()->query()->recordCount(), 3);
    QVERIFY(dialogs->shown.isEmpty());
    t.preview()->close();
}

void TestReportWindows::dateThatIsNoDayIsRefused_data()
{
    // Each row names the edit and the digits typed into it.
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::newRow("31 February") << "edtEntryDateFrom"
                                 << "31022026";
    QTest::newRow("month 13") << "edtEntryDateTo"
                              << "01132026";
    QTest::newRow("half typed") << "edtDueDateFrom"
                                << "1006";
    QTest::newRow("29 February of a common year") << "edtDueDateTo"
                                                  << "29022025";
}

// Left holding no real date, an edit says so and keeps the focus; "Imprimir" lists nothing until it
// is put right.
void TestReportWindows::dateThatIsNoDayIsRefused()
{
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    fixture();
    BillsReportWindow t(*dm);
    TestSupport::showActive(t);
    auto* e = control<QLineEdit>(&t, qPrintable(edit));
    TestSupport::retype(e, typed);
    // Tab leaves the edit, which is when the date is checked; the warning comes through the event
    // loop, hence the wait.
    TestSupport::tab();
    QTRY_COMPARE(dialogs->texts(), QStringList{QStringLiteral("Data inválida")});
    QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Warning);
    QCOMPARE(dialogs->shown.first().caption, QStringLiteral("Aviso"));
    QCOMPARE(QApplication::focusWidget(), e);

    // A click on "Imprimir" leaves the edit too: one more message, and no run.
    QTest::mouseClick(control<QPushButton>(&t, "btnPrint"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(!t.preview());
    // Two messages in all: the click left the edit again, and no preview opened.
    QCOMPARE(dialogs->texts(), QStringList(2, QStringLiteral("Data inválida")));
    QCOMPARE(QApplication::focusWidget(), e);

    // Put right, it is left in silence and the run starts.
    TestSupport::retype(e, QStringLiteral("10062024"));
    TestSupport::tab();
    QCoreApplication::processEvents();
    QCOMPARE(dialogs->shown.size(), 2);
    // Valid now, the edit lets the focus go and no third message appears.
    QVERIFY(QApplication::focusWidget() != e);
    QTest::mouseClick(control<QPushButton>(&t, "btnPrint"), Qt::LeftButton);
    QVERIFY(t.preview());
    QCOMPARE(dialogs->shown.size(), 2);
    t.preview()->close();
}

// The report windows inside the main window carry the program's icon, not Qt's.
void TestReportWindows::reportWindowsShowTheProgramIcon()
{
    // Installs the program icon that the sub-windows are compared against at 16 by 16.
    AppIcon::install();
    MainWindow m(*dm);
    m.show();
    m.reportsMenu()->actions().at(0)->trigger();
    m.reportsMenu()->actions().at(1)->trigger();
    const QImage expected = AppIcon::icon().pixmap(16, 16).toImage();
    QVERIFY(!expected.isNull());
    const auto subs = m.clientArea()->subWindowList();
    QCOMPARE(subs.size(), 2);
    for (QMdiSubWindow* sub : subs)
        QCOMPARE(sub->windowIcon().pixmap(16, 16).toImage(), expected);
    QCOMPARE(m.windowIcon().pixmap(16, 16).toImage(), expected);
    m.clientArea()->closeAllSubWindows();
    dialogs->queueAnswer(Dialogs::Yes);
    // The application-wide icon is set back to none as the test ends.
    QApplication::setWindowIcon(QIcon());
}

void TestReportWindows::reversedRangeIsRefused_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Once for the entry dates, once for the due dates.
    QTest::newRow("entry") << "edtEntryDateFrom"
                           << "edtEntryDateTo";
    QTest::newRow("due") << "edtDueDateFrom"
                         << "edtDueDateTo";
}

// A first date after the last would list nothing: the window says which dates, as the remittance
// selection does, and runs nothing.
void TestReportWindows::reversedRangeIsRefused()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    fixture();
    BillsReportWindow t(*dm);
    TestSupport::showActive(t);
    // From 02/01/2024 to 01/01/2024: the start is a day after the end.
    TestSupport::retype(control<QLineEdit>(&t, qPrintable(from)), QStringLiteral("02012024"));
    TestSupport::retype(control<QLineEdit>(&t, qPrintable(to)), QStringLiteral("01012024"));
    QTest::mouseClick(control<QPushButton>(&t, "btnPrint"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QVERIFY(!t.preview());
    QCOMPARE(dialogs->texts(),
             QStringList{QStringLiteral("A data inicial (02/01/2024) é posterior à final (01/01/2024).")});
    // Focus goes back to the first date of the range.
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(&t, qPrintable(from)));

    // The same day at both ends is a range of one day.
    TestSupport::retype(control<QLineEdit>(&t, qPrintable(to)), QStringLiteral("02012024"));
    QTest::mouseClick(control<QPushButton>(&t, "btnPrint"), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCOMPARE(dialogs->texts().size(), 2);
    QCOMPARE(dialogs->texts().last(), QStringLiteral("Não há registro para Visualização!"));
}

QTEST_MAIN(TestReportWindows)
#include "tst_reportwindows.moc"
