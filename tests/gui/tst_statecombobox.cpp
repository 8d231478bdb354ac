/*
 * Checks the state combo box as a form and a user meet it. The list must hold exactly the 28 codes
 * of kCodes, in that order, however often it is shown and even if it was emptied first. Nothing is
 * chosen until a value is set. After setValue, value(), currentText() and the "value" property
 * must agree: a known code is stored in upper case, and an empty or unknown one clears the choice.
 * The open popup shows eight rows below the box with a scroll bar, and a key press that changes
 * the choice emits activated.
 */
#include "TestSupport.h"
#include "gui/StateComboBox.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {
// The expected list, in alphabetical order, is compared whole with the box's items, so any extra,
// missing, repeated or reordered code fails the test.
const QStringList kCodes = {
    QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AM"), QStringLiteral("AP"),
    QStringLiteral("BA"), QStringLiteral("CE"), QStringLiteral("DF"), QStringLiteral("ES"),
    QStringLiteral("FN"), QStringLiteral("GO"), QStringLiteral("MA"), QStringLiteral("MG"),
    QStringLiteral("MS"), QStringLiteral("MT"), QStringLiteral("PA"), QStringLiteral("PB"),
    QStringLiteral("PE"), QStringLiteral("PI"), QStringLiteral("PR"), QStringLiteral("RJ"),
    QStringLiteral("RN"), QStringLiteral("RO"), QStringLiteral("RR"), QStringLiteral("RS"),
    QStringLiteral("SC"), QStringLiteral("SE"), QStringLiteral("SP"), QStringLiteral("TO"),
};

// Reads the item texts in index order, so a comparison catches duplicates and order as well as
// membership; an empty box gives an empty list.
QStringList items(const QComboBox& box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}
} // namespace

class TestStateComboBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    void listsEachCodeOnceHoweverOftenShown()
    {
        QWidget window;
        auto* combo = new StateComboBox(&window);
        QVERIFY(!combo->isEditable());
        // A second show-and-hide round catches a box that adds its codes again each time it is
        // shown.
        for (int round = 0; round < 2; ++round) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Polishing before reading lets any work done at polish time count toward the items
            // read.
            combo->ensurePolished();
            QCOMPARE(items(*combo), kCodes);
            window.hide();
        }
        // Showing the list must not pick a code, so the index stays -1 and the text stays empty.
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->currentText(), QString());
    }

    // A form that emptied the list before showing it (as a designer form may) still gets the codes.
    void emptiedListIsFilledWhenShown()
    {
        StateComboBox combo;
        combo.clear();
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        QCOMPARE(items(combo), kCodes);
        // Filling the list on show must not select anything.
        QCOMPARE(combo.value(), QString());
    }

    // The open list shows eight codes and scrolls to the rest, under the box.
    void openListShowsEightRows()
    {
        QWidget window;
        auto* combo = new StateComboBox(&window);
        // The box sits near the top of a 300-pixel-high window, which leaves room for the popup to
        // open below it.
        combo->move(10, 10);
        window.resize(200, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // With the first code chosen, rows 0 to 7 (AC to ES) are the rows expected in view.
        combo->setValue(QStringLiteral("AC"));
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        // QTRY_VERIFY polls because the popup may only become visible after the event loop has
        // run.
        QTRY_VERIFY(list->isVisible());
        const QRect shown = list->viewport()->rect();
        // Each of the first eight rows must lie wholly inside the viewport, and a failure message
        // names the code that did not.
        for (int row = 0; row < 8; ++row)
            QVERIFY2(shown.contains(list->visualRect(combo->model()->index(row, 0))),
                     qPrintable(kCodes.at(row)));
        // Row 8 (FN) must not overlap the viewport at all, so the list shows eight full rows and
        // no partial ninth.
        QVERIFY(!shown.intersects(list->visualRect(combo->model()->index(8, 0))));
        QVERIFY(list->verticalScrollBar()->isVisible());
        // Under the box, not over it.
        QVERIFY(list->window()->geometry().top() >= combo->mapToGlobal(QPoint(0, combo->height())).y() - 1);
        combo->hidePopup();
    }

    void showsNothingUntilSet()
    {
        StateComboBox combo;
        QCOMPARE(combo.currentIndex(), -1);
        QCOMPARE(combo.value(), QString());
    }

    void valueRoundTrip_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("shown");
        QTest::newRow("code") << "SP"
                              << "SP";
        QTest::newRow("first") << "AC"
                               << "AC";
        QTest::newRow("last") << "TO"
                              << "TO";
        // A lower-case code is accepted and stored in upper case.
        QTest::newRow("lower case stored") << "rj"
                                           << "RJ";
        QTest::newRow("empty") << ""
                               << "";
        // An unknown code clears the choice instead of being added to the list.
        QTest::newRow("unknown") << "XX"
                                 << "";
    }
    void valueRoundTrip()
    {
        QFETCH(QString, given);
        QFETCH(QString, shown);
        StateComboBox combo;
        // Setting MG first means the empty and unknown rows prove that setValue clears an earlier
        // choice rather than leaving the box as it was.
        combo.setValue(QStringLiteral("MG"));
        combo.setValue(given);
        QCOMPARE(combo.value(), shown);
        QCOMPARE(combo.currentText(), shown);
        QCOMPARE(combo.property("value").toString(), shown);
        // No value, known or not, may add items to the list or remove them from it.
        QCOMPARE(items(combo), kCodes);
    }

    void keepsChoiceAcrossShowing()
    {
        StateComboBox combo;
        combo.setValue(QStringLiteral("PE"));
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.hide();
        combo.show();
        QCOMPARE(combo.value(), QStringLiteral("PE"));
    }

    void userChoiceIsSignalled()
    {
        StateComboBox combo;
        combo.setValue(QStringLiteral("AC"));
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.setFocus();
        QSignalSpy activated(&combo, &QComboBox::activated);
        // Down moves from AC to the next item, AL, as a user would; activated must fire exactly
        // once for that change.
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(activated.count(), 1);
        QCOMPARE(combo.value(), QStringLiteral("AL"));
    }
};

QTEST_MAIN(TestStateComboBox)
#include "tst_statecombobox.moc"
