/*
 * Checks where windows are placed. WindowPlacement::fitInto is tested on plain widgets in a fixed
 * area. MainWindow is then tested opening four kinds of child window through factories the test
 * installs, and each child's frame must lie inside the main window's client area, centred across
 * it. main() gives the offscreen platform a 1366×768 screen at 96 DPI before the application is
 * built. init sets up the store fixture with Store::Closed, and cleanup clears every factory so
 * that none carries over to the next test.
 */
#include "TestSupport.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/WindowPlacement.h"
#include "gui/registration/DraweeWindow.h"
#include "store/DataModule.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPointer>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using WindowPlacement::Vertical;

// The windows the main window opens lie inside its client area, between the toolbar and the status
// bar, on the 1366×768 screen the program is laid out for.
class TestWindowPlacement : public TestSupport::StoreFixture
{
    Q_OBJECT

    static QRect area(MainWindow& m) { return WindowPlacement::clientArea(m.clientArea()); }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init() { setUpStore(Store::Closed); }
    void cleanup()
    {
        // The factories are static to MainWindow, so each one a test may have set is reset to
        // empty here.
        for (auto w : {MainWindow::Window::RemittanceSelection, MainWindow::Window::Settings,
                       MainWindow::Window::Drawee, MainWindow::Window::Bill})
            MainWindow::setFactory(w, {});
        tearDownStore();
    }

    void fitInto_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<int>("vertical");
        QTest::addColumn<QRect>("expected");
        // Every row is placed in this area, x from 100 to 700 and y from 50 to 450, the same
        // rectangle that fitInto receives below.
        const QRect area(100, 50, 600, 400);
        // Centred: x = 100 + (600 − 200) / 2 = 300, and y = 50 + (400 − 100) / 2 = 200.
        QTest::newRow("small, centred")
            << QSize(200, 100) << QSize() << int(Vertical::Centre) << QRect(300, 200, 200, 100);
        QTest::newRow("small, at the top")
            << QSize(200, 100) << QSize() << int(Vertical::Top) << QRect(300, 50, 200, 100);
        // Too tall: the height is cut to the area's 400 and the window is placed at the area's
        // top, y 50.
        QTest::newRow("too tall: shortened")
            << QSize(200, 500) << QSize() << int(Vertical::Top) << QRect(300, 50, 200, 400);
        // Too big both ways: the window becomes the area itself.
        QTest::newRow("too wide and tall")
            << QSize(900, 900) << QSize() << int(Vertical::Centre) << QRect(100, 50, 600, 400);
        // A minimum height of 450 beats the area's 400, so the window keeps 450 and starts at the
        // area's top even though it was asked to be centred.
        QTest::newRow("never below its minimum")
            << QSize(200, 500) << QSize(0, 450) << int(Vertical::Centre) << QRect(300, 50, 200, 450);
        // A minimum width of 800 in a 600-wide area overhangs by 100 on each side, so x = 100 −
        // 100 = 0, while y = 50 + (400 − 100) / 2 = 200.
        QTest::newRow("wider than the area: overhangs evenly")
            << QSize(800, 100) << QSize(800, 0) << int(Vertical::Centre) << QRect(0, 200, 800, 100);
    }
    void fitInto()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        QFETCH(int, vertical);
        QFETCH(QRect, expected);
        QWidget w;
        // An invalid QSize in the data means that no minimum is set.
        if (minimum.isValid())
            w.setMinimumSize(minimum);
        w.resize(size);
        // The placement is stored in the data as an int and cast back to Vertical here.
        WindowPlacement::fitInto(&w, QRect(100, 50, 600, 400), Vertical(vertical));
        QCOMPARE(QRect(w.pos(), w.size()), expected);
    }

    // The decoration a window will get counts, so that its frame, not only its inside, fits.
    void decorationCounts()
    {
        QWidget w;
        w.resize(300, 500);
        // The margins take 8 across and 34 down, so the inside may be at most 400 − 34 = 366 tall;
        // across, (600 − 300 − 8) / 2 = 146 centres the frame, and pos is the frame's top-left
        // corner at y 100.
        WindowPlacement::fitInto(&w, QRect(0, 100, 600, 400), Vertical::Top, QMargins(4, 30, 4, 4));
        QCOMPARE(w.size(), QSize(300, 366));
        QCOMPARE(w.pos(), QPoint(146, 100));
    }

    // A window of fixed size gives way as far as its layout allows, and no further.
    void fixedSizeWindowShrinksToItsLayout()
    {
        QWidget w;
        auto* layout = new QVBoxLayout(&w);
        auto* top = new QWidget(&w);
        top->setMinimumSize(250, 120);
        layout->addWidget(top);
        layout->addWidget(new QTableView(&w));
        // Fixed at 400×600 in a 450-high area, the fixed size itself drops to 450 tall, with
        // minimum and maximum still equal.
        w.setFixedSize(400, 600);
        WindowPlacement::fitInto(&w, QRect(0, 0, 800, 450), Vertical::Top);
        QCOMPARE(w.size(), QSize(400, 450));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        // In a 100-high area the window stops at its layout's minimum size hint, which is over 100
        // because the top widget alone needs 120.
        WindowPlacement::fitInto(&w, QRect(0, 0, 800, 100), Vertical::Top);
        QCOMPARE(w.height(), w.minimumSizeHint().height());
        QVERIFY(w.height() > 100);
    }

    // The remittance selection window (980×580 as designed) opens below the toolbar and ends above
    // the status bar; a modal window wider than the area shrinks into it.
    void childWindowsFitInsideTheMainWindow_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QSize>("designed");
        QTest::newRow("remittance selection")
            << int(MainWindow::Window::RemittanceSelection) << QSize(980, 580);
        // The real drawee window: its list asks for every column's width.
        QTest::newRow("drawees") << int(MainWindow::Window::Drawee) << QSize(1108, 448);
        QTest::newRow("settings (dialog)") << int(MainWindow::Window::Settings) << QSize(620, 330);
        // The bill window: fixed at 863×600, taller than the area; its list gives way.
        QTest::newRow("bills (fixed size)") << int(MainWindow::Window::Bill) << QSize(863, 600);
    }
    void childWindowsFitInsideTheMainWindow()
    {
        QFETCH(int, which);
        QFETCH(QSize, designed);
        const auto kind = MainWindow::Window(which);
        // Only the settings window is built as a QDialog, and it is caught by the modal watcher
        // below.
        const bool dialog = kind == MainWindow::Window::Settings;
        QRect seen;
        QPointer<QWidget> opened;
        // The factory keeps the widget it builds in opened, a QPointer that reads as null once the
        // window is deleted; every window is named "child" so the modal watcher can find it.
        MainWindow::setFactory(kind, [&](DataModule& data, QWidget* parent) -> QWidget* {
            // The drawee row uses the real DraweeWindow, so its size comes from its own contents
            // and not from resize.
            if (kind == MainWindow::Window::Drawee) {
                opened = new DraweeWindow(data, parent);
                opened->setObjectName(QStringLiteral("child"));
                return opened;
            }
            QWidget* w = dialog ? new QDialog(parent) : new QWidget(parent);
            w->setObjectName(QStringLiteral("child"));
            w->resize(designed);
            // For bills, a table in a layout lets fitInto lower the fixed height to the layout's
            // minimum, as in fixedSizeWindowShrinksToItsLayout.
            if (kind == MainWindow::Window::Bill) {
                auto* layout = new QVBoxLayout(w);
                layout->addWidget(new QTableView(w));
                w->setFixedSize(designed);
            }
            opened = w;
            return w;
        });
        MainWindow m(*dm);
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        // Only on the offscreen platform does main() set the screen size; on any other platform it
        // is whatever the display has.
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            QCOMPARE(m.screen()->geometry().size(), QSize(1366, 768));
        // This is the rectangle that every child's frame must lie in.
        const QRect client = area(m);
        QVERIFY(client.isValid());
        // The modal ones return when they close: looked at while they show.
        TestSupport::whenModal(QStringLiteral("child"), [&](QWidget* w) {
            seen = w->frameGeometry();
            w->close();
        });
        // The remittance selection window isn't modal, so it is waited for and measured right
        // after it opens.
        if (kind == MainWindow::Window::RemittanceSelection) {
            m.openRemittanceSelection();
            QVERIFY(opened);
            QVERIFY(QTest::qWaitForWindowExposed(opened));
            seen = opened->frameGeometry();
            opened->close();
        } else if (kind == MainWindow::Window::Drawee) {
            m.openDrawees();
        } else if (kind == MainWindow::Window::Bill) {
            m.openBills();
        } else {
            m.openSettings();
        }
        // An invalid rectangle here means that no child was ever shown or caught.
        QVERIFY(seen.isValid());
        QVERIFY2(client.contains(seen), qPrintable(QStringLiteral("%1,%2 %3x%4 not in %5,%6 %7x%8")
                                                       .arg(seen.x())
                                                       .arg(seen.y())
                                                       .arg(seen.width())
                                                       .arg(seen.height())
                                                       .arg(client.x())
                                                       .arg(client.y())
                                                       .arg(client.width())
                                                       .arg(client.height())));
        // Across: centred on the main window.
        QVERIFY(qAbs(seen.center().x() - client.center().x()) <= 2);
        // Only the remittance selection window must start exactly at the client area's top.
        if (kind == MainWindow::Window::RemittanceSelection)
            QCOMPARE(seen.top(), client.top());
        // A Yes is queued for any question shown after the checks, while the main window is
        // destroyed.
        dialogs->queueAnswer(Dialogs::Yes);
    }
};

// The windows are laid out for a 1366×768 screen; the offscreen platform gets one of that size.
int main(int argc, char* argv[])
{
    // The config file must outlive the application, so the temporary directory lives for all of
    // main.
    QTemporaryDir dir;
    // Only a bare offscreen setting is rewritten; any other platform, or an offscreen one already
    // given options, is left alone.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && dir.isValid()) {
        const QString config = dir.filePath("screen.json");
        QFile f(config);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"screens": [{"name": "S1", "x": 0, "y": 0, "width": 1366, "height": 768,
                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        f.close();
        // The platform string gains a configfile option that names the JSON file, encoded as the
        // file system expects.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    }
    QApplication app(argc, argv);
    // Font DPI is fixed at 96, so fonts, and the layout sizes that follow from them, don't change
    // with the screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestWindowPlacement test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_windowplacement.moc"
