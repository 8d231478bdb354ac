#include "TestSupport.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "remittance/Remittance.h"
#include "remittance/RemittanceFixture.h"
#include "store/DataModule.h"

#include <QDialog>
#include <QDir>
#include <QFile>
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

    static QString panel(MainWindow& m, int i)
    {
        return m.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->text();
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init() { setUpStore(Store::Closed); } // the menu opens the store
    void cleanup()
    {
        for (auto w :
             {MainWindow::Window::Consulta, MainWindow::Window::RelTitulos,
              MainWindow::Window::RelStatusSacado, MainWindow::Window::Arquivo, MainWindow::Window::CadSacado,
              MainWindow::Window::CadTitulo, MainWindow::Window::Configuracao})
            MainWindow::setFactory(w, {});
        tearDownStore();
    }

    void startsWithCaptionToolbarAndOpenStore()
    {
        MainWindow m;
        QCOMPARE(m.windowTitle(), QString("Quelvaris"));
        QCOMPARE(m.minimumSize(), m.maximumSize());
        const QStringList captions = {"Sacado",     "Títulos",       "Gerar Arquivo", "Enviar Arquivos",
                                      "Relatórios", "Configurações", "Sair"};
        const QStringList names = {"ToolButton1", "ToolButton7", "ToolButton2", "ToolButton3",
                                   "ToolButton4", "ToolButton6", "ToolButton5"};
        // Left to right in the toolbar, in this order.
        for (int i = 1; i < names.size(); ++i) {
            auto* before = m.findChild<QToolButton*>(names[i - 1]);
            auto* after = m.findChild<QToolButton*>(names[i]);
            QVERIFY(before && after && before->parentWidget() == after->parentWidget());
            QLayout* bar = after->parentWidget()->layout();
            QVERIFY(bar->indexOf(before) < bar->indexOf(after));
        }
        for (int i = 0; i < names.size(); ++i) {
            auto* b = m.findChild<QToolButton*>(names[i]);
            QVERIFY2(b, qPrintable(names[i]));
            QCOMPARE(b->text(), captions[i]);
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            QVERIFY(!b->icon().isNull());
            QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        }
        QCOMPARE(m.popupMenu()->actions().size(), 2);
        QCOMPARE(m.popupMenu()->actions().at(0)->text(), QString("Status do Sacado"));
        QCOMPARE(m.popupMenu()->actions().at(1)->text(), QString("Títulos"));
        QVERIFY(dm->Conexao.isOpen());
        QVERIFY(dm->qyParametros->isOpen());
        QCOMPARE(dm->qyParametros->field("COD_SACADO").asString(), QString("0"));
        QVERIFY(QFile::exists(ws->workFile("Quelvaris.db")));
        QVERIFY(dialogs->shown.isEmpty());
    }

    // A generation killed between its commit and its rename left its file staged: the window program
    // puts it in place at start, and deletes the one whose remittance was never committed.
    void finishesWhatAKilledGenerationLeft()
    {
        {
            Connection c;
            c.open(Paths::storeFile());
            RemittanceFixture::company(c, "11222333000181");
            RemittanceFixture::sequencial(c, "5");
            RemittanceFixture::drawee(c, "1", "ANA", "12345678909");
            RemittanceFixture::bill(c, "1", "10", "01/03/2024", "12345678909",
                                    {{"STATUS", "E"}, {"REMESSA", "5"}, {"DATA_REMESSA", "10/03/2024"}});
        }
        RemittanceFixture::makeOutputFolders(Paths::appDir());
        const QString committed = Remittance::filePath(RemittanceModel::Padrao, "11222333000181", "5");
        const QString lost = Remittance::filePath(RemittanceModel::Cnab, "11222333000181", "6");
        for (const auto& [path, bytes] :
             {std::pair{Remittance::stagedPath(committed), QByteArray("committed")},
              std::pair{Remittance::stagedPath(lost), QByteArray("lost")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }

        MainWindow m;
        QCOMPARE(RemittanceFixture::readAll(committed), QByteArray("committed"));
        QCOMPARE(RemittanceFixture::filesIn(Paths::pendentesDir()), QStringList{"11222333000181_5.xml"});
        QCOMPARE(RemittanceFixture::filesIn(Paths::remessaDir()), QStringList());
        QVERIFY(dialogs->shown.isEmpty());
    }

    void statusBarFillsOnTheFirstTick()
    {
        MainWindow m;
        QCOMPARE(panel(m, 1), QString());
        QCOMPARE(panel(m, 2), QString());
        QCOMPARE(panel(m, 3), QString("Versão: 2.4"));
        QCOMPARE(panel(m, 4), QString());
        auto* timer = m.findChild<QTimer*>("Timer1");
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!panel(m, 1).isEmpty(), 2500);
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(panel(m, 1)).hasMatch());
        QCOMPARE(panel(m, 2), QDate::currentDate().toString("dd/MM/yyyy"));
        QCOMPARE(panel(m, 4), QString("Brenvaldica"));
        // At least the classic widths, and never narrower than the text they show.
        const int widths[4] = {60, 70, 70, 50};
        const Qt::Alignment horizontal[4] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignHCenter,
                                             Qt::AlignLeft};
        for (int i = 0; i < 4; ++i) {
            auto* label = m.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i + 1));
            QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, horizontal[i]);
            QVERIFY(label->width() >= widths[i]);
            QVERIFY(label->width() > label->fontMetrics().horizontalAdvance(label->text()));
        }
    }

    void answeringNoKeepsEveryWindow()
    {
        MainWindow::setFactory(MainWindow::Window::RelTitulos, [](QWidget*) { return new QWidget; });
        MainWindow::setFactory(MainWindow::Window::Consulta,
                               [](QWidget* parent) { return new QWidget(parent); });
        MainWindow m;
        m.show();
        m.tulos1Click();
        m.tulos1Click();
        m.ToolButton2Click();
        QCOMPARE(m.clientArea()->subWindowList().size(), 2);
        QPointer<QWidget> consulta = m.consulta();
        QVERIFY(consulta && consulta->isVisible());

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
        QCOMPARE(q.defaultButton, Dialogs::Yes);

        // "Sair" asks the same question.
        dialogs->queueAnswer(Dialogs::No);
        m.findChild<QToolButton*>("ToolButton5")->click();
        QVERIFY(m.isVisible());
        QCOMPARE(dialogs->shown.size(), 2);

        dialogs->queueAnswer(Dialogs::Yes);
        QVERIFY(m.close());
        QVERIFY(!m.isVisible());
        QTRY_COMPARE(m.clientArea()->subWindowList().size(), 0);
        QTRY_VERIFY(!consulta);
    }

    void missingFoldersAreCreatedExistingOnesUntouched()
    {
        QVERIFY(QDir(ws->appDir()).mkdir("Pendentes"));
        QFile f(ws->appFile("Pendentes/aguardando.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        MainWindow m;
        QVERIFY(!QDir(ws->appFile("Enviados")).exists());
        m.show();
        QVERIFY(QDir(ws->appFile("Enviados")).exists());
        QVERIFY(QDir(ws->appFile("Remessa")).exists());
        QCOMPARE(QDir(ws->appFile("Pendentes")).entryList(QDir::Files), QStringList{"aguardando.xml"});
    }

    void unreadableStoreIsReportedAndTheWindowStillOpens()
    {
        QFile f(ws->workFile("Quelvaris.db"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray junk = QByteArray("planilha antiga, não é banco\n").repeated(100);
        f.write(junk);
        f.close();
        MainWindow m;
        m.show();
        QVERIFY(m.isVisible());
        // What to do first, naming the file; then the engine's own text.
        QCOMPARE(dialogs->texts(), QStringList{"O arquivo " + QDir::toNativeSeparators(dm->Conexao.path()) +
                                               " não é um banco de dados do Quelvaris ou está danificado. "
                                               "Restaure uma cópia de segurança do arquivo antes de "
                                               "continuar.\nfile is not a database"});
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Critical);
        QVERIFY(!dm->Conexao.isOpen());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), junk);
    }

    void blockedStoreIsReportedAndNoStoreIsCreated()
    {
        dm->blockStore("Planilha TITULO, linha 3: valor inválido");
        MainWindow m;
        QCOMPARE(dialogs->texts(), QStringList{"Planilha TITULO, linha 3: valor inválido"});
        QVERIFY(!QFile::exists(ws->workFile("Quelvaris.db")));
    }

    void remittanceWindowIsSingleReportsAreNew()
    {
        int created = 0;
        MainWindow::setFactory(MainWindow::Window::Consulta, [&created](QWidget* parent) {
            ++created;
            return new QWidget(parent);
        });
        int reports = 0;
        MainWindow::setFactory(MainWindow::Window::RelStatusSacado, [&reports](QWidget*) {
            ++reports;
            return new QWidget;
        });
        MainWindow m;
        m.show();
        m.findChild<QToolButton*>("ToolButton2")->click();
        m.findChild<QToolButton*>("ToolButton2")->click();
        QCOMPARE(created, 1);
        QVERIFY(m.consulta());
        QVERIFY(m.consulta()->isWindow());
        m.consulta()->close();
        QTRY_VERIFY(!m.consulta());
        m.ToolButton2Click();
        QCOMPARE(created, 2);

        m.popupMenu()->actions().at(0)->trigger();
        m.popupMenu()->actions().at(0)->trigger();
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
        QTest::newRow("Sacado") << int(MainWindow::Window::CadSacado) << "ToolButton1" << true;
        QTest::newRow("Títulos") << int(MainWindow::Window::CadTitulo) << "ToolButton7" << true;
        QTest::newRow("Configurações") << int(MainWindow::Window::Configuracao) << "ToolButton6" << true;
        QTest::newRow("Enviar Arquivos") << int(MainWindow::Window::Arquivo) << "ToolButton3" << true;
        QTest::newRow("transfer command") << int(MainWindow::Window::Arquivo) << "ToolButton3Click" << true;
        QTest::newRow("plain widget") << int(MainWindow::Window::Arquivo) << "ToolButton3Click" << false;
    }
    void modalCommandsOpenAFreshWindow()
    {
        QFETCH(int, window);
        QFETCH(QString, command);
        QFETCH(bool, dialog);
        QList<QPointer<QWidget>> opened;
        QStringList seen;
        MainWindow::setFactory(MainWindow::Window(window), [&](QWidget* parent) {
            QWidget* w = dialog ? new QDialog(parent) : new QWidget(parent);
            opened << w;
            QTimer::singleShot(0, w, [w, &seen] {
                seen << QStringLiteral("%1 %2 %3").arg(w->isWindow()).arg(w->isModal()).arg(w->isVisible());
                w->close();
            });
            return w;
        });
        MainWindow m;
        m.show();
        for (int i = 0; i < 2; ++i) {
            if (command == "ToolButton3Click")
                m.ToolButton3Click();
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
