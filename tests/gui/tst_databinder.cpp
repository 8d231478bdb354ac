/*
 * Tests DataBinder, which ties line edits, a combo and radio buttons to the columns of a Query.
 * Each test builds a fresh form with two queries, one over SACADO and one over TITULO, each with
 * its own binder, and drives it as a user does: focus moved in and out through enter() and
 * leave(), keys sent one by one. What a control shows, the binder's storedText(), the query's
 * field and the row in the store are compared at each step. A control writes its column only when
 * it is left while the query is editing, and post() writes the focused one first. cleanup() fails
 * any test that brought up an unexpected message box.
 */
#include "TestSupport.h"
#include "gui/DataBinder.h"
#include "gui/Dialogs.h"
#include "gui/StateComboBox.h"
#include "store/DataModule.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The drawee window's CPF display, enough of it to watch a formatter at work.
QString formatCpf(const QString& digits)
{
    if (digits.size() != 11)
        return digits;
    return digits.left(3) + '.' + digits.mid(3, 3) + '.' + digits.mid(6, 3) + '-' + digits.mid(9);
}

// What a control shows: the line edit's text with its mask, the combo's item, the checked radio.
QString shownIn(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->displayText();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        for (auto* r : g->findChildren<QRadioButton*>())
            if (r->isChecked())
                return r->text();
        return QString();
    }
    return QStringLiteral("<?>");
}

} // namespace

class TestDataBinder : public TestSupport::StoreFixture
{
    Q_OBJECT

private:
    // The form owns every control, and the queries and binders are its children, so resetting it
    // removes them all.
    std::unique_ptr<QWidget> form;
    Query* qs = nullptr; // SACADO
    Query* qt = nullptr; // TITULO
    DataBinder* bs = nullptr;
    DataBinder* bt = nullptr;

    QLineEdit *edtCod, *edtNome, *edtCPFCNPJ, *edtCep, *edtFone, *edtCelular, *edtCidade, *edtEmail;
    StateComboBox* cbUF;
    QGroupBox* gbStatus;
    QRadioButton *rbActive, *rbInactive;
    QLineEdit *edtDataEntrada, *edtVencimento, *edtValor;
    QRadioButton *rbNP, *rbCH, *rbDP;
    QButtonGroup* typeGroup;
    QLineEdit* sink; // bound to nothing: where the focus goes when a control is left

    // The object name is what findChild() and TestSupport::control() look controls up by.
    template <class W> W* add(QLayout* layout, W* w, const char* name)
    {
        w->setObjectName(QLatin1String(name));
        layout->addWidget(w);
        return w;
    }

    void buildForm()
    {
        form = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(form.get());
        edtCod = add(lay, new QLineEdit, "edtCod");
        edtNome = add(lay, new QLineEdit, "edtNome");
        edtCPFCNPJ = add(lay, new QLineEdit, "edtCPFCNPJ");
        edtCep = add(lay, new QLineEdit, "edtCep");
        edtFone = add(lay, new QLineEdit, "edtFone");
        edtCelular = add(lay, new QLineEdit, "edtCelular");
        edtCidade = add(lay, new QLineEdit, "edtCidade");
        edtEmail = add(lay, new QLineEdit, "edtEmail");
        cbUF = add(lay, new StateComboBox, "cbUF");
        gbStatus = add(lay, new QGroupBox(QStringLiteral("Status")), "gbStatus");
        auto* sl = new QVBoxLayout(gbStatus);
        rbActive = add(sl, new QRadioButton(QStringLiteral("Ativo")), "rbActive");
        rbInactive = add(sl, new QRadioButton(QStringLiteral("Inativo")), "rbInactive");

        edtDataEntrada = add(lay, new QLineEdit, "edtDataEntrada");
        edtVencimento = add(lay, new QLineEdit, "edtVencimento");
        edtValor = add(lay, new QLineEdit, "edtValor");
        auto* typeBox = add(lay, new QGroupBox(QStringLiteral("Tipo")), "gbType");
        auto* tl = new QVBoxLayout(typeBox);
        rbNP = add(tl, new QRadioButton(QStringLiteral("Nota Promissória")), "rbNP");
        rbCH = add(tl, new QRadioButton(QStringLiteral("Cheque")), "rbCH");
        rbDP = add(tl, new QRadioButton(QStringLiteral("Duplicata")), "rbDP");
        // Added out of order: the ids, not the order of adding, pick the values.
        typeGroup = new QButtonGroup(form.get());
        // The ids 0, 1 and 2 are the positions in the values list given at binding, so id 2 stands
        // for DP although its button was added first.
        typeGroup->addButton(rbDP, 2);
        typeGroup->addButton(rbNP, 0);
        typeGroup->addButton(rbCH, 1);
        sink = add(lay, new QLineEdit, "sink");
    }

    void enter(QWidget* w)
    {
        // The form must be the active window, or the focus does not move and the check fails.
        w->setFocus(Qt::TabFocusReason);
        QVERIFY(w->hasFocus());
    }
    void leave(QWidget* w)
    {
        QVERIFY(w->hasFocus());
        sink->setFocus(Qt::TabFocusReason);
        QVERIFY(!w->hasFocus());
    }
    // Types as the keyboard does, accented letters too (QTest::keyClicks takes ASCII only).
    static void type(QWidget* w, const QString& keys)
    {
        // The key code is the upper-case letter, while the event text carries the character
        // itself, lower-case or accented, which is what the edit inserts.
        for (const QChar c : keys)
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
    // Replaces the edit's text by typing, as a user would after emptying it.
    void retype(QLineEdit* e, const QString& keys)
    {
        enter(e);
        e->clear();
        type(e, keys);
    }
    // On the indicator: a radio button takes clicks on its indicator and text only.
    static void click(QAbstractButton* b)
    {
        // Six pixels from the left lands on the indicator, where the click is taken; the middle of
        // the widget might miss it.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    }
    // Reads straight from the store, past the query, so only what post() wrote shows here.
    QString stored(const QString& sql) { return dm->connection.scalar(sql); }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    void init()
    {
        setUpStore();
        dm->connection.exec(
            "INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, CEP, FONE, FONE2, CIDADE, ESTADO, "
            "STATUS, EMAIL) VALUES (?,?,?,?,?,?,?,?,?,?)",
            {"1", "MARIA", "12345678909", "01310100", "1133334444", "11987654321", "SAO PAULO", "SP", "A",
             "maria@x.br"});
        dm->connection.exec(
            "INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, CEP, FONE, FONE2, CIDADE, ESTADO, "
            "STATUS) VALUES (?,?,?,?,?,?,?,?,?)",
            {"2", "JOSE", "", "", "", "", "", "", "I"});
        // One title of type CH with its amount written with a comma, as the binder stores it.
        dm->connection.exec(
            "INSERT INTO TITULO (COD_TITULO, TIPO_TITULO, DATA_ENTRADA, VENCIMENTO, VALOR_TITULO, STATUS) "
            "VALUES (?,?,?,?,?,?)",
            {"1", "CH", "05/06/2021", "10/10/2021", "1234,56", "A"});

        buildForm();
        qs = new Query(&dm->connection, form.get());
        qs->setSql("SELECT * FROM SACADO ORDER BY COD_SACADO");
        bs = new DataBinder(qs, form.get());
        // Bound before the query opens: the open shows the first row.
        bs->bindEdit(edtCod, "COD_SACADO", DataBinder::readOnlyEdit());
        // The column is named in lower case here and still ties to NOME_SACADO, which the tests
        // read back under that name.
        bs->bindEdit(edtNome, "nome_sacado", DataBinder::upper(100));
        // Up to 14 digits are taken; without the focus the edit shows them through formatCpf.
        auto cpf = DataBinder::digits(14);
        cpf.display = formatCpf;
        bs->bindEdit(edtCPFCNPJ, "CPF_CNPJ", cpf);
        bs->bindEdit(edtCep, "CEP", DataBinder::masked(DataBinder::Mask::Cep));
        bs->bindEdit(edtFone, "FONE", DataBinder::masked(DataBinder::Mask::Phone));
        bs->bindEdit(edtCelular, "FONE2", DataBinder::masked(DataBinder::Mask::MobilePhone));
        bs->bindEdit(edtCidade, "CIDADE", DataBinder::upper(40));
        bs->bindEdit(edtEmail, "EMAIL", DataBinder::maxLength(10));
        bs->bindCombo(cbUF, "ESTADO");
        // The values go with the buttons by position: Ativo is A, Inativo is I.
        bs->bindRadio({rbActive, rbInactive}, "STATUS", {"A", "I"});
        qs->open();

        qt = new Query(&dm->connection, form.get());
        qt->setSql("SELECT * FROM TITULO");
        // This query is open before its binder exists; binding an open query shows its row at
        // once, as the radio test's first check relies on.
        qt->open();
        bt = new DataBinder(qt, form.get());
        bt->bindEdit(edtDataEntrada, "DATA_ENTRADA", DataBinder::masked(DataBinder::Mask::Date));
        bt->bindEdit(edtVencimento, "VENCIMENTO", DataBinder::masked(DataBinder::Mask::Date));
        bt->bindAmount(edtValor, "VALOR_TITULO");
        bt->bindRadio(typeGroup, "TIPO_TITULO", {"NP", "CH", "DP"});

        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup()
    {
        // Widgets and binders go before the data module that holds the connection.
        form.reset();
        dm.reset();
        // The message boxes are scripted: an unexpected error report fails the test, never blocks it.
        const QStringList reported = dialogs->texts();
        tearDownStore();
        QCOMPARE(reported, QStringList());
    }

    void showsTheRowOnOpenAndScroll_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // clang-format off
        QTest::newRow("read-only code") << "edtCod" << "1" << "2";
        QTest::newRow("name") << "edtNome" << "MARIA" << "JOSE";
        QTest::newRow("cpf formatted without focus") << "edtCPFCNPJ" << "123.456.789-09" << "";
        QTest::newRow("cep") << "edtCep" << "01.310-100" << "__.___-___";
        QTest::newRow("fone") << "edtFone" << "(11)3333-4444" << "(__)____-____";
        QTest::newRow("celular") << "edtCelular" << "(11)98765-4321" << "(__)_____-____";
        QTest::newRow("state") << "cbUF" << "SP" << "";
        QTest::newRow("status") << "gbStatus" << "Ativo" << "Inativo";
        // clang-format on
    }
    void showsTheRowOnOpenAndScroll()
    {
        QFETCH(QString, control);
        QFETCH(QString, first);
        QFETCH(QString, second);
        auto* w = form->findChild<QWidget*>(control);
        QVERIFY(w);
        QCOMPARE(shownIn(w), first);
        // Moving through the query redraws every bound control with the new row.
        qs->next();
        QCOMPARE(shownIn(w), second);
        qs->first();
        QCOMPARE(shownIn(w), first);
    }

    void closedQueryShowsNothing()
    {
        // A closed query empties the controls: no text, no state chosen, no status checked.
        qs->close();
        QCOMPARE(edtNome->text(), QString());
        QCOMPARE(cbUF->currentIndex(), -1);
        QVERIFY(!rbActive->isChecked());
        QVERIFY(!rbInactive->isChecked());
    }

    void writesOnFocusOutOnlyWhileEditing()
    {
        // While browsing, typing and leaving write nothing to the row.
        retype(edtCidade, "campinas");
        leave(edtCidade);
        QCOMPARE(qs->field("CIDADE").asString(), QString("SAO PAULO"));

        qs->edit();
        // Entering editing redraws the row, so the text typed while browsing is gone.
        QCOMPARE(edtCidade->text(), QString("SAO PAULO"));
        retype(edtCidade, "campinas");
        // Typing alone changes nothing; the column is written when the edit is left, upper-cased
        // by upper(40).
        QCOMPARE(qs->field("CIDADE").asString(), QString("SAO PAULO")); // still in the edit
        leave(edtCidade);
        QCOMPARE(qs->field("CIDADE").asString(), QString("CAMPINAS"));
        // The new value is only in the query until post().
        QCOMPARE(stored("SELECT CIDADE FROM SACADO WHERE COD_SACADO = 1"), QString("SAO PAULO"));
        qs->post();
        QCOMPARE(stored("SELECT CIDADE FROM SACADO WHERE COD_SACADO = 1"), QString("CAMPINAS"));
    }

    // Saving with the focus still in an edit stores what it holds, and a column set by code shows at
    // once without disturbing what is being typed elsewhere.
    void postWritesTheFocusedControl()
    {
        qs->edit();
        retype(edtCidade, "santos");
        // A value set in code shows in its control at once, while the edit being typed in keeps
        // its text and the focus.
        qs->field("NOME_SACADO").setValue(QString("ANA"));
        QCOMPARE(edtNome->text(), QString("ANA"));
        QCOMPARE(edtCidade->text(), QString("SANTOS"));
        QVERIFY(edtCidade->hasFocus());
        qs->post();
        QCOMPARE(stored("SELECT CIDADE FROM SACADO WHERE COD_SACADO = 1"), QString("SANTOS"));
        QCOMPARE(stored("SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = 1"), QString("ANA"));
    }

    void untouchedControlsWriteNothing()
    {
        qs->edit();
        // Entering and leaving each control without typing must not signal a single field change.
        QSignalSpy changed(qs, &Query::fieldChanged);
        for (QWidget* w : QList<QWidget*>{edtCod, edtNome, edtCPFCNPJ, edtCep, edtFone, edtCelular, edtCidade,
                                          edtEmail, cbUF, rbActive, rbInactive}) {
            enter(w);
            leave(w);
        }
        qs->post();
        QCOMPARE(changed.count(), 0);

        // A new row keeps its untouched columns null, so the store's own defaults stay.
        qs->append();
        enter(edtCep);
        leave(edtCep);
        QVERIFY(qs->field("CEP").isNull());
    }

    void cancelShowsTheRowAgain()
    {
        qs->edit();
        retype(edtNome, "outro");
        leave(edtNome);
        click(rbInactive);
        enter(cbUF);
        // One step down from SP in this combo is TO, and the choice is written at once.
        QTest::keyClick(cbUF, Qt::Key_Down);
        QCOMPARE(qs->field("NOME_SACADO").asString(), QString("OUTRO"));
        QCOMPARE(qs->field("STATUS").asString(), QString("I"));
        QCOMPARE(qs->field("ESTADO").asString(), QString("TO"));
        // cancel() throws away the edits and every control shows the stored row again.
        qs->cancel();
        QCOMPARE(edtNome->text(), QString("MARIA"));
        QVERIFY(rbActive->isChecked());
        QCOMPARE(cbUF->currentText(), QString("SP"));
    }

    void radioAndComboWriteWhenChosen()
    {
        // Browsing: a click goes back to the row.
        click(rbInactive);
        QVERIFY(rbActive->isChecked());
        QCOMPARE(qs->field("STATUS").asString(), QString("A"));

        qs->edit();
        click(rbInactive);
        QCOMPARE(qs->field("STATUS").asString(), QString("I"));
        // Any button of the group reads the group's value.
        QCOMPARE(bs->storedText(rbActive), QString("I"));
        enter(cbUF);
        // One step up from SP is SE.
        QTest::keyClick(cbUF, Qt::Key_Up);
        QCOMPARE(qs->field("ESTADO").asString(), QString("SE"));
        qs->post();
        QCOMPARE(stored("SELECT STATUS || ESTADO FROM SACADO WHERE COD_SACADO = 1"), QString("ISE"));
    }

    void radioValuesFollowButtonIds_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("toggles");
        // clang-format off
        QTest::newRow("NP") << "NP" << "rbNP" << true;
        QTest::newRow("CH") << "CH" << "rbCH" << true;
        QTest::newRow("DP") << "DP" << "rbDP" << true;
        QTest::newRow("unknown checks none") << "XX" << "" << false;
        QTest::newRow("empty checks none") << "" << "" << false;
        // clang-format on
    }
    void radioValuesFollowButtonIds()
    {
        QFETCH(QString, value);
        QFETCH(QString, checked);
        QFETCH(bool, toggles);
        // The stored row has CH, shown on its button from the start.
        QCOMPARE(typeGroup->checkedButton(), rbCH);
        qt->edit();
        // Clearing the column unchecks every button.
        qt->field("TIPO_TITULO").clear();
        QCOMPARE(typeGroup->checkedButton(), nullptr);
        QSignalSpy toggled(typeGroup, &QButtonGroup::idToggled);
        qt->field("TIPO_TITULO").setValue(value);
        QCOMPARE(typeGroup->checkedButton() ? typeGroup->checkedButton()->objectName() : QString(), checked);
        // The window hears of a type shown, not only of one clicked.
        QCOMPARE(!toggled.isEmpty(), toggles);
        // With no button checked the group reads empty, not the value that was set.
        QCOMPARE(bt->storedText(typeGroup), checked.isEmpty() ? QString() : value);
    }

    void upperCaseAsTyped()
    {
        qs->edit();
        // Upper case applies while typing, to accented letters too.
        retype(edtNome, "joão da silva");
        QCOMPARE(edtNome->text(), QString("JOÃO DA SILVA"));
        leave(edtNome);
        QCOMPARE(qs->field("NOME_SACADO").asString(), QString("JOÃO DA SILVA"));
    }

    void maxLengthCutsTyping()
    {
        qs->edit();
        retype(edtEmail, "abcdefghijklmnop");
        QCOMPARE(edtEmail->text(), QString("abcdefghij")); // no upper case asked for
        // digits(14) stops at fourteen digits.
        retype(edtCPFCNPJ, "123456789012345678");
        QCOMPARE(edtCPFCNPJ->text(), QString("12345678901234"));
    }

    void digitsOnlyRefusesOtherKeys()
    {
        qs->edit();
        // Every key other than a digit is refused, leaving the eleven digits typed.
        retype(edtCPFCNPJ, "123.456a/789-09 x");
        QCOMPARE(edtCPFCNPJ->text(), QString("12345678909"));
        QTest::keyClick(edtCPFCNPJ, Qt::Key_Backspace);
        QCOMPARE(edtCPFCNPJ->text(), QString("1234567890"));
    }

    // The formatted display never reaches the stored value: the edit holds the bare digits while it
    // has the focus, and an untouched formatted edit keeps its value.
    void formatterShowsDigitsWhileFocused()
    {
        qs->edit();
        QSignalSpy changed(qs, &Query::fieldChanged);
        // Without the focus the edit shows the formatted CPF while storedText() gives the bare
        // digits.
        QCOMPARE(edtCPFCNPJ->text(), QString("123.456.789-09"));
        QCOMPARE(bs->storedText(edtCPFCNPJ), QString("12345678909"));
        enter(edtCPFCNPJ);
        QCOMPARE(edtCPFCNPJ->text(), QString("12345678909"));
        leave(edtCPFCNPJ);
        QCOMPARE(edtCPFCNPJ->text(), QString("123.456.789-09"));
        // Entering and leaving a formatted edit write nothing.
        QCOMPARE(changed.count(), 0);

        enter(edtCPFCNPJ);
        // The caret goes to the end, so Backspace drops the last 9 and the 8 takes its place:
        // 12345678908.
        edtCPFCNPJ->end(false);
        QTest::keyClick(edtCPFCNPJ, Qt::Key_Backspace);
        type(edtCPFCNPJ, "8");
        leave(edtCPFCNPJ);
        QCOMPARE(qs->field("CPF_CNPJ").asString(), QString("12345678908"));
        QCOMPARE(edtCPFCNPJ->text(), QString("123.456.789-08"));
    }

    void formattedValueLongerThanMaxLengthIsShownWhole()
    {
        auto opts = DataBinder::digits(11);
        opts.display = formatCpf;
        // Binding the same edit again replaces its options: now at most 11 digits, still shown
        // formatted.
        bs->bindEdit(edtCPFCNPJ, "CPF_CNPJ", opts);
        QCOMPARE(edtCPFCNPJ->text(), QString("123.456.789-09"));
        qs->edit();
        enter(edtCPFCNPJ);
        edtCPFCNPJ->end(false);
        type(edtCPFCNPJ, "5");
        // The 14-character formatted text shows whole, yet with the focus the eleven digits are
        // full and the 5 is refused.
        QCOMPARE(edtCPFCNPJ->text(), QString("12345678909")); // eleven digits, no more
    }

    void masksStoreDigitsOnly_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("value");
        // clang-format off
        QTest::newRow("cep") << "edtCep" << "CEP" << "20040002" << "20.040-002" << "20040002";
        // A partial CEP stores only the digits typed, and an emptied one stores an empty string,
        // not the mask.
        QTest::newRow("cep partial") << "edtCep" << "CEP" << "2004" << "20.04_-___" << "2004";
        QTest::newRow("cep emptied") << "edtCep" << "CEP" << "" << "__.___-___" << "";
        QTest::newRow("fone") << "edtFone" << "FONE" << "2122334455" << "(21)2233-4455" << "2122334455";
        QTest::newRow("celular") << "edtCelular" << "FONE2" << "21998877665" << "(21)99887-7665" << "21998877665";
        // Letters are refused, so the same digits and display result as in the plain phone row.
        QTest::newRow("letters refused") << "edtFone" << "FONE" << "21ab22334455" << "(21)2233-4455" << "2122334455";
        // clang-format on
    }
    void masksStoreDigitsOnly()
    {
        QFETCH(QString, control);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, display);
        QFETCH(QString, value);
        auto* e = form->findChild<QLineEdit*>(control);
        qs->edit();
        retype(e, typed);
        QCOMPARE(e->displayText(), display);
        QCOMPARE(bs->storedText(e), value);
        leave(e);
        QCOMPARE(qs->field(column).asString(), value);
        qs->post();
        QCOMPARE(stored(QString("SELECT %1 FROM SACADO WHERE COD_SACADO = 1").arg(column)), value);
        // Read back from the store, the digits are shown in the mask again.
        qs->close();
        // Closing and opening reads the row back from the store.
        qs->open();
        QCOMPARE(e->displayText(), display);
    }

    void storedDatesShowInTheMask_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("reads");
        // clang-format off
        QTest::newRow("date") << "05/06/2021" << "05/06/2021" << "05/06/2021";
        // A blank date reads as the mask with spaces, e.g. "  /  /    ", and a partly stored date
        // shows its spaces as underscores.
        QTest::newRow("empty") << "" << "__/__/____" << "  /  /    ";
        QTest::newRow("partial") << "1 /  /    " << "1_/__/____" << "1 /  /    ";
        QTest::newRow("day and month") << "01/02/    " << "01/02/____" << "01/02/    ";
        // clang-format on
    }
    void storedDatesShowInTheMask()
    {
        QFETCH(QString, value);
        QFETCH(QString, display);
        QFETCH(QString, reads);
        qt->edit();
        qt->field("VENCIMENTO").setValue(value);
        QCOMPARE(edtVencimento->displayText(), display);
        QCOMPARE(bt->storedText(edtVencimento), reads);
    }

    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reads");
        QTest::addColumn<QString>("value");
        // clang-format off
        QTest::newRow("nothing") << "" << "  /  /    " << "";
        QTest::newRow("day only") << "1" << "1 /  /    " << "1 /  /    ";
        QTest::newRow("day and month") << "0102" << "01/02/    " << "01/02/    ";
        QTest::newRow("whole date") << "01022020" << "01/02/2020" << "01/02/2020";
        // clang-format on
    }
    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reads);
        QFETCH(QString, value);
        qt->edit();
        retype(edtVencimento, typed);
        QCOMPARE(bt->storedText(edtVencimento), reads);
        leave(edtVencimento);
        QCOMPARE(qt->field("VENCIMENTO").asString(), value);
        qt->post();
        QCOMPARE(stored("SELECT VENCIMENTO FROM TITULO WHERE COD_TITULO = 1"), value);
    }

    void newRowDateReadsBlank()
    {
        // A new row's date shows the empty mask and stays null when entered and left untouched.
        qt->append();
        QCOMPARE(edtDataEntrada->displayText(), QString("__/__/____"));
        QCOMPARE(bt->storedText(edtDataEntrada), QString("  /  /    "));
        enter(edtDataEntrada);
        leave(edtDataEntrada);
        QVERIFY(qt->field("DATA_ENTRADA").isNull());
    }

    void amountShown_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("unfocused");
        QTest::addColumn<QString>("focused");
        // clang-format off
        QTest::newRow("cents") << "1234,56" << "1.234,56" << "1234,56";
        QTest::newRow("one decimal") << "1234,5" << "1.234,50" << "1234,50";
        QTest::newRow("whole negative") << "-10" << "-10,00" << "-10,00";
        QTest::newRow("millions") << "1234567,8" << "1.234.567,80" << "1234567,80";
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("unreadable shown as stored") << "abc" << "abc" << "abc";
        // clang-format on
    }
    void amountShown()
    {
        QFETCH(QString, value);
        QFETCH(QString, unfocused);
        QFETCH(QString, focused);
        qt->edit();
        qt->field("VALOR_TITULO").setValue(value);
        QCOMPARE(edtValor->text(), unfocused);
        enter(edtValor);
        QCOMPARE(edtValor->text(), focused);
        leave(edtValor);
        QCOMPARE(edtValor->text(), unfocused);
        // The column keeps the text as stored even when it is shown in another form.
        QCOMPARE(qt->field("VALOR_TITULO").asString(), value); // shown, never rewritten
    }

    void amountTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // clang-format off
        QTest::newRow("cents") << "1234,56" << "1234,56" << "1.234,56";
        // A point followed by three digits is taken as a thousands point and dropped: 12.345
        // stores 12345; a third decimal is refused while typing.
        QTest::newRow("thousands point") << "1.234,56" << "1234,56" << "1.234,56";
        QTest::newRow("point without cents") << "12.345" << "12345" << "12.345,00";
        QTest::newRow("negative") << "-7,5" << "-7,5" << "-7,50";
        QTest::newRow("zero") << "0" << "0" << "0,00";
        QTest::newRow("letters refused") << "12abc" << "12" << "12,00";
        QTest::newRow("third decimal refused") << "0,129" << "0,12" << "0,12";
        QTest::newRow("emptied") << "" << "" << "";
        // clang-format on
    }
    void amountTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        qt->edit();
        retype(edtValor, typed);
        QCOMPARE(bt->storedText(edtValor), value);
        leave(edtValor);
        QCOMPARE(qt->field("VALOR_TITULO").asString(), value);
        QCOMPARE(edtValor->text(), shown);
    }

    void keypadDecimalKeyTypesTheComma()
    {
        qt->edit();
        retype(edtValor, "1234");
        // The keypad's decimal key types a comma.
        QTest::keyClick(edtValor, Qt::Key_Period, Qt::KeypadModifier);
        QTest::keyClicks(edtValor, "5");
        QCOMPARE(edtValor->text(), QString("1234,5"));
        leave(edtValor);
        QCOMPARE(qt->field("VALOR_TITULO").asString(), QString("1234,5"));
    }

    void unreadableAmountStopsThePost()
    {
        ScriptedDialogs dialogs;
        qt->edit();
        // A lone minus cannot be read as an amount.
        retype(edtValor, "-");
        sink->setFocus(Qt::TabFocusReason);
        // Refused in the edit, which keeps the focus and the text.
        QCOMPARE(dialogs.texts(), QStringList{"Valor inválido: -\nDigite o valor com a vírgula para os "
                                              "centavos, até 15 dígitos antes dela: 1234,56"});
        QCOMPARE(dialogs.shown.first().icon, Dialogs::Icon::Warning);
        QVERIFY(edtValor->hasFocus());
        // Leaving was refused, so the column keeps the stored amount.
        QCOMPARE(qt->field("VALOR_TITULO").asString(), QString("1234,56"));

        // post() throws ConversionError and leaves the row in editing, with nothing written.
        QVERIFY_THROWS_EXCEPTION(ConversionError, qt->post());
        QCOMPARE(qt->state(), Query::State::Edit);
        QCOMPARE(stored("SELECT VALOR_TITULO FROM TITULO WHERE COD_TITULO = 1"), QString("1234,56"));
    }

    // The binder writes its controls from the query's plain pre-post call, not from a signal: a value
    // that does not convert reaches post()'s caller as it is, with no signal sent on the way, the row
    // stays in editing and nothing is written. A hook the query had before still runs after the
    // controls are written, and is the query's own again once the binder goes.
    void conversionErrorInPostReachesTheCaller()
    {
        // A separate edit so this test's binder does not share a control with bt.
        auto* edt = add(form->layout(), new QLineEdit, "edtValorProprio");
        edt->show(); // the form is on screen already
        // q lives on the stack; binder, made after it, is reset before q goes.
        Query q(&dm->connection);
        q.setSql("SELECT * FROM TITULO");
        q.open();
        QStringList hooked;
        // Records the amount the hook sees, to show below it runs only after the controls are
        // written and never when the write fails.
        q.beforePost = [&] { hooked << q.field("VALOR_TITULO").asString(); };
        // Connected before the binder exists, so they would see any signal sent ahead of the error.
        QSignalSpy records(&q, &Query::recordChanged), fields(&q, &Query::fieldChanged),
            rows(&q, &Query::rowsChanged);
        auto binder = std::make_unique<DataBinder>(&q);
        binder->bindAmount(edt, "VALOR_TITULO");
        // The binder came after q was opened, so refresh() shows the current row.
        binder->refresh();
        q.edit();
        retype(edt, "-");
        // Emptied after the typing, so only signals sent during post() are counted.
        records.clear();
        fields.clear();
        rows.clear();

        QString message;
        try {
            q.post();
        } catch (const ConversionError& e) {
            message = e.message();
        }
        QCOMPARE(message, QString("'-' não é um valor numérico válido"));
        QCOMPARE(records.count() + fields.count() + rows.count(), 0);
        QCOMPARE(q.state(), Query::State::Edit);
        QCOMPARE(hooked, QStringList());
        QCOMPARE(stored("SELECT VALOR_TITULO FROM TITULO WHERE COD_TITULO = 1"), QString("1234,56"));
        // Not a slot: with the query's signals blocked the controls are still written first.
        q.blockSignals(true);
        QVERIFY_THROWS_EXCEPTION(ConversionError, q.post());
        q.blockSignals(false);
        QCOMPARE(q.state(), Query::State::Edit);

        edt->clear();
        type(edt, "10,5");
        q.post();
        QCOMPARE(q.state(), Query::State::Browse);
        QCOMPARE(hooked, QStringList{"10,5"});
        QCOMPARE(stored("SELECT VALOR_TITULO FROM TITULO WHERE COD_TITULO = 1"), QString("10,5"));

        // With the binder gone, post() still runs the hook set before it.
        binder.reset();
        q.edit();
        q.post();
        QCOMPARE(hooked, (QStringList{"10,5", "10,5"}));
    }

    // A point that cannot be a thousands point ("12.5" meant as twelve and a half) is neither refused
    // nor turned into something else while typing: either would leave a plausible but wrong amount
    // on screen. The text stays as typed, and leaving the edit is refused with a warning that says
    // how to type it; the focus stays in the edit.
    void amountWithAPointThatIsNoThousandsPoint_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");
        const QString generic = QStringLiteral("Valor inválido: %1\nDigite o valor com a vírgula para os "
                                               "centavos, até 15 dígitos antes dela: 1234,56");
        // A point that is surely meant for the cents gets a hint with the comma in its place;
        // other misplaced points get the general warning.
        QTest::newRow("decimal point") << "12.5"
                                       << "Use a vírgula para os centavos: 12,5";
        QTest::newRow("point for the cents") << "1234.56"
                                             << "Use a vírgula para os centavos: 1234,56";
        QTest::newRow("thousands point and a point for the cents")
            << "1.234.56"
            << "Use a vírgula para os centavos: 1234,56";
        QTest::newRow("four digits after the point") << "1.2345" << generic.arg("1.2345");
        QTest::newRow("two points") << "1..234" << generic.arg("1..234");
        QTest::newRow("group before the comma cut short") << "1.23,45" << generic.arg("1.23,45");
    }
    void amountWithAPointThatIsNoThousandsPoint()
    {
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        ScriptedDialogs dialogs;
        qt->edit();
        retype(edtValor, typed);
        QCOMPARE(edtValor->text(), typed);
        sink->setFocus(Qt::TabFocusReason);
        QCOMPARE(dialogs.texts(), QStringList{warning});
        QCOMPARE(dialogs.shown.first().caption, QString("Aviso"));
        QVERIFY(edtValor->hasFocus());
        QCOMPARE(edtValor->text(), typed);
        QCOMPARE(qt->field("VALOR_TITULO").asString(), QString("1234,56"));
    }

    // Typing stops at fifteen digits before the comma, far below what the cents arithmetic carries.
    void amountTakesFifteenDigitsBeforeTheComma()
    {
        ScriptedDialogs dialogs;
        qt->edit();
        // Eighteen digits are typed and the edit stops at fifteen; the cents still follow the
        // comma.
        retype(edtValor, "123456789012345678,99");
        QCOMPARE(edtValor->text(), QString("123456789012345,99"));
        leave(edtValor);
        QVERIFY(dialogs.shown.isEmpty());
        QCOMPARE(qt->field("VALOR_TITULO").asString(), QString("123456789012345,99"));
        // After leaving, the whole amount shows grouped by thousands.
        QCOMPARE(edtValor->text(), QString("123.456.789.012.345,99"));
    }

    // Windows run their "leaving the control" checks on exited(): the typed value is in the row by
    // then, and a message box coming up is no leaving.
    void exitedComesAfterTheWrite()
    {
        QStringList seen;
        // Each time exited() arrives it records the control and the name already in the row.
        connect(bs, &DataBinder::exited, this,
                [&](QWidget* w) { seen << w->objectName() + '=' + qs->field("NOME_SACADO").asString(); });
        enter(edtNome);
        leave(edtNome);
        QCOMPARE(seen, QStringList()); // browsing

        qs->edit();
        retype(edtNome, "rita");
        // Focus lost because another window comes up, as a message box does, neither writes the
        // edit nor sends exited().
        QFocusEvent boxOpens(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(edtNome, &boxOpens);
        QCOMPARE(seen, QStringList());
        QCOMPARE(qs->field("NOME_SACADO").asString(), QString("MARIA"));
        leave(edtNome);
        QCOMPARE(seen, QStringList{"edtNome=RITA"});
    }

    void enteredOnFocus()
    {
        QList<QWidget*> seen;
        // entered() comes on focus even while browsing; this query never entered editing.
        connect(bt, &DataBinder::entered, this, [&](QWidget* w) { seen << w; });
        enter(edtDataEntrada);
        QCOMPARE(seen, QList<QWidget*>{edtDataEntrada});
    }

    // A handler of exited() that empties the edit and puts the focus back (the CPF check) leaves
    // an edit that is written the next time it is left.
    void exitedHandlerMayRefocus()
    {
        // A handler that rejects fewer than eleven digits by emptying the edit and taking the
        // focus back.
        connect(bs, &DataBinder::exited, this, [&](QWidget* w) {
            if (w == edtCPFCNPJ && qs->field("CPF_CNPJ").asString().size() != 11) {
                edtCPFCNPJ->clear();
                edtCPFCNPJ->setFocus();
            }
        });
        qs->edit();
        retype(edtCPFCNPJ, "123");
        sink->setFocus(Qt::TabFocusReason);
        // The handler pulled the focus back from sink, and the edit is empty.
        QVERIFY(edtCPFCNPJ->hasFocus());
        QCOMPARE(edtCPFCNPJ->text(), QString());
        type(edtCPFCNPJ, "98765432100");
        leave(edtCPFCNPJ);
        QCOMPARE(qs->field("CPF_CNPJ").asString(), QString("98765432100"));
        QCOMPARE(edtCPFCNPJ->text(), QString("987.654.321-00"));
    }

    void destroyedControlIsForgotten()
    {
        // A deleted control must no longer be written or redrawn; moving, editing and posting must
        // go on, and the other controls still follow the row.
        delete edtCidade;
        edtCidade = nullptr;
        qs->next();
        qs->edit();
        qs->post();
        QCOMPARE(edtNome->text(), QString("JOSE"));
    }
};

QTEST_MAIN(TestDataBinder)
#include "tst_databinder.moc"
