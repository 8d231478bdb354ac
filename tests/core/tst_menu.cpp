/*
 * Drives the main window TFMenu with a TDTM and a ScriptedDialogs in a fresh workspace for each
 * slot. init creates all three before every slot. cleanup clears the window factories and destroys
 * the objects in reverse order, so nothing carries over between slots. Factories set with
 * TFMenu::setFactory replace child windows with plain widgets or dialogs, and some count how often
 * they are built. The slots check the toolbar, the status bar, the exit question, folder creation,
 * store errors, and how many instances of each window may exist.
 */
#include "Dialogs.h"
#include "Paths.h"
#include "TestSupport.h"
#include "UDM.h"
#include "UMenu.h"

#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

class TestMenu : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;
    // Answers queued with queueAnswer are returned in place of the user's choice, and each dialog
    // shown is recorded in shown.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<TDTM> dm;

    // Panels are numbered from 1, matching the object names StatusPanel1 to StatusPanel4.
    static QString panel(TFMenu& m, int i)
    {
        return m.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->text();
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        dialogs = std::make_unique<ScriptedDialogs>();
        dm = std::make_unique<TDTM>();
    }
    // setFactory is a static call, so its settings outlive each TFMenu; each factory must be reset
    // or a later slot would still get the test widgets.
    void cleanup()
    {
        for (auto w : {TFMenu::Window::Consulta, TFMenu::Window::RelTitulos, TFMenu::Window::RelStatusSacado,
                       TFMenu::Window::Arquivo})
            TFMenu::setFactory(w, {});
        dm.reset();
        dialogs.reset();
        ws.reset();
    }

    // The window has a fixed size, since minimum equals maximum. It has six named toolbar buttons,
    // each with caption, icon and text under the icon, and the popup menu holds two actions.
    // Construction alone opens the store: the connection and parameter query are open, COD_SACADO
    // reads '0', the database file exists, and no dialog was shown.
    void startsWithCaptionToolbarAndOpenStore()
    {
        TFMenu m;
        QCOMPARE(m.windowTitle(), QString("Quelvaris"));
        QCOMPARE(m.minimumSize(), m.maximumSize());
        const QStringList captions = {"Sacado",     "Títulos",       "Gerar Arquivo",
                                      "Relatórios", "Configurações", "Sair"};
        const QStringList names = {"ToolButton1", "ToolButton7", "ToolButton2",
                                   "ToolButton4", "ToolButton6", "ToolButton5"};
        for (int i = 0; i < names.size(); ++i) {
            auto* b = m.findChild<QToolButton*>(names[i]);
            QVERIFY2(b, qPrintable(names[i]));
            QCOMPARE(b->text(), captions[i]);
            QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            QVERIFY(!b->icon().isNull());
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

    // Only the version panel is filled at construction. The clock, date and fourth panel wait for
    // the first timer tick, for which QTRY allows up to 2500 ms.
    void statusBarFillsOnTheFirstTick()
    {
        TFMenu m;
        QCOMPARE(panel(m, 1), QString());
        QCOMPARE(panel(m, 2), QString());
        QCOMPARE(panel(m, 3), QString("Versão: 2.4"));
        QCOMPARE(panel(m, 4), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!panel(m, 1).isEmpty(), 2500);
        QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(panel(m, 1)).hasMatch());
        QCOMPARE(panel(m, 2), QDate::currentDate().toString("dd/MM/yyyy"));
        QCOMPARE(panel(m, 4), QString("Brenvaldica"));
        // At least the classic widths, and never narrower than the text they show.
        const int widths[4] = {60, 70, 70, 50};
        for (int i = 0; i < 4; ++i) {
            auto* label = m.findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i + 1));
            QVERIFY(label->width() >= widths[i]);
            QVERIFY(label->width() > label->fontMetrics().horizontalAdvance(label->text()));
        }
    }

    // Two report windows open as MDI subwindows. Answering No to the exit question makes close()
    // return false and keeps both. The question is asked once, with Yes and No buttons and Yes as
    // the default. After Yes the subwindows go, which QTRY_COMPARE waits for.
    void answeringNoKeepsEveryWindow()
    {
        TFMenu::setFactory(TFMenu::Window::RelTitulos, [](QWidget*) { return new QWidget; });
        TFMenu m;
        m.show();
        m.tulos1Click();
        m.tulos1Click();
        QCOMPARE(m.clientArea()->subWindowList().size(), 2);

        dialogs->queueAnswer(Dialogs::No);
        QVERIFY(!m.close());
        QVERIFY(m.isVisible());
        QCOMPARE(m.clientArea()->subWindowList().size(), 2);
        QCOMPARE(dialogs->shown.size(), 1);
        const auto& q = dialogs->shown.first();
        QCOMPARE(q.caption, QString("Confirmação de Saida"));
        QCOMPARE(q.text, QString("Deseja Sair do Sistema"));
        QCOMPARE(q.icon, Dialogs::Icon::Question);
        QCOMPARE(q.buttons, int(Dialogs::Yes | Dialogs::No));
        QCOMPARE(q.defaultButton, Dialogs::Yes);

        // "Sair" asks the same question.
        dialogs->queueAnswer(Dialogs::No);
        // ToolButton5 is the 'Sair' button from the toolbar check; it goes through the same
        // question.
        m.findChild<QToolButton*>("ToolButton5")->click();
        QVERIFY(m.isVisible());
        QCOMPARE(dialogs->shown.size(), 2);

        dialogs->queueAnswer(Dialogs::Yes);
        QVERIFY(m.close());
        QVERIFY(!m.isVisible());
        QTRY_COMPARE(m.clientArea()->subWindowList().size(), 0);
    }

    // Folders are made on show, not in the constructor: Enviados is absent after construction and
    // present after show(). The existing Pendentes folder keeps its file.
    void missingFoldersAreCreatedExistingOnesUntouched()
    {
        QVERIFY(QDir(ws->appDir()).mkdir("Pendentes"));
        QFile f(ws->appFile("Pendentes/aguardando.xml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        TFMenu m;
        QVERIFY(!QDir(ws->appFile("Enviados")).exists());
        m.show();
        QVERIFY(QDir(ws->appFile("Enviados")).exists());
        QVERIFY(QDir(ws->appFile("Remessa")).exists());
        QCOMPARE(QDir(ws->appFile("Pendentes")).entryList(QDir::Files), QStringList{"aguardando.xml"});
    }

    // The store file holds plain text, so opening it fails. One Critical dialog carries the
    // driver's message, the connection stays closed, and the window still shows. The junk bytes
    // are left unchanged.
    void unreadableStoreIsReportedAndTheWindowStillOpens()
    {
        QFile f(ws->workFile("Quelvaris.db"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray junk = QByteArray("planilha antiga, não é banco\n").repeated(100);
        f.write(junk);
        f.close();
        TFMenu m;
        m.show();
        QVERIFY(m.isVisible());
        QCOMPARE(dialogs->texts(), QStringList{"file is not a database"});
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Critical);
        QVERIFY(!dm->Conexao.isOpen());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), junk);
    }

    // The error text given to blockStore reaches the user word for word, and no database file
    // exists afterwards.
    void blockedStoreIsReportedAndNoStoreIsCreated()
    {
        dm->blockStore("Planilha TITULO, linha 3: valor inválido");
        TFMenu m;
        QCOMPARE(dialogs->texts(), QStringList{"Planilha TITULO, linha 3: valor inválido"});
        QVERIFY(!QFile::exists(ws->workFile("Quelvaris.db")));
    }

    // The Consulta window from ToolButton2 is single. A second click reuses it, and it shows as a
    // top-level window. Only after it is closed and gone, which QTRY waits for, does the next
    // click build another. Each trigger of a report action builds a new window as its own
    // subwindow.
    void remittanceWindowIsSingleReportsAreNew()
    {
        int created = 0;
        TFMenu::setFactory(TFMenu::Window::Consulta, [&created](QWidget* parent) {
            ++created;
            return new QWidget(parent);
        });
        int reports = 0;
        TFMenu::setFactory(TFMenu::Window::RelStatusSacado, [&reports](QWidget*) {
            ++reports;
            return new QWidget;
        });
        TFMenu m;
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

    // The dialog checks that it is modal and rejects itself on the first event-loop turn.
    // ToolButton3Click therefore returns only after it has closed, and the null QPointer shows
    // that TFMenu destroyed it.
    void transferCommandOpensItsWindowModally()
    {
        QPointer<QDialog> opened;
        TFMenu::setFactory(TFMenu::Window::Arquivo, [&opened](QWidget* parent) {
            auto* d = new QDialog(parent);
            opened = d;
            QTimer::singleShot(0, d, [d] {
                QVERIFY(d->isModal());
                d->reject();
            });
            return d;
        });
        TFMenu m;
        m.show();
        m.ToolButton3Click();
        QVERIFY(opened.isNull()); // destroyed after closing
    }
};

// QTEST_MAIN with widgets in use creates a full QApplication, which the windows here need.
QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
