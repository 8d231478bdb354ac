/*
 * Tests the main window against a store fixture whose store starts closed, so that building a
 * MainWindow is what opens it. Windows are created through factories set with the static
 * MainWindow::setFactory, which tests replace to count or inspect what each command opens; cleanup
 * sets a list of them back to empty before tearing the store down, because the setting outlives
 * each MainWindow. The fixture's dialogs object records every dialog shown (shown, texts) and
 * answers from what queueAnswer queued beforehand. The cases cover startup (loaded libraries,
 * toolbar, status bar, folders, staged remittance files, failing stores), the exit question, and
 * how commands open single, repeated and modal windows.
 */
#include "TestSupport.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/ToolbarIcons.h"
#include "remittance/Remittance.h"
#include "remittance/RemittanceFixture.h"
#include "store/DataModule.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

class TestMainWindow : public TestSupport::StoreFixture
{
    Q_OBJECT

    // The status bar's panels from the left: time, date, version, maker.
    static QLabel* panelLabel(MainWindow& m, int i)
    {
        // Panels are numbered from 1, so i must lie between 1 and 4 to index this array.
        static const char* const names[4] = {"lblTime", "lblDate", "lblVersion", "lblMaker"};
        return m.findChild<QLabel*>(QLatin1String(names[i - 1]));
    }
    static QString panel(MainWindow& m, int i) { return panelLabel(m, i)->text(); }
    // What an icon shows at the toolbar's size, so that two icons compare by their pictures.
    static QImage picture(const QIcon& icon)
    {
        // QImage equality also compares formats, so converting every picture to one format makes
        // the comparison depend only on size and pixels.
        return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init() { setUpStore(Store::Closed); } // the menu opens the store
    void cleanup()
    {
        for (auto w : {MainWindow::Window::RemittanceSelection, MainWindow::Window::BillsReport,
                       MainWindow::Window::DraweeStatusReport, MainWindow::Window::Transfer,
                       MainWindow::Window::Drawee, MainWindow::Window::Bill, MainWindow::Window::Settings})
            MainWindow::setFactory(w, {});
        tearDownStore();
    }

    // The libraries of the commands a session may never use (FTP and CEP, a server store,
    // spreadsheets, .zip files) and the thirty others they bring are not loaded to show the
    // window; each one comes with its command's first use.
    void startsWithoutTheLibrariesOfRareCommands()
    {
#ifndef Q_OS_LINUX
        // /proc/self/maps exists only on Linux, so the test is skipped on every other system.
        QSKIP("the loaded libraries are read from /proc/self/maps");
#endif
        MainWindow m(*dm);
        m.show();
        // Waiting for the window to be exposed means anything that showing it loads is already
        // mapped when the maps are read.
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        // The strings are matched as substrings of mapped paths, so "/libcurl.so" also catches a
        // versioned file such as "/libcurl.so.4".
        QList<const char*> rare{"/libcurl.so", "/libxlsxwriter.so", "/libminizip.so"};
        // The server store is in use in the server run, and libpq brings the TLS libraries.
        if (!TestSupport::onServer())
            rare << "/libpq.so"
                 << "/libssl.so"
                 << "/libcrypto.so";
        // std::as_const keeps the range-for from detaching the QList.
        for (const char* library : std::as_const(rare))
            QVERIFY2(!loaded.contains(library), library);
    }

    void startsWithCaptionToolbarAndOpenStore()
    {
        MainWindow m(*dm);
        QCOMPARE(m.windowTitle(), QString("Quelvaris"));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(m.minimumSize(), m.maximumSize());
        const QStringList captions = {"Sacado",          "Títulos",    "Importar NF-e", "Gerar Arquivo",
                                      "Enviar Arquivos", "Relatórios", "Configurações", "Sair"};
        const QStringList names = {"btnDrawees",   "btnBills",   "btnImportNfe", "btnGenerateFile",
                                   "btnSendFiles", "btnReports", "btnSettings",  "btnExit"};
        // Left to right in the toolbar, in this order.
        for (int i = 1; i < names.size(); ++i) {
            auto* before = m.findChild<QToolButton*>(names[i - 1]);
            auto* after = m.findChild<QToolButton*>(names[i]);
            QVERIFY(before && after && before->parentWidget() == after->parentWidget());
            QLayout* bar = after->parentWidget()->layout();
            QVERIFY(bar->indexOf(before) < bar->indexOf(after));
        }
        // Each button's picture, read from the bundled file it must show.
        const QStringList files = {"sacado", "titulos",    "importar-nfe",  "gerar",
                                   "enviar", "relatorios", "configuracoes", "sair"};
        QList<QIcon> icons;
        for (const QString& file : files)
            icons << QIcon(QStringLiteral(":/icons/%1-32.png").arg(file));
        QList<QImage> expected;
        for (const QIcon& icon : icons) {
            QVERIFY(!icon.isNull());
            expected << picture(icon);
        }
        // No two buttons share a picture, so one showing another's icon is caught.
        for (int i = 0; i < expected.size(); ++i)
            for (int j = i + 1; j < expected.size(); ++j)
                QVERIFY2(expected[i] != expected[j], qPrintable(names[i] + " / " + names[j]));
        for (int i = 0; i < names.size(); ++i) {
            auto* b = m.findChild<QToolButton*>(names[i]);
            QVERIFY2(b, qPrintable(names[i]));
            QCOMPARE(b->text(), captions[i]);
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            QVERIFY2(picture(b->icon()) == expected[i], qPrintable(names[i]));
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        }
        // Action 0 opens the drawee status report and action 1 opens the bills report;
        // remittanceWindowIsSingleReportsAreNew triggers action 0 by position.
        QCOMPARE(m.reportsMenu()->actions().size(), 2);
        QCOMPARE(m.reportsMenu()->actions().at(0)->text(), QString("Status do Sacado"));
        QCOMPARE(m.reportsMenu()->actions().at(1)->text(), QString("Títulos"));
        QVERIFY(dm->connection.isOpen());
        QVERIFY(dm->parameters->isOpen());
        // A freshly opened store has its parameters open, with COD_SACADO set to "0".
        QCOMPARE(dm->parameters->field("COD_SACADO").asString(), QString("0"));
        // On the server the store is made there, never as a file beside the program.
        QCOMPARE(QFile::exists(ws->workFile("Quelvaris.db")), !TestSupport::onServer());
        QVERIFY(dialogs->shown.isEmpty());
    }

    // A generation killed between its commit and its rename left its file staged: the window program
    // puts it in place at start, and deletes the one whose remittance was never committed.
    void finishesWhatAKilledGenerationLeft()
    {
        {
            // The block ends this connection's life before the window opens the same store file.
            Connection c;
            TestSupport::openStore(c, Paths::storeFile());
            RemittanceFixture::company(c, "11222333000181");
            // Remittance 5 is recorded as committed through its bill (STATUS E, REMESSA 5);
            // remittance 6 has no committed record, so its staged file counts as lost.
            RemittanceFixture::sequencial(c, "5");
            RemittanceFixture::drawee(c, "1", "ANA", "12345678909");
            RemittanceFixture::bill(c, "1", "10", "01/03/2024", "12345678909",
                                    {{"STATUS", "E"}, {"REMESSA", "5"}, {"DATA_REMESSA", "10/03/2024"}});
        }
        RemittanceFixture::makeOutputFolders(Paths::appDir());
        const QString committed = Remittance::filePath(RemittanceModel::Padrao, "11222333000181", "5");
        const QString lost = Remittance::filePath(RemittanceModel::Cnab, "11222333000181", "6");
        // Staged copies for both remittances are written, each holding its own marker bytes so the
        // file that survives can be told apart.
        for (const auto& [path, bytes] :
             {std::pair{Remittance::stagedPath(committed), QByteArray("committed")},
              std::pair{Remittance::stagedPath(lost), QByteArray("lost")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }

        MainWindow m(*dm);
        // The Padrao file of remittance 5 ends up as 11222333000181_5.xml in Pendentes with its
        // staged bytes, Remessa is left empty, and nothing is asked of the user.
        QCOMPARE(RemittanceFixture::readAll(committed), QByteArray("committed"));
        QCOMPARE(RemittanceFixture::filesIn(Paths::pendentesDir()), QStringList{"11222333000181_5.xml"});
        QCOMPARE(RemittanceFixture::filesIn(Paths::remessaDir()), QStringList());
        QVERIFY(dialogs->shown.isEmpty());
    }

    void statusBarFillsOnTheFirstTick()
    {
        MainWindow m(*dm);
        // Before the first tick only the version panel has text; time, date and maker are filled
        // in by the timer.
        QCOMPARE(panel(m, 1), QString());
        QCOMPARE(panel(m, 2), QString());
        QCOMPARE(panel(m, 3), QString("Versão: 2.4"));
        QCOMPARE(panel(m, 4), QString());
        auto* timer = m.findChild<QTimer*>("clock");
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        // 2500 ms leaves room for more than two 1000 ms ticks before the time panel is given up
        // on.
        QTRY_VERIFY_WITH_TIMEOUT(!panel(m, 1).isEmpty(), 2500);
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(panel(m, 1)).hasMatch());
        QCOMPARE(panel(m, 2), QDate::currentDate().toString("dd/MM/yyyy"));
        QCOMPARE(panel(m, 4), QString("Brenvaldica"));
        // At least the classic widths, and never narrower than the text they show.
        const int widths[4] = {60, 70, 70, 50};
        const Qt::Alignment horizontal[4] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignHCenter,
                                             Qt::AlignLeft};
        for (int i = 0; i < 4; ++i) {
            auto* label = panelLabel(m, i + 1);
            QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, horizontal[i]);
            QVERIFY(label->width() >= widths[i]);
            // Strictly wider than the text's advance, so no panel cuts off its text.
            QVERIFY(label->width() > label->fontMetrics().horizontalAdvance(label->text()));
        }
    }

    void answeringNoKeepsEveryWindow()
    {
        // The bills report factory returns a parentless widget while the remittance selection gets
        // the window as its parent; both kinds must come through the exit question intact.
        MainWindow::setFactory(MainWindow::Window::BillsReport,
                               [](DataModule&, QWidget*) { return new QWidget; });
        MainWindow::setFactory(MainWindow::Window::RemittanceSelection,
                               [](DataModule&, QWidget* parent) { return new QWidget(parent); });
        MainWindow m(*dm);
        m.show();
        m.openBillsReport();
        m.openBillsReport();
        m.openRemittanceSelection();
        // The two bills reports each become a subwindow, while the remittance selection is its own
        // top-level window, so the area holds 2.
        QCOMPARE(m.clientArea()->subWindowList().size(), 2);
        // A QPointer becomes null when the widget is destroyed, which is what the last check waits
        // for.
        QPointer<QWidget> consulta = m.remittanceSelection();
        QVERIFY(consulta && consulta->isVisible());

        // The queued No answers the exit question, so close is refused and nothing is closed.
        dialogs->queueAnswer(Dialogs::No);
        QVERIFY(!m.close());
        QVERIFY(m.isVisible());
        QCOMPARE(m.clientArea()->subWindowList().size(), 2);
        QVERIFY(consulta && consulta->isVisible());
        QCOMPARE(dialogs->shown.size(), 1);
        const auto& q = dialogs->shown.first();
        QCOMPARE(q.caption, QString("Confirmação de Saida"));
        QCOMPARE(q.text, QString("Deseja Sair do Sistema"));
        QCOMPARE(q.icon, Dialogs::Icon::Question);
        QCOMPARE(q.buttons, int(Dialogs::Yes | Dialogs::No));
        // Yes is the default button, so pressing Enter on the question exits.
        QCOMPARE(q.defaultButton, Dialogs::Yes);

        // "Sair" asks the same question.
        dialogs->queueAnswer(Dialogs::No);
        m.findChild<QToolButton*>("btnExit")->click();
        QVERIFY(m.isVisible());
        QCOMPARE(dialogs->shown.size(), 2);

        dialogs->queueAnswer(Dialogs::Yes);
        QVERIFY(m.close());
        QVERIFY(!m.isVisible());
        // The QTRY macros process events while polling, so windows removed through the event loop
        // are still seen going.
        QTRY_COMPARE(m.clientArea()->subWindowList().size(), 0);
        QTRY_VERIFY(!consulta);
    }

    void missingFoldersAreCreatedExistingOnesUntouched()
    {
        // Pendentes already exists and holds a file, so the test can show that an existing folder
        // and its content are left alone.
        QVERIFY(QDir(ws->appDir()).mkdir("Pendentes"));
        QFile f(ws->appFile("Pendentes/aguardando.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        MainWindow m(*dm);
        // The folders are made when the window is shown, not when it is built.
        QVERIFY(!QDir(ws->appFile("Enviados")).exists());
        m.show();
        QVERIFY(QDir(ws->appFile("Enviados")).exists());
        QVERIFY(QDir(ws->appFile("Remessa")).exists());
        QCOMPARE(QDir(ws->appFile("Pendentes")).entryList(QDir::Files), QStringList{"aguardando.xml"});
    }

    void unreadableStoreIsReportedAndTheWindowStillOpens()
    {
        const QByteArray junk = QByteArray("planilha antiga, não é banco\n").repeated(100);
        ws->foreignStore(junk);
        MainWindow m(*dm);
        m.show();
        QVERIFY(m.isVisible());
        // What to do first, naming the store; then the engine's own text.
        QCOMPARE(dialogs->texts(), QStringList{ws->foreignStoreText(dm->connection.path())});
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Critical);
        QVERIFY(!dm->connection.isOpen());
        // The foreign file keeps its bytes: failing to open it must not overwrite or convert it.
        QVERIFY(ws->foreignStoreUntouched(junk));
    }

    void blockedStoreIsReportedAndNoStoreIsCreated()
    {
        dm->blockStore("Planilha TITULO, linha 3: valor inválido");
        MainWindow m(*dm);
        // The blocking message is shown word for word, and no store file is created in its place.
        QCOMPARE(dialogs->texts(), QStringList{"Planilha TITULO, linha 3: valor inválido"});
        QVERIFY(!ws->storeExists());
    }

    void remittanceWindowIsSingleReportsAreNew()
    {
        int created = 0;
        MainWindow::setFactory(MainWindow::Window::RemittanceSelection,
                               [&created](DataModule&, QWidget* parent) {
                                   ++created;
                                   return new QWidget(parent);
                               });
        int reports = 0;
        MainWindow::setFactory(MainWindow::Window::DraweeStatusReport, [&reports](DataModule&, QWidget*) {
            ++reports;
            return new QWidget;
        });
        MainWindow m(*dm);
        m.show();
        // A second click reuses the open remittance selection, so the factory runs only once.
        m.findChild<QToolButton*>("btnGenerateFile")->click();
        m.findChild<QToolButton*>("btnGenerateFile")->click();
        QCOMPARE(created, 1);
        QVERIFY(m.remittanceSelection());
        QVERIFY(m.remittanceSelection()->isWindow());
        // Closing destroys the selection, which is why the pointer becomes null and the next open
        // calls the factory again.
        m.remittanceSelection()->close();
        QTRY_VERIFY(!m.remittanceSelection());
        m.openRemittanceSelection();
        QCOMPARE(created, 2);

        // Unlike the selection, each trigger of the drawee status report makes a new window,
        // giving two subwindows.
        m.reportsMenu()->actions().at(0)->trigger();
        m.reportsMenu()->actions().at(0)->trigger();
        QCOMPARE(reports, 2);
        QCOMPARE(m.clientArea()->subWindowList().size(), 2);
    }

    // Every modal command opens a fresh top-level window, modally, and destroys it after it closes,
    // whether the window is a dialog or a plain widget.
    void modalCommandsOpenAFreshWindow_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("Sacado") << int(MainWindow::Window::Drawee) << "btnDrawees" << true;
        QTest::newRow("Títulos") << int(MainWindow::Window::Bill) << "btnBills" << true;
        QTest::newRow("Importar NF-e") << int(MainWindow::Window::NfeImport) << "btnImportNfe" << true;
        QTest::newRow("Configurações") << int(MainWindow::Window::Settings) << "btnSettings" << true;
        QTest::newRow("Enviar Arquivos") << int(MainWindow::Window::Transfer) << "btnSendFiles" << true;
        // This row and the next call openTransfer directly rather than through the button; the
        // last row makes the factory return a plain QWidget instead of a QDialog.
        QTest::newRow("transfer command") << int(MainWindow::Window::Transfer) << "openTransfer" << true;
        QTest::newRow("plain widget") << int(MainWindow::Window::Transfer) << "openTransfer" << false;
    }
    void modalCommandsOpenAFreshWindow()
    {
        QFETCH(int, window);
        QFETCH(QString, command);
        QFETCH(bool, dialog);
        QList<QPointer<QWidget>> opened;
        QStringList seen;
        MainWindow::setFactory(MainWindow::Window(window), [&](DataModule&, QWidget* parent) {
            QWidget* w = dialog ? new QDialog(parent) : new QWidget(parent);
            opened << w;
            // The zero-delay shot runs once events are processed inside the modal run; it records
            // isWindow, isModal and isVisible, each printed as 1 when true, and then closes the
            // window. With w as the context object, the shot is dropped if w is gone first.
            QTimer::singleShot(0, w, [w, &seen] {
                seen << QStringLiteral("%1 %2 %3").arg(w->isWindow()).arg(w->isModal()).arg(w->isVisible());
                w->close();
            });
            return w;
        });
        MainWindow m(*dm);
        m.show();
        // Each command returns only after its window closes, so the second run has to build a
        // second window.
        for (int i = 0; i < 2; ++i) {
            if (command == "openTransfer")
                m.openTransfer();
            else
                m.findChild<QToolButton*>(command)->click();
        }
        QCOMPARE(seen, (QStringList{"1 1 1", "1 1 1"}));
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[0].isNull()); // destroyed after closing
        QVERIFY(opened[1].isNull());
        QVERIFY(dialogs->shown.isEmpty());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
