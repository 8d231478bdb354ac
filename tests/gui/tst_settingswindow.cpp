/*
 * Drives SettingsWindow, the form bound to the single PARAMETROS row through the shared DataModule
 * query dm->parameters, and checks what it shows, what reaches the table and what it writes to the
 * settings file. StoreFixture supplies dm, the workspace ws and the scripted dialogs. init sets up
 * a fresh store for every test, and cleanup deletes any window still alive, clears MainWindow's
 * Settings factory and tears the store down. Tests that close the window wait for the QPointer win
 * to become null, because the window deletes itself. The helpers stored, setStored and rows read
 * and write the table with SQL, without going through the window.
 */
#include "TestSupport.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Picture.h"
#include "core/Text.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/SettingsWindow.h"
#include "gui/StateComboBox.h"
#include "store/DataModule.h"

#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The table columns in the order of the form's fields; tests pair them by index with their lists
// of values.
const QStringList kBoundColumns = {"NOME_EMPRESA", "CNPJ_EMPRESA",   "ENDERECO",
                                   "CIDADE",       "ESTADO",         "CEP",
                                   "BAIRRO",       "NOME_FACTORING", "CNPJ_FACTORING"};

// Gives an empty array when the file cannot be opened, so a missing settings file and an empty one
// compare equal.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using TestSupport::retype;
using TestSupport::tab;

} // namespace

class TestSettingsWindow : public TestSupport::StoreFixture
{
    Q_OBJECT

    QPointer<SettingsWindow> win;

    // The window as the menu shows it: created, shown, and left to delete itself.
    bool openWindow()
    {
        // The window has no parent; the QPointer becomes null once it deletes itself.
        win = new SettingsWindow(*dm);
        win->show();
        return QTest::qWaitForWindowActive(win);
    }
    template <class T = QWidget> T* child(const char* name) const
    {
        // Looks a control up by object name within the window.
        return TestSupport::control<T>(win, name);
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }

    QString stored(const QString& column)
    {
        // ORDER BY rowid LIMIT 1 reads the first row, while rows() counts all of them.
        return dm->connection.scalar("SELECT " + column + " FROM PARAMETROS ORDER BY rowid LIMIT 1");
    }
    void setStored(const QString& column, const QString& value)
    {
        // There is no WHERE clause, so every row gets the value; the value is passed as a bound
        // parameter.
        dm->connection.exec("UPDATE PARAMETROS SET " + column + " = ?", {value});
    }
    int rows() { return dm->connection.scalar("SELECT COUNT(*) FROM PARAMETROS").toInt(); }
    Query::State state() const { return dm->parameters->state(); }
    void setLogo(const QString& path) { IniFile::write(Paths::iniFile(), "Hambiente", "LOGO", path); }
    QString logoSetting() { return IniFile::read(Paths::iniFile(), "Hambiente", "LOGO"); }
    // A logo is shown when the imgLogo label holds a non-null pixmap.
    bool logoShown() const { return !child<QLabel>("imgLogo")->pixmap().isNull(); }
    // The tests expect the "LogoMarca" caption to be visible only while no logo is shown.
    bool captionShown() const { return child<QLabel>("lblLogoMarca")->isVisible(); }
    QString writePicture(const QString& name)
    {
        // A small solid picture, saved in the format given by the extension of name; qFatal stops
        // the run if it cannot be written.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::darkBlue);
        const QString path = ws->appFile(name);
        if (!image.save(path))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init() { setUpStore(); }
    void cleanup()
    {
        // Deleting a null pointer does nothing, so this only removes a window that a test left
        // open.
        delete win.data();
        // An empty factory undoes the one menuOpensTheWindowModallyAndItIsDestroyed installs, so
        // later tests do not see it.
        MainWindow::setFactory(MainWindow::Window::Settings, {});
        tearDownStore();
    }

    void formHasCaptionsFixedSizeAndTabOrder()
    {
        QVERIFY(openWindow());
        QCOMPARE(win->windowTitle(), QString("Configuração"));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(win->minimumSize(), win->maximumSize());
        QVERIFY(win->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(win->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!win->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(child<QGroupBox>("gbCompany")->title(), QString("Dados da Empresa"));
        QCOMPARE(child<QGroupBox>("gbFactoring")->title(), QString("Dados da Factoring"));
        QCOMPARE(child<QLabel>("lblLogoMarca")->text(), QString("LogoMarca"));
        QVERIFY(child<QGroupBox>("gbCompany")->isAncestorOf(child("pnlLogo")));

        // The expected tab order. It holds 16 controls: 9 with a buddy label and 7 buttons,
        // matching the counts of labels and buttons below.
        const QStringList order = {
            "edtNomeEmpresa", "edtCnpjEmpresa",   "edtEndereco",      "edtCidade",
            "cbUF",           "edtCep",           "edtBairro",        "btnAddLogo",
            "btnClearLogo",   "edtNomeFactoring", "edtCnpjFactoring", "btnSave",
            "btnCancel",      "btnRestoreBackup", "btnDatabase",      "btnCopyToServer"};
        const QStringList labels = {"Nome", "CNPJ",   "Endereço", "Cidade", "UF",
                                    "CEP",  "Bairro", "Nome",     "CNPJ"};
        const QStringList buttons = {"Incluir",
                                     "Limpar",
                                     "Salvar",
                                     "Cancelar",
                                     "Restaurar Cópia de Segurança…",
                                     "Banco de Dados…",
                                     "Copiar dados para o servidor…"};
        const QList<QLabel*> allLabels = win->findChildren<QLabel*>();
        int label = 0;
        int button = 0;
        // The window must open with focus on the first control; QTRY waits for focus to settle.
        QTRY_COMPARE(QApplication::focusWidget(), child(qPrintable(order.first())));
        for (const QString& name : order) {
            QWidget* w = child(qPrintable(name));
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
            // Buttons are checked by their own text and other controls by the text of the label
            // whose buddy they are. label and button count their way through the two lists in step
            // with the order.
            if (auto* b = qobject_cast<QPushButton*>(w)) {
                QCOMPARE(b->text(), buttons.at(button++));
            } else {
                auto buddy = std::find_if(allLabels.begin(), allLabels.end(),
                                          [w](QLabel* l) { return l->buddy() == w; });
                QVERIFY2(buddy != allLabels.end(), qPrintable(name));
                QCOMPARE((*buddy)->text(), labels.at(label++));
            }
            tab();
        }
        // After the last Tab, focus wraps back to the first control.
        QCOMPARE(QApplication::focusWidget()->objectName(), order.first());
        QVERIFY(qobject_cast<StateComboBox*>(child("cbUF")));
        // The state box is expected to hold 28 entries.
        QCOMPARE(child<StateComboBox>("cbUF")->count(), 28);
        for (const char* name :
             {"edtNomeEmpresa", "edtEndereco", "edtCidade", "edtCep", "edtBairro", "edtNomeFactoring"})
            QCOMPARE(edit(name)->maxLength(), 255);
        QCOMPARE(edit("edtCnpjEmpresa")->maxLength(), 14);
        QCOMPARE(edit("edtCnpjFactoring")->maxLength(), 14);
        // The CEP edit has no input mask, so the hyphen is typed as text.
        QVERIFY(edit("edtCep")->inputMask().isEmpty());
        QVERIFY(dialogs->shown.isEmpty());
    }

    // The folder of the settings file and of Pendentes, Enviados and Remessa, for whoever looks for them.
    void showsTheDataFolderInUse()
    {
        Paths::setAppDir(QDir::tempPath() + QStringLiteral("/dados-da-empresa"));
        const bool opened = openWindow();
        // The folder is restored before QVERIFY, so a failed open does not leave Paths pointing at
        // the temporary folder.
        Paths::setAppDir(ws->appDir());
        QVERIFY(opened);
        auto* label = child<QLabel>("lblDataFolder");
        const QString folder =
            QDir::toNativeSeparators(QDir::tempPath() + QStringLiteral("/dados-da-empresa"));
        // The label shows the folder with native separators, after a fixed prefix, and the tooltip
        // holds the folder alone.
        QCOMPARE(label->text(), QStringLiteral("Pasta dos dados: ") + folder);
        QCOMPARE(label->toolTip(), folder);
        QVERIFY(label->isVisible());
    }

    void showingRereadsTheStoredRowAndDropsPendingChanges()
    {
        const QStringList values = {"ACME LTDA", "11222333000181", "RUA A, 1",   "SAO PAULO",  "SP",
                                    "01001-000", "CENTRO",         "FOMENTO SA", "12345678909"};
        for (int i = 0; i < kBoundColumns.size(); ++i)
            setStored(kBoundColumns[i], values[i]);
        // Another window left a change pending in the shared query.
        dm->parameters->open();
        // The pending edit puts "PENDENTE" in the shared query without posting it. Opening the
        // window must drop it, reload the stored row and leave the query in Edit.
        dm->parameters->edit();
        dm->parameters->field("NOME_EMPRESA").setValue(QString("PENDENTE"));

        QVERIFY(openWindow());
        QCOMPARE(state(), Query::State::Edit);
        const QStringList controls = {
            "edtNomeEmpresa", "edtCnpjEmpresa", "edtEndereco",      "edtCidade",       "cbUF",
            "edtCep",         "edtBairro",      "edtNomeFactoring", "edtCnpjFactoring"};
        for (int i = 0; i < controls.size(); ++i) {
            // cbUF is not a QLineEdit, so its value is read through StateComboBox::value.
            if (auto* e = qobject_cast<QLineEdit*>(child(qPrintable(controls[i]))))
                QCOMPARE(e->text(), values[i]);
            else
                QCOMPARE(child<StateComboBox>("cbUF")->value(), values[i]);
        }
        // The pending value never reached the table.
        QCOMPARE(stored("NOME_EMPRESA"), QString("ACME LTDA"));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void saveWritesEveryField()
    {
        QVERIFY(openWindow());
        retype(edit("edtNomeEmpresa"), "Minha Empresa Ltda");
        retype(edit("edtCnpjEmpresa"), "11222333000181");
        retype(edit("edtEndereco"), "rua das flores, 10");
        // The address is upper-cased as it is typed; the two name fields keep their case.
        QCOMPARE(edit("edtEndereco")->text(), QString("RUA DAS FLORES, 10"));
        retype(edit("edtCidade"), "campinas");
        auto* uf = child<StateComboBox>("cbUF");
        uf->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), uf);
        // End moves to the last entry and Up to the one before it, which must be SP.
        QTest::keyClick(uf, Qt::Key_End);
        QTest::keyClick(uf, Qt::Key_Up);
        QCOMPARE(uf->value(), QString("SP"));
        retype(edit("edtCep"), "13010-100");
        retype(edit("edtBairro"), "centro");
        retype(edit("edtNomeFactoring"), "Fomento Capital");
        retype(edit("edtCnpjFactoring"), "12345678909");
        click("btnSave");

        // Saving closes the window, and it deletes itself.
        QTRY_VERIFY(win.isNull());
        const QStringList expected = {
            "Minha Empresa Ltda", "11222333000181", "RUA DAS FLORES, 10", "CAMPINAS",   "SP",
            "13010-100",          "CENTRO",         "Fomento Capital",    "12345678909"};
        for (int i = 0; i < kBoundColumns.size(); ++i)
            QCOMPARE(stored(kBoundColumns[i]), expected[i]);
        // The counter columns still read 0 and the table still has one row, so saving updated the
        // existing row instead of adding one.
        QCOMPARE(stored("COD_SACADO"), QString("0"));
        QCOMPARE(stored("COD_TITULO"), QString("0"));
        QCOMPARE(rows(), 1);
        QCOMPARE(state(), Query::State::Browse);
        QCOMPARE(dm->parameters->field("NOME_EMPRESA").asString(), QString("Minha Empresa Ltda"));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void emptyTableBeginsTheFirstRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("rowsAfter");
        // Only Salvar inserts the new row. Cancelar and closing by the title bar leave the table
        // empty.
        QTest::newRow("Salvar") << "Salvar" << 1;
        QTest::newRow("Cancelar") << "Cancelar" << 0;
        QTest::newRow("title bar") << "title bar" << 0;
    }
    void emptyTableBeginsTheFirstRow()
    {
        QFETCH(QString, how);
        QFETCH(int, rowsAfter);
        // With no row stored, the window must begin an insert.
        dm->connection.exec("DELETE FROM PARAMETROS");
        QVERIFY(openWindow());
        QCOMPARE(state(), Query::State::Insert);
        QCOMPARE(edit("edtNomeEmpresa")->text(), QString());
        retype(edit("edtNomeEmpresa"), "Nova Empresa");
        retype(edit("edtCnpjEmpresa"), "11222333000181");
        // Tab leaves the CNPJ edit so its check runs before the window is left.
        tab();

        if (how == "Salvar")
            click("btnSave");
        else if (how == "Cancelar")
            click("btnCancel");
        else
            QVERIFY(win->close());
        QTRY_VERIFY(win.isNull());
        QCOMPARE(rows(), rowsAfter);
        QCOMPARE(state(), Query::State::Browse);
        // The query's record count must agree with the table after every way out.
        QCOMPARE(dm->parameters->recordCount(), rowsAfter);
        if (rowsAfter) {
            QCOMPARE(stored("NOME_EMPRESA"), QString("Nova Empresa"));
            QCOMPARE(stored("CNPJ_EMPRESA"), QString("11222333000181"));
            // The counters are not filled by this window.
            QVERIFY(stored("COD_SACADO").isEmpty());
            QVERIFY(stored("COD_TITULO").isEmpty());
        }
        QVERIFY(dialogs->shown.isEmpty());
    }

    // Digits, and capital letters where an alphanumeric CNPJ may hold them (the first twelve).
    void documentEditsTakeDigitsAndCnpjLetters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        for (const char* name : {"edtCnpjEmpresa", "edtCnpjFactoring"}) {
            // Trace: the dot, slash, hyphen and blank are dropped and the lower-case a is raised,
            // leaving 1A234B5.
            QTest::addRow("%s, punctuation and blanks", name) << name << "1a.2/3-4 B5"
                                                              << "1A234B5";
            QTest::addRow("%s, lower case typed", name) << name << "12abc34501de35"
                                                        << "12ABC34501DE35";
            // The A is the 14th character, past the first twelve where letters are allowed, so it
            // is dropped and 12ABC34501DE35 remains.
            QTest::addRow("%s, letter in a check-digit position", name) << name << "12ABC34501DE3A5"
                                                                        << "12ABC34501DE35";
            QTest::addRow("%s, accented letter", name) << name << "12ÁBC"
                                                       << "12BC";
            // The 15th character is cut by the maximum length of 14.
            QTest::addRow("%s, 15th digit", name) << name << "123456789012345"
                                                  << "12345678901234";
        }
    }
    void documentEditsTakeDigitsAndCnpjLetters()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QVERIFY(openWindow());
        QLineEdit* e = edit(qPrintable(name));
        retype(e, typed);
        QCOMPARE(e->text(), shown);
        // Backspace still removes the last character once the input has been filtered.
        QTest::keyClick(e, Qt::Key_Backspace);
        QCOMPARE(e->text(), shown.chopped(1));
    }

    // Leaving a number edit checks it; then "Salvar" shows what reached the row.
    void documentExitAndSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<QString>("savedValue");

        // saves says whether Salvar closes the window, and savedValue is what the column holds
        // afterwards.
        QTest::newRow("company, valid CPF") << "edtCnpjEmpresa"
                                            << "12345678909"
                                            << "" << true << "12345678909";
        QTest::newRow("company, valid CNPJ") << "edtCnpjEmpresa"
                                             << "11222333000181"
                                             << "" << true << "11222333000181";
        QTest::newRow("company, bad CPF") << "edtCnpjEmpresa"
                                          << "12345678900"
                                          << "CPF Inválido" << false << "";
        QTest::newRow("company, bad CNPJ") << "edtCnpjEmpresa"
                                           << "11222333000180"
                                           << "CNPJ Inválido" << false << "";
        // Twelve characters is the length of neither a CPF (11) nor a CNPJ (14), so the warning
        // names both.
        QTest::newRow("company, 12 digits") << "edtCnpjEmpresa"
                                            << "123456789012"
                                            << "CNPJ ou CPF Inválido" << false << "";
        // An empty company number raises no warning on exit, but Salvar then refuses it.
        QTest::newRow("company, empty") << "edtCnpjEmpresa"
                                        << ""
                                        << "" << false << "";
        // The factoring number may stay empty.
        QTest::newRow("factoring, empty") << "edtCnpjFactoring"
                                          << ""
                                          << "" << true << "";
        QTest::newRow("factoring, valid CPF") << "edtCnpjFactoring"
                                              << "11111111111"
                                              << "" << true << "11111111111";
        QTest::newRow("factoring, 3 digits") << "edtCnpjFactoring"
                                             << "123"
                                             << "CNPJ ou CPF Inválido" << true << "";
        QTest::newRow("factoring, bad CNPJ") << "edtCnpjFactoring"
                                             << "11222333000180"
                                             << "CNPJ Inválido" << true << "";
        QTest::newRow("company, alphanumeric CNPJ") << "edtCnpjEmpresa"
                                                    << "12abc34501de35"
                                                    << "" << true << "12ABC34501DE35";
        QTest::newRow("factoring, alphanumeric CNPJ") << "edtCnpjFactoring"
                                                      << "12ABC34501DE35"
                                                      << "" << true << "12ABC34501DE35";
        QTest::newRow("company, alphanumeric CNPJ, wrong digit") << "edtCnpjEmpresa"
                                                                 << "12ABC34501DE36"
                                                                 << "CNPJ Inválido" << false << "";
        QTest::newRow("factoring, CPF with a letter") << "edtCnpjFactoring"
                                                      << "123A5678909"
                                                      << "CPF Inválido" << true << "";
    }
    void documentExitAndSave()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        QFETCH(bool, saves);
        QFETCH(QString, savedValue);
        // Known numbers are stored first, so before is the value a refused save must leave in
        // place.
        setStored("CNPJ_EMPRESA", "11444777000161");
        setStored("CNPJ_FACTORING", "11222333000181");
        const QString column = name == "edtCnpjEmpresa" ? "CNPJ_EMPRESA" : "CNPJ_FACTORING";
        const QString before = stored(column);

        QVERIFY(openWindow());
        QLineEdit* e = edit(qPrintable(name));
        retype(e, typed);
        tab();
        if (warning.isEmpty()) {
            QVERIFY(dialogs->shown.isEmpty());
            // An accepted value is shown upper-cased, and focus moves on to the next control.
            QCOMPARE(e->text(), typed.toUpper());
            QVERIFY(QApplication::focusWidget() != e);
        } else {
            QCOMPARE(dialogs->shown.size(), 1);
            QCOMPARE(dialogs->shown[0].text, warning);
            QCOMPARE(dialogs->shown[0].caption, QString("Aviso"));
            QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Warning);
            QCOMPARE(dialogs->shown[0].buttons, int(Dialogs::Ok));
            // A rejected value is cleared, and focus is sent back to the edit; QTRY waits for
            // focus to return.
            QCOMPARE(e->text(), QString());
            QTRY_COMPARE(QApplication::focusWidget(), e);
        }
        // Clears the exit warning so only what Salvar shows is counted.
        dialogs->clear();

        click("btnSave");
        if (saves) {
            QTRY_VERIFY(win.isNull());
            QVERIFY(dialogs->shown.isEmpty());
            QCOMPARE(stored(column), savedValue);
        } else {
            QCOMPARE(dialogs->shown.size(), 1);
            // In every row that does not save, the company number was left empty, so the refusal
            // always asks for it and puts focus back on that edit.
            QCOMPARE(dialogs->shown[0].text, QString("Informe o CNPJ da Empresa!"));
            QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::None);
            QVERIFY(win && win->isVisible());
            QTRY_COMPARE(QApplication::focusWidget(), edit("edtCnpjEmpresa"));
            QCOMPARE(state(), Query::State::Edit);
            QCOMPARE(stored(column), before);
        }
    }

    void enterMovesOnFromNamesAndNumbersOnly_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("company name") << "edtNomeEmpresa"
                                      << "edtCnpjEmpresa";
        QTest::newRow("company number") << "edtCnpjEmpresa"
                                        << "edtEndereco";
        QTest::newRow("factoring name") << "edtNomeFactoring"
                                        << "edtCnpjFactoring";
        QTest::newRow("factoring number") << "edtCnpjFactoring"
                                          << "btnSave";
        // Return from the address, state and CEP fields leaves focus where it is.
        QTest::newRow("address") << "edtEndereco"
                                 << "edtEndereco";
        QTest::newRow("state") << "cbUF"
                               << "cbUF";
        QTest::newRow("CEP") << "edtCep"
                             << "edtCep";
    }
    void enterMovesOnFromNamesAndNumbersOnly()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        // A valid company number is stored so leaving that edit with Return raises no warning.
        setStored("CNPJ_EMPRESA", "11222333000181");
        QVERIFY(openWindow());
        QWidget* w = child(qPrintable(from));
        w->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w);
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), to);
        // No button is pressed by it either.
        QVERIFY(win && win->isVisible());
        QCOMPARE(state(), Query::State::Edit);
        QVERIFY(dialogs->shown.isEmpty());
        // No file dialog was asked for either.
        QVERIFY(dialogs->fileRequests.isEmpty());
    }

    void escapeDoesNotCloseAndEnterPressesTheFocusedButton()
    {
        QVERIFY(openWindow());
        // Escape on an edit does not close the window.
        QTest::keyClick(edit("edtNomeEmpresa"), Qt::Key_Escape);
        QVERIFY(win && win->isVisible());
        child("btnAddLogo")->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), child("btnAddLogo"));
        QTest::keyClick(child("btnAddLogo"), Qt::Key_Return);
        // Return on the focused btnAddLogo presses it, which shows up as one file request.
        QCOMPARE(dialogs->fileRequests.size(), 1);
    }

    void pictureDialogOffersOnlyReadableFormats()
    {
        const bool hadIni = QFile::exists(Paths::iniFile()); // the server run's [Banco]
        const QByteArray ini = readAll(Paths::iniFile());
        QVERIFY(openWindow());
        // No file is queued, so the request comes back with nothing chosen.
        click("btnAddLogo"); // no file chosen
        QCOMPARE(dialogs->fileRequests.size(), 1);
        const QString filter = dialogs->fileRequests[0].filter;
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        // Each format is checked as readable first, so the expected filter lists only formats the
        // image plugins can load.
        for (const char* format : {"jpg", "jpeg", "bmp", "gif", "ico"})
            QVERIFY2(readable.contains(format), format);
        QCOMPARE(filter, QString("Jpg (*.jpg);;Jpeg (*.jpeg);;Bitmaps (*.bmp);;"
                                 "All (*.gif *.jpg *.jpeg *.bmp *.ico)"));
        // Cancelling the dialog changes nothing.
        QCOMPARE(QFile::exists(Paths::iniFile()), hadIni);
        QCOMPARE(readAll(Paths::iniFile()), ini);
        QVERIFY(!logoShown());
        QVERIFY(captionShown());
    }

    void addingALogoThenCancellingKeepsTheNewLogo()
    {
        setStored("NOME_EMPRESA", "ANTIGA");
        const QString picture = writePicture("logo.bmp");
        QVERIFY(openWindow());
        QVERIFY(!logoShown());
        QVERIFY(captionShown());
        // This name is typed but never saved; Cancel must drop it while keeping the logo.
        retype(edit("edtNomeEmpresa"), "Nome que se perde");
        dialogs->queueFile(picture);
        click("btnAddLogo");
        // The logo path is written to the settings file as soon as it is chosen, with native
        // separators.
        QCOMPARE(logoSetting(), QDir::toNativeSeparators(picture));
        QVERIFY(logoShown());
        QVERIFY(!captionShown());
        click("btnCancel");
        QTRY_VERIFY(win.isNull());
        QCOMPARE(logoSetting(), QDir::toNativeSeparators(picture));
        QCOMPARE(stored("NOME_EMPRESA"), QString("ANTIGA"));

        // The next showing finds the logo, and "Limpar" forgets it at once.
        QVERIFY(openWindow());
        QVERIFY(logoShown());
        click("btnClearLogo");
        QVERIFY(!logoShown());
        QVERIFY(captionShown());
        // Limpar writes the LOGO entry at once, empty and ended by CR LF.
        QVERIFY(readAll(Paths::iniFile()).contains("LOGO=\r\n"));
        QCOMPARE(logoSetting(), QString());
        QVERIFY(dialogs->shown.isEmpty());
    }

    void deletedLogoFileOpensEmptyAndSilent()
    {
        const QString picture = writePicture("logo.jpg");
        setLogo(picture);
        // The setting still points at the picture, but the file is gone.
        QVERIFY(QFile::remove(picture));
        const QByteArray ini = readAll(Paths::iniFile());
        QVERIFY(openWindow());
        QVERIFY(!logoShown());
        QVERIFY(captionShown());
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(state(), Query::State::Edit);
        // Opening the window left the settings file unchanged.
        QCOMPARE(readAll(Paths::iniFile()), ini);
    }

    void unreadableLogoReportsTheLoaderErrorAndStaysEmpty()
    {
        const QString path = ws->appFile("logo.jpg");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no picture");
        f.close();
        setLogo(path);
        const QByteArray ini = readAll(Paths::iniFile());
        QString loaderError;
        try {
            // The loader is called directly to capture the exact AppError message that the window
            // must show.
            Picture::load(path);
        } catch (const AppError& e) {
            loaderError = e.message();
        }
        QVERIFY(!loaderError.isEmpty());

        QVERIFY(openWindow());
        // Exactly one Critical message is shown, with the loader's text.
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown[0].text, loaderError);
        QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Critical);
        QVERIFY(!logoShown());
        QVERIFY(captionShown());
        // The window works all the same, and showing it wrote nothing.
        QCOMPARE(state(), Query::State::Edit);
        QCOMPARE(readAll(Paths::iniFile()), ini);
    }

    void titleBarCloseDiscardsPendingChanges()
    {
        setStored("NOME_EMPRESA", "ANTIGA");
        QVERIFY(openWindow());
        retype(edit("edtNomeEmpresa"), "NOVA");
        // Tab commits NOVA into the shared query's field without posting it.
        tab();
        QCOMPARE(dm->parameters->field("NOME_EMPRESA").asString(), QString("NOVA"));
        QVERIFY(win->close());
        QTRY_VERIFY(win.isNull());
        QCOMPARE(state(), Query::State::Browse);
        // Nothing is left pending for the next post of the shared query.
        QCOMPARE(dm->parameters->field("NOME_EMPRESA").asString(), QString("ANTIGA"));
        QCOMPARE(stored("NOME_EMPRESA"), QString("ANTIGA"));
    }

    void refusedPostKeepsTheWindowOpenInEdit()
    {
        setStored("CNPJ_EMPRESA", "11222333000181");
        QVERIFY(openWindow());
        retype(edit("edtNomeEmpresa"), "NOVA");
        // With the table dropped, posting the row fails.
        dm->connection.exec("DROP TABLE PARAMETROS");
        click("btnSave");
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Critical);
        // The expected error text depends on the engine in use; engineText picks it.
        QCOMPARE(dialogs->shown[0].text, TestSupport::engineText("no such table: PARAMETROS",
                                                                 "relation \"parametros\" does not exist"));
        QVERIFY(win && win->isVisible());
        QCOMPARE(state(), Query::State::Edit);
        // The typed value stays in the query, so a later Salvar can still post it.
        QCOMPARE(dm->parameters->field("NOME_EMPRESA").asString(), QString("NOVA"));
    }

    // Regression: with the store not open, "Salvar" closed the window and dropped what was typed.
    void savingWithoutTheStoreShowsItsErrorAndKeepsTheWindow()
    {
        dm->parameters->close();
        dm->connection.close();
        // With the query and connection closed, the store file is replaced by 4096 bytes of 'x'.
        ws->foreignStore(QByteArray(4096, 'x'));
        QVERIFY(openWindow());
        // Opening the window with an unusable store shows no message yet.
        QVERIFY(dialogs->shown.isEmpty());
        retype(edit("edtNomeEmpresa"), "NOVA EMPRESA");
        retype(edit("edtCnpjEmpresa"), "12abc34501de35");
        retype(edit("edtCidade"), "campinas");
        tab();
        click("btnSave");
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Critical);
        // The message shown is the fixture's text for the store file that cannot be used.
        QCOMPARE(dialogs->shown[0].text, ws->foreignStoreText(ws->workFile("Quelvaris.db")));
        QVERIFY(win && win->isVisible());
        QCOMPARE(edit("edtNomeEmpresa")->text(), QString("NOVA EMPRESA"));

        // Once the store can be opened, the same "Salvar" keeps what was typed.
        dialogs->clear();
        // Once ws->emptyStore has run, the same Salvar inserts the one row, upper-casing the CNPJ
        // and the city.
        ws->emptyStore();
        click("btnSave");
        QTRY_VERIFY(win.isNull());
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(rows(), 1);
        QCOMPARE(stored("NOME_EMPRESA"), QString("NOVA EMPRESA"));
        QCOMPARE(stored("CNPJ_EMPRESA"), QString("12ABC34501DE35"));
        QCOMPARE(stored("CIDADE"), QString("CAMPINAS"));
    }

    void menuOpensTheWindowModallyAndItIsDestroyed()
    {
        // The factory lets MainWindow::openSettings create the real SettingsWindow, parented to
        // the menu.
        MainWindow::setFactory(MainWindow::Window::Settings,
                               [](DataModule& data, QWidget* p) { return new SettingsWindow(data, p); });
        MainWindow menu(*dm);
        QPointer<SettingsWindow> seen;
        bool modal = false;
        // singleShot(0) defers the check until events are processed, which happens while the
        // window is up. The callback can then find the visible window, record whether it is the
        // active modal widget, and end it with Cancel.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* c = qobject_cast<SettingsWindow*>(w); c && c->isVisible())
                    seen = c;
            if (seen) {
                modal = seen->isModal() && QApplication::activeModalWidget() == seen;
                seen->findChild<QPushButton*>("btnCancel")->click();
            }
        });
        menu.openSettings();
        QVERIFY(modal);
        // After Cancel, the window is destroyed, not just hidden.
        QTRY_VERIFY(seen.isNull());
    }
};

// Generates main and runs each slot; the moc include below serves the Q_OBJECT class in this .cpp.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
