/*
 * Exercises SearchSortModel, a proxy that narrows a source model to the rows matching typed words
 * and orders them by column kinds, and LocateBar, the find field with a row count that drives it.
 * Each test builds a source model, hands it to setSourceModel, calls setSearch, setColumnKind and
 * sort, and reads the first column back through shownNames. Most tests attach a
 * QAbstractItemModelTester before the source is set, so every signal the proxy emits while
 * filtering, sorting and resetting is checked against the model rules. Later tests plug in the
 * keptRow and onlyKeptRowChanged callbacks to decide which row survives a reset of the source.
 */
#include "gui/LocateBar.h"
#include "gui/SearchSortModel.h"

#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using Export::Kind;

namespace {

// Name, CPF/CNPJ, amount, due date, code: what the grids hold, as they show it.
const QList<QStringList> kRows = {
    {QStringLiteral("JOSÉ DA SILVA"), QStringLiteral("12.345.678/0001-90"), QStringLiteral("1.234,56"),
     QStringLiteral("05/01/2024"), QStringLiteral("10")},
    {QStringLiteral("Maria Conceição"), QStringLiteral("987.654.321-00"), QStringLiteral("12.345,00"),
     QStringLiteral("31/12/2023"), QStringLiteral("9")},
    {QStringLiteral("JOSEFA SOUZA"), QStringLiteral("11.222.333/0001-81"), QStringLiteral("99,90"),
     QStringLiteral("01/02/2024"), QStringLiteral("100")},
    {QStringLiteral("ÉRICA ALVES"), QStringLiteral("123.450.000-10"), QStringLiteral("-5,00"),
     QStringLiteral("15/06/2022"), QStringLiteral("2")},
};

// Builds a table with one QStandardItem per string, its column count taken from the first row. An
// empty list gives zero rows and zero columns. The model is parented to the given object, so here
// it is deleted with the proxy.
QStandardItemModel* makeModel(const QList<QStringList>& rows, QObject* parent)
{
    auto* m = new QStandardItemModel(0, rows.isEmpty() ? 0 : int(rows.first().size()), parent);
    for (const QStringList& r : rows) {
        QList<QStandardItem*> items;
        for (const QString& t : r)
            items << new QStandardItem(t);
        m->appendRow(items);
    }
    return m;
}

// The first column of the rows shown, in order.
QStringList shownNames(const SearchSortModel& m)
{
    QStringList out;
    // rowCount and index are the proxy's, so the names come back filtered and in sorted order.
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.index(r, 0).data().toString();
    return out;
}

} // namespace

// Qt Test case: each private slot is one test, and a slot ending in _data supplies the rows that
// QFETCH reads in the slot of the same name.
class TestSearchSortModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        // Short names for the first column of each row, so the expected lists below read as names.
        const QString jose = kRows[0][0], maria = kRows[1][0], josefa = kRows[2][0], erica = kRows[3][0];
        QTest::newRow("nothing typed lists all") << QString() << QStringList{jose, maria, josefa, erica};
        QTest::newRow("blanks only list all")
            << QStringLiteral("   ") << QStringList{jose, maria, josefa, erica};
        QTest::newRow("case and accents aside") << QStringLiteral("jose silva") << QStringList{jose};
        QTest::newRow("words in any order") << QStringLiteral("SILVA José") << QStringList{jose};
        QTest::newRow("part of a word") << QStringLiteral("jos") << QStringList{jose, josefa};
        QTest::newRow("accent typed, none stored") << QStringLiteral("jóséfá") << QStringList{josefa};
        QTest::newRow("cedilla and tilde") << QStringLiteral("CONCEICAO") << QStringList{maria};
        QTest::newRow("accented capital") << QStringLiteral("erica") << QStringList{erica};
        // Typed punctuation is expected to be ignored: "12.345" counts as the digits 12345. Row
        // 0's CNPJ 12345678000190, row 1's amount 1234500 and row 3's CPF 12345000010 contain
        // them; no column of row 2 does.
        QTest::newRow("digits with punctuation")
            << QStringLiteral("12.345") << QStringList{jose, maria, erica};
        QTest::newRow("the same digits bare") << QStringLiteral("12345") << QStringList{jose, maria, erica};
        QTest::newRow("digits across a slash") << QStringLiteral("0001-90") << QStringList{jose};
        QTest::newRow("amount by its digits") << QStringLiteral("9990") << QStringList{josefa};
        QTest::newRow("date as typed") << QStringLiteral("31/12") << QStringList{maria};
        QTest::newRow("words in different columns") << QStringLiteral("silva 1234") << QStringList{jose};
        QTest::newRow("every word must be found") << QStringLiteral("silva souza") << QStringList{};
        // One typed word must sit inside a single column: "silva" is in a name and "12" is in a
        // number, but no one column holds "silva12".
        QTest::newRow("no word spans two columns") << QStringLiteral("silva12") << QStringList{};
        QTest::newRow("nothing found") << QStringLiteral("xyz") << QStringList{};
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        SearchSortModel m;
        // The tester is attached before setSourceModel, so it also checks the signals sent while
        // the source is installed.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setSourceModel(makeModel(kRows, &m));
        m.setSearch(typed);
        QCOMPARE(shownNames(m), found);
        // sourceRowCount counts the source's rows, so it stays 4 whatever the search hides.
        QCOMPARE(m.sourceRowCount(), 4);
    }

    // Typing on from a search looks only among the rows found; deleting letters looks again.
    void typingOnAndBack()
    {
        SearchSortModel m;
        m.setSourceModel(makeModel(kRows, &m));
        const QString steps[] = {QStringLiteral("j"),     QStringLiteral("jo"),   QStringLiteral("jose"),
                                 QStringLiteral("josef"), QStringLiteral("jose"), QStringLiteral("")};
        // Trace: "j", "jo" and "jose" keep rows 0 and 2. "josef" drops row 0, whose name has no f
        // after JOSÉ. Going back to "jose" brings row 0 back, and the empty search shows all four
        // rows again.
        const QList<QStringList> expected = {
            {kRows[0][0], kRows[2][0]}, {kRows[0][0], kRows[2][0]},
            {kRows[0][0], kRows[2][0]}, {kRows[2][0]},
            {kRows[0][0], kRows[2][0]}, {kRows[0][0], kRows[1][0], kRows[2][0], kRows[3][0]}};
        for (int i = 0; i < int(std::size(steps)); ++i) {
            m.setSearch(steps[i]);
            QCOMPARE(shownNames(m), expected.at(i));
        }
    }

    void sortOrders_data()
    {
        QTest::addColumn<int>("column");
        // The kind travels as an int and is cast back with Kind(kind) in sortOrders.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("ascending");
        QTest::newRow("dates as dates")
            << 3 << int(Kind::Date) << QStringList{kRows[3][0], kRows[1][0], kRows[0][0], kRows[2][0]};
        QTest::newRow("amounts as numbers")
            << 2 << int(Kind::Amount) << QStringList{kRows[3][0], kRows[2][0], kRows[0][0], kRows[1][0]};
        // Codes 2, 9, 10 and 100 in numeric order. Compared as text, the order would be 10, 100,
        // 2, 9.
        QTest::newRow("codes as numbers")
            << 4 << int(Kind::Code) << QStringList{kRows[3][0], kRows[1][0], kRows[0][0], kRows[2][0]};
        // The accented É among the E's, not after the Z; lower case beside upper case.
        QTest::newRow("names in Portuguese collation")
            << 0 << int(Kind::Text) << QStringList{kRows[3][0], kRows[0][0], kRows[2][0], kRows[1][0]};
        QTest::newRow("CPF before CNPJ, each by its digits")
            << 1 << int(Kind::Document) << QStringList{kRows[3][0], kRows[1][0], kRows[2][0], kRows[0][0]};
    }
    void sortOrders()
    {
        QFETCH(int, column);
        QFETCH(int, kind);
        QFETCH(QStringList, ascending);
        SearchSortModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.setSourceModel(makeModel(kRows, &m));
        m.setColumnKind(column, Kind(kind));
        m.sort(column, Qt::AscendingOrder);
        QCOMPARE(shownNames(m), ascending);
        m.sort(column, Qt::DescendingOrder);
        QStringList descending = ascending;
        // Descending order must be the exact reverse of ascending, with no ties broken
        // differently.
        std::reverse(descending.begin(), descending.end());
        QCOMPARE(shownNames(m), descending);
        // Sorting by column -1 is expected to put the source order back.
        m.sort(-1, Qt::AscendingOrder);
        QCOMPARE(shownNames(m), (QStringList{kRows[0][0], kRows[1][0], kRows[2][0], kRows[3][0]}));
    }

    // No setColumnKind call here, so this relies on the default kind of a column giving Portuguese
    // collation. Á and Â must sort among the A's, before AZUL, and É among the E's, before ESTER.
    // A plain code-point comparison would put all three after Z.
    void collationOfNames()
    {
        const QStringList names = {QStringLiteral("ZÉLIA"),   QStringLiteral("ÉRICA"),
                                   QStringLiteral("EDUARDO"), QStringLiteral("ABEL"),
                                   QStringLiteral("ÁGUA"),    QStringLiteral("ESTER"),
                                   QStringLiteral("ÂNGELA"),  QStringLiteral("AZUL")};
        QList<QStringList> rows;
        for (const QString& n : names)
            rows << QStringList{n};
        SearchSortModel m;
        m.setSourceModel(makeModel(rows, &m));
        m.sort(0, Qt::AscendingOrder);
        QCOMPARE(shownNames(m),
                 (QStringList{QStringLiteral("ABEL"), QStringLiteral("ÁGUA"), QStringLiteral("ÂNGELA"),
                              QStringLiteral("AZUL"), QStringLiteral("EDUARDO"), QStringLiteral("ÉRICA"),
                              QStringLiteral("ESTER"), QStringLiteral("ZÉLIA")}));
    }

    // A sorted list searched keeps its order, and a searched list sorted keeps its rows.
    void searchAndSortTogether()
    {
        SearchSortModel m;
        m.setSourceModel(makeModel(kRows, &m));
        m.setColumnKind(2, Kind::Amount);
        m.sort(2, Qt::DescendingOrder);
        m.setSearch(QStringLiteral("12345"));
        // Trace: descending by amount gives 12.345,00 (Maria), 1.234,56 (José), 99,90 (Josefa),
        // -5,00 (Érica). The digits 12345 then drop Josefa, whose columns lack them.
        QCOMPARE(shownNames(m), (QStringList{kRows[1][0], kRows[0][0], kRows[3][0]}));
        m.sort(0, Qt::AscendingOrder);
        QCOMPARE(shownNames(m), (QStringList{kRows[3][0], kRows[0][0], kRows[1][0]}));
        // After sorting by name, Érica is shown first and is source row 3. Source row 2 (Josefa)
        // is filtered out, so it has no shown row and maps to -1.
        QCOMPARE(m.sourceRow(0), 3);
        QCOMPARE(m.shownRow(2), -1);
    }

    // A row changed so that it no longer matches stays shown until the search changes; a reset of
    // the source keeps only the row it is told to keep.
    void changedRowStaysUntilSearchChanges()
    {
        SearchSortModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStandardItemModel* source = makeModel(kRows, &m);
        m.setSourceModel(source);
        m.setSearch(QStringLiteral("jose"));
        // Row 0 no longer contains "jose", but the search has not changed, so it stays shown.
        source->item(0, 0)->setText(QStringLiteral("PEDRO DA SILVA"));
        QCOMPARE(shownNames(m), (QStringList{QStringLiteral("PEDRO DA SILVA"), kRows[2][0]}));
        // A trailing blank gives the same words, so the search counts as unchanged and the changed
        // row stays.
        m.setSearch(QStringLiteral("jose "));
        QCOMPARE(shownNames(m), (QStringList{QStringLiteral("PEDRO DA SILVA"), kRows[2][0]}));
        m.setSearch(QStringLiteral("josef"));
        QCOMPARE(shownNames(m), (QStringList{kRows[2][0]}));
        // Going back to "jose" judges row 0 again by its new text, and it no longer matches.
        m.setSearch(QStringLiteral("jose"));
        QCOMPARE(shownNames(m), (QStringList{kRows[2][0]}));
        // A row changed so that it now matches is found by the next search.
        source->item(1, 0)->setText(QStringLiteral("JOSÉ MARIA"));
        // "jose m" extends "jose", yet row 1 is found even though "jose" did not show it. The
        // change in the source makes the search look beyond the rows found before.
        m.setSearch(QStringLiteral("jose m"));
        QCOMPARE(shownNames(m), (QStringList{QStringLiteral("JOSÉ MARIA")}));
    }

    // The source read again (a record saved) shows the kept row whatever it holds, besides the found
    // ones, until the search changes.
    void keptRowThroughReset()
    {
        SearchSortModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringListModel source({QStringLiteral("ANA"), QStringLiteral("BRUNO"), QStringLiteral("ANDRÉ")});
        int kept = -1;
        // keptRow is a callback that returns the source row to keep on a reset, or -1 for none. It
        // is read when the reset happens, so changing kept later steers the next reset.
        m.keptRow = [&kept] { return kept; };
        m.setSourceModel(&source);
        m.setSearch(QStringLiteral("an"));
        QCOMPARE(shownNames(m), (QStringList{QStringLiteral("ANA"), QStringLiteral("ANDRÉ")}));
        kept = 1;
        // setStringList resets the source. Row 1 (now CARLOS) is shown beside the matches although
        // it does not contain "an", because keptRow returns 1.
        source.setStringList({QStringLiteral("ANA"), QStringLiteral("CARLOS"), QStringLiteral("ANDRÉ")});
        QCOMPARE(shownNames(m),
                 (QStringList{QStringLiteral("ANA"), QStringLiteral("CARLOS"), QStringLiteral("ANDRÉ")}));
        kept = -1;
        m.setSearch(QStringLiteral("and"));
        // Changing the search drops the kept row. Going back to the shorter "an" judges every row
        // again, and CARLOS does not match.
        QCOMPARE(shownNames(m), (QStringList{QStringLiteral("ANDRÉ")}));
        m.setSearch(QStringLiteral("an"));
        QCOMPARE(shownNames(m), (QStringList{QStringLiteral("ANA"), QStringLiteral("ANDRÉ")}));
    }

    // A record saved in place changes its row only: it keeps its place in the sort, and the next
    // search judges it by what it holds now.
    void savedInPlaceKeepsItsPlace()
    {
        SearchSortModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringListModel source({QStringLiteral("ANA"), QStringLiteral("BRUNO"), QStringLiteral("ANDRÉ")});
        bool inPlace = true;
        m.keptRow = [] { return 1; };
        // onlyKeptRowChanged tells the proxy whether a reset changed just the kept row; inPlace
        // lets the test switch the answer later.
        m.onlyKeptRowChanged = [&inPlace] { return inPlace; };
        m.setSourceModel(&source);
        m.sort(0, Qt::DescendingOrder);
        QCOMPARE(shownNames(m), (QStringList{"BRUNO", "ANDRÉ", "ANA"}));
        m.setSearch(QStringLiteral("b"));
        // BRUNO becomes ZECA while "b" is searched. ZECA is shown, though it lacks a b, because it
        // is the kept row and the reset is reported as in place.
        source.setStringList({QStringLiteral("ANA"), QStringLiteral("ZECA"), QStringLiteral("ANDRÉ")});
        QCOMPARE(shownNames(m), (QStringList{"ZECA"}));
        m.setSearch(QString());
        QCOMPARE(shownNames(m), (QStringList{"ZECA", "ANDRÉ", "ANA"}));
        m.setSearch(QStringLiteral("ze"));
        QCOMPARE(shownNames(m), (QStringList{"ZECA"}));
        inPlace = false;
        source.setStringList({QStringLiteral("ANA"), QStringLiteral("ZECA"), QStringLiteral("ANDRÉ"),
                              QStringLiteral("ZÉLIA")});
        // With inPlace false, the reset that adds ZÉLIA is treated as a full change. The search
        // "z" then finds both Z names, in the descending sort: ZÉLIA before ZECA.
        m.setSearch(QStringLiteral("z"));
        QCOMPARE(shownNames(m), (QStringList{"ZÉLIA", "ZECA"}));
    }

    void countText_data()
    {
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        // The count groups thousands with a dot and joins the shown and total counts with "de".
        QTest::newRow("thousands") << 37 << 5000 << QStringLiteral("37 de 5.000");
        QTest::newRow("hundred thousand") << 100000 << 100000 << QStringLiteral("100.000 de 100.000");
        QTest::newRow("none") << 0 << 0 << QStringLiteral("0 de 0");
    }
    void countText()
    {
        QFETCH(int, shown);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(LocateBar::countText(shown, total), text);
    }

    // Ctrl+F in the window puts the focus in the field, typing narrows the grid and updates the
    // count, Escape clears both.
    void locateBarKeys()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* view = new QTableView(&window);
        layout->addWidget(view);
        auto* m = new SearchSortModel(&window);
        m->setSourceModel(makeModel(kRows, m));
        view->setModel(m);
        // install attaches the bar to the view and the model, and returns the bar so its count
        // label, field and export button can be read.
        LocateBar* bar = LocateBar::install(view, m, QStringLiteral("Lista"));
        window.show();
        // Key clicks and the Ctrl+F shortcut need the window to be active first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->setFocus();
        QCOMPARE(bar->count()->text(), QStringLiteral("4 de 4"));
        QCOMPARE(bar->exportButton()->text(), QStringLiteral("Exportar…"));
        // The shortcut is sent to the window, not to the field, so focus has to move to the field
        // to pass.
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        // QTRY_VERIFY keeps polling because the focus change may arrive through queued events.
        QTRY_VERIFY(bar->edit()->hasFocus());
        QTest::keyClicks(bar->edit(), QStringLiteral("jose"));
        // view->model() is the SearchSortModel; "jose" leaves JOSÉ DA SILVA and JOSEFA SOUZA.
        QCOMPARE(view->model()->rowCount(), 2);
        QCOMPARE(bar->count()->text(), QStringLiteral("2 de 4"));
        QTest::keyClick(bar->edit(), Qt::Key_Escape);
        QCOMPARE(bar->edit()->text(), QString());
        QCOMPARE(bar->count()->text(), QStringLiteral("4 de 4"));
        // Escape clears the field but must not close the window.
        QVERIFY(window.isVisible());
    }
};

// Generates main with an application object and runs every test slot. The moc include after it is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestSearchSortModel)
#include "tst_searchsortmodel.moc"
