// The remittance selection window, driven through its controls.
#include "TestSupport.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/remittance/RemittanceSelectionWindow.h"
#include "gui/remittance/SelectionTable.h"
#include "remittance/RemittanceFixture.h"
#include "store/DataModule.h"

#include <QAbstractItemModelTester>
#include <QCalendarWidget>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

using namespace RemittanceFixture;
using TestSupport::showActive;

class TestRemittanceSelectionWindow : public TestSupport::StoreFixture
{
    Q_OBJECT

    template <class T> static T* child(QWidget& w, const char* name)
    {
        // Finds a child widget of type T by its object name through TestSupport::control.
        return TestSupport::control<T>(&w, name);
    }
    static QLineEdit* edit(QWidget& w, const char* name) { return child<QLineEdit>(w, name); }
    static QPushButton* button(QWidget& w, const char* name) { return child<QPushButton>(w, name); }
    static QTableView* grid(QWidget& w) { return child<QTableView>(w, "gridBills"); }
    static QString cell(QWidget& w, int row, int column)
    {
        return grid(w)->model()->index(row, column).data().toString();
    }
    // The tick of a row is the check state of column 0, the "Gerar Arquivo" column.
    static Qt::CheckState tick(QWidget& w, int row)
    {
        return grid(w)->model()->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>();
    }

    static void setPeriod(QWidget& w, const QString& first, const QString& last)
    {
        edit(w, "edtStartDate")->setText(first);
        edit(w, "edtEndDate")->setText(last);
    }
    static void search(QWidget& w) { button(w, "btnSearch")->click(); }
    // A user types into edtCpfCnpj and leaves it with Tab.
    static void typeCode(QWidget& w, const QString& text)
    {
        // The number is checked when the edit loses focus, so the edit must have focus before
        // typing and Tab must take it away afterwards.
        QLineEdit* e = edit(w, "edtCpfCnpj");
        e->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), e);
        e->clear();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
    }

    // Shortcut to the store's connection for the fixture helpers.
    Connection& db() { return dm->connection; }

    // Company CNPJ 11222333000181 and two drawees; bills 1 to 3 are active with entry dates in
    // March, bill 4 has status "E", bill 5 has status "I", and bill 6 enters on 1 April; a March
    // search lists bills 1 to 3 only.
    void threeBills()
    {
        company(db(), "11222333000181");
        drawee(db(), "1", "ANA COSTA", "12345678909");
        drawee(db(), "2", "BETO LTDA", "11222333000181");
        bill(db(), "1", "NF-1", "01/03/2024", "12345678909",
             {{"VENCIMENTO", "01/04/2024"}, {"VALOR_TITULO", "1234,56"}, {"NOTA_FISCAL", "501"}});
        // Bill 2 is a cheque with its bank fields, which fill the grid's bank columns.
        bill(db(), "2", "200", "15/03/2024", "11222333000181",
             {{"TIPO_TITULO", "CH"},
              {"VALOR_TITULO", "1500"},
              {"COMP", "018"},
              {"BANCO", "001"},
              {"AGENCIA", "1234"},
              {"CHEQUE", "200"},
              {"C3", "5"},
              {"CONTA", "98765"}});
        bill(db(), "3", "300", "31/03/2024", "11222333000181",
             {{"TIPO_TITULO", "NP"}, {"VALOR_TITULO", "99,9"}});
        bill(db(), "4", "400", "15/03/2024", "12345678909", {{"STATUS", "E"}});
        bill(db(), "5", "500", "15/03/2024", "12345678909", {{"STATUS", "I"}});
        bill(db(), "6", "600", "01/04/2024", "12345678909");
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        setUpStore();
        // Creates the output folders under the application folder, which is where the generation
        // writes its files.
        makeOutputFolders(ws->appDir());
    }
    void cleanup()
    {
        // The factory is reset, so a window factory set by a test never reaches the next one.
        MainWindow::setFactory(MainWindow::Window::RemittanceSelection, {});
        tearDownStore();
    }

    void showsItsControls()
    {
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        QCOMPARE(w.windowTitle(), QString("Consulta"));
        QCOMPARE(child<QGroupBox>(w, "gbBillInformation")->title(), QString("Informações do Título"));
        QCOMPARE(child<QGroupBox>(w, "gbEntryPeriod")->title(), QString("Período de Entrada"));
        QCOMPARE(child<QGroupBox>(w, "gbDrawee")->title(), QString("Sacado"));
        // Each group box must contain its controls, not just sit near them.
        QVERIFY(child<QGroupBox>(w, "gbBillInformation")->isAncestorOf(button(w, "btnSearch")));
        QVERIFY(child<QGroupBox>(w, "gbEntryPeriod")->isAncestorOf(edit(w, "edtEndDate")));
        QVERIFY(child<QGroupBox>(w, "gbDrawee")->isAncestorOf(child<QComboBox>(w, "cbSacado")));
        QCOMPARE(button(w, "btnSearch")->text(), QString("search"));
        QCOMPARE(button(w, "btnGenerateFile")->text(), QString("Gerar Arquivo"));
        QCOMPARE(button(w, "btnExit")->text(), QString("Sair"));
        QCOMPARE(child<QLabel>(w, "lblFileModel")->text(), QString("Modelo Arquivo"));
        auto* model = child<QComboBox>(w, "cbFileModel");
        QCOMPARE(model->count(), 2);
        QCOMPARE(model->itemText(0), QString("Padrão"));
        QCOMPARE(model->itemText(1), QString("Cnab"));
        QCOMPARE(model->currentIndex(), 0);
        QVERIFY(!model->isEditable());
        // 14 characters, the length of a CNPJ; a CPF has 11.
        QCOMPARE(edit(w, "edtCpfCnpj")->maxLength(), 14);
        QCOMPARE(child<QComboBox>(w, "cbSacado")->maxVisibleItems(), 8);
        QVERIFY(!child<QComboBox>(w, "cbSacado")->isEditable());
        // Empty date edits that offer a calendar.
        QCOMPARE(edit(w, "edtStartDate")->displayText(), QString("__/__/____"));
        QVERIFY(child<QToolButton>(w, "btnStartDateCalendar")->isVisible());
        QVERIFY(child<QToolButton>(w, "btnEndDateCalendar")->isVisible());

        QStringList headers;
        QHeaderView* h = grid(w)->horizontalHeader();
        // Captions are read in visual order, via logicalIndex, so a moved column would change the
        // list.
        for (int i = 0; i < h->count(); ++i)
            headers << grid(w)->model()->headerData(h->logicalIndex(i), Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"Gerar Arquivo", "Número Título", "Tipo", "Data Entrada", "Vencimento",
                                       "Valor", "Sacado", "Nota Fiscal", "Banco", "Agência", "Conta", "Comp",
                                       "Cheque", "C3", "Status"}));

        // Tab order of the upper area.
        edit(w, "edtStartDate")->setFocus();
        // The later Tab presses only mean something once focus has really reached the first edit.
        QTRY_COMPARE(QApplication::focusWidget(), edit(w, "edtStartDate"));
        const QList<QWidget*> order = {edit(w, "edtEndDate"), edit(w, "edtCpfCnpj"),
                                       child<QComboBox>(w, "cbSacado"), button(w, "btnSearch")};
        for (QWidget* next : order) {
            TestSupport::tab();
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QVERIFY(dialogs->shown.isEmpty());
    }

    void searchShowsItsMessages_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("focused");
        // Icons are stored as ints so they can travel in the data table's columns.
        const int plain = int(Dialogs::Icon::None);
        const int error = int(Dialogs::Icon::Critical);
        QTest::newRow("no first date") << ""
                                       << "31/03/2024"
                                       << "Informe a Data Inicial!" << plain << "edtStartDate";
        QTest::newRow("no last date") << "01/03/2024"
                                      << ""
                                      << "Informe a Data Final!" << plain << "edtEndDate";
        QTest::newRow("no dates") << ""
                                  << ""
                                  << "Informe a Data Inicial!" << plain << "edtStartDate";
        // An empty "focused" column means the test does not check where focus lands.
        QTest::newRow("nothing in the range") << "01/05/2024"
                                              << "31/05/2024"
                                              << "Não Existe Títulos com os Dados Informados!" << plain << "";
        // A start date after the end date is refused with both dates in the message.
        QTest::newRow("first date after the last")
            << "31/03/2024"
            << "01/03/2024"
            << "A data inicial (31/03/2024) é posterior à final (01/03/2024)." << plain << "edtStartDate";
        // An impossible date is an error with the critical icon, not a plain warning.
        QTest::newRow("a date that does not exist")
            << "31/02/2024"
            << "31/03/2024"
            << "'31/02/2024' não é uma data válida" << error << "edtStartDate";
    }
    void searchShowsItsMessages()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, message);
        QFETCH(int, icon);
        QFETCH(QString, focused);
        threeBills();
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        // Focus starts on "Sair", so the check below shows the window moving focus to the date in
        // question.
        button(w, "btnExit")->setFocus();
        setPeriod(w, first, last);
        search(w);
        QCOMPARE(dialogs->texts(), QStringList{message});
        QCOMPARE(int(dialogs->shown.at(0).icon), icon);
        QCOMPARE(dialogs->shown.at(0).buttons, int(Dialogs::Ok));
        // In every case, the grid stays empty.
        QCOMPARE(grid(w)->model()->rowCount(), 0);
        if (!focused.isEmpty())
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit(w, qPrintable(focused))));
    }

    void listsTheBillsInTheGrid()
    {
        threeBills();
        RemittanceSelectionWindow w(*dm);
        // The tester is attached before the window is shown, so it also checks the model while the
        // window fills it.
        QAbstractItemModelTester tester(grid(w)->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        showActive(w);
        // Typed as a user does, through the mask.
        edit(w, "edtStartDate")->setFocus();
        // Only digits are typed; the mask adds the slashes, as the check on the end date shows.
        QTest::keyClicks(edit(w, "edtStartDate"), "01032024");
        QTest::keyClicks(edit(w, "edtEndDate"), "31032024");
        QCOMPARE(edit(w, "edtEndDate")->text(), QString("31/03/2024"));
        search(w);
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(grid(w)->model()->rowCount(), 3);
        // Expected texts of columns 1 to ColumnCount-1 for each bill; bills 2 and 3 show
        // 30/04/2024 as their due date.
        const QStringList expected[3] = {
            {"NF-1", "Duplicata", "01/03/2024", "01/04/2024", "1234,56", "12345678909", "501", "", "", "", "",
             "", "", "A"},
            {"200", "Cheque", "15/03/2024", "30/04/2024", "1500,00", "11222333000181", "", "001", "1234",
             "98765", "018", "200", "5", "A"},
            {"300", "Nota Promissória", "31/03/2024", "30/04/2024", "99,90", "11222333000181", "", "", "", "",
             "", "", "", "A"},
        };
        for (int r = 0; r < 3; ++r) {
            QStringList row;
            for (int c = 1; c < SelectionTable::ColumnCount; ++c)
                row << cell(w, r, c);
            QCOMPARE(row, expected[r]);
            QCOMPARE(tick(w, r), Qt::Checked);
        }

        // The footer: the sum of every row, ticked or not, under "Valor", white on blue.
        auto* total = child<QLabel>(w, "lblTotal");
        // 1234,56 + 1500,00 + 99,90 = 2834,46.
        QCOMPARE(total->text(), QString("2.834,46"));
        grid(w)->setCurrentIndex(grid(w)->model()->index(1, 0));
        grid(w)->setFocus();
        // Space on the current row toggles its tick, and the total stays the same.
        QTest::keyClick(grid(w), Qt::Key_Space);
        QCOMPARE(tick(w, 1), Qt::Unchecked);
        QCOMPARE(total->text(), QString("2.834,46"));
        QHeaderView* h = grid(w)->horizontalHeader();
        // The total label starts at the same screen x as the "Valor" column and is exactly as
        // wide.
        const int amountColumnX =
            h->mapToGlobal(QPoint(h->sectionViewportPosition(SelectionTable::VALOR_TITULO), 0)).x();
        QCOMPARE(total->mapToGlobal(QPoint(0, 0)).x(), amountColumnX);
        QCOMPARE(total->width(), h->sectionSize(SelectionTable::VALOR_TITULO));
        QVERIFY(total->styleSheet().contains("background-color: #0000ff"));
        QVERIFY(total->styleSheet().contains("color: #ffffff"));
        // Widening an earlier column moves "Valor", and the label moves with it.
        h->resizeSection(SelectionTable::NUM_TITULO, h->sectionSize(SelectionTable::NUM_TITULO) + 40);
        QCOMPARE(total->mapToGlobal(QPoint(0, 0)).x(),
                 h->mapToGlobal(QPoint(h->sectionViewportPosition(SelectionTable::VALOR_TITULO), 0)).x());

        // A new search replaces the whole list.
        setPeriod(w, "15/03/2024", "15/03/2024");
        search(w);
        QCOMPARE(grid(w)->model()->rowCount(), 1);
        QCOMPARE(cell(w, 0, SelectionTable::NUM_TITULO), QString("200"));
        QCOMPARE(total->text(), QString("1.500,00"));
    }

    void checksTheTypedNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");
        // Any length other than 11 or 14 gets the combined message.
        QTest::newRow("10 characters") << "1234567890"
                                       << "CNPJ ou CPF Inválido";
        QTest::newRow("12 characters") << "123456789012"
                                       << "CNPJ ou CPF Inválido";
        QTest::newRow("13 characters") << "1234567890123"
                                       << "CNPJ ou CPF Inválido";
        // Eleven characters are checked as a CPF and fourteen as a CNPJ, each by its check digits.
        QTest::newRow("CPF with wrong check digits") << "12345678900"
                                                     << "CPF Inválido";
        QTest::newRow("CNPJ with wrong check digits") << "11222333000180"
                                                      << "CNPJ Inválido";
        // With its dots and dash the CPF is 14 characters long, so it is checked as a CNPJ.
        QTest::newRow("punctuated CPF is checked as a CNPJ") << "123.456.789-09"
                                                             << "CNPJ Inválido";
        QTest::newRow("CPF with a letter") << "123A5678909"
                                           << "CPF Inválido";
        // The same alphanumeric CNPJ ending in 35 passes in takesAnAlphanumericCnpj; this one ends
        // in 36.
        QTest::newRow("alphanumeric CNPJ, wrong check digit") << "12ABC34501DE36"
                                                              << "CNPJ Inválido";
        // The letter cannot be typed there, so 13 characters are left.
        QTest::newRow("letter in a check-digit position") << "12ABC34501DE3A"
                                                          << "CNPJ ou CPF Inválido";
    }
    void checksTheTypedNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        typeCode(w, typed);
        // Exactly one warning; the edit is emptied and keeps focus, and neither a key nor a drawee
        // is chosen.
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown.at(0).text, warning);
        QCOMPARE(dialogs->shown.at(0).icon, Dialogs::Icon::Warning);
        QCOMPARE(dialogs->shown.at(0).buttons, int(Dialogs::Ok));
        QCOMPARE(edit(w, "edtCpfCnpj")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit(w, "edtCpfCnpj")));
        QCOMPARE(w.draweeKey(), QString());
        QCOMPARE(child<QComboBox>(w, "cbSacado")->currentIndex(), -1);
    }

    void linksTheNumberAndTheDraweeBox()
    {
        threeBills();
        // A drawee with status "E" and no document is still listed in the box.
        drawee(db(), "3", "EXCLUIDO", "", {{"STATUS", "E"}});
        const QString unknownCpf = "98765432100"; // valid, but no drawee has it
        // An empty result from checkDraweeKey shows that this number passes the check.
        QCOMPARE(Remittance::checkDraweeKey(unknownCpf), QString());
        bill(db(), "7", "700", "10/03/2024", unknownCpf);
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        auto* box = child<QComboBox>(w, "cbSacado");
        QLineEdit* cpfCnpj = edit(w, "edtCpfCnpj");
        QCOMPARE(box->count(), 3); // every drawee, whatever its status
        QCOMPARE(box->itemText(0), QString("ANA COSTA"));
        QCOMPARE(box->currentIndex(), -1);

        // Choosing a name fills the number.
        box->setCurrentIndex(1);
        // Choosing a drawee fills its number into the edit and makes it the key.
        QCOMPARE(cpfCnpj->text(), QString("11222333000181"));
        QCOMPARE(w.draweeKey(), QString("11222333000181"));
        // Emptying the number clears the box.
        cpfCnpj->clear();
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(w.draweeKey(), QString());
        // A typed number shows its drawee once the edit is left.
        typeCode(w, "12345678909");
        QCOMPARE(box->currentText(), QString("ANA COSTA"));
        QCOMPARE(w.draweeKey(), QString("12345678909"));
        // Of drawee 12345678909's bills, only bill 1 is active and entered in March.
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        QCOMPARE(grid(w)->model()->rowCount(), 1);
        QCOMPARE(cell(w, 0, SelectionTable::NUM_TITULO), QString("NF-1"));
        // A valid number of no drawee is still the key.
        typeCode(w, unknownCpf);
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(w.draweeKey(), unknownCpf);
        search(w);
        QCOMPARE(grid(w)->model()->rowCount(), 1);
        QCOMPARE(cell(w, 0, SelectionTable::NUM_TITULO), QString("700"));
        // Without a drawee, every active bill of the range.
        cpfCnpj->clear();
        search(w);
        // Without a key, the March search lists bills 1, 2, 3 and 7.
        QCOMPARE(grid(w)->model()->rowCount(), 4);
    }

    void enterMovesBetweenTheFields()
    {
        threeBills();
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        setPeriod(w, "01/03/2024", "31/03/2024");
        edit(w, "edtStartDate")->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit(w, "edtStartDate")));
        const QList<QWidget*> order = {edit(w, "edtEndDate"), edit(w, "edtCpfCnpj"),
                                       child<QComboBox>(w, "cbSacado"), button(w, "btnSearch")};
        int i = 0;
        for (QWidget* next : order) {
            // Return and Enter take turns; each moves focus to the next field, even on the last
            // step, which lands on the search button.
            QTest::keyClick(QApplication::focusWidget(), i++ % 2 ? Qt::Key_Enter : Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // The search did not run.
        QVERIFY(dialogs->shown.isEmpty());
        // Neither key ran the search, so no message and no rows.
        QCOMPARE(grid(w)->model()->rowCount(), 0);
    }

    void generatesTheChosenModel_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("file");
        // The model picks the question and the file: an XML named after the company CNPJ in
        // "Pendentes", or a .rem file in "Remessa"; both end in sequence 1.
        QTest::newRow("Padrão") << 0 << "Deseja Gerar Arquivo Padrão para o Zentrafa?"
                                << "Pendentes/11222333000181_1.xml";
        QTest::newRow("Cnab") << 1 << "Deseja Gerar Arquivo Modelo CNAB o Zentrafa?"
                              << "Remessa/Remessa11222333000181_1.rem";
    }
    void generatesTheChosenModel()
    {
        QFETCH(int, model);
        QFETCH(QString, question);
        QFETCH(QString, file);
        threeBills();
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        QCOMPARE(grid(w)->model()->rowCount(), 3);
        child<QComboBox>(w, "cbFileModel")->setCurrentIndex(model);
        dialogs->queueAnswer(Dialogs::Yes);
        button(w, "btnGenerateFile")->click();

        const QString path = QDir::toNativeSeparators(ws->appFile(file));
        // The question, then the result with the file's path, then the closing message.
        QCOMPARE(dialogs->texts(), QStringList({question, "Remessa 1 gerada com 3 títulos:\n" + path,
                                                "Foram Gerados Todos os Arquivos!"}));
        QCOMPARE(dialogs->shown.at(1).icon, Dialogs::Icon::None);
        QCOMPARE(dialogs->shown.at(0).caption, QString("ATENÇÃO"));
        QCOMPARE(dialogs->shown.at(0).icon, Dialogs::Icon::Question);
        QCOMPARE(dialogs->shown.at(0).buttons, int(Dialogs::Yes | Dialogs::No));
        QVERIFY(!w.generating());
        QVERIFY(QFile::exists(ws->appFile(file)));
        // Bills 1 to 3 become "E"; bills 4, 5 and 6 keep their statuses.
        QCOMPARE(billStatuses(db()), QStringList({"1:E", "2:E", "3:E", "4:E", "5:I", "6:A"}));
        QCOMPARE(sequencialNow(db()), QString("1"));
        // After the generation, the grid is empty.
        QCOMPARE(grid(w)->model()->rowCount(), 0);

        // The flag went down: an ordinary search that finds nothing says so again.
        dialogs->clear();
        search(w);
        // The same search again shows the "nothing found" message, which the generation did not
        // leave switched off.
        QCOMPARE(dialogs->texts(), QStringList{"Não Existe Títulos com os Dados Informados!"});
    }

    // Regression: the generation ran on the window's thread, so no window painted until it ended.
    void generationKeepsTheWindowsPaintingButDeaf()
    {
        threeBills();
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        QCOMPARE(grid(w)->model()->rowCount(), 3);
        edit(w, "edtCpfCnpj")->setFocus();

        // Another writer holds the store, so the generation waits until the timer below lets it go.
        Connection other;
        TestSupport::openStore(other, ws->workFile("Quelvaris.db"));
        other.begin();
        bool ranDuringGeneration = false;
        bool waitCursor = false;
        bool closed = true;
        QString typed;
        int shownMeanwhile = -1;
        QTimer::singleShot(0, &w, [&] {
            // Everything inside the timer happens while the generation runs: the wait cursor is
            // set, typing does not reach the edit, clicks on the buttons do nothing, and close()
            // is refused.
            ranDuringGeneration = w.generating();
            waitCursor = QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QTest::keyClicks(edit(w, "edtCpfCnpj"), "1");
            typed = edit(w, "edtCpfCnpj")->text();
            QTest::mouseClick(button(w, "btnGenerateFile"), Qt::LeftButton);
            QTest::mouseClick(button(w, "btnExit"), Qt::LeftButton);
            closed = w.close();
            shownMeanwhile = int(dialogs->shown.size());
            other.rollback();
        });
        dialogs->queueAnswer(Dialogs::Yes);
        button(w, "btnGenerateFile")->click();

        QVERIFY(ranDuringGeneration);
        QVERIFY(waitCursor);
        QCOMPARE(typed, QString());
        QVERIFY(!closed);
        QCOMPARE(shownMeanwhile, 1); // the question only: the second click never reached the button
        QVERIFY(w.isVisible());
        // The wait cursor is gone once the generation ends.
        QVERIFY(!QGuiApplication::overrideCursor());
        const QString file = Paths::pendentesDir() + "/11222333000181_1.xml";
        QCOMPARE(dialogs->texts(),
                 QStringList({"Deseja Gerar Arquivo Padrão para o Zentrafa?",
                              "Remessa 1 gerada com 3 títulos:\n" + QDir::toNativeSeparators(file),
                              "Foram Gerados Todos os Arquivos!"}));
        QCOMPARE(billStatuses(db()), QStringList({"1:E", "2:E", "3:E", "4:E", "5:I", "6:A"}));
        QVERIFY(QFile::exists(file));
        // Input is taken again once the generation is over.
        QTest::keyClicks(edit(w, "edtCpfCnpj"), "1");
        QCOMPARE(edit(w, "edtCpfCnpj")->text(), QString("1"));
    }

    void answeringNoChangesNothing()
    {
        threeBills();
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        dialogs->queueAnswer(Dialogs::No);
        button(w, "btnGenerateFile")->click();
        QCOMPARE(dialogs->texts(), QStringList{"Deseja Gerar Arquivo Padrão para o Zentrafa?"});
        // Answering No assigns no remittance number, changes no status, writes no file, and keeps
        // the rows.
        QCOMPARE(sequencialNow(db()), QString());
        QCOMPARE(billStatuses(db()), QStringList({"1:A", "2:A", "3:A", "4:E", "5:I", "6:A"}));
        QCOMPARE(filesIn(Paths::pendentesDir()), QStringList());
        QCOMPARE(grid(w)->model()->rowCount(), 3);
    }

    void refusesToGenerateWithNothingTicked_data()
    {
        QTest::addColumn<bool>("searched");
        QTest::newRow("empty grid") << false;
        QTest::newRow("rows, none ticked") << true;
    }
    void refusesToGenerateWithNothingTicked()
    {
        QFETCH(bool, searched);
        threeBills();
        // The sequence starts at 12, so a refused generation can be seen not to use up a number.
        sequencial(db(), "12");
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        if (searched) {
            setPeriod(w, "01/03/2024", "31/03/2024");
            search(w);
            // setTicked unticks each row directly, without going through the grid.
            for (int r = 0; r < 3; ++r)
                w.selection->setTicked(r, false);
        }
        dialogs->queueAnswer(Dialogs::Yes);
        button(w, "btnGenerateFile")->click();
        // The question comes first; the refusal only follows the Yes.
        QCOMPARE(dialogs->texts(), QStringList({"Deseja Gerar Arquivo Padrão para o Zentrafa?",
                                                "Não Existe Títulos para Gerar Arquivo!"}));
        QVERIFY(!w.generating());
        QCOMPARE(sequencialNow(db()), QString("12"));
        QCOMPARE(billStatuses(db()), QStringList({"1:A", "2:A", "3:A", "4:E", "5:I", "6:A"}));
        QCOMPARE(filesIn(Paths::pendentesDir()), QStringList());
        // The grid keeps its rows, or stays empty, as before the click.
        QCOMPARE(grid(w)->model()->rowCount(), searched ? 3 : 0);
    }

    void keepsUntickedBillsListed()
    {
        threeBills();
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        grid(w)->setFocus();
        // Unticks bill 300, the third row.
        grid(w)->setCurrentIndex(grid(w)->model()->index(2, 0));
        QTest::keyClick(grid(w), Qt::Key_Space);
        QCOMPARE(tick(w, 2), Qt::Unchecked);
        child<QComboBox>(w, "cbFileModel")->setCurrentIndex(1);
        dialogs->queueAnswer(Dialogs::Yes);
        button(w, "btnGenerateFile")->click();
        QCOMPARE(dialogs->texts(),
                 QStringList(
                     {"Deseja Gerar Arquivo Modelo CNAB o Zentrafa?",
                      "Remessa 1 gerada com 2 títulos:\n" +
                          QDir::toNativeSeparators(Paths::remessaDir() + "/Remessa11222333000181_1.rem")}));
        // The unticked bill 3 stays "A".
        QCOMPARE(billStatuses(db()), QStringList({"1:E", "2:E", "3:A", "4:E", "5:I", "6:A"}));
        // The repeated search lists the bill left behind, ticked again.
        QCOMPARE(grid(w)->model()->rowCount(), 1);
        QCOMPARE(cell(w, 0, SelectionTable::NUM_TITULO), QString("300"));
        QCOMPARE(tick(w, 0), Qt::Checked);
        const QByteArray file = readAll(Paths::remessaDir() + "/Remessa11222333000181_1.rem");
        QCOMPARE(file.count("Remessa01\r\n"), 2);
    }

    // A bill without a number is named by its code; the list has no empty item and no stray comma.
    void listsTheBillsWithoutDrawee()
    {
        threeBills();
        // Bills 7 to 9 belong to a number with no drawee; 8 has an empty number and 9 only blanks,
        // so they are named by their code.
        bill(db(), "7", "777", "20/03/2024", "98765432100");
        bill(db(), "8", "", "21/03/2024", "98765432100");
        bill(db(), "9", "   ", "22/03/2024", "98765432100");
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        // Six rows: bills 1 to 3 and 7 to 9.
        QCOMPARE(grid(w)->model()->rowCount(), 6);
        dialogs->queueAnswer(Dialogs::Yes);
        button(w, "btnGenerateFile")->click();
        const QString leftOut = "Títulos sem Sacado cadastrado não foram incluídos: 777, código 8, código 9";
        QCOMPARE(dialogs->texts(), QStringList({"Deseja Gerar Arquivo Padrão para o Zentrafa?", leftOut,
                                                "Remessa 1 gerada com 3 títulos:\n" +
                                                    QDir::toNativeSeparators(Paths::pendentesDir() +
                                                                             "/11222333000181_1.xml")}));
        // Bills 7 to 9 keep status "A", and the grid lists them alone, 777 first.
        QCOMPARE(billStatuses(db()),
                 QStringList({"1:E", "2:E", "3:E", "4:E", "5:I", "6:A", "7:A", "8:A", "9:A"}));
        QCOMPARE(grid(w)->model()->rowCount(), 3);
        QCOMPARE(cell(w, 0, SelectionTable::NUM_TITULO), QString("777"));
        QVERIFY(!w.generating());

        // Only those bills left: nothing is sent, no number spent, and no claim that all was sent.
        dialogs->clear();
        dialogs->queueAnswer(Dialogs::Yes);
        button(w, "btnGenerateFile")->click();
        // A second try lists the same bills left out, then stops: the sequence stays 1, and
        // "Pendentes" still holds only the first file.
        QCOMPARE(dialogs->texts(), QStringList({"Deseja Gerar Arquivo Padrão para o Zentrafa?", leftOut}));
        QCOMPARE(sequencialNow(db()), QString("1"));
        QCOMPARE(filesIn(Paths::pendentesDir()), QStringList{"11222333000181_1.xml"});
        QCOMPARE(grid(w)->model()->rowCount(), 3);
    }

    void refusesToGenerateWithoutTheCompanyCnpj_data()
    {
        QTest::addColumn<QString>("cnpj");
        QTest::newRow("empty") << "";
        // Blanks count as no CNPJ, the same as an empty value.
        QTest::newRow("blanks") << "   ";
    }
    void refusesToGenerateWithoutTheCompanyCnpj()
    {
        QFETCH(QString, cnpj);
        threeBills();
        // The value goes in as a bound parameter, so the blanks are stored as they are.
        db().exec("UPDATE PARAMETROS SET CNPJ_EMPRESA = ?", {cnpj});
        sequencial(db(), "4");
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        dialogs->queueAnswer(Dialogs::Yes);
        button(w, "btnGenerateFile")->click();
        QCOMPARE(dialogs->texts(), QStringList({"Deseja Gerar Arquivo Padrão para o Zentrafa?",
                                                "Informe o CNPJ da Empresa em Configurações!"}));
        QVERIFY(!w.generating());
        QCOMPARE(sequencialNow(db()), QString("4"));
        QCOMPARE(billStatuses(db()), QStringList({"1:A", "2:A", "3:A", "4:E", "5:I", "6:A"}));
        QCOMPARE(filesIn(Paths::pendentesDir()), QStringList());
        QCOMPARE(grid(w)->model()->rowCount(), 3);
    }

    void reportsAFailedGenerationAndKeepsEverything()
    {
        threeBills();
        sequencial(db(), "12");
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        // A plain file takes the place of the "Pendentes" folder, so writing the XML there fails.
        QVERIFY(QDir(Paths::pendentesDir()).removeRecursively());
        QFile blocker(Paths::pendentesDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        dialogs->queueAnswer(Dialogs::Yes);
        button(w, "btnGenerateFile")->click();
        QCOMPARE(dialogs->shown.size(), 2);
        QCOMPARE(dialogs->shown.at(1).icon, Dialogs::Icon::Critical);
        // Sequence 12 makes the file end in _13; the message starts with its path, and the reason
        // follows after ": ".
        const QString expected = "Não foi possível gravar o arquivo " +
                                 QDir::toNativeSeparators(Paths::pendentesDir() + "/11222333000181_13.xml") +
                                 ": ";
        QVERIFY2(dialogs->shown.at(1).text.startsWith(expected), qPrintable(dialogs->shown.at(1).text));
        QVERIFY(!w.generating());
        // The failure gives the number back and keeps every status and row.
        QCOMPARE(sequencialNow(db()), QString("12"));
        QCOMPARE(billStatuses(db()), QStringList({"1:A", "2:A", "3:A", "4:E", "5:I", "6:A"}));
        QCOMPARE(grid(w)->model()->rowCount(), 3);
    }

    // The error names the bill, so the user can find it.
    void stopsTheSearchAtABillThatDoesNotConvert_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("error");
        QTest::newRow("amount") << "VALOR_TITULO"
                                << "12.50"
                                << "Título 200 (código 2): '12.50' não é um valor numérico válido";
        QTest::newRow("due date") << "VENCIMENTO"
                                  << "31/02/2027"
                                  << "Título 200 (código 2): '31/02/2027' não é uma data válida";
    }
    void stopsTheSearchAtABillThatDoesNotConvert()
    {
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QFETCH(QString, error);
        threeBills();
        // The column name comes from the data table; the stored text cannot be read as a number or
        // as a date.
        db().exec("UPDATE TITULO SET " + column + " = ? WHERE COD_TITULO = 2", {stored});
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        QCOMPARE(dialogs->texts(), QStringList{error});
        QCOMPARE(dialogs->shown.at(0).icon, Dialogs::Icon::Critical);
        // The search stops at bill 2: bill 1, read before it, stays listed with its total, and
        // bill 3 is not listed.
        QCOMPARE(grid(w)->model()->rowCount(), 1);
        QCOMPARE(cell(w, 0, SelectionTable::NUM_TITULO), QString("NF-1"));
        QCOMPARE(child<QLabel>(w, "lblTotal")->text(), QString("1.234,56"));
    }

    void readsTheDraweesAgainWhenShown()
    {
        drawee(db(), "1", "ANA COSTA", "12345678909");
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        QCOMPARE(child<QComboBox>(w, "cbSacado")->count(), 1);
        drawee(db(), "2", "BETO LTDA", "11222333000181");
        // Hiding and showing again reads the drawees anew, so the drawee added meanwhile appears.
        w.hide();
        showActive(w);
        QCOMPARE(child<QComboBox>(w, "cbSacado")->count(), 2);
        QCOMPARE(child<QComboBox>(w, "cbSacado")->itemText(1), QString("BETO LTDA"));
    }

    void calendarFillsTheDate()
    {
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        edit(w, "edtEndDate")->setText("10/02/2024");
        child<QToolButton>(w, "btnEndDateCalendar")->click();
        // The calendar is a child named "calendar"; it opens at the date in the edit and is
        // deleted after a pick.
        auto* cal = w.findChild<QCalendarWidget*>("calendar");
        QVERIFY(cal);
        QVERIFY(cal->isVisible());
        QCOMPARE(cal->selectedDate(), QDate(2024, 2, 10));
        // Emitting clicked stands for a mouse click on that day.
        Q_EMIT cal->clicked(QDate(2024, 3, 15));
        QCOMPARE(edit(w, "edtEndDate")->text(), QString("15/03/2024"));
        QTRY_VERIFY(!w.findChild<QCalendarWidget*>("calendar"));
    }

    // Regression: a date picked from the calendar while the number was being typed moved the focus
    // without checking the number, so the search ran for every drawee while the edit showed one.
    void calendarPickLeavesTheNumberChecked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("valid CPF becomes the key") << "12345678909"
                                                   << "12345678909" << QStringList{};
        QTest::newRow("invalid CPF is refused") << "12345678900"
                                                << "" << QStringList{"CPF Inválido"};
    }
    void calendarPickLeavesTheNumberChecked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QStringList, shown);
        threeBills();
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        QLineEdit* cpfCnpj = edit(w, "edtCpfCnpj");
        cpfCnpj->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(cpfCnpj));
        // The number is typed but the edit is not left; the pick in the calendar must still check
        // it before the search uses it.
        QTest::keyClicks(cpfCnpj, typed);
        child<QToolButton>(w, "btnStartDateCalendar")->click();
        auto* cal = w.findChild<QCalendarWidget*>("calendar");
        QVERIFY(cal);
        Q_EMIT cal->clicked(QDate(2024, 3, 1));
        QCOMPARE(edit(w, "edtStartDate")->text(), QString("01/03/2024"));
        QCOMPARE(dialogs->texts(), shown);
        QCOMPARE(w.draweeKey(), key);
        edit(w, "edtEndDate")->setText("31/03/2024");
        search(w);
        // A refused number leaves no key, so all three March bills are listed; a valid one limits
        // the list to bill 1.
        QCOMPARE(grid(w)->model()->rowCount(), key.isEmpty() ? 3 : 1);
    }

    void takesAnAlphanumericCnpj()
    {
        company(db(), "11222333000181");
        drawee(db(), "1", "ANA COSTA", "12345678909");
        drawee(db(), "2", "NOVA EMPRESA", "12ABC34501DE35");
        bill(db(), "1", "100", "10/03/2024", "12345678909");
        bill(db(), "2", "200", "11/03/2024", "12ABC34501DE35", {{"VALOR_TITULO", "10,5"}});
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        QLineEdit* cpfCnpj = edit(w, "edtCpfCnpj");
        cpfCnpj->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(cpfCnpj));
        QTest::keyClicks(cpfCnpj, "12abc.34501de"); // lower case turned upper; a separator kept as typed
        QCOMPARE(cpfCnpj->text(), QString("12ABC.34501DE"));
        cpfCnpj->clear();
        // The alphanumeric CNPJ passes, is stored in upper case, and selects its drawee.
        typeCode(w, "12abc34501de35");
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(edit(w, "edtCpfCnpj")->text(), QString("12ABC34501DE35"));
        QCOMPARE(child<QComboBox>(w, "cbSacado")->currentText(), QString("NOVA EMPRESA"));
        QCOMPARE(w.draweeKey(), QString("12ABC34501DE35"));
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        QCOMPARE(grid(w)->model()->rowCount(), 1);
        QCOMPARE(cell(w, 0, SelectionTable::NUM_TITULO), QString("200"));
        QCOMPARE(cell(w, 0, SelectionTable::COD_SACADO), QString("12ABC34501DE35"));
        // The drawee column is wide enough for the 14 characters plus 8 pixels.
        QVERIFY(grid(w)->columnWidth(SelectionTable::COD_SACADO) >=
                grid(w)->fontMetrics().horizontalAdvance("12ABC34501DE35") + 8);
        dialogs->queueAnswer(Dialogs::Yes);
        button(w, "btnGenerateFile")->click();
        const QString file = Paths::pendentesDir() + "/11222333000181_1.xml";
        QCOMPARE(dialogs->texts(),
                 QStringList({"Deseja Gerar Arquivo Padrão para o Zentrafa?",
                              "Remessa 1 gerada com 1 título:\n" + QDir::toNativeSeparators(file),
                              "Foram Gerados Todos os Arquivos!"}));
        // Only bill 2 is sent; bill 1 belongs to another drawee and stays "A".
        QCOMPARE(billStatuses(db()), QStringList({"1:A", "2:E"}));
        QVERIFY(readAll(file).contains("12ABC34501DE35"));
    }

    // Regression: the style opened the list over the whole screen and ignored the 8 rows.
    void draweeListShowsEightRows()
    {
        // Thirty drawees named "SACADO 01" to "SACADO 30", with numbers zero-padded to 11 digits.
        for (int i = 1; i <= 30; ++i)
            drawee(db(), QString::number(i), QString("SACADO %1").arg(i, 2, 10, QChar('0')),
                   QString("%1").arg(i, 11, 10, QChar('0')));
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        auto* box = child<QComboBox>(w, "cbSacado");
        QCOMPARE(box->count(), 30);
        box->showPopup();
        QAbstractItemView* view = box->view();
        QTRY_VERIFY(view->isVisible());
        const int rowHeight = view->visualRect(view->model()->index(0, 0)).height();
        QVERIFY(rowHeight > 0);
        // The number of rows shown is the viewport height divided by the row height, and it must
        // be 8.
        QCOMPARE(view->viewport()->height() / rowHeight, 8);
        // The list opens at the box, not over the window's title.
        QVERIFY(view->window()->geometry().top() >= w.geometry().top());
        box->hidePopup();
    }

    // Regression: the total lost its leading digits from a hundred million up.
    void showsLargeAmountsWhole()
    {
        company(db(), "11222333000181");
        drawee(db(), "1", "ANA COSTA", "12345678909");
        // 123456789,00 + 1840,32 = 123458629,32, shown as "123.458.629,32".
        bill(db(), "1", "1", "10/03/2024", "12345678909", {{"VALOR_TITULO", "123456789,00"}});
        bill(db(), "2", "2", "11/03/2024", "12345678909", {{"VALOR_TITULO", "1840,32"}});
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        setPeriod(w, "01/03/2024", "31/03/2024");
        search(w);
        QCOMPARE(grid(w)->model()->rowCount(), 2);
        auto* total = child<QLabel>(w, "lblTotal");
        QCOMPARE(total->text(), QString("123.458.629,32"));
        // Shown whole: the label's text area holds the whole text, and the column holds each amount.
        // (4 pixels of its width are the padding at its right.)
        QVERIFY2(total->width() - 4 - 2 >= total->fontMetrics().horizontalAdvance(total->text()),
                 qPrintable(QString::number(total->width())));
        QTableView* g = grid(w);
        const int valor = g->columnWidth(SelectionTable::VALOR_TITULO);
        QCOMPARE(cell(w, 0, SelectionTable::VALOR_TITULO), QString("123456789,00"));
        QVERIFY(valor >= g->fontMetrics().horizontalAdvance("123456789,00") + 8);

        // Every caption fits its column when it turns bold.
        QFont bold = g->horizontalHeader()->font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        for (int c = 0; c < SelectionTable::ColumnCount; ++c) {
            const QString caption = g->model()->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(g->columnWidth(c) >= metrics.horizontalAdvance(caption) + 8, qPrintable(caption));
        }
    }

    void calendarOpensFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Alt+Down and F4 each open the calendar from the date edit.
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
        QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    }
    void calendarOpensFromTheKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        RemittanceSelectionWindow w(*dm);
        showActive(w);
        QLineEdit* date = edit(w, "edtEndDate");
        date->setText("10/02/2024");
        date->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(date));
        QTest::keyClick(date, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        auto* cal = w.findChild<QCalendarWidget*>("calendar");
        QVERIFY(cal);
        QTRY_VERIFY(cal->isVisible());
        QCOMPARE(cal->selectedDate(), QDate(2024, 2, 10));
        QTRY_VERIFY(cal->isAncestorOf(QApplication::focusWidget()));
        // Right moves from 10 to 11 February, and Down moves a week on, to 18 February.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(cal->selectedDate(), QDate(2024, 2, 18));
        QCOMPARE(date->text(), QString("10/02/2024")); // nothing is taken until Enter
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(date->text(), QString("18/02/2024"));
        QTRY_VERIFY(!w.findChild<QCalendarWidget*>("calendar"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(date));
    }

    void isTheMainWindowsSingleInstance()
    {
        // The factory lets the main window build this window when its command runs.
        MainWindow::setFactory(MainWindow::Window::RemittanceSelection, [](DataModule& data, QWidget* p) {
            return new RemittanceSelectionWindow(data, p);
        });
        MainWindow m(*dm);
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        // Under offscreen, main() gives the screen 1366×768, so the size checks below apply to
        // that screen.
        if (QGuiApplication::platformName() == "offscreen")
            QCOMPARE(m.screen()->geometry().size(), QSize(1366, 768));
        child<QToolButton>(m, "btnGenerateFile")->click();
        QPointer<QWidget> first = m.remittanceSelection();
        QVERIFY(qobject_cast<RemittanceSelectionWindow*>(first.data()));
        QVERIFY(first->isVisible());
        QVERIFY(first->isWindow());
        QVERIFY(!first->isModal());
        // The window is centred horizontally on the main window, within 2 pixels.
        QVERIFY(qAbs(first->frameGeometry().center().x() - m.frameGeometry().center().x()) <= 2);
        // Owned by the main window, so that a click there does not bury it; below the toolbar.
        QCOMPARE(first->parentWidget(), static_cast<QWidget*>(&m));
        QVERIFY(first->windowHandle());
        QCOMPARE(first->windowHandle()->transientParent(), m.windowHandle());
        auto* toolbar = child<QWidget>(m, "toolBar");
        QTRY_VERIFY2(first->frameGeometry().top() >= toolbar->mapToGlobal(QPoint(0, toolbar->height())).y(),
                     qPrintable(QString::number(first->frameGeometry().top())));
        // The whole window frame lies inside the screen's available area.
        QVERIFY(m.screen()->availableGeometry().contains(first->frameGeometry()));
        child<QToolButton>(m, "btnGenerateFile")->click();
        // A second click shows the same window instead of building another.
        QCOMPARE(m.remittanceSelection(), first.data());
        // "Sair" closes and frees it; the next command builds a fresh window with model "Padrão".
        child<QComboBox>(*first, "cbFileModel")->setCurrentIndex(1);
        button(*first, "btnExit")->click();
        // The QPointer turns null once the window is deleted, so "Sair" frees it and does not just
        // hide it.
        QTRY_VERIFY(first.isNull());
        QVERIFY(!m.remittanceSelection());
        child<QToolButton>(m, "btnGenerateFile")->click();
        QVERIFY(m.remittanceSelection());
        QCOMPARE(child<QComboBox>(*m.remittanceSelection(), "cbFileModel")->currentIndex(), 0);
        m.remittanceSelection()->close();
    }
};

// The windows are laid out for a 1366×768 screen; the offscreen platform gets one of that size.
int main(int argc, char* argv[])
{
    // The temporary folder holds the screen file; it is created before QApplication, which reads
    // the platform setting, and lives until main returns.
    QTemporaryDir dir;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && dir.isValid()) {
        const QString config = dir.filePath("screen.json");
        QFile f(config);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"screens": [{"name": "S1", "x": 0, "y": 0, "width": 1366, "height": 768,
                        "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        f.close();
        // The offscreen platform takes its screens from the configfile option.
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    }
    QApplication app(argc, argv);
    // Fonts are measured at 96 DPI, so the widths checked in the tests do not depend on the
    // machine.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestRemittanceSelectionWindow test;
    // Records this source's folder for QFINDTESTDATA, which QTEST_MAIN would otherwise set.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_remittanceselectionwindow.moc"
