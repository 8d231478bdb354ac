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

const QStringList kBoundColumns = {"NOME_EMPRESA", "CNPJ_EMPRESA",   "ENDERECO",
                                   "CIDADE",       "ESTADO",         "CEP",
                                   "BAIRRO",       "NOME_FACTORING", "CNPJ_FACTORING"};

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
        win = new SettingsWindow;
        win->show();
        return QTest::qWaitForWindowActive(win);
    }
    template <class T = QWidget> T* child(const char* name) const
    {
        return TestSupport::control<T>(win, name);
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }

    QString stored(const QString& column)
    {
        return dm->Conexao.scalar("SELECT " + column + " FROM PARAMETROS ORDER BY rowid LIMIT 1");
    }
    void setStored(const QString& column, const QString& value)
    {
        dm->Conexao.exec("UPDATE PARAMETROS SET " + column + " = ?", {value});
    }
    int rows() { return dm->Conexao.scalar("SELECT COUNT(*) FROM PARAMETROS").toInt(); }
    Query::State state() const { return dm->qyParametros->state(); }
    void setLogo(const QString& path) { IniFile::write(Paths::iniFile(), "Hambiente", "LOGO", path); }
    QString logoSetting() { return IniFile::read(Paths::iniFile(), "Hambiente", "LOGO"); }
    bool logoShown() const { return !child<QLabel>("Image1")->pixmap().isNull(); }
    bool captionShown() const { return child<QLabel>("lblLogoMarca")->isVisible(); }
    QString writePicture(const QString& name)
    {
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
        delete win.data();
        MainWindow::setFactory(MainWindow::Window::Settings, {});
        tearDownStore();
    }

    void formHasCaptionsFixedSizeAndTabOrder()
    {
        QVERIFY(openWindow());
        QCOMPARE(win->windowTitle(), QString("Configuração"));
        QCOMPARE(win->minimumSize(), win->maximumSize());
        QVERIFY(win->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(win->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!win->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(child<QGroupBox>("GroupBox1")->title(), QString("Dados da Empresa"));
        QCOMPARE(child<QGroupBox>("GroupBox2")->title(), QString("Dados da Factoring"));
        QCOMPARE(child<QLabel>("lblLogoMarca")->text(), QString("LogoMarca"));
        QVERIFY(child<QGroupBox>("GroupBox1")->isAncestorOf(child("pnlLogo")));

        const QStringList order = {"DBEdit1",  "DBEdit2", "edtEndereco", "edtCidade", "edtUF",
                                   "DBEdit10", "DBEdit5", "BtnIncImg",   "BtnExcImg", "DBEdit3",
                                   "DBEdit4",  "BitBtn1", "BitBtn2"};
        const QStringList labels = {"Nome", "CNPJ",   "Endereço", "Cidade", "UF",
                                    "CEP",  "Bairro", "Nome",     "CNPJ"};
        const QStringList buttons = {"Incluir", "Limpar", "Salvar", "Cancelar"};
        const QList<QLabel*> allLabels = win->findChildren<QLabel*>();
        int label = 0;
        int button = 0;
        QTRY_COMPARE(QApplication::focusWidget(), child(qPrintable(order.first())));
        for (const QString& name : order) {
            QWidget* w = child(qPrintable(name));
            QCOMPARE(QApplication::focusWidget()->objectName(), name);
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
        QCOMPARE(QApplication::focusWidget()->objectName(), order.first());
        QVERIFY(qobject_cast<StateComboBox*>(child("edtUF")));
        QCOMPARE(child<StateComboBox>("edtUF")->count(), 28);
        for (const char* name : {"DBEdit1", "edtEndereco", "edtCidade", "DBEdit10", "DBEdit5", "DBEdit3"})
            QCOMPARE(edit(name)->maxLength(), 255);
        QCOMPARE(edit("DBEdit2")->maxLength(), 14);
        QCOMPARE(edit("DBEdit4")->maxLength(), 14);
        QVERIFY(edit("DBEdit10")->inputMask().isEmpty());
        QVERIFY(dialogs->shown.isEmpty());
    }

    void showingRereadsTheStoredRowAndDropsPendingChanges()
    {
        const QStringList values = {"ACME LTDA", "11222333000181", "RUA A, 1",   "SAO PAULO",  "SP",
                                    "01001-000", "CENTRO",         "FOMENTO SA", "12345678909"};
        for (int i = 0; i < kBoundColumns.size(); ++i)
            setStored(kBoundColumns[i], values[i]);
        // Another window left a change pending in the shared query.
        dm->qyParametros->open();
        dm->qyParametros->edit();
        dm->qyParametros->field("NOME_EMPRESA").setValue(QString("PENDENTE"));

        QVERIFY(openWindow());
        QCOMPARE(state(), Query::State::Edit);
        const QStringList controls = {"DBEdit1",  "DBEdit2", "edtEndereco", "edtCidade", "edtUF",
                                      "DBEdit10", "DBEdit5", "DBEdit3",     "DBEdit4"};
        for (int i = 0; i < controls.size(); ++i) {
            if (auto* e = qobject_cast<QLineEdit*>(child(qPrintable(controls[i]))))
                QCOMPARE(e->text(), values[i]);
            else
                QCOMPARE(child<StateComboBox>("edtUF")->value(), values[i]);
        }
        QCOMPARE(stored("NOME_EMPRESA"), QString("ACME LTDA"));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void salvarWritesEveryField()
    {
        QVERIFY(openWindow());
        retype(edit("DBEdit1"), "Minha Empresa Ltda");
        retype(edit("DBEdit2"), "11222333000181");
        retype(edit("edtEndereco"), "rua das flores, 10");
        QCOMPARE(edit("edtEndereco")->text(), QString("RUA DAS FLORES, 10"));
        retype(edit("edtCidade"), "campinas");
        auto* uf = child<StateComboBox>("edtUF");
        uf->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), uf);
        QTest::keyClick(uf, Qt::Key_End);
        QTest::keyClick(uf, Qt::Key_Up);
        QCOMPARE(uf->value(), QString("SP"));
        retype(edit("DBEdit10"), "13010-100");
        retype(edit("DBEdit5"), "centro");
        retype(edit("DBEdit3"), "Fomento Capital");
        retype(edit("DBEdit4"), "12345678909");
        click("BitBtn1");

        QTRY_VERIFY(win.isNull());
        const QStringList expected = {
            "Minha Empresa Ltda", "11222333000181", "RUA DAS FLORES, 10", "CAMPINAS",   "SP",
            "13010-100",          "CENTRO",         "Fomento Capital",    "12345678909"};
        for (int i = 0; i < kBoundColumns.size(); ++i)
            QCOMPARE(stored(kBoundColumns[i]), expected[i]);
        QCOMPARE(stored("COD_SACADO"), QString("0"));
        QCOMPARE(stored("COD_TITULO"), QString("0"));
        QCOMPARE(rows(), 1);
        QCOMPARE(state(), Query::State::Browse);
        QCOMPARE(dm->qyParametros->field("NOME_EMPRESA").asString(), QString("Minha Empresa Ltda"));
        QVERIFY(dialogs->shown.isEmpty());
    }

    void emptyTableBeginsTheFirstRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("Salvar") << "Salvar" << 1;
        QTest::newRow("Cancelar") << "Cancelar" << 0;
        QTest::newRow("title bar") << "title bar" << 0;
    }
    void emptyTableBeginsTheFirstRow()
    {
        QFETCH(QString, how);
        QFETCH(int, rowsAfter);
        dm->Conexao.exec("DELETE FROM PARAMETROS");
        QVERIFY(openWindow());
        QCOMPARE(state(), Query::State::Insert);
        QCOMPARE(edit("DBEdit1")->text(), QString());
        retype(edit("DBEdit1"), "Nova Empresa");
        retype(edit("DBEdit2"), "11222333000181");
        tab();

        if (how == "Salvar")
            click("BitBtn1");
        else if (how == "Cancelar")
            click("BitBtn2");
        else
            QVERIFY(win->close());
        QTRY_VERIFY(win.isNull());
        QCOMPARE(rows(), rowsAfter);
        QCOMPARE(state(), Query::State::Browse);
        QCOMPARE(dm->qyParametros->recordCount(), rowsAfter);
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
        for (const char* name : {"DBEdit2", "DBEdit4"}) {
            QTest::addRow("%s, punctuation and blanks", name) << name << "1a.2/3-4 B5"
                                                              << "1A234B5";
            QTest::addRow("%s, lower case typed", name) << name << "12abc34501de35"
                                                        << "12ABC34501DE35";
            QTest::addRow("%s, letter in a check-digit position", name) << name << "12ABC34501DE3A5"
                                                                        << "12ABC34501DE35";
            QTest::addRow("%s, accented letter", name) << name << "12ÁBC"
                                                       << "12BC";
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
        QTest::keyClick(e, Qt::Key_Backspace);
        QCOMPARE(e->text(), shown.chopped(1));
    }

    // Leaving a number edit checks it; then "Salvar" shows what reached the row.
    void documentExitAndSalvar_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<QString>("savedValue");

        QTest::newRow("company, valid CPF") << "DBEdit2"
                                            << "12345678909"
                                            << "" << true << "12345678909";
        QTest::newRow("company, valid CNPJ") << "DBEdit2"
                                             << "11222333000181"
                                             << "" << true << "11222333000181";
        QTest::newRow("company, bad CPF") << "DBEdit2"
                                          << "12345678900"
                                          << "CPF Inválido" << false << "";
        QTest::newRow("company, bad CNPJ") << "DBEdit2"
                                           << "11222333000180"
                                           << "CNPJ Inválido" << false << "";
        QTest::newRow("company, 12 digits") << "DBEdit2"
                                            << "123456789012"
                                            << "CNPJ ou CPF Inválido" << false << "";
        QTest::newRow("company, empty") << "DBEdit2"
                                        << ""
                                        << "" << false << "";
        QTest::newRow("factoring, empty") << "DBEdit4"
                                          << ""
                                          << "" << true << "";
        QTest::newRow("factoring, valid CPF") << "DBEdit4"
                                              << "11111111111"
                                              << "" << true << "11111111111";
        QTest::newRow("factoring, 3 digits") << "DBEdit4"
                                             << "123"
                                             << "CNPJ ou CPF Inválido" << true << "";
        QTest::newRow("factoring, bad CNPJ") << "DBEdit4"
                                             << "11222333000180"
                                             << "CNPJ Inválido" << true << "";
        QTest::newRow("company, alphanumeric CNPJ") << "DBEdit2"
                                                    << "12abc34501de35"
                                                    << "" << true << "12ABC34501DE35";
        QTest::newRow("factoring, alphanumeric CNPJ") << "DBEdit4"
                                                      << "12ABC34501DE35"
                                                      << "" << true << "12ABC34501DE35";
        QTest::newRow("company, alphanumeric CNPJ, wrong digit") << "DBEdit2"
                                                                 << "12ABC34501DE36"
                                                                 << "CNPJ Inválido" << false << "";
        QTest::newRow("factoring, CPF with a letter") << "DBEdit4"
                                                      << "123A5678909"
                                                      << "CPF Inválido" << true << "";
    }
    void documentExitAndSalvar()
    {
        QFETCH(QString, name);
        QFETCH(QString, typed);
        QFETCH(QString, warning);
        QFETCH(bool, saves);
        QFETCH(QString, savedValue);
        setStored("CNPJ_EMPRESA", "11444777000161");
        setStored("CNPJ_FACTORING", "11222333000181");
        const QString column = name == "DBEdit2" ? "CNPJ_EMPRESA" : "CNPJ_FACTORING";
        const QString before = stored(column);

        QVERIFY(openWindow());
        QLineEdit* e = edit(qPrintable(name));
        retype(e, typed);
        tab();
        if (warning.isEmpty()) {
            QVERIFY(dialogs->shown.isEmpty());
            QCOMPARE(e->text(), typed.toUpper());
            QVERIFY(QApplication::focusWidget() != e);
        } else {
            QCOMPARE(dialogs->shown.size(), 1);
            QCOMPARE(dialogs->shown[0].text, warning);
            QCOMPARE(dialogs->shown[0].caption, QString("Aviso"));
            QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Warning);
            QCOMPARE(dialogs->shown[0].buttons, int(Dialogs::Ok));
            QCOMPARE(e->text(), QString());
            QTRY_COMPARE(QApplication::focusWidget(), e);
        }
        dialogs->clear();

        click("BitBtn1");
        if (saves) {
            QTRY_VERIFY(win.isNull());
            QVERIFY(dialogs->shown.isEmpty());
            QCOMPARE(stored(column), savedValue);
        } else {
            QCOMPARE(dialogs->shown.size(), 1);
            QCOMPARE(dialogs->shown[0].text, QString("Informe o CNPJ da Empresa!"));
            QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::None);
            QVERIFY(win && win->isVisible());
            QTRY_COMPARE(QApplication::focusWidget(), edit("DBEdit2"));
            QCOMPARE(state(), Query::State::Edit);
            QCOMPARE(stored(column), before);
        }
    }

    void enterMovesOnFromNamesAndNumbersOnly_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("company name") << "DBEdit1"
                                      << "DBEdit2";
        QTest::newRow("company number") << "DBEdit2"
                                        << "edtEndereco";
        QTest::newRow("factoring name") << "DBEdit3"
                                        << "DBEdit4";
        QTest::newRow("factoring number") << "DBEdit4"
                                          << "BitBtn1";
        QTest::newRow("address") << "edtEndereco"
                                 << "edtEndereco";
        QTest::newRow("state") << "edtUF"
                               << "edtUF";
        QTest::newRow("CEP") << "DBEdit10"
                             << "DBEdit10";
    }
    void enterMovesOnFromNamesAndNumbersOnly()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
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
        QVERIFY(dialogs->fileRequests.isEmpty());
    }

    void escapeDoesNotCloseAndEnterPressesTheFocusedButton()
    {
        QVERIFY(openWindow());
        QTest::keyClick(edit("DBEdit1"), Qt::Key_Escape);
        QVERIFY(win && win->isVisible());
        child("BtnIncImg")->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), child("BtnIncImg"));
        QTest::keyClick(child("BtnIncImg"), Qt::Key_Return);
        QCOMPARE(dialogs->fileRequests.size(), 1);
    }

    void pictureDialogOffersOnlyReadableFormats()
    {
        QVERIFY(openWindow());
        click("BtnIncImg"); // no file chosen
        QCOMPARE(dialogs->fileRequests.size(), 1);
        const QString filter = dialogs->fileRequests[0].filter;
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        for (const char* format : {"jpg", "jpeg", "bmp", "gif", "ico"})
            QVERIFY2(readable.contains(format), format);
        QCOMPARE(filter, QString("Jpg (*.jpg);;Jpeg (*.jpeg);;Bitmaps (*.bmp);;"
                                 "All (*.gif *.jpg *.jpeg *.bmp *.ico)"));
        // Cancelling the dialog changes nothing.
        QVERIFY(!QFile::exists(Paths::iniFile()));
        QVERIFY(!logoShown());
        QVERIFY(captionShown());
    }

    void incluirThenCancelarKeepsTheNewLogo()
    {
        setStored("NOME_EMPRESA", "ANTIGA");
        const QString picture = writePicture("logo.bmp");
        QVERIFY(openWindow());
        QVERIFY(!logoShown());
        QVERIFY(captionShown());
        retype(edit("DBEdit1"), "Nome que se perde");
        dialogs->queueFile(picture);
        click("BtnIncImg");
        QCOMPARE(logoSetting(), QDir::toNativeSeparators(picture));
        QVERIFY(logoShown());
        QVERIFY(!captionShown());
        click("BitBtn2");
        QTRY_VERIFY(win.isNull());
        QCOMPARE(logoSetting(), QDir::toNativeSeparators(picture));
        QCOMPARE(stored("NOME_EMPRESA"), QString("ANTIGA"));

        // The next showing finds the logo, and "Limpar" forgets it at once.
        QVERIFY(openWindow());
        QVERIFY(logoShown());
        click("BtnExcImg");
        QVERIFY(!logoShown());
        QVERIFY(captionShown());
        QVERIFY(readAll(Paths::iniFile()).contains("LOGO=\r\n"));
        QCOMPARE(logoSetting(), QString());
        QVERIFY(dialogs->shown.isEmpty());
    }

    void deletedLogoFileOpensEmptyAndSilent()
    {
        const QString picture = writePicture("logo.jpg");
        setLogo(picture);
        QVERIFY(QFile::remove(picture));
        const QByteArray ini = readAll(Paths::iniFile());
        QVERIFY(openWindow());
        QVERIFY(!logoShown());
        QVERIFY(captionShown());
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(state(), Query::State::Edit);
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
            LoadPicture(path);
        } catch (const AppError& e) {
            loaderError = e.message();
        }
        QVERIFY(!loaderError.isEmpty());

        QVERIFY(openWindow());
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
        retype(edit("DBEdit1"), "NOVA");
        tab();
        QCOMPARE(dm->qyParametros->field("NOME_EMPRESA").asString(), QString("NOVA"));
        QVERIFY(win->close());
        QTRY_VERIFY(win.isNull());
        QCOMPARE(state(), Query::State::Browse);
        // Nothing is left pending for the next post of the shared query.
        QCOMPARE(dm->qyParametros->field("NOME_EMPRESA").asString(), QString("ANTIGA"));
        QCOMPARE(stored("NOME_EMPRESA"), QString("ANTIGA"));
    }

    void refusedPostKeepsTheWindowOpenInEdit()
    {
        setStored("CNPJ_EMPRESA", "11222333000181");
        QVERIFY(openWindow());
        retype(edit("DBEdit1"), "NOVA");
        dm->Conexao.exec("DROP TABLE PARAMETROS");
        click("BitBtn1");
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Critical);
        QVERIFY2(dialogs->shown[0].text.contains("PARAMETROS"), qPrintable(dialogs->shown[0].text));
        QVERIFY(win && win->isVisible());
        QCOMPARE(state(), Query::State::Edit);
        QCOMPARE(dm->qyParametros->field("NOME_EMPRESA").asString(), QString("NOVA"));
    }

    // Regression: with the store not open, "Salvar" closed the window and dropped what was typed.
    void salvarWithoutTheStoreShowsItsErrorAndKeepsTheWindow()
    {
        dm->qyParametros->close();
        dm->Conexao.close();
        const QString store = ws->workFile("Quelvaris.db");
        QVERIFY(QFile::remove(store));
        {
            QFile junk(store);
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write(QByteArray(4096, 'x'));
        }
        QVERIFY(openWindow());
        QVERIFY(dialogs->shown.isEmpty());
        retype(edit("DBEdit1"), "NOVA EMPRESA");
        retype(edit("DBEdit2"), "12abc34501de35");
        retype(edit("edtCidade"), "campinas");
        tab();
        click("BitBtn1");
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::Critical);
        QVERIFY2(dialogs->shown[0].text.contains("file is not a database"),
                 qPrintable(dialogs->shown[0].text));
        QVERIFY(win && win->isVisible());
        QCOMPARE(edit("DBEdit1")->text(), QString("NOVA EMPRESA"));

        // Once the store can be opened, the same "Salvar" keeps what was typed.
        dialogs->clear();
        QVERIFY(QFile::remove(store));
        click("BitBtn1");
        QTRY_VERIFY(win.isNull());
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(rows(), 1);
        QCOMPARE(stored("NOME_EMPRESA"), QString("NOVA EMPRESA"));
        QCOMPARE(stored("CNPJ_EMPRESA"), QString("12ABC34501DE35"));
        QCOMPARE(stored("CIDADE"), QString("CAMPINAS"));
    }

    void menuOpensTheWindowModallyAndItIsDestroyed()
    {
        MainWindow::setFactory(MainWindow::Window::Settings,
                               [](QWidget* p) { return new SettingsWindow(p); });
        MainWindow menu;
        QPointer<SettingsWindow> seen;
        bool modal = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* c = qobject_cast<SettingsWindow*>(w); c && c->isVisible())
                    seen = c;
            if (seen) {
                modal = seen->isModal() && QApplication::activeModalWidget() == seen;
                seen->findChild<QPushButton*>("BitBtn2")->click();
            }
        });
        menu.openSettings();
        QVERIFY(modal);
        QTRY_VERIFY(seen.isNull());
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
