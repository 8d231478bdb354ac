/*
 * Drives BillWindow with keys, clicks and typed text against a seeded test store, then checks what
 * the window shows, which dialogs it raises and what reaches the TITULO and PARAMETROS tables.
 * Each test seeds the store, opens the window with openWindow, and works it through F2 to F7 and
 * the form buttons. Dialogs are scripted: an answer must be queued before the action that asks,
 * and dialogs->texts() lists every message shown since the last clear(). The window is held in a
 * QPointer, so cleanup can delete it even after F7 has made it destroy itself.
 */
#include "TestSupport.h"
#include "core/Locale.h"
#include "gui/Dialogs.h"
#include "gui/registration/BillWindow.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using Values = QHash<QString, QString>;

// A helper's failed check ends the test, not only the helper.
namespace {

const QString kAlfaCnpj = QStringLiteral("11222333000181"); // COD_SACADO 7, first of the list
const QString kBetaCpf = QStringLiteral("12345678909");     // COD_SACADO 8
const QString kInativoCpf = QStringLiteral("11144477735");  // valid, but the drawee is inactive

// Today's date in the application's date format. New bills, and edited bills with no stored date,
// are expected to show it as their entry date.
QString today()
{
    return Locale::formatDate(QDate::currentDate());
}

// Strips the slashes, so 05/01/2026 becomes 05012026, which is how a date is typed into the masked
// date edits.
QString digits(QString s)
{
    return s.remove(QLatin1Char('/'));
}

} // namespace

class TestBillWindow : public TestSupport::StoreFixture
{
    Q_OBJECT

    QPointer<BillWindow> win;

    // Runs SQL on the store connection directly, around the window, both to seed rows and to read
    // back what the window wrote.
    void exec(const QString& sql, const QVariantList& params = {}) { dm->connection.exec(sql, params); }
    QString scalar(const QString& sql, const QVariantList& params = {})
    {
        return dm->connection.scalar(sql, params);
    }
    // COALESCE turns NULL into empty text, so a column never written compares equal to QString().
    // The column name is pasted into the SQL, so it can also be an expression.
    QString billColumn(const QString& code, const QString& column)
    {
        return scalar(QStringLiteral("SELECT COALESCE(%1, '') FROM TITULO WHERE COD_TITULO = ?").arg(column),
                      {code});
    }

    void addDrawee(const QString& code, const QString& name, const QString& cpf, const QString& status)
    {
        exec("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) VALUES (?, ?, ?, ?)",
             {code, name, cpf, status});
    }
    // Column names, placeholders and values are built in a single pass over the hash, so they stay
    // lined up whatever order the hash yields; columns not in the hash are not set by the insert.
    void addBill(const Values& v)
    {
        QStringList names;
        QVariantList values;
        QStringList marks;
        for (auto it = v.begin(); it != v.end(); ++it) {
            names << it.key();
            values << it.value();
            marks << QStringLiteral("?");
        }
        exec(QStringLiteral("INSERT INTO TITULO (%1) VALUES (%2)").arg(names.join(','), marks.join(',')),
             values);
    }

    // Three active bills (a duplicata, a cheque and a promissory note, in that order) and two that
    // the window never lists; the drawee list with drawees the CPF/CNPJ checks tell apart.
    void seed(bool bills = true)
    {
        // The bill counter is set to 41, so the first bill begun with F2 is expected to get code
        // 42 and the next one 43.
        exec("UPDATE PARAMETROS SET COD_TITULO = '41'");
        // Drawees 7 and 8 are active with valid numbers. 9 has a valid number but is inactive. 10
        // and 11 are active but have wrong check digits. 12 has nine digits, a length that is
        // neither CPF nor CNPJ. 13 has status E and no number.
        addDrawee("7", "ALFA COMERCIO DE PECAS LTDA", kAlfaCnpj, "A");
        addDrawee("8", "BETA MARIA DA SILVA", kBetaCpf, "A");
        addDrawee("9", "GAMA INATIVO", kInativoCpf, "I");
        addDrawee("10", "CPF COM DIGITO ERRADO", "12345678900", "A");
        addDrawee("11", "CNPJ COM DIGITO ERRADO", "11222333000180", "A");
        addDrawee("12", "NUMERO CURTO", "123456789", "A");
        addDrawee("13", "DELTA EXCLUIDO", "", "E");
        // seed(false) stops here, so the store has drawees but no bills, which empties the
        // listing.
        if (!bills)
            return;
        // The duplicata carries its nota fiscal, which is how the tests see the duplicata group's
        // contents when browsing.
        addBill({{"COD_TITULO", "1"},
                 {"NUM_TITULO", "DP-100"},
                 {"TIPO_TITULO", "DP"},
                 {"DATA_ENTRADA", "05/01/2026"},
                 {"VENCIMENTO", "05/02/2026"},
                 {"VALOR_TITULO", "1500"},
                 {"NOTA_FISCAL", "NF100"},
                 {"STATUS", "A"},
                 {"CPF_CNPJ", kAlfaCnpj},
                 {"COD_SACADO", "7"}});
        // The cheque fills the six cheque-group columns, and its CHEQUE value equals its
        // NUM_TITULO (555).
        addBill({{"COD_TITULO", "2"},
                 {"NUM_TITULO", "555"},
                 {"TIPO_TITULO", "CH"},
                 {"DATA_ENTRADA", "06/01/2026"},
                 {"VENCIMENTO", "06/03/2026"},
                 {"VALOR_TITULO", "250,5"},
                 {"COMP", "018"},
                 {"BANCO", "001"},
                 {"AGENCIA", "1234"},
                 {"CONTA", "98765"},
                 {"CHEQUE", "555"},
                 {"C3", "7"},
                 {"STATUS", "A"},
                 {"CPF_CNPJ", kBetaCpf},
                 {"COD_SACADO", "8"}});
        addBill({{"COD_TITULO", "3"},
                 {"NUM_TITULO", "NP-9"},
                 {"TIPO_TITULO", "NP"},
                 {"DATA_ENTRADA", "10/01/2026"},
                 {"VENCIMENTO", "10/04/2026"},
                 {"VALOR_TITULO", "99,9"},
                 {"STATUS", "A"},
                 {"CPF_CNPJ", kBetaCpf},
                 {"COD_SACADO", "8"}});
        addBill({{"COD_TITULO", "4"},
                 {"NUM_TITULO", "EXCLUIDO"},
                 {"TIPO_TITULO", "DP"},
                 {"STATUS", "I"},
                 {"CPF_CNPJ", kBetaCpf}});
        addBill({{"COD_TITULO", "5"},
                 {"NUM_TITULO", "ENVIADO"},
                 {"TIPO_TITULO", "DP"},
                 {"STATUS", "E"},
                 {"CPF_CNPJ", kBetaCpf},
                 {"REMESSA", "1"}});
    }

    void openWindow()
    {
        // A new window per test; win is a QPointer, so it becomes null if the window deletes
        // itself.
        win = new BillWindow(*dm);
        TestSupport::showActive(*win);
    }

    // Looks a control up by object name inside the window; every helper below goes through it.
    template <class T> T* w(const char* name) { return TestSupport::control<T>(win, name); }
    QLineEdit* edit(const char* name) { return w<QLineEdit>(name); }
    QAction* action(const char* name) { return w<QAction>(name); }
    QWidget* focused() const { return QApplication::focusWidget(); }

    void press(Qt::Key key) { TestSupport::press(*win, key); }

    // Focuses the edit the way a click does, empties it and types the text.
    void typeInto(QLineEdit* e, const QString& text) { TestSupport::retype(e, text, Qt::MouseFocusReason); }
    // Takes an object name and looks the edit up with edit(), then types into it like the overload
    // above.
    void typeInto(const char* name, const QString& text) { typeInto(edit(name), text); }

    void chooseType(const char* radio)
    {
        // Clicks near the left edge at half height instead of at the widget's centre. The check
        // fails the test if the click did not select the radio.
        auto* r = w<QRadioButton>(radio);
        QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(8, r->height() / 2));
        QVERIFY(r->isChecked());
    }

    // Moves through the drop-down with Down and Up key presses instead of setting the index, so
    // the window sees a keyboard choice. The loop is bounded by count, so it ends even if a key
    // does not move the index.
    void pickDrawee(const QString& name)
    {
        auto* combo = w<QComboBox>("cbNomeSacado");
        combo->setFocus(Qt::MouseFocusReason);
        const int target = combo->findText(name);
        QVERIFY(target >= 0);
        for (int i = 0; i < combo->count() && combo->currentIndex() != target; ++i)
            QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(combo->currentText(), name);
    }

    // Begins a bill with F2 and fills every control its type shows, in tab order; a value given in
    // `values` replaces the default typed into that control, an empty one leaves the control empty.
    void fillBill(const char* radio, const Values& values = {})
    {
        // F2 must put the bills query into Insert; otherwise there is no bill to fill.
        press(Qt::Key_F2);
        QCOMPARE(win->bills->state(), Query::State::Insert);
        // Dates are typed as plain digits, and 15032026 ends up stored as 15/03/2026. The cheque
        // number 000123 is typed with its leading zeros, which the storing tests expect to be
        // kept.
        const Values defaults = {{"edtCpfCnpj", kBetaCpf}, {"edtDataEntrada", digits(today())},
                                 {"edtTitulo", "T-1"},     {"edtVencimento", "15032026"},
                                 {"edtValor", "1234,56"},  {"edtNota", "NF-1"},
                                 {"edtComp", "018"},       {"edtBanco", "001"},
                                 {"edtAgencia", "1234"},   {"edtConta", "55555"},
                                 {"edtCheque", "000123"},  {"edtC3", "7"}};
        const char* order[] = {"edtCpfCnpj", "edtDataEntrada", "edtTitulo", "edtVencimento",
                               "edtValor",   "edtNota",        "edtComp",   "edtBanco",
                               "edtAgencia", "edtConta",       "edtCheque", "edtC3"};
        // The type is chosen first because it decides which group's edits are visible and whether
        // the number edit is open, which the loop below depends on.
        CHECKED(chooseType(radio));
        for (const char* name : order) {
            QLineEdit* e = edit(name);
            // Skips edits the chosen type hides or closes: edtTitulo for a cheque, the cheque
            // group for a duplicata, and both groups for a promissory note.
            if (!e->isVisibleTo(win) || !e->isEnabled())
                continue;
            // A key given with an empty value empties the control, because value() returns the
            // stored empty text. A key not given at all falls back to the default.
            typeInto(e, values.value(QLatin1String(name), defaults.value(QLatin1String(name))));
        }
    }

    void expectMessage(const QString& text, Dialogs::Icon icon = Dialogs::Icon::None)
    {
        // Exactly one dialog must have been shown. Plain messages carry the application display
        // name as caption and warnings carry Aviso; either way only OK is offered.
        QCOMPARE(dialogs->texts(), QStringList{text});
        const ScriptedDialogs::Shown& s = dialogs->shown.first();
        QCOMPARE(s.icon, icon);
        QCOMPARE(s.buttons, int(Dialogs::Ok));
        QCOMPARE(s.caption, icon == Dialogs::Icon::Warning ? QString("Aviso") : QString("Quelvaris"));
    }
    void expectQuestion(const QString& text)
    {
        // Questions have the caption ATENÇÃO, the question icon, Yes and No buttons, and Yes as
        // the default.
        QCOMPARE(dialogs->texts(), QStringList{text});
        const ScriptedDialogs::Shown& s = dialogs->shown.first();
        QCOMPARE(s.caption, QString("ATENÇÃO"));
        QCOMPARE(s.icon, Dialogs::Icon::Question);
        QCOMPARE(s.buttons, int(Dialogs::Yes | Dialogs::No));
        QCOMPARE(s.defaultButton, Dialogs::Yes);
    }

    bool browsingLayout()
    {
        // Browsing layout: Include, Edit, Delete and the exit button are on, Save and Cancel are
        // off, the grid is usable, and the form groups are closed.
        return action("actionInclude")->isEnabled() && action("actionEdit")->isEnabled() &&
               action("actionDelete")->isEnabled() && sairButton()->isEnabled() &&
               !action("actionSave")->isEnabled() && !action("actionCancel")->isEnabled() &&
               w<QTableView>("gridBills")->isEnabled() && !w<QGroupBox>("gbSacado")->isEnabled() &&
               !w<QGroupBox>("gbTitulo")->isEnabled() && !w<QGroupBox>("rgTipo")->isEnabled();
    }
    bool editingLayout()
    {
        // The exact mirror of browsingLayout. While a bill is being entered, only Save, Cancel and
        // the form are live.
        return !action("actionInclude")->isEnabled() && !action("actionEdit")->isEnabled() &&
               !action("actionDelete")->isEnabled() && !sairButton()->isEnabled() &&
               action("actionSave")->isEnabled() && action("actionCancel")->isEnabled() &&
               !w<QTableView>("gridBills")->isEnabled() && w<QGroupBox>("gbSacado")->isEnabled() &&
               w<QGroupBox>("gbTitulo")->isEnabled() && w<QGroupBox>("rgTipo")->isEnabled();
    }
    // The layouts check the exit button, not the exit action. F7 still closes the window while
    // this button is off, as f7ClosesEvenWhileABillIsEntered shows.
    QWidget* sairButton() { return w<QToolBar>("toolbar")->widgetForAction(action("actionExit")); }
    QString gridText(int row, int column)
    {
        auto* grid = w<QTableView>("gridBills");
        // Reads the model's display text for the cell, which is the formatted text the user sees,
        // such as 1.500,00.
        return grid->model()->index(row, column).data().toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::initEnvironment();
        // Setting the display name lets expectMessage compare the caption of plain messages with a
        // known value.
        QApplication::setApplicationDisplayName(QStringLiteral("Quelvaris"));
    }
    void init() { setUpStore(); }
    void cleanup()
    {
        // data() is null when the window has already destroyed itself, and deleting null does
        // nothing.
        delete win.data();
        tearDownStore();
    }

    void opensOnTheLastActiveBillWithItsListing()
    {
        seed();
        CHECKED(openWindow());
        QCOMPARE(win->windowTitle(), QString("Títulos"));
        // A minimum size equal to the maximum size means the window cannot be resized.
        QCOMPARE(win->minimumSize(), win->maximumSize());

        // The six toolbar actions appear in this order, each with its F-key as a shortcut and with
        // an icon.
        const QStringList captions = {"F2-Incluir", "F3-Editar",   "F4-Excluir",
                                      "F5-Salvar",  "F6-Cancelar", "F7-Sair"};
        const QStringList keys = {"F2", "F3", "F4", "F5", "F6", "F7"};
        const QList<QAction*> toolbar = w<QToolBar>("toolbar")->actions();
        QCOMPARE(toolbar.size(), 6);
        for (int i = 0; i < toolbar.size(); ++i) {
            QCOMPARE(toolbar[i]->text(), captions[i]);
            QCOMPARE(toolbar[i]->shortcut(), QKeySequence(keys[i]));
            QVERIFY(!toolbar[i]->icon().isNull());
        }
        QVERIFY(browsingLayout());

        auto* grid = w<QTableView>("gridBills");
        const QStringList headers = {"Número", "Tipo",        "Data Entrada", "Vencimento", "Valor",
                                     "SACADO", "Nota Fiscal", "Comp",         "Banco",      "Agência",
                                     "Cheque", "C3",          "Conta",        "Status"};
        QStringList shown;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            shown << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shown, headers);
        // Deleted and sent bills are not listed.
        QCOMPARE(grid->model()->rowCount(), 3);
        // The Type column shows the type's name, not the stored code. Amounts carry two decimals
        // and a thousands point, so 1500 shows as 1.500,00 and 250,5 shows as 250,50.
        QCOMPARE(gridText(0, 1), QString("Duplicata"));
        QCOMPARE(gridText(1, 1), QString("Cheque"));
        QCOMPARE(gridText(2, 1), QString("Nota Promissória"));
        // Column 5 shows the drawee's name for the bill's drawee, not its number.
        QCOMPARE(gridText(0, 5), QString("ALFA COMERCIO DE PECAS LTDA"));
        QCOMPARE(gridText(1, 4), QString("250,50"));
        QCOMPARE(gridText(0, 4), QString("1.500,00"));

        // The last bill is current and the form shows it, its groups closed.
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(edit("edtTitulo")->text(), QString("NP-9"));
        QCOMPARE(edit("edtCpfCnpj")->text(), kBetaCpf);
        QCOMPARE(w<QComboBox>("cbNomeSacado")->currentText(), QString("BETA MARIA DA SILVA"));
        QCOMPARE(edit("edtDataEntrada")->text(), QString("10/01/2026"));
        QCOMPARE(edit("edtValor")->text(), QString("99,90"));
        QVERIFY(w<QRadioButton>("rbNotaPromissoria")->isChecked());
        QVERIFY(!w<QGroupBox>("gbDuplicata")->isVisible());
        QVERIFY(!w<QGroupBox>("gbCheque")->isVisible());

        // The drop-down offers the active drawees only, eight rows at a time.
        auto* combo = w<QComboBox>("cbNomeSacado");
        // Only 5 of the 7 drawees are offered: 9 (status I) and 13 (status E) are left out, while
        // 10, 11 and 12 are offered despite their bad numbers.
        QCOMPARE(combo->maxVisibleItems(), 8);
        QCOMPARE(combo->findText("GAMA INATIVO"), -1);
        QCOMPARE(combo->findText("DELTA EXCLUIDO"), -1);
        QCOMPARE(combo->count(), 5);

        // The print button is only checked for its caption and tooltip here; clicking it is never
        // tested.
        auto* dup = w<QPushButton>("btnPrintDuplicata");
        QCOMPARE(dup->text(), QString("Duplicatas"));
        QCOMPARE(dup->toolTip(), QString("Imprimir duplicatas"));
        QVERIFY(dialogs->shown.isEmpty());
    }

    // The active bills are read through their index, ordered by code; the grid lists them as the
    // table holds them.
    void listsTheBillsAsTheTableHoldsThem()
    {
        // Bills are inserted with codes 30, 10 and 20 in that order, and the grid is expected to
        // show N30, N10, N20 rather than rows sorted by code.
        seed(false);
        for (const QString code : {"30", "10", "20"})
            addBill({{"COD_TITULO", code},
                     {"NUM_TITULO", "N" + code},
                     {"TIPO_TITULO", "DP"},
                     {"DATA_ENTRADA", "05/01/2026"},
                     {"VENCIMENTO", "05/02/2026"},
                     {"VALOR_TITULO", "10"},
                     {"STATUS", "A"},
                     {"CPF_CNPJ", kAlfaCnpj},
                     {"COD_SACADO", "7"}});
        CHECKED(openWindow());
        QCOMPARE(w<QTableView>("gridBills")->model()->rowCount(), 3);
        QCOMPARE(QStringList({gridText(0, 0), gridText(1, 0), gridText(2, 0)}),
                 QStringList({"N30", "N10", "N20"}));
    }

    void browsingShowsTheGroupOfTheCurrentBillsType()
    {
        seed();
        CHECKED(openWindow());
        auto* grid = w<QTableView>("gridBills");
        // Moving the grid's current row moves the form with it. Row 1 is the cheque: its group is
        // shown but disabled while browsing, and the number edit stays closed.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QCOMPARE(edit("edtTitulo")->text(), QString("555"));
        QVERIFY(w<QGroupBox>("gbCheque")->isVisible());
        QVERIFY(!w<QGroupBox>("gbCheque")->isEnabled());
        QVERIFY(!w<QGroupBox>("gbDuplicata")->isVisible());
        QVERIFY(!edit("edtTitulo")->isEnabled());
        QCOMPARE(edit("edtCheque")->text(), QString("555"));

        // Back on the duplicata, the cheque group hides and the duplicata group shows NF100, still
        // disabled.
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QVERIFY(w<QGroupBox>("gbDuplicata")->isVisible());
        QVERIFY(!w<QGroupBox>("gbDuplicata")->isEnabled());
        QVERIFY(!w<QGroupBox>("gbCheque")->isVisible());
        QCOMPARE(edit("edtNota")->text(), QString("NF100"));
    }

    void incluirBeginsAnActiveDuplicataWithTheNextCode()
    {
        seed();
        CHECKED(openWindow());
        // F2 reads the counter (41) and hands out 42, storing 42 back right away. The new bill
        // starts active, as a duplicata, with focus in the CPF/CNPJ edit.
        press(Qt::Key_F2);
        QVERIFY(editingLayout());
        QCOMPARE(win->bills->field("COD_TITULO").asString(), QString("42"));
        QCOMPARE(win->bills->field("STATUS").asString(), QString("A"));
        QCOMPARE(win->bills->field("TIPO_TITULO").asString(), QString("DP"));
        QVERIFY(w<QRadioButton>("rbDuplicata")->isChecked());
        QVERIFY(w<QGroupBox>("gbDuplicata")->isVisible());
        QVERIFY(w<QGroupBox>("gbDuplicata")->isEnabled());
        QVERIFY(!w<QGroupBox>("gbCheque")->isVisible());
        QVERIFY(edit("edtTitulo")->isEnabled());
        QCOMPARE(focused(), edit("edtCpfCnpj"));
        // The code is spent the moment the bill is begun.
        QCOMPARE(scalar("SELECT COD_TITULO FROM PARAMETROS"), QString("42"));

        // F6 does not give the code back: the counter stays 42, no row is added (the table still
        // holds the 5 seeded bills), and the next F2 hands out 43.
        press(Qt::Key_F6);
        QVERIFY(browsingLayout());
        QCOMPARE(scalar("SELECT COD_TITULO FROM PARAMETROS"), QString("42"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO"), QString("5"));
        QCOMPARE(w<QTableView>("gridBills")->model()->rowCount(), 3);
        press(Qt::Key_F2);
        QCOMPARE(win->bills->field("COD_TITULO").asString(), QString("43"));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void typeRadioGroupShowsItsGroup_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("duplicata");
        QTest::addColumn<bool>("cheque");
        QTest::addColumn<bool>("number");
        // number says whether the bill-number edit is open. It is closed only for a cheque, whose
        // number comes from the cheque-number edit.
        auto row = [](const char* tag, const char* radio, const char* tipo, bool dup, bool ch, bool number) {
            QTest::newRow(tag) << QString(radio) << QString(tipo) << dup << ch << number;
        };
        row("Nota Promissória", "rbNotaPromissoria", "NP", false, false, true);
        row("Cheque", "rbCheque", "CH", false, true, false);
        row("Duplicata", "rbDuplicata", "DP", true, false, true);
    }
    void typeRadioGroupShowsItsGroup()
    {
        QFETCH(QString, radio);
        QFETCH(QString, tipo);
        QFETCH(bool, duplicata);
        QFETCH(bool, cheque);
        QFETCH(bool, number);
        seed();
        CHECKED(openWindow());
        press(Qt::Key_F2);
        // From another type first, so the change is a change.
        CHECKED(chooseType(radio == "rbCheque" ? "rbNotaPromissoria" : "rbCheque"));
        CHECKED(chooseType(qPrintable(radio)));
        // Clicking a radio writes TIPO_TITULO at once, before any save. Only the chosen type's
        // group is shown and enabled.
        QCOMPARE(win->bills->field("TIPO_TITULO").asString(), tipo);
        QCOMPARE(w<QGroupBox>("gbDuplicata")->isVisible(), duplicata);
        QCOMPARE(w<QGroupBox>("gbDuplicata")->isEnabled(), duplicata);
        QCOMPARE(w<QGroupBox>("gbCheque")->isVisible(), cheque);
        QCOMPARE(w<QGroupBox>("gbCheque")->isEnabled(), cheque);
        QCOMPARE(edit("edtTitulo")->isEnabled(), number);
    }

    // Each test of Salvar alone: a bill complete but for one control.
    void salvarRefusesAnIncompleteBill_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        auto row = [](const QByteArray& tag, const char* radio, const char* control, const QString& value,
                      const QString& message, const char* focus) {
            QTest::newRow(tag.constData())
                << QString(radio) << QString(control) << value << message << QString(focus);
        };
        const QString sacado = "Informe o Sacado!";
        const QString numero = "Informe o nùmero do Título!";
        const QString entrada = "Informe a Data de Entrada do Título!";
        const QString vencimento = "Informe o Vencimento do Título!";
        const QString valor = "Informe o Valor do Título!";
        const struct
        {
            QByteArray name;
            const char* radio;
        } types[] = {{"NP", "rbNotaPromissoria"}, {"CH", "rbCheque"}, {"DP", "rbDuplicata"}};
        // For each type, every common control in turn is left empty, with the control expected to
        // get the focus. The number row is skipped for cheques because their number edit is
        // closed.
        for (const auto& t : types) {
            // An empty drawee number sends the focus to the name drop-down, not back to the number
            // edit.
            row(t.name + " sem sacado", t.radio, "edtCpfCnpj", "", sacado, "cbNomeSacado");
            if (t.name != "CH")
                row(t.name + " sem número", t.radio, "edtTitulo", "", numero, "edtTitulo");
            row(t.name + " sem data de entrada", t.radio, "edtDataEntrada", "", entrada, "edtDataEntrada");
            row(t.name + " sem vencimento", t.radio, "edtVencimento", "", vencimento, "edtVencimento");
            // An amount of 0 counts as missing and gets the same message as an empty amount.
            row(t.name + " valor zero", t.radio, "edtValor", "0", valor, "edtValor");
        }
        // An inactive drawee's number counts as no drawee at all, so it gets the message for a
        // missing drawee.
        row("DP sacado inativo", "rbDuplicata", "edtCpfCnpj", kInativoCpf, sacado, "cbNomeSacado");
        // 1 is an incomplete date, and 31022026 and 30022026 are complete but dates that do not
        // exist; all three get the missing-date message.
        row("DP entrada incompleta", "rbDuplicata", "edtDataEntrada", "1", entrada, "edtDataEntrada");
        row("DP entrada inexistente", "rbDuplicata", "edtDataEntrada", "31022026", entrada, "edtDataEntrada");
        row("NP vencimento incompleto", "rbNotaPromissoria", "edtVencimento", "15", vencimento,
            "edtVencimento");
        row("CH vencimento inexistente", "rbCheque", "edtVencimento", "30022026", vencimento,
            "edtVencimento");
        row("DP valor vazio", "rbDuplicata", "edtValor", "", valor, "edtValor");
        // The cheque-group rows apply only to cheques and the nota fiscal row only to duplicatas,
        // since the other types hide those edits.
        row("CH sem COMP", "rbCheque", "edtComp", "", "Informe o COMP do Cheque!", "edtComp");
        row("CH sem banco", "rbCheque", "edtBanco", "", "Informe o Banco!", "edtBanco");
        row("CH sem agência", "rbCheque", "edtAgencia", "", "Informe a Agência!", "edtAgencia");
        row("CH sem conta", "rbCheque", "edtConta", "", "Informe a Conta!", "edtConta");
        row("CH sem cheque", "rbCheque", "edtCheque", "", "Informe o Número do Cheque!", "edtCheque");
        row("CH sem C3", "rbCheque", "edtC3", "", "Informe o C3 do Cheque!", "edtC3");
        row("DP sem nota fiscal", "rbDuplicata", "edtNota", "", "Informe a Nota Fiscal!", "edtNota");
    }
    void salvarRefusesAnIncompleteBill()
    {
        QFETCH(QString, radio);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        seed();
        CHECKED(openWindow());
        // Only the one control named by the data row differs from a complete bill, so the message
        // F5 shows can only come from that control.
        CHECKED(fillBill(qPrintable(radio), {{control, value}}));
        // Filling must raise no dialog, since leaving each edit runs its own check; that leaves
        // F5's message as the only one shown.
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
        press(Qt::Key_F5);
        CHECKED(expectMessage(message));
        QCOMPARE(focused()->objectName(), focus);
        // The bill is still pending and nothing was written.
        QCOMPARE(win->bills->state(), Query::State::Insert);
        QVERIFY(editingLayout());
        // Code 42 was spent when F2 began the bill, but no row with that code is written.
        QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO WHERE COD_TITULO = 42"), QString("0"));
    }

    // Filling the bill control by control, F5 names each missing one in turn.
    void salvarTestsInOrder_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QStringList>("steps"); // control=value, then the message F5 shows before it is typed
        // F5's tests run in this order: drawee, number, entry date, due date, amount, and then the
        // type's own group.
        const QStringList common = {"edtCpfCnpj=" + kBetaCpf + "|Informe o Sacado!",
                                    "edtTitulo=N-1|Informe o nùmero do Título!",
                                    "edtDataEntrada=02012026|Informe a Data de Entrada do Título!",
                                    "edtVencimento=02022026|Informe o Vencimento do Título!",
                                    "edtValor=10|Informe o Valor do Título!"};
        QStringList cheque = common;
        // Cheques drop the number step because their number edit is closed. After the amount they
        // test their six group controls in the form's order.
        cheque.removeAt(1);
        cheque.append({"edtComp=018|Informe o COMP do Cheque!", "edtBanco=001|Informe o Banco!",
                       "edtAgencia=1234|Informe a Agência!", "edtConta=777|Informe a Conta!",
                       "edtCheque=99|Informe o Número do Cheque!", "edtC3=5|Informe o C3 do Cheque!"});
        QStringList duplicata = common;
        duplicata.append("edtNota=NF-9|Informe a Nota Fiscal!");
        QTest::newRow("Nota Promissória") << QString("rbNotaPromissoria") << common;
        QTest::newRow("Cheque") << QString("rbCheque") << cheque;
        QTest::newRow("Duplicata") << QString("rbDuplicata") << duplicata;
    }
    // At each step F5 must name exactly the control about to be filled. This proves that every
    // earlier control now passes and that this one is tested before any later one.
    void salvarTestsInOrder()
    {
        QFETCH(QString, radio);
        QFETCH(QStringList, steps);
        seed();
        CHECKED(openWindow());
        press(Qt::Key_F2);
        CHECKED(chooseType(qPrintable(radio)));
        for (const QString& step : steps) {
            const QString control = step.section('=', 0, 0);
            // section('=', 1) keeps everything after the first '=', and the part before '|' within
            // it is the value to type.
            const QString value = step.section('=', 1).section('|', 0, 0);
            const QString message = step.section('|', 1);
            // Each F5 is checked alone, so the list of shown dialogs is cleared before it.
            dialogs->clear();
            press(Qt::Key_F5);
            CHECKED(expectMessage(message));
            // Refused, the entry date of a new bill got the focus and with it today's date.
            if (control == "edtDataEntrada")
                QCOMPARE(edit("edtDataEntrada")->text(), today());
            typeInto(qPrintable(control), value);
        }
        dialogs->clear();
        press(Qt::Key_F5);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QVERIFY(browsingLayout());
        // Once every step is filled, F5 stores bill 42 as active with no dialog and returns to
        // browsing.
        QCOMPARE(billColumn("42", "STATUS"), QString("A"));
    }

    void salvarRefusesABillWithoutType()
    {
        seed();
        // Bill 3, which is current when the window opens, loses its type, so editing it leaves no
        // radio checked.
        exec("UPDATE TITULO SET TIPO_TITULO = '' WHERE COD_TITULO = 3");
        CHECKED(openWindow());
        // The focus check below relies on the radios being children of rgTipo.
        QVERIFY(!w<QGroupBox>("rgTipo")->findChildren<QRadioButton*>().isEmpty());
        press(Qt::Key_F3);
        press(Qt::Key_F5);
        CHECKED(expectMessage("Informe o Tipo do Título!"));
        // The refusal puts the focus on one of rgTipo's radios and keeps the bill in Edit.
        QCOMPARE(focused()->parentWidget(), w<QGroupBox>("rgTipo"));
        QCOMPARE(win->bills->state(), Query::State::Edit);
    }

    void storesAChequeWithItsNumberCopied()
    {
        seed();
        CHECKED(openWindow());
        CHECKED(fillBill("rbCheque"));
        // Leaving the cheque-number edit copied the number; the number edit itself is closed.
        typeInto("edtC3", "7");
        // The closed number edit mirrors the cheque number, leading zeros included.
        QCOMPARE(edit("edtTitulo")->text(), QString("000123"));
        QVERIFY(!edit("edtTitulo")->isEnabled());
        // The amount typed as 1234,56 is shown with its thousands point as 1.234,56 but is stored
        // as 1234,56.
        QCOMPARE(edit("edtValor")->text(), QString("1.234,56"));
        press(Qt::Key_F5);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QVERIFY(browsingLayout());

        // The expected stored columns: the date typed as digits is stored with slashes, and
        // NOTA_FISCAL is empty because fillBill skipped the hidden duplicata group for a cheque.
        const Values expected = {{"NUM_TITULO", "000123"},
                                 {"CHEQUE", "000123"},
                                 {"TIPO_TITULO", "CH"},
                                 {"STATUS", "A"},
                                 {"CPF_CNPJ", kBetaCpf},
                                 {"COD_SACADO", "8"},
                                 {"VALOR_TITULO", "1234,56"},
                                 {"DATA_ENTRADA", today()},
                                 {"VENCIMENTO", "15/03/2026"},
                                 {"COMP", "018"},
                                 {"BANCO", "001"},
                                 {"AGENCIA", "1234"},
                                 {"CONTA", "55555"},
                                 {"C3", "7"},
                                 {"NOTA_FISCAL", ""}};
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(billColumn("42", it.key()), it.value());
    }

    void storesAPromissoryNoteWithoutEitherGroup()
    {
        seed();
        CHECKED(openWindow());
        // The amount is entered as -10; a promissory note shows neither group, so only the common
        // edits are filled.
        CHECKED(fillBill("rbNotaPromissoria", {{"edtValor", "-10"}}));
        QVERIFY(!w<QGroupBox>("gbDuplicata")->isVisible());
        QVERIFY(!w<QGroupBox>("gbCheque")->isVisible());
        press(Qt::Key_F5);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
        // The promissory note keeps the bill number typed into its open number edit (T-1).
        QCOMPARE(billColumn("42", "TIPO_TITULO"), QString("NP"));
        QCOMPARE(billColumn("42", "NUM_TITULO"), QString("T-1"));
        // A negative amount passes the zero test.
        QCOMPARE(billColumn("42", "VALOR_TITULO"), QString("-10"));
        QCOMPARE(billColumn("42", "NOTA_FISCAL || COMP || BANCO || AGENCIA || CONTA || CHEQUE || C3"),
                 QString());
    }

    void switchingTypeKeepsTypedValues()
    {
        seed();
        CHECKED(openWindow());
        // NF-77 is typed into the duplicata group, and then the type is switched away from
        // duplicata.
        CHECKED(fillBill("rbDuplicata", {{"edtNota", "NF-77"}}));
        CHECKED(chooseType("rbCheque"));
        QVERIFY(!w<QGroupBox>("gbDuplicata")->isVisible());
        for (const char* name : {"edtComp", "edtBanco", "edtAgencia", "edtConta", "edtCheque", "edtC3"})
            typeInto(name, "1");
        // Switching back and forth keeps what each group's edits hold.
        CHECKED(chooseType("rbDuplicata"));
        QCOMPARE(edit("edtNota")->text(), QString("NF-77"));
        CHECKED(chooseType("rbCheque"));
        QCOMPARE(edit("edtComp")->text(), QString("1"));
        press(Qt::Key_F5);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
        // The bill is saved as a cheque, yet NF-77 from the hidden duplicata group still reaches
        // NOTA_FISCAL, and the cheque number 1 becomes NUM_TITULO.
        QCOMPARE(billColumn("42", "TIPO_TITULO"), QString("CH"));
        QCOMPARE(billColumn("42", "NOTA_FISCAL"), QString("NF-77"));
        QCOMPARE(billColumn("42", "NUM_TITULO"), QString("1"));
    }

    void entryDateOnEntering_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // Three cases: a new bill gets today, an edited bill keeps its stored date, and an edited
        // bill with no stored date gets today.
        QTest::newRow("novo título") << true << QString() << today();
        QTest::newRow("título editado guarda a data")
            << false << QString("10/01/2026") << QString("10/01/2026");
        QTest::newRow("título editado sem data") << false << "" << today();
    }
    void entryDateOnEntering()
    {
        QFETCH(bool, inserting);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        seed();
        // Bill 3 is the current bill when the window opens, so F3 edits the bill whose date was
        // set here.
        if (!inserting)
            exec("UPDATE TITULO SET DATA_ENTRADA = ? WHERE COD_TITULO = 3", {stored});
        CHECKED(openWindow());
        press(inserting ? Qt::Key_F2 : Qt::Key_F3);
        if (inserting)
            typeInto("edtCpfCnpj", kBetaCpf);
        // Tab along the form into the entry-date edit.
        for (int i = 0; i < 6 && focused() != edit("edtDataEntrada"); ++i)
            press(Qt::Key_Tab);
        QCOMPARE(focused(), edit("edtDataEntrada"));
        QCOMPARE(edit("edtDataEntrada")->text(), expected);

        // Another date typed and left; coming back keeps it, a new bill's too (it decides the
        // remittance period the bill belongs to).
        typeInto("edtDataEntrada", "05122026");
        press(Qt::Key_Tab);
        // The focus comes back by Backtab, and the edit must show 05/12/2026, not today's date.
        edit("edtDataEntrada")->setFocus(Qt::BacktabFocusReason);
        QCOMPARE(edit("edtDataEntrada")->text(), QString("05/12/2026"));
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));

        // A new bill is completed and saved to check that the date typed over today's reaches
        // DATA_ENTRADA.
        if (inserting) {
            press(Qt::Key_Tab);
            typeInto("edtTitulo", "T-9");
            typeInto("edtVencimento", "05012027");
            typeInto("edtValor", "10");
            typeInto("edtNota", "NF-9");
            press(Qt::Key_F5);
            QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
            QCOMPARE(billColumn("42", "DATA_ENTRADA"), QString("05/12/2026"));
        }

        if (!inserting) {
            // Passing through without typing keeps what the bill holds.
            press(Qt::Key_F6);
            press(Qt::Key_F3);
            edit("edtDataEntrada")->setFocus(Qt::TabFocusReason);
            press(Qt::Key_Tab);
            press(Qt::Key_F5);
            QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
            QCOMPARE(billColumn("3", "DATA_ENTRADA"), stored.isEmpty() ? today() : stored);
        }
    }

    void codSacadoBelongsToTheBillsDrawee_data()
    {
        QTest::addColumn<QStringList>(
            "steps"); // "type:" a number into the edit, "pick:" a name in the drop-down
        QTest::addColumn<QString>("cpf");
        QTest::addColumn<QString>("code");
        const QString alfa = "pick:ALFA COMERCIO DE PECAS LTDA";
        const QString beta = "pick:BETA MARIA DA SILVA";
        // The drawee list starts on ALFA, the first drawee.
        QTest::newRow("digitado") << QStringList{"type:" + kBetaCpf} << kBetaCpf << "8";
        QTest::newRow("escolhido") << QStringList{beta} << kBetaCpf << "8";
        // Whichever step came last decides. Picking BETA and then typing ALFA's number stores
        // ALFA's number and code 7, and the reverse order ends on ALFA as well.
        QTest::newRow("escolhido e depois digitado")
            << QStringList{beta, "type:" + kAlfaCnpj} << kAlfaCnpj << "7";
        QTest::newRow("digitado e depois escolhido")
            << QStringList{"type:" + kBetaCpf, alfa} << kAlfaCnpj << "7";
    }
    void codSacadoBelongsToTheBillsDrawee()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, cpf);
        QFETCH(QString, code);
        seed();
        CHECKED(openWindow());
        // The number edit is left empty, so the drawee is set only by the steps.
        CHECKED(fillBill("rbDuplicata", {{"edtCpfCnpj", QString()}}));
        for (const QString& step : steps) {
            const QString value = step.section(':', 1);
            if (step.startsWith("type:")) {
                typeInto("edtCpfCnpj", value);
            } else {
                CHECKED(pickDrawee(value));
                // Picking a name writes that drawee's number, the combo item's data, into the
                // number edit.
                QCOMPARE(edit("edtCpfCnpj")->text(), w<QComboBox>("cbNomeSacado")->currentData().toString());
            }
            // The focus moves away after each step, so the leave handling of the edit or the combo
            // runs before the next step.
            edit("edtNota")->setFocus(Qt::TabFocusReason);
        }
        QCOMPARE(edit("edtCpfCnpj")->text(), cpf);
        QCOMPARE(w<QComboBox>("cbNomeSacado")->currentData().toString(), cpf);
        press(Qt::Key_F5);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QCOMPARE(billColumn("42", "CPF_CNPJ"), cpf);
        // COD_SACADO follows the drawee that was set last: 8 for BETA and 7 for ALFA.
        QCOMPARE(billColumn("42", "COD_SACADO"), code);
    }

    void leavingTheCpfCnpjEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("name");
        auto refused = [](const char* tag, const char* typed, const char* warning) {
            QTest::newRow(tag) << QString(typed) << QString(warning) << QString();
        };
        // The punctuated 123.456.789-09 has BETA's digits but is looked up as typed, so it is
        // reported as not registered. Eleven digits with wrong check digits give the CPF message,
        // fourteen give the CNPJ message, and nine give the message for a number of neither
        // length.
        refused("não cadastrado", "98765432100", "CPF ou CNPJ Não Cadastrado");
        refused("com pontuação", "123.456.789-09", "CPF ou CNPJ Não Cadastrado");
        refused("CPF inválido", "12345678900", "CPF Inválido");
        refused("CNPJ inválido", "11222333000180", "CNPJ Inválido");
        refused("outro tamanho", "123456789", "CNPJ ou CPF Inválido");
        QTest::newRow("CPF válido") << kBetaCpf << QString() << "BETA MARIA DA SILVA";
        QTest::newRow("CNPJ válido") << kAlfaCnpj << QString() << "ALFA COMERCIO DE PECAS LTDA";
        // Registered, so no warning; but only active drawees are offered, so no name either.
        QTest::newRow("sacado inativo") << kInativoCpf << QString() << QString();
    }
    void leavingTheCpfCnpjEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        QFETCH(QString, name);
        seed();
        CHECKED(openWindow());
        press(Qt::Key_F2);
        // F2 already put the focus in the number edit, so the number is typed without a focusing
        // click.
        QCOMPARE(focused(), edit("edtCpfCnpj"));
        QTest::keyClicks(edit("edtCpfCnpj"), typed);
        press(Qt::Key_Tab);
        // An accepted number stays in the edit and in CPF_CNPJ, and the focus moves to the name
        // drop-down. A warning empties both the edit and the field and keeps the focus in the
        // edit.
        if (warning.isEmpty()) {
            QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
            QCOMPARE(edit("edtCpfCnpj")->text(), typed);
            QCOMPARE(win->bills->field("CPF_CNPJ").asString(), typed);
            QCOMPARE(focused(), w<QComboBox>("cbNomeSacado"));
        } else {
            CHECKED(expectMessage(warning, Dialogs::Icon::Warning));
            QCOMPARE(edit("edtCpfCnpj")->text(), QString());
            QCOMPARE(win->bills->field("CPF_CNPJ").asString(), QString());
            QCOMPARE(focused(), edit("edtCpfCnpj"));
        }
        QCOMPARE(w<QComboBox>("cbNomeSacado")->currentText(), name);
    }

    // A store that could not answer whether the drawee is registered was read as "not registered":
    // the warning showed, the number was emptied. It is an error, reported as one, and nothing is
    // stored.
    void storeErrorWhileCheckingTheDraweeIsReported_data()
    {
        QTest::addColumn<QString>(
            "command"); // Tab leaves the number edit; F5 saves from the edit or the form
        QTest::addColumn<bool>("fromTheEdit");
        QTest::newRow("leaving the number edit") << "Tab" << true;
        QTest::newRow("saving from the number edit") << "F5" << true;
        QTest::newRow("saving from another edit") << "F5" << false;
    }
    void storeErrorWhileCheckingTheDraweeIsReported()
    {
        QFETCH(QString, command);
        QFETCH(bool, fromTheEdit);
        seed();
        CHECKED(openWindow());
        CHECKED(fillBill("rbDuplicata"));
        QVERIFY(dialogs->shown.isEmpty());
        // Renaming SACADO after the form is filled makes the drawee lookup fail. The expected
        // message is the store's own error text for whichever engine the store runs on.
        exec("ALTER TABLE SACADO RENAME TO SACADO_AUSENTE");
        // From the edit, the number is typed again so the focus sits in it. Otherwise F5 is
        // pressed with the focus in edtNota, the last edit fillBill typed into for a duplicata.
        if (fromTheEdit)
            typeInto("edtCpfCnpj", kBetaCpf);
        press(command == "Tab" ? Qt::Key_Tab : Qt::Key_F5);

        QCOMPARE(dialogs->texts(), QStringList{TestSupport::engineText(
                                       "no such table: SACADO", "relation \"sacado\" does not exist")});
        // The error is shown with the critical icon. The number, the field, the Insert state and
        // the unwritten row 42 all stay as they were.
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Critical);
        QCOMPARE(edit("edtCpfCnpj")->text(), kBetaCpf);
        QCOMPARE(win->bills->field("CPF_CNPJ").asString(), kBetaCpf);
        QCOMPARE(win->bills->state(), Query::State::Insert);
        QVERIFY(editingLayout());
        QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO WHERE COD_TITULO = 42"), QString("0"));
    }

    void fKeysActOnlyInTheirLayout()
    {
        seed();
        CHECKED(openWindow());
        // Browsing: Salvar and Cancelar do nothing.
        press(Qt::Key_F5);
        press(Qt::Key_F6);
        QCOMPARE(win->bills->state(), Query::State::Browse);
        QVERIFY(browsingLayout());

        // Adding: Incluir, Editar and Excluir do nothing.
        press(Qt::Key_F2);
        QVERIFY(editingLayout());
        press(Qt::Key_F2);
        press(Qt::Key_F3);
        press(Qt::Key_F4);
        QCOMPARE(win->bills->state(), Query::State::Insert);
        // A second F2 while inserting spends no second code; the counter stays at 42.
        QCOMPARE(scalar("SELECT COD_TITULO FROM PARAMETROS"), QString("42"));
        QVERIFY(dialogs->shown.isEmpty());
        press(Qt::Key_F6);
        QVERIFY(browsingLayout());

        // Editing: the same.
        press(Qt::Key_F3);
        QCOMPARE(win->bills->state(), Query::State::Edit);
        QVERIFY(editingLayout());
        press(Qt::Key_F2);
        press(Qt::Key_F4);
        QCOMPARE(win->bills->state(), Query::State::Edit);
        QCOMPARE(scalar("SELECT COD_TITULO FROM PARAMETROS"), QString("42"));
        QVERIFY(dialogs->shown.isEmpty());
        press(Qt::Key_F6);
        QVERIFY(browsingLayout());
        QVERIFY(win->isVisible());
    }

    void f7ClosesEvenWhileABillIsEntered()
    {
        seed();
        CHECKED(openWindow());
        CHECKED(fillBill("rbDuplicata"));
        QVERIFY(!sairButton()->isEnabled());
        press(Qt::Key_F7);
        QTRY_VERIFY(win.isNull()); // the window destroys itself on closing
        // F7 discards the pending bill: the table still holds 5 rows, and the code 42 spent by F2
        // stays spent.
        QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO"), QString("5"));
        QCOMPARE(scalar("SELECT COD_TITULO FROM PARAMETROS"), QString("42"));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void escapeDoesNotClose()
    {
        seed();
        CHECKED(openWindow());
        // Escape must leave the window open, whatever state it is in.
        press(Qt::Key_Escape);
        QVERIFY(win->isVisible());
    }

    void excluirMarksTheBillDeleted()
    {
        seed();
        CHECKED(openWindow());
        dialogs->queueAnswer(Dialogs::No);
        press(Qt::Key_F4);
        CHECKED(expectQuestion("Deseja Excluir"));
        // Answered No, bill 3 stays active and the grid keeps its 3 rows.
        QCOMPARE(billColumn("3", "STATUS"), QString("A"));
        QCOMPARE(w<QTableView>("gridBills")->model()->rowCount(), 3);

        dialogs->clear();
        dialogs->queueAnswer(Dialogs::Yes);
        press(Qt::Key_F4);
        CHECKED(expectQuestion("Deseja Excluir"));
        // The row stays, marked; the re-read listing no longer has it and starts at its first bill.
        QCOMPARE(billColumn("3", "STATUS"), QString("I"));
        QCOMPARE(w<QTableView>("gridBills")->model()->rowCount(), 2);
        QCOMPARE(win->bills->field("COD_TITULO").asString(), QString("1"));
        QVERIFY(browsingLayout());
        // Both groups are hidden even though the bill now current is a duplicata.
        QVERIFY(!w<QGroupBox>("gbDuplicata")->isVisible());
        QVERIFY(!w<QGroupBox>("gbCheque")->isVisible());
    }

    void emptyListing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("Editar") << int(Qt::Key_F3) << "Não Existe Títulos  para Editar!";
        QTest::newRow("Excluir") << int(Qt::Key_F4) << "Não Existe Títulos  para Excluir!";
    }
    void emptyListing()
    {
        QFETCH(int, key);
        QFETCH(QString, message);
        // With no bills, Editar and Excluir only show their message; the state stays Browse and
        // the layout unchanged.
        seed(false);
        CHECKED(openWindow());
        press(Qt::Key(key));
        CHECKED(expectMessage(message));
        QVERIFY(browsingLayout());
        QCOMPARE(win->bills->state(), Query::State::Browse);
    }

    // Unlike F4, which marks a bill with status I, this button deletes the row: after Yes, bill 3
    // is gone and TITULO holds 4 rows.
    void excluirDaListaRemovesTheStoredBill()
    {
        seed();
        CHECKED(openWindow());
        auto* button = w<QPushButton>("btnRemoveFromList");
        QCOMPARE(button->text(), QString("Excluir da Lista"));
        QCOMPARE(button->toolTip(), QString("Excluir Registro"));
        dialogs->queueAnswer(Dialogs::No);
        QTest::mouseClick(button, Qt::LeftButton);
        CHECKED(expectQuestion("Deseja Excluir"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO WHERE COD_TITULO = 3"), QString("1"));

        dialogs->clear();
        dialogs->queueAnswer(Dialogs::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        CHECKED(expectQuestion("Deseja Excluir"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO WHERE COD_TITULO = 3"), QString("0"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO"), QString("4"));
        QCOMPARE(w<QTableView>("gridBills")->model()->rowCount(), 2);
        QVERIFY(browsingLayout());
    }

    void excluirDaListaDiscardsTheBillBeingEntered()
    {
        seed();
        CHECKED(openWindow());
        CHECKED(fillBill("rbDuplicata"));
        // While a bill is being entered, the button discards that bill after the same question.
        // Nothing is stored, and the spent code 42 is not reused, so the next F2 hands out 43.
        dialogs->queueAnswer(Dialogs::Yes);
        QTest::mouseClick(w<QPushButton>("btnRemoveFromList"), Qt::LeftButton);
        CHECKED(expectQuestion("Deseja Excluir"));
        QCOMPARE(win->bills->state(), Query::State::Browse);
        QVERIFY(browsingLayout());
        QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO"), QString("5"));
        QCOMPARE(w<QTableView>("gridBills")->model()->rowCount(), 3);
        // Nothing left to save: F5 does nothing, F2 begins the next bill.
        dialogs->clear();
        press(Qt::Key_F5);
        QVERIFY(dialogs->shown.isEmpty());
        press(Qt::Key_F2);
        QCOMPARE(win->bills->field("COD_TITULO").asString(), QString("43"));
    }

    void listingIsReadAgainAfterEveryPost()
    {
        seed();
        CHECKED(openWindow());
        // Meanwhile the first bill went out in a remittance and another bill was stored.
        exec("UPDATE TITULO SET STATUS = 'E' WHERE COD_TITULO = 1");
        addBill({{"COD_TITULO", "50"},
                 {"NUM_TITULO", "NOVO"},
                 {"TIPO_TITULO", "NP"},
                 {"STATUS", "A"},
                 {"CPF_CNPJ", kAlfaCnpj}});
        // The grid still shows the three rows read when the window opened; the changes made around
        // it show only after a post.
        QCOMPARE(w<QTableView>("gridBills")->model()->rowCount(), 3);

        press(Qt::Key_F3); // the promissory note, the last bill
        typeInto("edtValor", "120");
        press(Qt::Key_F5);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QCOMPARE(billColumn("3", "VALOR_TITULO"), QString("120"));

        auto* grid = w<QTableView>("gridBills");
        QCOMPARE(grid->model()->rowCount(), 3);
        QStringList numbers;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            numbers << gridText(r, 0);
        // The listing read again after saving drops bill 1 (now status E) and adds bill 50: 555,
        // NP-9, NOVO.
        QCOMPARE(numbers, QStringList({"555", "NP-9", "NOVO"}));
        // The first bill is current, not the one stored.
        QCOMPARE(win->bills->field("COD_TITULO").asString(), QString("2"));
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(edit("edtTitulo")->text(), QString("555"));
        QVERIFY(browsingLayout());
    }

    void salvarNaListaAsksFirst()
    {
        seed();
        CHECKED(openWindow());
        auto* button = w<QPushButton>("btnSaveToList");
        QCOMPARE(button->text(), QString("Salvar na Lista"));
        QCOMPARE(button->toolTip(), QString("Salvar Dados"));
        // Browsing: nothing to save, nothing asked.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(dialogs->shown.isEmpty());

        CHECKED(fillBill("rbDuplicata", {{"edtNota", QString()}}));
        dialogs->queueAnswer(Dialogs::No);
        QTest::mouseClick(button, Qt::LeftButton);
        // Answered No, the bill stays pending and the focus goes to the toolbar.
        CHECKED(expectQuestion("Deseja Salvar"));
        QCOMPARE(win->bills->state(), Query::State::Insert);
        QCOMPARE(focused(), w<QToolBar>("toolbar"));

        // A failed test keeps the focus where it put it.
        dialogs->clear();
        dialogs->queueAnswer(Dialogs::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        // Answered Yes, the button runs the same tests as F5: first the question, then the
        // missing-nota message, with the focus moved to edtNota.
        QCOMPARE(dialogs->texts(), QStringList({"Deseja Salvar", "Informe a Nota Fiscal!"}));
        QCOMPARE(focused(), edit("edtNota"));

        typeInto("edtNota", "NF-5");
        dialogs->clear();
        dialogs->queueAnswer(Dialogs::Yes);
        QTest::mouseClick(button, Qt::LeftButton);
        CHECKED(expectQuestion("Deseja Salvar"));
        QCOMPARE(billColumn("42", "NOTA_FISCAL"), QString("NF-5"));
        QVERIFY(browsingLayout());
        QCOMPARE(focused(), w<QToolBar>("toolbar"));
    }

    // A command chosen with the mouse does what its key does: a click takes no focus from the edit,
    // so Cancelar discards without a check, and Salvar runs the focused edit's check first.
    void commandClickedWithABadValueInTheFocusedEdit_data()
    {
        QTest::addColumn<QString>("command"); // the toolbar action or form button clicked, or a key
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("pending"); // the bill is still being entered afterwards
        const QString unknown = "99999999999";
        const QString naoCadastrado = "CPF ou CNPJ Não Cadastrado";
        const QString virgula = "Use a vírgula para os centavos: 1234,56";
        // Cancel rows expect no dialog and a return to browsing. Save rows expect the focused
        // edit's own warning and the bill still pending.
        QTest::newRow("Cancelar, drawee unknown") << "actionCancel"
                                                  << "edtCpfCnpj" << unknown << QStringList() << false;
        QTest::newRow("Cancelar, amount with a point") << "actionCancel"
                                                       << "edtValor"
                                                       << "1234.56" << QStringList() << false;
        QTest::newRow("Salvar, drawee unknown")
            << "actionSave"
            << "edtCpfCnpj" << unknown << QStringList{naoCadastrado} << true;
        QTest::newRow("Salvar, drawee with bad check digits")
            << "actionSave"
            << "edtCpfCnpj"
            << "12345678900" << QStringList{"CPF Inválido"} << true;
        QTest::newRow("Salvar, amount with a point") << "actionSave"
                                                     << "edtValor"
                                                     << "1234.56" << QStringList{virgula} << true;
        QTest::newRow("Salvar na Lista, drawee unknown")
            << "btnSaveToList"
            << "edtCpfCnpj" << unknown << QStringList{"Deseja Salvar", naoCadastrado} << true;
        QTest::newRow("Salvar na Lista, amount with a point")
            << "btnSaveToList"
            << "edtValor"
            << "1234.56" << QStringList{"Deseja Salvar", virgula} << true;
        // Answered No, Excluir da Lista shows only its question and runs no test of the edit; the
        // bill stays pending.
        QTest::newRow("Excluir da Lista answered No, drawee unknown")
            << "btnRemoveFromList"
            << "edtCpfCnpj" << unknown << QStringList{"Deseja Excluir"} << true;
        QTest::newRow("F5 in the edit, drawee with bad check digits")
            << "F5"
            << "edtCpfCnpj"
            << "12345678900" << QStringList{"CPF Inválido"} << true;
        QTest::newRow("F5 in the edit, amount with a point") << "F5"
                                                             << "edtValor"
                                                             << "1234.56" << QStringList{virgula} << true;
        QTest::newRow("F6 in the edit, drawee unknown") << "F6"
                                                        << "edtCpfCnpj" << unknown << QStringList() << false;
    }
    void commandClickedWithABadValueInTheFocusedEdit()
    {
        QFETCH(QString, command);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QStringList, messages);
        QFETCH(bool, pending);
        seed();
        CHECKED(openWindow());
        // Everything else is right, so the only complaint can come from the focused edit.
        CHECKED(fillBill("rbDuplicata"));
        QLineEdit* e = edit(qPrintable(control));
        typeInto(e, value);
        QCOMPARE(focused(), e);
        QVERIFY(dialogs->shown.isEmpty());

        if (command == "F5") {
            press(Qt::Key_F5);
        } else if (command == "F6") {
            press(Qt::Key_F6);
        } else if (command.startsWith("btn")) {
            // Excluir da Lista gets No so the bill stays. The save button gets Yes so the save,
            // and with it the edit's check, runs.
            dialogs->queueAnswer(command == "btnRemoveFromList" ? Dialogs::No : Dialogs::Yes);
            QTest::mouseClick(w<QPushButton>(qPrintable(command)), Qt::LeftButton);
        } else {
            // Toolbar actions are clicked through their buttons, which take no focus, so the edit
            // keeps the focus as it would when a key is pressed.
            QWidget* button = w<QToolBar>("toolbar")->widgetForAction(action(qPrintable(command)));
            QTest::mouseClick(button, Qt::LeftButton);
        }

        QCOMPARE(dialogs->texts(), messages);
        // Deseja Excluir is a question, not a refusal, so the warning-icon check applies only when
        // the last message is a refusal.
        const bool refused = !messages.isEmpty() && messages.last() != "Deseja Excluir";
        if (refused)
            QCOMPARE(dialogs->shown.last().icon, Dialogs::Icon::Warning);
        if (pending) {
            QCOMPARE(win->bills->state(), Query::State::Insert);
            QVERIFY(editingLayout());
            QCOMPARE(focused(), e);
            QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO WHERE COD_TITULO = 42"), QString("0"));
            // The wrong amount stays for the user to put right; a refused drawee number is emptied.
            QCOMPARE(e->text(), refused && control == "edtCpfCnpj" ? QString() : value);
        } else {
            QCOMPARE(win->bills->state(), Query::State::Browse);
            QVERIFY(browsingLayout());
            QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO WHERE COD_TITULO = 42"), QString("0"));
        }
    }

    // Neither the toolbar nor a command button takes the focus on a click.
    void commandsTakeNoFocusOnAClick()
    {
        seed();
        CHECKED(openWindow());
        auto* toolbar = w<QToolBar>("toolbar");
        QCOMPARE(toolbar->focusPolicy(), Qt::NoFocus);
        for (QAction* a : toolbar->actions())
            QCOMPARE(toolbar->widgetForAction(a)->focusPolicy(), Qt::NoFocus);
        for (const char* b : {"btnSaveToList", "btnRemoveFromList", "btnPrintDuplicata"})
            QVERIFY(!(w<QPushButton>(b)->focusPolicy() & Qt::ClickFocus));
    }

    void amountTypedWithAPointIsAnsweredInTheEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");   // the edit's text after typing
        QTest::addColumn<QString>("warning"); // on leaving it; empty when it is taken
        QTest::addColumn<QString>("stored");
        // A point with one or two digits after it is read as cents and refused, with the comma
        // form suggested: 1.234.56 gives 1234,56 and 10.5 gives 10,5. A point followed by three
        // digits is a thousands point, so 1.234 is taken as 1234.
        QTest::newRow("point for the cents") << "1234.56"
                                             << "1234.56"
                                             << "Use a vírgula para os centavos: 1234,56"
                                             << "";
        QTest::newRow("one decimal with a point") << "10.5"
                                                  << "10.5"
                                                  << "Use a vírgula para os centavos: 10,5"
                                                  << "";
        QTest::newRow("thousands point and a point for the cents")
            << "1.234.56"
            << "1.234.56"
            << "Use a vírgula para os centavos: 1234,56"
            << "";
        QTest::newRow("thousands point") << "1.234"
                                         << "1.234"
                                         << ""
                                         << "1234";
        // Typing stops at fifteen digits before the comma: no amount the store cannot carry.
        QTest::newRow("eighteen digits") << "123456789012345678"
                                         << "123456789012345"
                                         << ""
                                         << "123456789012345";
    }
    // A refusal keeps the typed text, leaves VALOR_TITULO empty and holds the focus in the edit.
    // Retyping 1234,56 is then accepted.
    void amountTypedWithAPointIsAnsweredInTheEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, warning);
        QFETCH(QString, stored);
        seed();
        CHECKED(openWindow());
        press(Qt::Key_F2);
        typeInto("edtValor", typed);
        QCOMPARE(edit("edtValor")->text(), shown);
        press(Qt::Key_Tab);
        if (warning.isEmpty()) {
            QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
            QCOMPARE(win->bills->field("VALOR_TITULO").asString(), stored);
            return;
        }
        CHECKED(expectMessage(warning, Dialogs::Icon::Warning));
        QCOMPARE(focused(), edit("edtValor"));
        QCOMPARE(edit("edtValor")->text(), typed);
        QCOMPARE(win->bills->field("VALOR_TITULO").asString(), QString());
        // Put right, it is taken.
        dialogs->clear();
        typeInto("edtValor", "1234,56");
        press(Qt::Key_Tab);
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(win->bills->field("VALOR_TITULO").asString(), QString("1234,56"));
    }

    // Excluir hides both type groups; Editar then shows the ones of the bill it edits.
    void editarAfterExcluirShowsTheBillsGroups()
    {
        seed();
        CHECKED(openWindow());
        dialogs->queueAnswer(Dialogs::Yes);
        press(Qt::Key_F4);
        // The listing was read again: the duplicata is current.
        QCOMPARE(win->bills->field("TIPO_TITULO").asString(), QString("DP"));
        press(Qt::Key_F3);
        QCOMPARE(win->bills->state(), Query::State::Edit);
        QVERIFY(w<QGroupBox>("gbDuplicata")->isVisible());
        QVERIFY(w<QGroupBox>("gbDuplicata")->isEnabled());
        QVERIFY(!w<QGroupBox>("gbCheque")->isVisible());
        QVERIFY(edit("edtNota")->isVisible());
        // Editar opens the current bill's group with its stored contents, NF100, even though
        // Excluir had hidden both groups.
        QCOMPARE(edit("edtNota")->text(), QString("NF100"));

        // A cheque shows its own group.
        press(Qt::Key_F6);
        auto* grid = w<QTableView>("gridBills");
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QCOMPARE(win->bills->field("TIPO_TITULO").asString(), QString("CH"));
        press(Qt::Key_F3);
        QVERIFY(w<QGroupBox>("gbCheque")->isVisible());
        QVERIFY(w<QGroupBox>("gbCheque")->isEnabled());
        QVERIFY(!w<QGroupBox>("gbDuplicata")->isVisible());
    }

    // The name drop-down lists eight drawees at a time, however many there are.
    void dropDownShowsEightRows()
    {
        seed(false);
        for (int i = 0; i < 30; ++i)
            addDrawee(QString::number(100 + i), QStringLiteral("SACADO %1").arg(i, 2, 10, QLatin1Char('0')),
                      QStringLiteral("%1").arg(10000000000LL + i), "A");
        CHECKED(openWindow());
        press(Qt::Key_F2);
        auto* combo = w<QComboBox>("cbNomeSacado");
        QCOMPARE(combo->count(), 35);
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        const int rowHeight = view->visualRect(combo->model()->index(0, 0)).height();
        QVERIFY(rowHeight > 0);
        // The number of visible rows is the viewport height divided by one row's height, rounded;
        // for example 160 / 20 gives 8.
        const int rows = qRound(double(view->viewport()->height()) / rowHeight);
        combo->hidePopup();
        QCOMPARE(rows, 8);
    }

    // The drawee number takes the letters of an alphanumeric CNPJ, in capitals.
    void alphanumericCnpjTypedForTheDrawee()
    {
        seed();
        addDrawee("20", "EPSILON ALFANUMERICA LTDA", "12ABC34501DE35", "A");
        CHECKED(openWindow());
        // The number is typed in lower case and expected back in capitals, both in the edit and in
        // the stored CPF_CNPJ, with code 20.
        CHECKED(fillBill("rbDuplicata", {{"edtCpfCnpj", "12abc34501de35"}}));
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QCOMPARE(edit("edtCpfCnpj")->text(), QString("12ABC34501DE35"));
        QCOMPARE(w<QComboBox>("cbNomeSacado")->currentText(), QString("EPSILON ALFANUMERICA LTDA"));
        press(Qt::Key_F5);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QCOMPARE(billColumn("42", "CPF_CNPJ"), QString("12ABC34501DE35"));
        QCOMPARE(billColumn("42", "COD_SACADO"), QString("20"));

        // A CPF with a letter is nobody's number.
        press(Qt::Key_F2);
        // The letter does not make the number invalid; it is simply found nowhere, so the warning
        // is the not-registered one.
        typeInto("edtCpfCnpj", "1234567890a");
        press(Qt::Key_Tab);
        CHECKED(expectMessage("CPF ou CNPJ Não Cadastrado", Dialogs::Icon::Warning));
    }

    // A screen reader announces each control by its caption.
    void controlsAreNamedByTheirCaptions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        const char* rows[][2] = {{"edtCpfCnpj", "CPF ou CNPJ"},
                                 {"cbNomeSacado", "Nome do Sacado"},
                                 {"edtDataEntrada", "Data Entrada"},
                                 {"edtTitulo", "Título"},
                                 {"edtVencimento", "Vencimento"},
                                 {"edtValor", "Valor"},
                                 {"edtNota", "Nota Fiscal"},
                                 {"edtComp", "COMP"},
                                 {"edtBanco", "Banco"},
                                 {"edtAgencia", "Agência"},
                                 {"edtConta", "Conta"},
                                 {"edtCheque", "Cheque"},
                                 {"edtC3", "C3"}};
        for (const auto& r : rows)
            QTest::newRow(r[0]) << QString(r[0]) << QString::fromUtf8(r[1]);
    }
    void controlsAreNamedByTheirCaptions()
    {
        QFETCH(QString, control);
        QFETCH(QString, caption);
        seed();
        CHECKED(openWindow());
        QWidget* c = w<QWidget>(qPrintable(control));
        QCOMPARE(c->accessibleName(), caption);
        const QStringList spoken = TestSupport::spokenCaptions(c);
        QVERIFY2(spoken.contains(caption), qPrintable(spoken.join('|')));
        // For the drop-down the caption only has to be among the spoken texts. For every other
        // control it must be spoken first.
        if (!qobject_cast<QComboBox*>(c))
            QCOMPARE(spoken.first(), caption);
    }

    void amountTypedWithItsThousandsSeparator()
    {
        seed();
        CHECKED(openWindow());
        press(Qt::Key_F2);
        typeInto("edtValor", "1.234,56");
        // Moving the focus away is what writes the field: the display keeps 1.234,56 while
        // VALOR_TITULO holds 1234,56.
        edit("edtTitulo")->setFocus(Qt::TabFocusReason);
        QCOMPARE(edit("edtValor")->text(), QString("1.234,56"));
        QCOMPARE(win->bills->field("VALOR_TITULO").asString(), QString("1234,56"));
    }

    // Tab and Enter walk the form in one order; a hidden group and the closed number edit are skipped.
    void tabAndEnterFollowTheForm_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("order");
        const QStringList head = {"cbNomeSacado", "edtDataEntrada", "edtTitulo", "edtVencimento", "edtValor"};
        // "Duplicatas" is off while a bill is being typed, so the walk passes it by.
        const QStringList tail = {"btnSaveToList", "btnRemoveFromList", "edtCpfCnpj"};
        // Builds the expected walk. The radio comes right after the name drop-down, the number
        // edit is dropped for cheques, then comes the type's group, and then the two form buttons
        // and back to the CPF/CNPJ edit. For a cheque: cbNomeSacado, rbCheque, edtDataEntrada,
        // edtVencimento, edtValor, the six cheque edits, and then the tail.
        auto order = [&](const char* radio, const QStringList& group) {
            QStringList o = head;
            o.insert(1, radio);
            if (QLatin1String(radio) == QLatin1String("rbCheque"))
                o.removeOne("edtTitulo");
            return o + group + tail;
        };
        const QStringList cheque = {"edtComp", "edtBanco", "edtAgencia", "edtConta", "edtCheque", "edtC3"};
        for (const int key : {int(Qt::Key_Tab), int(Qt::Key_Return)}) {
            const QByteArray k = key == Qt::Key_Tab ? "Tab" : "Enter";
            QTest::newRow(QByteArray("Duplicata " + k).constData())
                << "rbDuplicata" << key << order("rbDuplicata", {"edtNota"});
            QTest::newRow(QByteArray("Cheque " + k).constData())
                << "rbCheque" << key << order("rbCheque", cheque);
            QTest::newRow(QByteArray("Nota Promissória " + k).constData())
                << "rbNotaPromissoria" << key << order("rbNotaPromissoria", {});
        }
        // The keypad Enter is its own key code and must walk the form like Return.
        QTest::newRow("Duplicata Enter do teclado numérico")
            << "rbDuplicata" << int(Qt::Key_Enter) << order("rbDuplicata", {"edtNota"});
    }
    void tabAndEnterFollowTheForm()
    {
        QFETCH(QString, radio);
        QFETCH(int, key);
        QFETCH(QStringList, order);
        seed();
        CHECKED(openWindow());
        press(Qt::Key_F2);
        CHECKED(chooseType(qPrintable(radio)));
        edit("edtCpfCnpj")->setFocus(Qt::MouseFocusReason);
        // The walk starts in the CPF/CNPJ edit holding BETA's number, so leaving it identifies the
        // drawee without any dialog.
        QTest::keyClicks(edit("edtCpfCnpj"), kBetaCpf);
        QStringList walked;
        for (int i = 0; i < order.size(); ++i) {
            // One key press per expected stop; a null focus is recorded as empty text, so it shows
            // in the comparison.
            press(Qt::Key(key));
            walked << (focused() ? focused()->objectName() : QString());
        }
        QCOMPARE(walked, order);
        // Passing through identified the drawee and dated the new bill.
        QCOMPARE(w<QComboBox>("cbNomeSacado")->currentText(), QString("BETA MARIA DA SILVA"));
        QCOMPARE(edit("edtDataEntrada")->text(), today());
        QCOMPARE(win->bills->state(), Query::State::Insert);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
    }

    // Each control in its group, under its label, taking no more than this window's width.
    void formControlsTakeTheirWidths_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        auto row = [](const char* radio, const char* group, const char* label, const char* control,
                      const QString& typed, const char* column, const QString& stored) {
            QTest::newRow(control) << QString(radio) << QString(group) << QString(label) << QString(control)
                                   << typed << QString(column) << stored;
        };
        // Twenty nines is longer than any of these edits accepts, so the stored value shows each
        // edit's length limit.
        const QString x20(20, QLatin1Char('9'));
        row("rbDuplicata", "Informe o Sacado", "CPF ou CNPJ", "edtCpfCnpj", kBetaCpf, "CPF_CNPJ", kBetaCpf);
        // Extra digits after a full date are dropped, so 0102202612 stores 01/02/2026. A stray
        // letter is ignored, so a3103/2026 stores 31/03/2026.
        row("rbDuplicata", "Título", "Data Entrada", "edtDataEntrada", "0102202612", "DATA_ENTRADA",
            "01/02/2026");
        // Limits shown by the stored values: number, nota fiscal, conta and cheque take 15
        // characters, agência 5, comp and banco 3, and C3 only 1.
        row("rbDuplicata", "Título", "Título", "edtTitulo", x20, "NUM_TITULO", x20.left(15));
        row("rbDuplicata", "Título", "Vencimento", "edtVencimento", "a3103/2026", "VENCIMENTO", "31/03/2026");
        row("rbDuplicata", "Título", "Valor", "edtValor", "1.234,5", "VALOR_TITULO", "1234,5");
        row("rbDuplicata", "Duplicata", "Nota Fiscal", "edtNota", x20, "NOTA_FISCAL", x20.left(15));
        row("rbCheque", "Cheque", "COMP", "edtComp", x20, "COMP", x20.left(3));
        row("rbCheque", "Cheque", "Banco", "edtBanco", x20, "BANCO", x20.left(3));
        row("rbCheque", "Cheque", "Agência", "edtAgencia", x20, "AGENCIA", x20.left(5));
        row("rbCheque", "Cheque", "Conta", "edtConta", x20, "CONTA", x20.left(15));
        row("rbCheque", "Cheque", "Cheque", "edtCheque", x20, "CHEQUE", x20.left(15));
        row("rbCheque", "Cheque", "C3", "edtC3", x20, "C3", x20.left(1));
    }
    void formControlsTakeTheirWidths()
    {
        QFETCH(QString, radio);
        QFETCH(QString, group);
        QFETCH(QString, label);
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        seed();
        CHECKED(openWindow());
        QLineEdit* e = edit(qPrintable(control));
        // The edit's direct parent must be a group box with the given title, containing a label
        // whose buddy is the edit.
        auto* box = qobject_cast<QGroupBox*>(e->parentWidget());
        QVERIFY(box);
        QCOMPARE(box->title(), group);
        QLabel* caption = nullptr;
        for (QLabel* l : box->findChildren<QLabel*>())
            if (l->buddy() == e)
                caption = l;
        QVERIFY(caption);
        QCOMPARE(caption->text(), label);

        press(Qt::Key_F2);
        CHECKED(chooseType(qPrintable(radio)));
        typeInto(e, typed);
        // Moving the focus to the drop-down makes the edit's leave handling write the field before
        // it is read.
        w<QComboBox>("cbNomeSacado")->setFocus(Qt::TabFocusReason);
        QCOMPARE(win->bills->field(column).asString(), stored);
    }

    // A cheque saved while its number is still in the cheque-number edit gets that number all the
    // same: the save leaves the edit.
    void salvarFromTheChequeNumberEditCopiesIt_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("novo") << true;
        QTest::newRow("editado") << false;
    }
    void salvarFromTheChequeNumberEditCopiesIt()
    {
        QFETCH(bool, inserting);
        seed();
        CHECKED(openWindow());
        QString code = "42";
        if (inserting) {
            // Filled in tab order, then the cheque number typed again at the end.
            CHECKED(fillBill("rbCheque"));
            QCOMPARE(edit("edtTitulo")->text(), QString("000123"));
        } else {
            auto* grid = w<QTableView>("gridBills");
            grid->setCurrentIndex(grid->model()->index(1, 0));
            code = "2";
            press(Qt::Key_F3);
        }
        // The cheque number is typed again with the focus still in its edit. F5 must then copy
        // 000999 into NUM_TITULO, for a new bill and for the edited cheque alike.
        typeInto("edtCheque", "000999");
        QCOMPARE(focused(), edit("edtCheque"));
        press(Qt::Key_F5);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->texts().join('|')));
        QVERIFY(browsingLayout());
        QCOMPARE(billColumn(code, "CHEQUE"), QString("000999"));
        QCOMPARE(billColumn(code, "NUM_TITULO"), QString("000999"));
    }

    // Headers and values show whole in their columns, whatever the font.
    void gridColumnsFitHeadersAndValues_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::newRow("9 pt") << 9;
        QTest::newRow("13 pt") << 13;
    }
    void gridColumnsFitHeadersAndValues()
    {
        QFETCH(int, pointSize);
        seed();
        // A drawee name of the full 40 characters the lookup shows, and a large amount.
        exec("UPDATE SACADO SET NOME_SACADO = 'ALFA COMERCIO DE PECAS E ACESSORIOS AUTO' WHERE COD_SACADO = "
             "7");
        exec("UPDATE TITULO SET VALOR_TITULO = '123456789,99' WHERE COD_TITULO = 1");
        // The font is set only for the opening, so the window sizes its columns with it. It is
        // restored before any check, and openWindow is not wrapped, so a failure cannot leave the
        // font changed for later tests.
        const QFont previous = QApplication::font();
        QApplication::setFont(QFont(QStringLiteral("Liberation Sans"), pointSize));
        openWindow();
        QApplication::setFont(previous);
        if (QTest::currentTestFailed())
            return;
        QAbstractItemView* grid = w<QTableView>("gridBills");
        auto* table = static_cast<QTableView*>(grid);
        QCOMPARE(gridText(0, 5), QString("ALFA COMERCIO DE PECAS E ACESSORIOS AUTO"));
        QCOMPARE(gridText(0, 4), QString("123.456.789,99"));
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            const QString header = grid->model()->headerData(c, Qt::Horizontal).toString();
            // Every column must be at least as wide as its header's size hint and as its widest
            // cell's size hint.
            QVERIFY2(table->columnWidth(c) >= table->horizontalHeader()->sectionSizeHint(c),
                     qPrintable(header));
            QVERIFY2(table->columnWidth(c) >= grid->sizeHintForColumn(c), qPrintable(header));
        }
        // The first row must be at least as tall as its contents need at this font size.
        QVERIFY(table->rowHeight(0) >= grid->sizeHintForRow(0));
    }
};

QTEST_MAIN(TestBillWindow)
#include "tst_billwindow.moc"
