// "Localizar", the sort by caption and "Exportar…" as the drawee window, the remittance selection
// and the report windows use them: commands on the found rows, ticks and total following them, and
// the files the exports write.
#include "TestSupport.h"
#include "gui/Dialogs.h"
#include "gui/registration/DraweeWindow.h"
#include "gui/remittance/RemittanceSelectionWindow.h"
#include "gui/remittance/SelectionTable.h"
#include "gui/reports/BillsReportWindow.h"
#include "reports/ListingFixture.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QtTest>

using namespace ListingFixture;
using TestSupport::control;
using TestSupport::press;
using TestSupport::showActive;

namespace {

// Returns the file's bytes, or an empty array when the file cannot be opened, so a missing export
// fails the byte comparison instead of the test stopping.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads column c of every row the grid's model holds, top to bottom, as display text; since the
// grid's own model is read, the result is the rows in the order the user sees them after search
// and sort.
QStringList column(QTableView* grid, int c)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        out << grid->model()->index(r, c).data().toString();
    return out;
}

} // namespace

class TestGridSearchWindows : public TestSupport::StoreFixture
{
    Q_OBJECT

    void drawees()
    {
        // Four drawees; code 3 has status "I", and code 4 has status "E" and no document; the
        // window counts three of the four, as "1 de 3" and the export below show.
        drawee(dm->connection, "1", "MARIA SOUZA", "12345678909");
        drawee(dm->connection, "2", "JOSÉ DA SILVA", "11222333000181");
        drawee(dm->connection, "3", "ÉRICA JOSEFA", "98765432100", "I");
        drawee(dm->connection, "4", "ANTIGO", "", "E");
        // Code 4 becomes PARAMETROS.COD_SACADO, and the parameters query is reopened so the data
        // module reads the changed row before any window is built.
        dm->connection.exec(QStringLiteral("UPDATE PARAMETROS SET COD_SACADO = '4'"));
        dm->parameters->open();
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    // Each test starts from a store built fresh by setUpStore and removed again in cleanup, so
    // records written by one test never reach the next.
    void init() { setUpStore(); }
    void cleanup() { tearDownStore(); }

    // The record edited is the one found, and once saved it stays listed though it no longer
    // matches, until the search changes.
    void editsTheFoundRowAndKeepsItShown()
    {
        drawees();
        DraweeWindow w(*dm);
        showActive(w);
        auto* grid = control<QTableView>(&w, "gridDrawees");
        auto* locate = control<QLineEdit>(&w, "edtLocate");
        // Two words in lower case without the accent find drawee 2 only: the match ignores case
        // and accents, and the words need not be next to each other in the name.
        QTest::keyClicks(locate, "jose silva");
        QCOMPARE(column(grid, 1), QStringList{"JOSÉ DA SILVA"});
        // "1 de 3" counts the rows found against the rows listed without a search.
        QCOMPARE(control<QLabel>(&w, "lblFound")->text(), QStringLiteral("1 de 3"));
        // The search has already moved the query's current record to the row found, so F3 below
        // edits code 2.
        QCOMPARE(w.drawees->field("COD_SACADO").asString(), QStringLiteral("2"));
        press(w, Qt::Key_F3);
        control<QLineEdit>(&w, "edtNome")->setText("PEDRO DA SILVA");
        // F6 saves the edit; the message and both queries prove that only code 2 changed and code
        // 1 kept its name.
        press(w, Qt::Key_F6);
        QCOMPARE(dialogs->lastText(), QStringLiteral("Sacado Cadastrado com Sucesso!"));
        QCOMPARE(dm->connection.scalar("SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = '2'"),
                 QStringLiteral("PEDRO DA SILVA"));
        QCOMPARE(dm->connection.scalar("SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = '1'"),
                 QStringLiteral("MARIA SOUZA"));
        // The renamed record no longer matches "jose silva", yet it stays the only row shown.
        QCOMPARE(column(grid, 1), QStringList{"PEDRO DA SILVA"});
        // Appending a blank leaves the search words unchanged, so the saved row is still kept.
        QTest::keyClicks(locate, " ");
        QCOMPARE(column(grid, 1), QStringList{"PEDRO DA SILVA"});
        // A new word is a new search: the renamed record drops out, and "jose" finds drawee 3,
        // where it begins the second word of the name.
        locate->setText("jose");
        QCOMPARE(column(grid, 1), QStringList{"ÉRICA JOSEFA"});
        // The search moved the current record to the row found: the commands act on it.
        QCOMPARE(w.drawees->field("COD_SACADO").asString(), QStringLiteral("3"));
    }

    // With the search showing no rows, F3 and F4 each show their message instead of starting on a
    // record that is not listed.
    void commandsSeeNoRowWhenNoneIsFound()
    {
        drawees();
        DraweeWindow w(*dm);
        showActive(w);
        QTest::keyClicks(control<QLineEdit>(&w, "edtLocate"), "xyz");
        QCOMPARE(control<QTableView>(&w, "gridDrawees")->model()->rowCount(), 0);
        press(w, Qt::Key_F3);
        QCOMPARE(dialogs->lastText(), QStringLiteral("Não existe Sacados  para Editar!"));
        press(w, Qt::Key_F4);
        QCOMPARE(dialogs->lastText(), QStringLiteral("Não existe Sacados  para Excluir"));
        // Browse state proves that neither key started an edit or a delete.
        QCOMPARE(w.drawees->state(), Query::State::Browse);
    }

    // A click on a caption sorts by it, another click the other way; the rows as shown are what
    // "Exportar…" writes.
    void sortByCaptionAndExportAsShown()
    {
        drawees();
        DraweeWindow w(*dm);
        // Shown and waited for until exposed, because the mouse clicks below need the header laid
        // out on screen.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* grid = control<QTableView>(&w, "gridDrawees");
        QHeaderView* header = grid->horizontalHeader();
        // Clicks the middle of a header section, in the header viewport's coordinates, which is
        // where sectionViewportPosition measures.
        const auto clickCaption = [header](int section) {
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                       header->height() / 2));
        };
        // Ascending by name puts the accented initial "É" before "J", so accented letters sort
        // with their plain letters.
        clickCaption(1);
        QCOMPARE(column(grid, 1), (QStringList{"ÉRICA JOSEFA", "JOSÉ DA SILVA", "MARIA SOUZA"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        clickCaption(1);
        QCOMPARE(column(grid, 1), (QStringList{"MARIA SOUZA", "JOSÉ DA SILVA", "ÉRICA JOSEFA"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // The current record follows the row clicked in the sorted grid.
        grid->setCurrentIndex(grid->model()->index(2, 1));
        QCOMPARE(w.drawees->field("COD_SACADO").asString(), QStringLiteral("3"));

        // All three listed names contain an "a", so the search keeps every row for the export.
        QTest::keyClicks(control<QLineEdit>(&w, "edtLocate"), "a");
        const QString path = ws->workFile("sacados.csv");
        // queueFile answers the next file dialog with this path; fileRequests records each request
        // with its caption.
        dialogs->queueFile(path);
        QTest::mouseClick(control<QPushButton>(&w, "btnExport"), Qt::LeftButton);
        QCOMPARE(dialogs->fileRequests.size(), 1);
        QCOMPARE(dialogs->fileRequests.first().caption, QStringLiteral("Exportar"));
        // The export is UTF-8 with a byte order mark, semicolon-separated with CRLF line ends, has
        // one header line, prints CPF and CNPJ punctuated, and leaves empty fields empty; code 4
        // is not in it.
        QCOMPARE(readAll(path),
                 QByteArray("\xEF\xBB\xBF"
                            "Código;Nome;CPF/CNPJ;Endereço;Bairro;CEP;Cidade;UF;Fone;STATUS\r\n"
                            "1;MARIA SOUZA;123.456.789-09;;;;;;;A\r\n"
                            "2;JOSÉ DA SILVA;11.222.333/0001-81;;;;;;;A\r\n"
                            "3;ÉRICA JOSEFA;987.654.321-00;;;;;;;I\r\n"));
    }

    // Sorted and searched, each tick stays with its bill; the total adds the rows shown.
    void selectionTicksAndTotalFollowTheRows()
    {
        // The window gets its rows straight from setRows, so this test needs no store data.
        RemittanceSelectionWindow w(*dm);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVector<SelectionRow> rows(3);
        const char* numbers[] = {"B-10", "A-2", "C-1"};
        // The three amounts add up to 100000 + 2550 + 99 = 102649 cents, shown as "1.026,49".
        const qint64 cents[] = {100000, 2550, 99};
        const char* drawee[] = {"12345678909", "11222333000181", "12345678909"};
        for (int i = 0; i < 3; ++i) {
            rows[i].numTitulo = QString::fromLatin1(numbers[i]);
            rows[i].tipoTitulo = QStringLiteral("DP");
            // Entry dates run 1 to 3 June and due dates 3 to 1 July, so ascending by due date
            // gives C-1, A-2, B-10, the same order as ascending by value.
            rows[i].dataEntrada = QDate(2024, 6, 1 + i);
            rows[i].vencimento = QDate(2024, 7, 3 - i);
            rows[i].valorCents = cents[i];
            rows[i].codSacado = QString::fromLatin1(drawee[i]);
            rows[i].status = QStringLiteral("A");
        }
        w.selection->setRows(rows);
        auto* grid = control<QTableView>(&w, "gridBills");
        auto* total = control<QLabel>(&w, "lblTotal");
        QCOMPARE(total->text(), QStringLiteral("1.026,49"));

        // Ascending by value: 99 (C-1), 2550 (A-2), 100000 (B-10).
        grid->sortByColumn(SelectionTable::VALOR_TITULO, Qt::AscendingOrder);
        QCOMPARE(column(grid, SelectionTable::NUM_TITULO), (QStringList{"C-1", "A-2", "B-10"}));
        // Unticking the first row shown unticks its bill, not the first bill of the list.
        QVERIFY(grid->model()->setData(grid->model()->index(0, SelectionTable::GERAR), Qt::Unchecked,
                                       Qt::CheckStateRole));
        // View row 0 is C-1, which setRows stored at index 2, so the untick must reach index 2 and
        // leave index 0 ticked.
        QCOMPARE(w.selection->rows().at(2).gerar, false);
        QCOMPARE(w.selection->rows().at(0).gerar, true);
        // The new sort keeps C-1 on top, and its tick is still off there.
        grid->sortByColumn(SelectionTable::VENCIMENTO, Qt::AscendingOrder);
        QCOMPARE(column(grid, SelectionTable::NUM_TITULO), (QStringList{"C-1", "A-2", "B-10"}));
        QCOMPARE(grid->model()->index(0, SelectionTable::GERAR).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Unchecked));

        // The punctuated CPF matches the two bills of drawee 12345678909; the total is 100000 + 99
        // = 100099 cents, "1.000,99", and it counts C-1 though C-1 is unticked.
        QTest::keyClicks(control<QLineEdit>(&w, "edtLocate"), "123.456.789");
        QCOMPARE(column(grid, SelectionTable::NUM_TITULO), (QStringList{"C-1", "B-10"}));
        QCOMPARE(total->text(), QStringLiteral("1.000,99"));
        QCOMPARE(control<QLabel>(&w, "lblFound")->text(), QStringLiteral("2 de 3"));
        // Escape empties the search, and the total goes back to all three rows.
        QTest::keyClick(control<QLineEdit>(&w, "edtLocate"), Qt::Key_Escape);
        QCOMPARE(total->text(), QStringLiteral("1.026,49"));
    }

    // The report's rows with its filters, not the window's grid.
    void reportExportsItsRows()
    {
        // Three bills, two of them type DP; the DP filter keeps 0001 and 0003, which the export
        // prints with the drawee names.
        drawees();
        bill(dm->connection, "1", "0001", "DP", "01/06/2024", "14/06/2024", "1234,5", "12345678909");
        bill(dm->connection, "2", "0002", "CH", "02/06/2024", "15/06/2024", "10", "12345678909");
        bill(dm->connection, "3", "0003", "DP", "03/06/2024", "16/06/2024", "0,05", "11222333000181");
        BillsReportWindow w(*dm);
        // The report window is never shown; the export reads its rows from the filters alone.
        control<QRadioButton>(&w, "rbDuplicata")->setChecked(true);
        const QString path = ws->workFile("titulos.csv");
        dialogs->queueFile(path);
        QTest::mouseClick(control<QPushButton>(&w, "btnExport"), Qt::LeftButton);
        // A successful export shows no message box.
        QCOMPARE(dialogs->shown.size(), 0);
        // An amount stored as "1234,5" is written as "1234,50", with two decimals and no thousands
        // separator.
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF"
                                           "Número;Tipo;Data Entrada;Vencimento;Sacado;Valor\r\n"
                                           "0001;Duplicata;01/06/2024;14/06/2024;MARIA SOUZA;1234,50\r\n"
                                           "0003;Duplicata;03/06/2024;16/06/2024;JOSÉ DA SILVA;0,05\r\n"));
        QVERIFY(!w.preview());

        // The cheque filter with due dates in 2030 matches no bill: the window says so, and
        // fileRequests stays at 1, so no file dialog opened.
        control<QRadioButton>(&w, "rbCheque")->setChecked(true);
        control<QLineEdit>(&w, "edtDueDateFrom")->setText("01/01/2030");
        control<QLineEdit>(&w, "edtDueDateTo")->setText("02/01/2030");
        QTest::mouseClick(control<QPushButton>(&w, "btnExport"), Qt::LeftButton);
        QCOMPARE(dialogs->lastText(), QStringLiteral("Não há registro para Visualização!"));
        QCOMPARE(dialogs->fileRequests.size(), 1);
    }
};

QTEST_MAIN(TestGridSearchWindows)
#include "tst_gridsearch_windows.moc"
