/*
 * Drives the drawee registration window through key presses, clicks and the store, checking the
 * listing grid, the form's edits and masks, the document-number checks, saving, deleting and the
 * CEP look-up. Each test slot gets a fresh store from init, which cleanup tears down. The helpers
 * write rows into SACADO and the code counter in PARAMETROS straight through the connection, build
 * a DraweeWindow on the data module, and then read back the grid, the edits, the dataset fields,
 * the stored rows and the messages the fixture's dialogs object keeps in shown. Questions are
 * answered from queueAnswer. The CEP tests either point the settings file at a LocalHttpServer or
 * swap in a lookup function through setCepLookup.
 */
#include "TestSupport.h"
#include "gui/Dialogs.h"
#include "gui/registration/DraweeWindow.h"
#include "net/LocalHttpServer.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStackedWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <atomic>

namespace {

// addUsualDrawees stores the first two numbers, so typing either one for a new drawee hits the
// duplicate notice. No helper stores the last three, so they reach the store only when a test
// types them.
const QString kJoaoCpf = QStringLiteral("12345678909");      // active drawee
const QString kMariaCnpj = QStringLiteral("11222333000181"); // inactive drawee
const QString kOtherCpf = QStringLiteral("11144477735");     // valid, nobody's
const QString kNewCpf = QStringLiteral("52998224725");       // valid, nobody's
const QString kNewCnpj = QStringLiteral("11444777000161");   // valid, nobody's

using TestSupport::press;
using TestSupport::showActive;

// Most controls the tests reach are edits.
template <class T = QLineEdit> T* control(QWidget& w, const char* name)
{
    // Takes the window by reference and defaults to QLineEdit, so most calls read control(w,
    // "edtNome") with no type named.
    return TestSupport::control<T>(&w, name);
}

// Counts the events of one type that reach one object. It lets the CEP test show that an edit
// still paints while the window refuses input.
class EventCounter : public QObject
{
public:
    // The filter is installed on construction and never removed by this class; Qt drops it when
    // either object is destroyed.
    EventCounter(QObject* watched, QEvent::Type type) : m_type(type) { watched->installEventFilter(this); }
    // Starts at zero and only grows; the test compares it before and after an update() rather than
    // against a fixed number.
    std::atomic<int> count{0};

protected:
    // Returns false for every event, counted or not, so the watched object still handles each one
    // as it would without the filter.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == m_type)
            ++count;
        return false;
    }

private:
    QEvent::Type m_type;
};

} // namespace

class TestDraweeWindow : public TestSupport::StoreFixture
{
    Q_OBJECT

    void addDrawee(const QString& code, const QString& name, const QString& number, const QString& status,
                   const QStringList& address = {})
    {
        // address: ENDERECO, BAIRRO, CIDADE, ESTADO, COMPLEMENTO, CEP
        QVariantList values{code, name, number, status};
        // Pads the six address columns: a missing entry becomes an empty string, so the ten
        // placeholders always get ten values. addUsualDrawees passes six for JOAO and none for
        // MARIA, who gets six empty strings.
        for (int i = 0; i < 6; ++i)
            values << (i < address.size() ? QVariant(address.at(i)) : QVariant(QString()));
        // Writes around the window, so the status letter and the number are stored as given,
        // including an empty number or one that would fail the window's own checks.
        dm->connection.exec(
            QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS, ENDERECO, "
                           "BAIRRO, CIDADE, ESTADO, COMPLEMENTO, CEP) VALUES (?,?,?,?,?,?,?,?,?,?)"),
            values);
    }
    // JOAO (active), MARIA (inactive) and PEDRO (deleted, his number emptied); counter at 3.
    void addUsualDrawees()
    {
        // JOAO carries a full address so the CEP tests can tell whether a look-up replaced it or
        // left it alone.
        addDrawee("1", "JOAO ATIVO", kJoaoCpf, "A", {"RUA VELHA", "CENTRO", "SANTOS", "RJ", "APTO 1", ""});
        addDrawee("2", "MARIA INATIVA", kMariaCnpj, "I");
        // Status E with no number; the listing never shows this row, which is why the grid holds
        // two rows, not three.
        addDrawee("3", "PEDRO EXCLUIDO", "", "E");
        // With codes 1 to 3 taken, a counter of 3 makes the next Incluir draw code 4, the code the
        // save tests look up.
        setCounter("3");
    }
    void setCounter(const QString& value)
    {
        // The parameters dataset is reopened so the data module reads the new value instead of the
        // one it loaded earlier.
        dm->connection.exec(QStringLiteral("UPDATE PARAMETROS SET COD_SACADO = ?"), {value});
        dm->parameters->open();
    }
    QString stored(const QString& code, const QString& column)
    {
        // The column name is spliced into the SQL text, so callers pass a literal column name;
        // only the code is bound as a parameter.
        return dm->connection.scalar(QStringLiteral("SELECT %1 FROM SACADO WHERE COD_SACADO = ?").arg(column),
                                     {code});
    }
    // Read from the table itself, so it shows the value the window wrote back, for example "42"
    // after one Incluir from 41.
    QString counter() { return dm->connection.scalar(QStringLiteral("SELECT COD_SACADO FROM PARAMETROS")); }
    int rowsInStore() { return dm->connection.scalar(QStringLiteral("SELECT COUNT(*) FROM SACADO")).toInt(); }

    // Tells which page of the stacked widget is on screen; the tests compare it with pageListing
    // or pageForm.
    static QWidget* page(DraweeWindow& w) { return control<QStackedWidget>(w, "pages")->currentWidget(); }
    static QString gridText(DraweeWindow& w, int row, int column)
    {
        auto* grid = control<QTableView>(w, "gridDrawees");
        // Reads the model's display data, so it returns the formatted text (a masked CPF, a phone
        // with parentheses) rather than the stored digits.
        return grid->model()->index(row, column).data().toString();
    }
    // True when the edit's text fits without scrolling: moving the cursor from the first to the
    // last position crosses the whole text width only when nothing scrolled out of view. The edit
    // scrolls when it paints.
    static bool showsWholeText(QLineEdit* e)
    {
        // displayText is what is painted, mask characters included, so its advance is the width
        // the cursor positions are compared against.
        const QString text = e->displayText();
        // grab forces a paint, so the cursor rectangle is read only after the edit has scrolled to
        // keep that position in view.
        const auto cursorAt = [e](int position) {
            e->setCursorPosition(position);
            (void)e->grab();
            return e->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
        };
        // End first, then home. If a 120-pixel text sits in a 100-pixel edit, the end lands near
        // 100 after scrolling and home near 0, so the difference of 100 is not 120 and the text
        // counts as cut.
        const int end = cursorAt(int(text.size()));
        const int home = cursorAt(0);
        return end - home == e->fontMetrics().horizontalAdvance(text);
    }
    // QTest::keyClicks takes ASCII only.
    static void typeKeys(QWidget* w, const QString& text)
    {
        // ASCII characters go through keyClick. Others, such as Ã or É, are sent with Key_unknown
        // and the character as the event text, which is what a line edit inserts.
        for (const QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(w, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    static void typeInto(QLineEdit* e, const QString& text)
    {
        // The focus is set first so the key events reach the edit as typing, and so leaving it
        // later runs the window's checks.
        e->setFocus();
        // As after a Tab into it: typing starts at the first position of a masked edit.
        if (!e->inputMask().isEmpty())
            QTest::keyClick(e, Qt::Key_Home);
        // Passing through typeKeys keeps the accented letters of rows such as "são paulo" and
        // "sé".
        typeKeys(e, text);
    }
    void expectOnly(const QString& caption, const QString& text, Dialogs::Icon icon)
    {
        // Comparing the whole list first means any extra message fails here, before the first
        // entry's caption, icon and buttons are read.
        QCOMPARE(dialogs->texts(), QStringList{text});
        QCOMPARE(dialogs->shown.first().caption, caption);
        QCOMPARE(dialogs->shown.first().icon, icon);
        QCOMPARE(dialogs->shown.first().buttons, int(Dialogs::Ok));
    }
    void writeCepSettings(const LocalHttpServer& server)
    {
        QFile ini(ws->appFile("Quelvaris.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // Both service URLs point at the local server, with {cep} as the spot the window fills.
        // The CEP tests expect the service listed first in Servicos to be asked first.
        ini.write("[CEP]\r\nServicos=republicavirtual,viacep\r\nRepublicaVirtualURL=" +
                  server.url("/rv?cep={cep}&formato=json").toUtf8() +
                  "\r\nViaCepURL=" + server.url("/via/{cep}/json/").toUtf8() + "\r\n");
    }
    // Editar on JOAO with the CEP typed in, the look-up not yet asked.
    static void editJoaoWithCep(DraweeWindow& w, const QString& cep)
    {
        // JOAO is the first row of the grid, so F3 edits him; the check on the name makes sure the
        // form holds him before anything is typed.
        press(w, Qt::Key_F3);
        QCOMPARE(w.drawees->field("NOME_SACADO").asString(), QString("JOAO ATIVO"));
        // typeInto presses Home first in the masked CEP edit, so the digits fill it from its first
        // position.
        typeInto(control(w, "edtCep"), cep);
    }
    static QStringList addressShown(DraweeWindow& w)
    {
        // Only the four edits a look-up fills are read; the complement is left out because no
        // service answer changes it.
        return {control(w, "edtEndereco")->text(), control(w, "edtBairro")->text(),
                control(w, "edtCidade")->text(), control<QComboBox>(w, "edtUF")->currentText()};
    }
    static QStringList addressFields(DraweeWindow& w)
    {
        QStringList out;
        // COMPLEMENTO is read too so the tests can show a look-up keeps it: every case expects
        // APTO 1.
        for (const char* c : {"ENDERECO", "BAIRRO", "CIDADE", "ESTADO", "COMPLEMENTO"})
            out << w.drawees->field(QString::fromLatin1(c)).asString();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Prepares the test environment once for the whole run, before any store exists.
        TestSupport::initEnvironment();
        // The captions the tests expect on plain notices and reports come from this display name.
        QApplication::setApplicationDisplayName(QStringLiteral("Quelvaris"));
    }
    // Runs before each slot and each data row, so codes, counters and rows never carry over from
    // one case to the next.
    void init() { setUpStore(); }
    void cleanup() { tearDownStore(); }

    void listsActiveAndInactiveDraweesWithHeadersAndFormats()
    {
        addUsualDrawees();
        // Only JOAO gets a CEP and a phone, so their masked forms are read from row 0.
        dm->connection.exec("UPDATE SACADO SET CEP = '01001000', FONE = '1133334444' WHERE COD_SACADO = 1");
        DraweeWindow w(*dm);
        QCOMPARE(w.windowTitle(), QString("Cadastro de Sacados"));
        QCOMPARE(page(w), control<QWidget>(w, "pageListing"));
        auto* grid = control<QTableView>(w, "gridDrawees");
        QStringList headers;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            headers << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"Código", "Nome", "CPF/CNPJ", "Endereço", "Bairro", "CEP", "Cidade",
                                       "UF", "Fone", "STATUS"}));
        // Two rows: the deleted PEDRO is left out, while the inactive MARIA is listed with status
        // I.
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(gridText(w, 0, 1), QString("JOAO ATIVO"));
        QCOMPARE(gridText(w, 0, 2), QString("123.456.789-09"));
        QCOMPARE(gridText(w, 0, 5), QString("01.001-000"));
        QCOMPARE(gridText(w, 0, 8), QString("(11)3333-4444"));
        QCOMPARE(gridText(w, 0, 9), QString("A"));
        QCOMPARE(gridText(w, 1, 1), QString("MARIA INATIVA"));
        QCOMPARE(gridText(w, 1, 2), QString("11.222.333/0001-81"));
        QCOMPARE(gridText(w, 1, 9), QString("I"));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void columnsAndEditsFitTheirTextWhateverTheFont_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::newRow("small") << 8;
        QTest::newRow("large") << 13;
    }
    void columnsAndEditsFitTheirTextWhateverTheFont()
    {
        // Grid columns and edits sized in pixels cut the formatted numbers and the headers under a
        // larger desktop font.
        QFETCH(int, pointSize);
        // The font is changed for the whole application; the scope guard below puts it back even
        // when a failed check returns early.
        const QFont previous = QApplication::font();
        QFont font = previous;
        font.setPointSize(pointSize);
        QApplication::setFont(font);
        const auto restore = qScopeGuard([&] { QApplication::setFont(previous); });
        addUsualDrawees();
        // MARIA gets every masked field filled, so each fixed-width edit checked later has
        // formatted text to measure.
        dm->connection.exec("UPDATE SACADO SET CEP = '01001000', FONE = '1133334444', FONE2 = '11999998888', "
                            "INSCEST = '12345678901234' WHERE COD_SACADO = 2");
        DraweeWindow w(*dm);
        showActive(w);
        auto* grid = control<QTableView>(w, "gridDrawees");
        QHeaderView* header = grid->horizontalHeader();
        // The code, number, CEP, UF, phone and status columns must be at least as wide as both
        // their content and their header.
        for (int c : {0, 2, 5, 7, 8, 9}) {
            const QByteArray column = header->model()->headerData(c, Qt::Horizontal).toString().toUtf8();
            // The cast reaches QAbstractItemView's public sizeHintForColumn, which QTableView
            // overrides as protected.
            QVERIFY2(grid->columnWidth(c) >= static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c),
                     column);
            QVERIFY2(grid->columnWidth(c) >= header->sectionSizeHint(c), column);
        }
        // The name and the street take what is left, so nothing needs scrolling sideways.
        QCOMPARE(header->length(), grid->viewport()->width());
        // The name column must at least fit the longest name on the listing.
        QVERIFY(grid->columnWidth(1) >= grid->fontMetrics().horizontalAdvance("JOAO ATIVO"));

        // The form's fixed-width edits show their whole formatted text.
        grid->selectRow(1);
        // Row 1 is MARIA, the drawee whose masked fields were all filled above.
        press(w, Qt::Key_F3);
        QCOMPARE(w.drawees->field("NOME_SACADO").asString(), QString("MARIA INATIVA"));
        // The focus goes to the name edit so the edits checked next are unfocused and show their
        // masks.
        control(w, "edtNome")->setFocus();
        for (const char* name : {"edtCPFCNPJ", "edtInscEstadual", "edtCep", "edtFone", "edtCelular"}) {
            auto* e = control(w, name);
            // An empty edit would pass the width test trivially, so each one must show some text
            // first.
            QVERIFY2(!e->displayText().trimmed().isEmpty(), name);
            QVERIFY2(showsWholeText(e), qPrintable(QString("%1 shows \"%2\"").arg(name, e->displayText())));
        }
    }

    void commandsCarryCaptionKeyAndIcon_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("onListing");
        // Each row gives the action, its tool button, the caption both share, the function key and
        // whether the button sits on the listing page.
        QTest::newRow("Incluir") << "actionInclude"
                                 << "btnInclude"
                                 << "F2-Incluir" << int(Qt::Key_F2) << true;
        QTest::newRow("Editar") << "actionEdit"
                                << "btnEdit"
                                << "F3-Editar" << int(Qt::Key_F3) << true;
        QTest::newRow("Excluir") << "actionDelete"
                                 << "btnDelete"
                                 << "F4-Excluir" << int(Qt::Key_F4) << true;
        QTest::newRow("Sair") << "actionExit"
                              << "btnExit"
                              << "F5-Sair" << int(Qt::Key_F5) << true;
        QTest::newRow("Salvar") << "actionSave"
                                << "btnSave"
                                << "F6-Salvar" << int(Qt::Key_F6) << false;
        QTest::newRow("Cancelar") << "actionCancel"
                                  << "btnCancel"
                                  << "F7-Cancelar" << int(Qt::Key_F7) << false;
    }
    void commandsCarryCaptionKeyAndIcon()
    {
        QFETCH(QString, action);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(int, key);
        QFETCH(bool, onListing);
        DraweeWindow w(*dm);
        // Actions are looked up by object name; the shortcut is read from the action, the icon
        // from the button.
        auto* a = w.findChild<QAction*>(action);
        QVERIFY(a);
        QCOMPARE(a->text(), caption);
        QCOMPARE(a->shortcut(), QKeySequence(key));
        auto* b = control<QToolButton>(w, qPrintable(button));
        QCOMPARE(b->text(), caption);
        QVERIFY(!b->icon().isNull());
        const char* toolbar = onListing ? "pageListing" : "pageForm";
        // isAncestorOf walks the whole parent chain, so the button may sit anywhere inside its
        // page.
        QVERIFY(control<QWidget>(w, toolbar)->isAncestorOf(b));
        // A new window is browsing, so only the listing's buttons start enabled and the form's
        // Salvar and Cancelar start disabled.
        QCOMPARE(b->isEnabled(), onListing);
    }

    void keysActOnlyOnTheirPage()
    {
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        // The focus is put in the grid, so the keys start from a listing control, as a user's
        // would.
        control<QTableView>(w, "gridDrawees")->setFocus();

        // F6 and F7 on the listing do nothing.
        press(w, Qt::Key_F6);
        press(w, Qt::Key_F7);
        QCOMPARE(page(w), control<QWidget>(w, "pageListing"));
        QCOMPARE(w.drawees->state(), Query::State::Browse);

        // F2 from the grid opens the form with the buttons the other way round.
        press(w, Qt::Key_F2);
        QCOMPARE(page(w), control<QWidget>(w, "pageForm"));
        QCOMPARE(w.drawees->state(), Query::State::Insert);
        for (const char* b : {"btnInclude", "btnEdit", "btnDelete", "btnExit"})
            QVERIFY2(!control<QToolButton>(w, b)->isEnabled(), b);
        for (const char* b : {"btnSave", "btnCancel"})
            QVERIFY2(control<QToolButton>(w, b)->isEnabled(), b);

        // F2, F3 and F4 on the form do nothing: no second code, no edit, no question.
        press(w, Qt::Key_F2);
        press(w, Qt::Key_F3);
        press(w, Qt::Key_F4);
        // Still 4: the first F2 drew code 4 from the counter at 3, and the F2 on the form drew
        // none.
        QCOMPARE(counter(), QString("4"));
        QCOMPARE(w.drawees->state(), Query::State::Insert);
        // Three records: the two listed drawees plus the pending insert.
        QCOMPARE(w.drawees->recordCount(), 3);
        QVERIFY(dialogs->shown.isEmpty());

        // F5 closes from the form page; the pending drawee goes with the window.
        press(w, Qt::Key_F5);
        QVERIFY(!w.isVisible());
        // The store still holds its three rows: closing drops the pending drawee without writing
        // it.
        QCOMPARE(rowsInStore(), 3);
        QVERIFY(dialogs->shown.isEmpty());
    }

    void sairClosesFromTheListing()
    {
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F5);
        QVERIFY(!w.isVisible());
        // Leaving through F5 gives the dialog the Rejected result.
        QCOMPARE(w.result(), int(QDialog::Rejected));
    }

    void escapeDoesNotClose()
    {
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        // Escape, which a plain QDialog takes as reject, leaves the window open and the insert
        // pending.
        press(w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        QCOMPARE(w.drawees->state(), Query::State::Insert);
    }

    void incluirStartsAnActiveDraweeWithTheNextCode()
    {
        addUsualDrawees();
        // Incluir reads the counter and writes it back one higher: 41 becomes 42, both in the
        // store and in the code edit.
        setCounter("41");
        DraweeWindow w(*dm);
        showActive(w);
        control<QToolButton>(w, "btnInclude")->click();
        QCOMPARE(counter(), QString("42"));
        QCOMPARE(control(w, "edtCod")->text(), QString("42"));
        QVERIFY(control(w, "edtCod")->isReadOnly());
        QVERIFY(control<QRadioButton>(w, "rbAtivo")->isChecked());
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, "edtNome"));
    }

    void incluirThenCancelarSpendsACode()
    {
        setCounter("7");
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        // Counter 7 becomes 8 on Incluir.
        QCOMPARE(control(w, "edtCod")->text(), QString("8"));
        typeInto(control(w, "edtNome"), "ANA");
        press(w, Qt::Key_F7);
        QCOMPARE(page(w), control<QWidget>(w, "pageListing"));
        // Cancelar leaves nothing listed and nothing stored.
        QCOMPARE(w.drawees->recordCount(), 0);
        QCOMPARE(rowsInStore(), 0);
        // The counter is not given back: code 8 stays spent, so the next Incluir below draws 9.
        QCOMPARE(counter(), QString("8"));

        press(w, Qt::Key_F2);
        QCOMPARE(control(w, "edtCod")->text(), QString("9"));
        typeInto(control(w, "edtNome"), "ANA");
        typeInto(control(w, "edtCPFCNPJ"), kNewCpf);
        press(w, Qt::Key_F6);
        QCOMPARE(dialogs->texts(), QStringList{"Sacado Cadastrado com Sucesso!"});
        // The drawee lands on code 9, skipping the cancelled 8.
        QCOMPARE(stored("9", "NOME_SACADO"), QString("ANA"));
        QCOMPARE(rowsInStore(), 1);
    }

    void incluirWithABrokenCounterStaysOnTheListing()
    {
        // A counter that is not a number.
        setCounter("x");
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        QCOMPARE(dialogs->shown.size(), 1);
        // The failure is reported as an error, and the window neither opens the form nor starts an
        // insert.
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Critical);
        QCOMPARE(page(w), control<QWidget>(w, "pageListing"));
        QCOMPARE(w.drawees->state(), Query::State::Browse);
        QCOMPARE(counter(), QString("x"));
    }

    void formControlsTakeTheirWidthsAndCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Letters are shown in capitals in every edit but the e-mail. Edits that take only some
        // characters drop the rest: "12.a/3-4" becomes "12A34" in the number edit and "1234" in
        // the state registration.
        QTest::newRow("nome") << "edtNome" << 100 << "joão b1"
                              << "JOÃO B1";
        QTest::newRow("cpf/cnpj: digits and capitals") << "edtCPFCNPJ" << 14 << "12.a/3-4"
                                                       << "12A34";
        QTest::newRow("cpf/cnpj: alphanumeric CNPJ in lower case") << "edtCPFCNPJ" << 14 << "12abc34501de35"
                                                                   << "12ABC34501DE35";
        // The last two characters take digits only: typed A and B are dropped, leaving twelve
        // characters.
        QTest::newRow("cpf/cnpj: no letter in the check digits") << "edtCPFCNPJ" << 14 << "12ABC34501DEAB"
                                                                 << "12ABC34501DE";
        QTest::newRow("insc. estadual digits") << "edtInscEstadual" << 255 << "12.a/3-4"
                                               << "1234";
        QTest::newRow("endereco") << "edtEndereco" << 100 << "rua x"
                                  << "RUA X";
        QTest::newRow("complemento") << "edtComplemento" << 255 << "apto 1"
                                     << "APTO 1";
        QTest::newRow("bairro") << "edtBairro" << 80 << "sé"
                                << "SÉ";
        QTest::newRow("cidade") << "edtCidade" << 80 << "são paulo"
                                << "SÃO PAULO";
        QTest::newRow("email keeps its case") << "edtEmail" << 255 << "a@b.com"
                                              << "a@b.com";
    }
    void formControlsTakeTheirWidthsAndCase()
    {
        QFETCH(QString, name);
        QFETCH(int, maxLength);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        auto* e = control(w, qPrintable(name));
        typeInto(e, typed);
        QCOMPARE(e->text(), shown);
        // The maximum length is a limit of the edit, checked against the widths of the stored
        // columns in each row.
        QCOMPARE(e->maxLength(), maxLength);
    }

    void maskedEditsStoreDigitsOnly()
    {
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        // The CEP, phone and mobile edits take bare digits; the focus moves away below so they
        // show their masks.
        typeInto(control(w, "edtCep"), "01001000");
        typeInto(control(w, "edtFone"), "1133334444");
        typeInto(control(w, "edtCelular"), "11999998888");
        control(w, "edtNome")->setFocus();
        QCOMPARE(control(w, "edtCep")->displayText(), QString("01.001-000"));
        QCOMPARE(control(w, "edtFone")->displayText(), QString("(11)3333-4444"));
        QCOMPARE(control(w, "edtCelular")->displayText(), QString("(11)99999-8888"));
        // The dataset fields keep digits only, whatever mask the edit shows.
        QCOMPARE(w.drawees->field("CEP").asString(), QString("01001000"));
        QCOMPARE(w.drawees->field("FONE").asString(), QString("1133334444"));
        QCOMPARE(w.drawees->field("FONE2").asString(), QString("11999998888"));
        auto* uf = control<QComboBox>(w, "edtUF");
        // The UF list holds 28 entries and a new drawee starts with none chosen, index -1.
        QCOMPARE(uf->count(), 28);
        QCOMPARE(uf->currentIndex(), -1);
    }

    void enterFollowsTheTabOrder()
    {
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        // Each entry is where the focus must be after one more Return, starting from edtNome,
        // where Incluir puts it.
        const QStringList order = {"edtCPFCNPJ",     "edtInscEstadual", "edtCep",     "edtEndereco",
                                   "edtComplemento", "edtBairro",       "edtCidade",  "edtUF",
                                   "edtEmail",       "edtFone",         "edtCelular", "rbAtivo"};
        for (int i = 0; i < order.size(); ++i) {
            // Modifiers make no difference.
            press(w, Qt::Key_Return, i == 3 ? Qt::ControlModifier : Qt::NoModifier);
            QCOMPARE(QApplication::focusWidget()->objectName(), order.at(i));
        }
        QVERIFY(dialogs->shown.isEmpty());
    }

    void leavingTheDocumentNumberEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("stored"); // CPF_CNPJ of the pending row afterwards
        // Start of the duplicate notice; the name of the drawee holding the number follows it.
        const QString dup = QStringLiteral("Já Existe um Sacado registrado com este Cpf/Cnpj!\nNome: ");
        // Each row gives the typed text, the expected message (empty for none), whether it is a
        // warning, and the pending row's CPF_CNPJ afterwards. Eleven characters are tested as a
        // CPF and fourteen as a CNPJ, while twelve or thirteen get the combined message.
        QTest::newRow("empty: no test") << ""
                                        << "" << false << "";
        QTest::newRow("11 good") << kNewCpf << "" << false << kNewCpf;
        QTest::newRow("11 bad") << "12345678900"
                                << "CPF Inválido" << true << "";
        QTest::newRow("12") << "123456789012"
                            << "CNPJ ou CPF Inválido" << true << "";
        QTest::newRow("13") << "1234567890123"
                            << "CNPJ ou CPF Inválido" << true << "";
        QTest::newRow("14 good") << kNewCnpj << "" << false << kNewCnpj;
        QTest::newRow("14 bad") << "11222333000180"
                                << "CNPJ Inválido" << true << "";
        // A duplicate is a notice, not a warning: the number stays typed and stored. The inactive
        // MARIA counts as a holder as well.
        QTest::newRow("duplicate of an active drawee") << kJoaoCpf << dup + "JOAO ATIVO" << false << kJoaoCpf;
        QTest::newRow("duplicate of an inactive drawee")
            << kMariaCnpj << dup + "MARIA INATIVA" << false << kMariaCnpj;
        // The punctuation is dropped as it is typed, so only the eleven digits are tested and
        // stored.
        QTest::newRow("typed punctuation is dropped") << "111.444.777-35"
                                                      << "" << false << kOtherCpf;
        QTest::newRow("alphanumeric CNPJ typed in lower case") << "12abc34501de35"
                                                               << "" << false << "12ABC34501DE35";
        QTest::newRow("alphanumeric CNPJ, wrong check digit") << "12ABC34501DE36"
                                                              << "CNPJ Inválido" << true << "";
        QTest::newRow("CPF with a letter") << "1234567890a"
                                           << "CPF Inválido" << true << "";
    }
    void leavingTheDocumentNumberEdit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, warning);
        QFETCH(QString, stored);
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        typeInto(control(w, "edtNome"), "NOVO");
        auto* cpf = control(w, "edtCPFCNPJ");
        typeInto(cpf, typed);
        // Tab leaves the edit, which is when the window runs its checks.
        QTest::keyClick(cpf, Qt::Key_Tab);

        if (message.isEmpty()) {
            QVERIFY(dialogs->shown.isEmpty());
            QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, "edtInscEstadual"));
        } else {
            // Warnings carry the caption Aviso and the warning icon; the duplicate notice carries
            // the display name and no icon.
            expectOnly(warning ? "Aviso" : "Quelvaris", message,
                       warning ? Dialogs::Icon::Warning : Dialogs::Icon::None);
            // After any message the focus stays on the number edit.
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(cpf));
            QCOMPARE(cpf->text(), stored); // emptied after a warning, as typed after a duplicate
        }
        QCOMPARE(w.drawees->field("CPF_CNPJ").asString(), stored);
        QCOMPARE(w.drawees->state(), Query::State::Insert);
    }

    void leavingTheStateRegistrationTestsTheNumber()
    {
        // A number stored before the window tested numbers.
        addDrawee("1", "ANTIGO", "12345678900", "A");
        // This drawee's stored number fails the CPF check, though it was written straight to the
        // table.
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F3);
        auto* insc = control(w, "edtInscEstadual");
        // The state registration takes digits only, so the typed a is dropped.
        typeInto(insc, "12a3");
        QCOMPARE(insc->text(), QString("123"));
        // Leaving the registration edit tests the stored number: it warns, sends the focus to the
        // number edit and empties CPF_CNPJ, while INSCEST keeps 123.
        QTest::keyClick(insc, Qt::Key_Tab);
        expectOnly("Aviso", "CPF Inválido", Dialogs::Icon::Warning);
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, "edtCPFCNPJ"));
        QCOMPARE(w.drawees->field("CPF_CNPJ").asString(), QString(""));
        QCOMPARE(w.drawees->field("INSCEST").asString(), QString("123"));
    }

    void duplicateMessageIsShownOnceWhenLeavingForTheStateRegistration()
    {
        // The focus going back to the number leaves the state-registration edit, which must not
        // test the number a second time.
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        typeInto(control(w, "edtCPFCNPJ"), kJoaoCpf);
        // Return moves the focus on from the number edit, which raises the duplicate notice and
        // sends the focus back.
        press(w, Qt::Key_Return);
        // Exactly one message: the notice raised when the number edit was left.
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, "edtCPFCNPJ"));
    }

    void editingWithoutChangingTheNumberPasses()
    {
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        // Row 1 is MARIA, inactive, with a stored CNPJ.
        control<QTableView>(w, "gridDrawees")->selectRow(1);
        press(w, Qt::Key_F3);
        QCOMPARE(w.drawees->state(), Query::State::Edit);
        auto* cpf = control(w, "edtCPFCNPJ");
        cpf->setFocus();
        QCOMPARE(cpf->text(), kMariaCnpj);
        // Leaving the unchanged number raises no duplicate notice, though the drawee being edited
        // holds it herself.
        QTest::keyClick(cpf, Qt::Key_Tab);
        QVERIFY(dialogs->shown.isEmpty());
        control<QRadioButton>(w, "rbAtivo")->click();
        press(w, Qt::Key_F6);
        QCOMPARE(dialogs->texts(), QStringList{"Sacado Cadastrado com Sucesso!"});
        QCOMPARE(stored("2", "CPF_CNPJ"), kMariaCnpj);
        QCOMPARE(stored("2", "STATUS"), QString("A"));
        QCOMPARE(page(w), control<QWidget>(w, "pageListing"));
        // After the save the listing is back and stays on the saved row.
        QCOMPARE(w.drawees->field("COD_SACADO").asString(), QString("2"));
    }

    void salvarAsksForNameThenNumber()
    {
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        // F6 from an edit other than the name: the checks run name first, then number, and each
        // failure sends the focus to its edit.
        control(w, "edtEmail")->setFocus();
        press(w, Qt::Key_F6);
        expectOnly("Quelvaris", "Informe o Nome!", Dialogs::Icon::None);
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, "edtNome"));
        QCOMPARE(w.drawees->state(), Query::State::Insert);

        dialogs->clear();
        // keyClicks is enough for this ASCII text; the edit shows it in capitals, so BETO is
        // stored.
        QTest::keyClicks(control(w, "edtNome"), "beto");
        press(w, Qt::Key_F6);
        expectOnly("Quelvaris", "Informe um CPF ou CNPJ!", Dialogs::Icon::None);
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, "edtCPFCNPJ"));
        QCOMPARE(w.drawees->state(), Query::State::Insert);
        // Still three rows: neither refused save wrote anything.
        QCOMPARE(rowsInStore(), 3);

        // Saved with the focus still in the number: tested, stored, listed.
        dialogs->clear();
        QTest::keyClicks(control(w, "edtCPFCNPJ"), kNewCnpj);
        control<QToolButton>(w, "btnSave")->click();
        expectOnly("Quelvaris", "Sacado Cadastrado com Sucesso!", Dialogs::Icon::None);
        QCOMPARE(page(w), control<QWidget>(w, "pageListing"));
        // Code 4 comes from the counter, which stood at 3.
        QCOMPARE(stored("4", "NOME_SACADO"), QString("BETO"));
        QCOMPARE(stored("4", "CPF_CNPJ"), kNewCnpj);
        QCOMPARE(stored("4", "STATUS"), QString("A"));
        // Three listed: JOAO, MARIA and BETO, with PEDRO still hidden.
        QCOMPARE(w.drawees->recordCount(), 3);
        QCOMPARE(w.drawees->field("COD_SACADO").asString(), QString("4"));
    }

    // A store that cannot answer whether another drawee holds the number is an error: reported, and
    // the drawee is not stored.
    void storeErrorWhileTestingTheNumberIsReported()
    {
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        typeInto(control(w, "edtNome"), "ANA");
        typeInto(control(w, "edtCPFCNPJ"), kNewCpf);
        control(w, "edtEmail")->setFocus();
        QVERIFY(dialogs->shown.isEmpty());
        // The number passed its checks when the focus left it; renaming the table makes the save's
        // own duplicate look-up fail.
        dm->connection.exec("ALTER TABLE SACADO RENAME TO SACADO_AUSENTE");
        press(w, Qt::Key_F6);
        // engineText picks the expected message for the database engine in use, either the SQLite
        // or the PostgreSQL wording.
        QCOMPARE(dialogs->texts(), QStringList{TestSupport::engineText(
                                       "no such table: SACADO", "relation \"sacado\" does not exist")});
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Critical);
        // The error keeps the form open with the insert pending and the typed number in the
        // dataset.
        QCOMPARE(page(w), control<QWidget>(w, "pageForm"));
        QCOMPARE(w.drawees->state(), Query::State::Insert);
        QCOMPARE(w.drawees->field("CPF_CNPJ").asString(), kNewCpf);
        // The table is renamed back so the count can run; three rows show that the drawee was not
        // inserted.
        dm->connection.exec("ALTER TABLE SACADO_AUSENTE RENAME TO SACADO");
        QCOMPARE(rowsInStore(), 3);
    }

    void salvarTestsTheNumberAgain_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("warning");
        // Each row is a number that fails a check or belongs to MARIA. It is typed but never left,
        // so only the save tests it.
        QTest::newRow("bad CPF") << "12345678900"
                                 << "CPF Inválido" << true;
        QTest::newRow("12 digits") << "123456789012"
                                   << "CNPJ ou CPF Inválido" << true;
        QTest::newRow("bad CNPJ") << "11222333000180"
                                  << "CNPJ Inválido" << true;
        QTest::newRow("duplicate") << kMariaCnpj
                                   << "Já Existe um Sacado registrado com este Cpf/Cnpj!\nNome: MARIA INATIVA"
                                   << false;
    }
    void salvarTestsTheNumberAgain()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(bool, warning);
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        typeInto(control(w, "edtNome"), "CARLA");
        auto* cpf = control(w, "edtCPFCNPJ");
        typeInto(cpf, typed);
        press(w, Qt::Key_F6); // the focus never left the number
        expectOnly(warning ? "Aviso" : "Quelvaris", message,
                   warning ? Dialogs::Icon::Warning : Dialogs::Icon::None);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(cpf));
        // A warning empties the edit; a duplicate keeps the typed number.
        QCOMPARE(cpf->text(), warning ? QString() : typed);
        QCOMPARE(w.drawees->state(), Query::State::Insert);
        QCOMPARE(page(w), control<QWidget>(w, "pageForm"));
        QCOMPARE(rowsInStore(), 3);
    }

    void excluirAsksThenMarksTheDraweeDeleted()
    {
        addUsualDrawees();
        {
            DraweeWindow w(*dm);
            showActive(w);
            // The answer is queued before the key, since the question comes while F4 is being
            // handled.
            dialogs->queueAnswer(Dialogs::No);
            press(w, Qt::Key_F4);
            QCOMPARE(dialogs->shown.size(), 1);
            const auto& q = dialogs->shown.first();
            // The question carries its own caption, the question icon, Yes and No, with Yes as the
            // default.
            QCOMPARE(q.caption, QString("ATENÇÃO"));
            QCOMPARE(q.text, QString("Deseja Excluir"));
            QCOMPARE(q.icon, Dialogs::Icon::Question);
            QCOMPARE(q.buttons, int(Dialogs::Yes | Dialogs::No));
            QCOMPARE(q.defaultButton, Dialogs::Yes);
            // Answering No changes nothing: JOAO stays active and both rows stay listed.
            QCOMPARE(stored("1", "STATUS"), QString("A"));
            QCOMPARE(w.drawees->recordCount(), 2);

            dialogs->queueAnswer(Dialogs::Yes);
            control<QToolButton>(w, "btnDelete")->click();
            QCOMPARE(dialogs->shown.size(), 2); // nothing after the question
            // Answering Yes marks the row E and empties its number but keeps the name; the row
            // stays in the store.
            QCOMPARE(stored("1", "STATUS"), QString("E"));
            QCOMPARE(stored("1", "CPF_CNPJ"), QString(""));
            QCOMPARE(stored("1", "NOME_SACADO"), QString("JOAO ATIVO"));
            // Gone from the grid at once.
            QCOMPARE(control<QTableView>(w, "gridDrawees")->model()->rowCount(), 1);
            QCOMPARE(gridText(w, 0, 1), QString("MARIA INATIVA"));
            QCOMPARE(page(w), control<QWidget>(w, "pageListing"));
        }
        // A new window reads the store again and lists only MARIA.
        DraweeWindow again(*dm);
        QCOMPARE(again.drawees->recordCount(), 1);
        // The deleted drawee's number is free for a new one.
        showActive(again);
        dialogs->clear();
        // The counter stands at 3, so Incluir draws code 4.
        press(again, Qt::Key_F2);
        typeInto(control(again, "edtNome"), "JOAO NOVO");
        typeInto(control(again, "edtCPFCNPJ"), kJoaoCpf);
        press(again, Qt::Key_F6);
        QCOMPARE(dialogs->texts(), QStringList{"Sacado Cadastrado com Sucesso!"});
        // JOAO's old number is taken for code 4 because the deleted row's number was emptied.
        QCOMPARE(stored("4", "CPF_CNPJ"), kJoaoCpf);
    }

    void emptyListingRefusesEditarAndExcluir()
    {
        // Only a deleted drawee is stored, so the listing is empty.
        addDrawee("3", "PEDRO EXCLUIDO", "", "E");
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F3);
        press(w, Qt::Key_F4);
        // Both texts are compared as written, double space included.
        QCOMPARE(dialogs->texts(),
                 QStringList({"Não existe Sacados  para Editar!", "Não existe Sacados  para Excluir"}));
        for (const auto& s : dialogs->shown) {
            QCOMPARE(s.caption, QString("Quelvaris"));
            QCOMPARE(s.icon, Dialogs::Icon::None);
        }
        QCOMPARE(page(w), control<QWidget>(w, "pageListing"));
        QCOMPARE(w.drawees->state(), Query::State::Browse);
    }

    void numberDisplay_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("shown");
        // Each row gives the stored value and the text expected both in the grid and in the
        // unfocused edit. Up to eleven characters take the CPF layout with blanks for missing
        // positions; twelve or more take the CNPJ layout.
        QTest::newRow("CPF") << kJoaoCpf << "123.456.789-09";
        QTest::newRow("CNPJ") << kMariaCnpj << "11.222.333/0001-81";
        QTest::newRow("alphanumeric CNPJ") << "12ABC34501DE35"
                                           << "12.ABC.345/01DE-35";
        QTest::newRow("empty") << ""
                               << "   .   .   -  ";
        QTest::newRow("12 characters take the CNPJ mask") << "123456789012"
                                                          << "12.345.678/9012-  ";
        QTest::newRow("short") << "123"
                               << "123.   .   -  ";
    }
    void numberDisplay()
    {
        QFETCH(QString, number);
        QFETCH(QString, shown);
        addDrawee("1", "FULANO", number, "A");
        DraweeWindow w(*dm);
        showActive(w);
        QCOMPARE(gridText(w, 0, 2), shown);
        press(w, Qt::Key_F3);
        auto* cpf = control(w, "edtCPFCNPJ");
        // The focus goes to the name first, so the number edit is read unfocused and shows its
        // mask.
        control(w, "edtNome")->setFocus();
        QCOMPARE(cpf->text(), shown);
        cpf->setFocus();
        QCOMPARE(cpf->text(), number); // bare while typing
    }

    void changingPartOfTheNumberStoresDigitsOnly()
    {
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        // Row 1 is MARIA, with a stored CNPJ.
        control<QTableView>(w, "gridDrawees")->selectRow(1);
        press(w, Qt::Key_F3);
        auto* cpf = control(w, "edtCPFCNPJ");
        cpf->setFocus();
        // The branch 0001-81 becomes 0002-62, typed over the last four characters.
        QTest::keyClick(cpf, Qt::Key_End);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(cpf, Qt::Key_Backspace);
        QTest::keyClicks(cpf, "0262");
        QTest::keyClick(cpf, Qt::Key_Tab);
        // The new CNPJ passes its check and belongs to nobody, so leaving the edit raises no
        // message.
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(cpf->text(), QString("11.222.333/0002-62"));
        press(w, Qt::Key_F6);
        QCOMPARE(dialogs->texts(), QStringList{"Sacado Cadastrado com Sucesso!"});
        QCOMPARE(stored("2", "CPF_CNPJ"), QString("11222333000262"));
    }

    // Either phone edit takes a landline (10 digits) or a mobile (11), each shown in its own mask;
    // digits only are stored.
    void phonesTakeBothLengths_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        // Both phone edits run the same four cases, each row's tag starting with the edit's name.
        const struct
        {
            const char* edit;
            const char* column;
        } edits[] = {{"edtFone", "FONE"}, {"edtCelular", "FONE2"}};
        for (const auto& e : edits) {
            const QByteArray tag(e.edit);
            QTest::newRow(QByteArray(tag + ", landline").constData())
                << QString(e.edit) << QString(e.column) << "1133334444"
                << "(11)3333-4444"
                << "1133334444";
            QTest::newRow(QByteArray(tag + ", mobile").constData())
                << QString(e.edit) << QString(e.column) << "11987654321"
                << "(11)98765-4321"
                << "11987654321";
            QTest::newRow(QByteArray(tag + ", typed with its punctuation").constData())
                << QString(e.edit) << QString(e.column) << "(11)98765-4321"
                << "(11)98765-4321"
                << "11987654321";
            // Once the eleven-digit mobile layout is full, a twelfth digit is refused.
            QTest::newRow(QByteArray(tag + ", a twelfth digit is not taken").constData())
                << QString(e.edit) << QString(e.column) << "119876543210"
                << "(11)98765-4321"
                << "11987654321";
        }
    }
    void phonesTakeBothLengths()
    {
        QFETCH(QString, edit);
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        // JOAO is edited, so the saved phone is read back from code 1.
        press(w, Qt::Key_F3);
        auto* e = control(w, qPrintable(edit));
        typeInto(e, typed);
        QCOMPARE(e->text(), stored); // bare digits while typing
        control(w, "edtNome")->setFocus();
        QCOMPARE(e->displayText(), shown);
        // The dataset field holds the same bare digits the edit held while focused.
        QCOMPARE(w.drawees->field(column).asString(), stored);
        press(w, Qt::Key_F6);
        QCOMPARE(dialogs->texts(), QStringList{"Sacado Cadastrado com Sucesso!"});
        QCOMPARE(this->stored("1", column), stored);
        // Column 8 of the grid is the main phone only, so the mobile rows expect an empty cell
        // there.
        QCOMPARE(gridText(w, 0, 8), column == "FONE" ? shown : QString());
        // Shown again from the store in its own mask.
        press(w, Qt::Key_F3);
        QCOMPARE(e->displayText(), shown);
    }

    // A screen reader announces each control by its caption, not by its group's title.
    void controlsAreNamedByTheirCaptions_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("caption");
        // Each edit paired with the caption of its label.
        const char* rows[][2] = {{"edtCod", "Código"},
                                 {"edtNome", "Nome do Sacado"},
                                 {"edtCPFCNPJ", "CPF/CNPJ"},
                                 {"edtInscEstadual", "INSC.ESTADUAL"},
                                 {"edtCep", "CEP"},
                                 {"edtEndereco", "Endereço"},
                                 {"edtComplemento", "Complemento"},
                                 {"edtBairro", "Bairro"},
                                 {"edtCidade", "Cidade"},
                                 {"edtUF", "UF"},
                                 {"edtEmail", "Email"},
                                 {"edtFone", "Fone Principal"},
                                 {"edtCelular", "Celular"}};
        for (const auto& r : rows)
            QTest::newRow(r[0]) << QString(r[0]) << QString::fromUtf8(r[1]);
    }
    void controlsAreNamedByTheirCaptions()
    {
        QFETCH(QString, control);
        QFETCH(QString, caption);
        DraweeWindow w(*dm);
        showActive(w);
        press(w, Qt::Key_F2);
        QWidget* c = w.findChild<QWidget*>(control);
        QVERIFY(c);
        QCOMPARE(c->accessibleName(), caption);
        // spokenCaptions gives what assistive technology reads for the control, and the caption
        // must be among them.
        const QStringList spoken = TestSupport::spokenCaptions(c);
        QVERIFY2(spoken.contains(caption), qPrintable(spoken.join('|')));
        // Not the group's title, which every edit of the group would otherwise be announced by.
        if (!qobject_cast<QComboBox*>(c))
            QCOMPARE(spoken.first(), caption);
    }

    // Common values show whole in the grid: a long city and district, a 40-character name.
    void gridColumnsFitCommonValues()
    {
        // The name is forty characters long, and the district and the city are both long.
        addDrawee("1", "MARIA APARECIDA DOS SANTOS OLIVEIRA LIMA", kJoaoCpf, "A",
                  {"RUA DAS FLORES", "SÃO JOSÉ DOS CAMPOS", "SÃO JOSÉ DOS CAMPOS", "SP", "", "12245000"});
        DraweeWindow w(*dm);
        showActive(w);
        auto* grid = control<QTableView>(w, "gridDrawees");
        QCOMPARE(gridText(w, 0, 1).size(), 40);
        // Columns 1, 4 and 6 hold the name, the district and the city, each of which must be
        // strictly wider than its text.
        for (int c : {1, 4, 6}) {
            const QString text = gridText(w, 0, c);
            QVERIFY2(grid->columnWidth(c) >= static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c),
                     qPrintable(text));
            QVERIFY2(grid->columnWidth(c) > grid->fontMetrics().horizontalAdvance(text), qPrintable(text));
        }
        // The window still fits a 1366×768 screen.
        QVERIFY2(w.frameGeometry().width() <= 1366, qPrintable(QString::number(w.frameGeometry().width())));
    }

    void cepButtonFillsTheAddress_data()
    {
        // Each row gives the body the first service returns, the body the second returns (empty
        // when it is not asked) and the five fields expected afterwards.
        QTest::addColumn<QByteArray>("republicaVirtual");
        QTest::addColumn<QByteArray>("viaCep");
        QTest::addColumn<QStringList>("address"); // ENDERECO, BAIRRO, CIDADE, ESTADO, COMPLEMENTO
        // A not-found answer from the first service, shared by the two rows that go on to the
        // second.
        const QByteArray rvNotFound =
            R"({"resultado":"0","resultado_txt":"sucesso - cep n\u00e3o encontrado","uf":"",)"
            R"("cidade":"","bairro":"","tipo_logradouro":"","logradouro":""})";
        // The street joins the type and the name: Avenida and Macuco give "Avenida Macuco". The
        // escaped accents arrive as letters and keep their case.
        QTest::newRow("República Virtual, with accents")
            << QByteArray(R"({"resultado":"1","resultado_txt":"sucesso - cep completo","uf":"SP","cidade":)"
                          R"("S\u00e3o Paulo","bairro":"Indian\u00f3polis","tipo_logradouro":"Avenida",)"
                          R"("logradouro":"Macuco"})")
            << QByteArray() << QStringList{"Avenida Macuco", "Indianópolis", "São Paulo", "SP", "APTO 1"};
        // A city with one CEP has no street type or name, so the joined street is a lone space and
        // the district is empty.
        QTest::newRow("República Virtual, a city with one CEP")
            << QByteArray(R"({"resultado":"2","resultado_txt":"sucesso - cep \u00fanico","uf":"SP","cidade":)"
                          R"("Campos do Jord\u00e3o","bairro":"","tipo_logradouro":"","logradouro":""})")
            << QByteArray() << QStringList{" ", "", "Campos do Jordão", "SP", "APTO 1"};
        QTest::newRow("not found there, found at ViaCEP")
            << rvNotFound
            << QByteArray(R"({"cep":"01001-000","logradouro":"Praça da Sé","complemento":"lado ímpar",)"
                          R"("bairro":"Sé","localidade":"São Paulo","uf":"SP","ibge":"3550308"})")
            << QStringList{"Praça da Sé", "Sé", "São Paulo", "SP", "APTO 1"};
        // When neither service finds the CEP, JOAO's address stays as it was and no message
        // appears.
        QTest::newRow("found nowhere: nothing changes")
            << rvNotFound << QByteArray(R"({"erro": true})")
            << QStringList{"RUA VELHA", "CENTRO", "SANTOS", "RJ", "APTO 1"};
    }
    void cepButtonFillsTheAddress()
    {
        QFETCH(QByteArray, republicaVirtual);
        QFETCH(QByteArray, viaCep);
        QFETCH(QStringList, address);
        // Each route answers every request on its path with a fixed status and body; requests()
        // lists the paths asked.
        LocalHttpServer server;
        QVERIFY(server.listening());
        server.route("/rv", 200, republicaVirtual);
        server.route("/via", 200, viaCep);
        writeCepSettings(server);
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        editJoaoWithCep(w, "01001000");
        QTest::mouseClick(control<QToolButton>(w, "btnSearchCep"), Qt::LeftButton);

        QVERIFY(dialogs->shown.isEmpty());
        // The first request goes to the first service, with the CEP's bare digits in place of
        // {cep}.
        QCOMPARE(server.requests().value(0), QString("/rv?cep=01001000&formato=json"));
        QCOMPARE(addressFields(w), address);
        // The edits show what the row holds: the capitals rule is for typed letters only.
        QCOMPARE(addressShown(w), address.mid(0, 4));
        // Passing through the edits changes nothing.
        for (const char* name : {"edtEndereco", "edtBairro", "edtCidade", "edtNome"})
            control(w, name)->setFocus();
        QCOMPARE(addressFields(w), address);
        // No busy cursor is left once the look-up has returned.
        QVERIFY(!QApplication::overrideCursor());

        press(w, Qt::Key_F6);
        QCOMPARE(dialogs->texts(), QStringList{"Sacado Cadastrado com Sucesso!"});
        QCOMPARE(stored("1", "ENDERECO"), address.at(0));
        QCOMPARE(stored("1", "BAIRRO"), address.at(1));
        QCOMPARE(stored("1", "CIDADE"), address.at(2));
        QCOMPARE(stored("1", "CEP"), QString("01001000"));
        QCOMPARE(stored("1", "COMPLEMENTO"), QString("APTO 1"));
    }

    void cepFailureIsReportedAndTheRecordKeepsItsValues()
    {
        LocalHttpServer server;
        QVERIFY(server.listening());
        // Both services fail with HTTP 500, so the report must name each failure.
        server.route("/rv", 500, "Internal Server Error");
        server.route("/via", 500, "Internal Server Error");
        writeCepSettings(server);
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        editJoaoWithCep(w, "01001000");
        QTest::mouseClick(control<QToolButton>(w, "btnSearchCep"), Qt::LeftButton);

        QCOMPARE(dialogs->shown.size(), 1);
        const auto& report = dialogs->shown.first();
        QCOMPARE(report.caption, QString("Quelvaris"));
        QCOMPARE(report.icon, Dialogs::Icon::Critical);
        // The message shows the CEP in its masked form, though the request used bare digits.
        QVERIFY2(report.text.startsWith("Não foi possível consultar o CEP 01001-000."),
                 qPrintable(report.text));
        QVERIFY2(report.text.contains("República Virtual: o servidor respondeu HTTP 500"),
                 qPrintable(report.text));
        QVERIFY2(report.text.contains("ViaCEP: o servidor respondeu HTTP 500"), qPrintable(report.text));
        QCOMPARE(addressFields(w), QStringList({"RUA VELHA", "CENTRO", "SANTOS", "RJ", "APTO 1"}));
        // The record stays in Edit with its old values, and the window is no longer busy, so F7
        // cancels back to the listing.
        QCOMPARE(w.drawees->state(), Query::State::Edit);
        QVERIFY(!w.isBusy());
        QVERIFY(!QApplication::overrideCursor());
        press(w, Qt::Key_F7); // the window takes input again
        QCOMPARE(page(w), control<QWidget>(w, "pageListing"));
    }

    void cepLookupRunsOffTheUiThreadAndBlocksInput()
    {
        addUsualDrawees();
        DraweeWindow w(*dm);
        showActive(w);
        // Holds the look-up thread until the checks below have run. Release frees it on every exit
        // from the timer's lambda, including a failed check that returns early, so the look-up
        // never waits forever.
        QSemaphore answer;
        std::atomic<bool> offUiThread{false};
        w.setCepLookup([&](const QString& cep) {
            // Records whether the look-up runs on a thread other than the application's.
            offUiThread = QThread::currentThread() != qApp->thread();
            answer.acquire();
            CepAddress a;
            a.tipoLogradouro = "Rua";
            // The CEP is put into the street, so "Rua 83750000" proves which value the look-up
            // received.
            a.logradouro = cep;
            a.bairro = "Centro";
            a.cidade = "Lapa";
            a.uf = "PR";
            return QList<CepAddress>{a};
        });
        editJoaoWithCep(w, "83750000");
        auto* nome = control(w, "edtNome");
        EventCounter paints(nome, QEvent::Paint);
        bool checked = false;
        // A zero-delay timer runs from the event loop while the click below is still being
        // handled, that is, while the look-up waits on the semaphore.
        QTimer::singleShot(0, &w, [&] {
            struct Release
            {
                QSemaphore& s;
                ~Release() { s.release(); }
            } release{answer};
            QVERIFY(w.isBusy());
            QVERIFY(QApplication::overrideCursor());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            // F7 and a click on Cancelar are both refused while the look-up is pending.
            press(w, Qt::Key_F7);
            QTest::mouseClick(control<QToolButton>(w, "btnCancel"), Qt::LeftButton);
            // A click on another edit, as the system delivers it (to the window first): the focus
            // stays, and the CEP edit is not left (which would run the leaving checks).
            QWidget* focusBefore = QApplication::focusWidget();
            QLineEdit* cpf = control(w, "edtCPFCNPJ");
            // The click goes to the window handle at the point mapped into window coordinates, so
            // the window sees it before the edit does.
            QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, cpf->mapTo(&w, cpf->rect().center()));
            QCOMPARE(QApplication::focusWidget(), focusBefore);
            QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, nome->mapTo(&w, nome->rect().center()));
            QCOMPARE(QApplication::focusWidget(), focusBefore);
            // Typing, closing and cancelling are all refused: the name is unchanged, close returns
            // false and the edit stays open.
            QTest::keyClicks(nome, "X");
            QVERIFY(!w.close());
            QCOMPARE(w.drawees->state(), Query::State::Edit);
            QCOMPARE(page(w), control<QWidget>(w, "pageForm"));
            QCOMPARE(nome->text(), QString("JOAO ATIVO"));
            QVERIFY(w.isVisible());
            // ... but it keeps painting.
            const int before = paints.count;
            // update only schedules a paint; QTRY_VERIFY keeps the event loop running until the
            // counter grows.
            nome->update();
            QTRY_VERIFY(paints.count > before);
            checked = true;
        });
        // The timer's checks run inside this click, so checked is set by the time it returns.
        QTest::mouseClick(control<QToolButton>(w, "btnSearchCep"), Qt::LeftButton);

        QVERIFY(checked);
        QVERIFY(offUiThread);
        QVERIFY(!w.isBusy());
        QVERIFY(!QApplication::overrideCursor());
        // The look-up's answer filled the address while the complement kept APTO 1.
        QCOMPARE(addressFields(w), QStringList({"Rua 83750000", "Centro", "Lapa", "PR", "APTO 1"}));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void cepButtonNeedsACepAndAPendingRecord()
    {
        addUsualDrawees();
        dm->connection.exec("UPDATE SACADO SET CEP = '01001000' WHERE COD_SACADO = 1");
        DraweeWindow w(*dm);
        showActive(w);
        int calls = 0;
        // Counts the calls and answers with no address at all.
        w.setCepLookup([&](const QString&) {
            ++calls;
            return QList<CepAddress>();
        });
        // Browsing: the edit shows the stored CEP, and the button does nothing.
        w.findChild<QAction*>("actionSearchCep")->trigger();
        QCOMPARE(calls, 0);

        // A new drawee with an empty CEP: the button does not call the look-up.
        press(w, Qt::Key_F2);
        QTest::mouseClick(control<QToolButton>(w, "btnSearchCep"), Qt::LeftButton);
        QCOMPARE(calls, 0);
        // Four digits are enough for the button to run the look-up.
        typeInto(control(w, "edtCep"), "0100");
        QTest::mouseClick(control<QToolButton>(w, "btnSearchCep"), Qt::LeftButton);
        QCOMPARE(calls, 1);
        // The button takes no focus: Alt+Down in the edit presses it.
        QTest::keyClick(control(w, "edtCep"), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(calls, 2);
        // An empty answer raises no message.
        QVERIFY(dialogs->shown.isEmpty());
    }
};

// Builds the application object the widget tests need and runs every private slot, with init and
// cleanup around each one.
QTEST_MAIN(TestDraweeWindow)
#include "tst_draweewindow.moc"
