/*
 * Tests the dialog layer. While a ScriptedDialogs object lives, calls made through Dialogs are
 * recorded in its shown list and answered from queued answers or from the default button.
 * RealDialogs is checked against an actual QMessageBox, which a timer reads and answers.
 * ErrorReport is tested directly and through guarded slots, and the GuardedApplication made in
 * main is expected to report exceptions thrown from event handlers as Critical messages. Tests
 * that inspect recordings create their own ScriptedDialogs, so nothing carries over between them.
 */
#include "TestSupport.h"
#include "core/AppError.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Throws from its own event handlers, as a window's handler may.
class Thrower : public QWidget
{
public:
    // Counts key presses other than F9, because F9 throws before the increment is reached.
    int keys = 0;

protected:
    // F9 throws AppError so the test can check that the event-dispatch guard reports it; any other
    // key is only counted.
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_F9)
            throw AppError(QStringLiteral("CNPJ Inválido na gravação"));
        ++keys;
    }
    // Any custom event throws a std::exception with non-ASCII text, so the test can check that
    // posted events are guarded too and that the text arrives intact.
    void customEvent(QEvent*) override { throw std::runtime_error("falha na conexão"); }
};

// Holds what answerBox read from the live message box. buttons is the sorted captions joined with
// '|', e.g. "&Não|&Sim".
struct Seen
{
    QString title, text, buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Reads the message box once it is up and presses a key in it. A box that has not come up within
// five seconds is recorded as missing, which fails the test's comparisons; the polling stops there.
void answerBox(Seen& seen, int key, QDeadlineTimer deadline = QDeadlineTimer(5000))
{
    // activeModalWidget stays null until the box's exec has started its modal loop, so the first
    // poll, queued with delay 0 before message is called, may find nothing.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
        if (deadline.hasExpired())
            seen.title = QStringLiteral("(no message box came up)");
        else
            QTimer::singleShot(10, [&seen, key, deadline] { answerBox(seen, key, deadline); });
        return;
    }
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    QStringList captions;
    for (QAbstractButton* b : box->buttons())
        captions << b->text();
    // Sorting makes the comparison independent of the order in which the style lays out the
    // buttons.
    captions.sort();
    seen.buttons = captions.join('|');
    // The key goes to the box itself, and the box's handling of Return or Escape decides which
    // button message returns.
    QTest::keyClick(box, Qt::Key(key));
}

} // namespace

// Lets Dialogs::Button serve as a data column type in realBox_data and be read with QFETCH.
Q_DECLARE_METATYPE(Dialogs::Button)

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::initEnvironment();
        // Sets the caption expected on messages that carry none of their own, as checked in shapes
        // and errorReportShowsTheErrorsOwnText.
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Quelvaris"));
    }

    void scriptedAnswersInOrderThenDefaults()
    {
        ScriptedDialogs d;
        // Queued answers are used first in, first out, so the first question gets No even though
        // its default is Yes.
        d.queueAnswer(Dialogs::No);
        d.queueAnswer(Dialogs::Yes);
        QCOMPARE(Dialogs::question("ATENÇÃO", "Deseja Excluir", nullptr, Dialogs::Yes), false);
        QCOMPARE(Dialogs::question("ATENÇÃO", "Deseja Salvar", nullptr, Dialogs::No), true);
        // Nothing queued: the default button answers.
        QCOMPARE(Dialogs::question("ATENÇÃO", "Deseja Excluir"), true);
        // With nothing queued and No as the default, the answer is false.
        QCOMPARE(Dialogs::question("ATENÇÃO", "Deseja Excluir", nullptr, Dialogs::No), false);
        // Calls message directly on the installed instance with Ok as the only button and no
        // default, and expects Ok back.
        QCOMPARE(Dialogs::instance().message(nullptr, "t", "x", Dialogs::Icon::None, Dialogs::Ok,
                                             Dialogs::NoButton),
                 Dialogs::Ok);
        // texts() lists every recorded text in the order shown, including the direct message call.
        QCOMPARE(d.texts(),
                 (QStringList{"Deseja Excluir", "Deseja Salvar", "Deseja Excluir", "Deseja Excluir", "x"}));
        // Entry 1 is the second question: question() is expected to add the Question icon and
        // Yes|No buttons and to pass its default button through.
        const auto& q = d.shown.at(1);
        QCOMPARE(q.caption, QString("ATENÇÃO"));
        QCOMPARE(q.icon, Dialogs::Icon::Question);
        QCOMPARE(q.buttons, Dialogs::Yes | Dialogs::No);
        QCOMPARE(q.defaultButton, Dialogs::No);
    }

    // showMessage takes no caption, so the display name is expected; warning passes its own
    // caption and the Warning icon. Both offer only Ok.
    void shapes()
    {
        ScriptedDialogs d;
        Dialogs::showMessage("Informe o Nome!");
        Dialogs::warning("Aviso", "CPF Inválido");
        QCOMPARE(d.shown.size(), 2);
        QCOMPARE(d.shown[0].caption, QString("Quelvaris"));
        QCOMPARE(d.shown[0].text, QString("Informe o Nome!"));
        QCOMPARE(d.shown[0].icon, Dialogs::Icon::None);
        QCOMPARE(d.shown[0].buttons, int(Dialogs::Ok));
        QCOMPARE(d.shown[1].caption, QString("Aviso"));
        QCOMPARE(d.shown[1].text, QString("CPF Inválido"));
        QCOMPARE(d.shown[1].icon, Dialogs::Icon::Warning);
        QCOMPARE(d.shown[1].buttons, int(Dialogs::Ok));
    }

    // Nested ScriptedDialogs: the innermost one receives calls while it lives, and the outer one
    // gets them back once the inner one is destroyed. After both are gone the instance is a
    // RealDialogs again.
    void scriptedInstallsItselfWhileItLives()
    {
        {
            ScriptedDialogs outer;
            {
                ScriptedDialogs inner;
                Dialogs::showMessage("um");
                QCOMPARE(inner.texts(), QStringList{"um"});
            }
            Dialogs::showMessage("dois");
            // outer is expected to see only "dois", which shows that "um" went to inner alone.
            QCOMPARE(outer.texts(), QStringList{"dois"});
        }
        QVERIFY(dynamic_cast<RealDialogs*>(&Dialogs::instance()));
    }

    void fileRequests()
    {
        ScriptedDialogs d;
        // Only one file is queued, so the second request finds the queue empty and is expected to
        // return an empty string.
        d.queueFile("/tmp/logo.jpg");
        QCOMPARE(Dialogs::instance().openFileName(nullptr, "Abrir", "/tmp", "Jpg|*.jpg"),
                 QString("/tmp/logo.jpg"));
        QCOMPARE(Dialogs::instance().openFileName(nullptr, "Abrir", "", "Jpg|*.jpg"), QString());
        // Both requests are recorded, whether or not they were answered.
        QCOMPARE(d.fileRequests.size(), 2);
        QCOMPARE(d.fileRequests[0].caption, QString("Abrir"));
        QCOMPARE(d.fileRequests[0].dir, QString("/tmp"));
        QCOMPARE(d.fileRequests[0].filter, QString("Jpg|*.jpg"));
    }

    // Each row gives the buttons, the default, the key to press, the expected sorted captions and
    // the expected answer.
    void realBox_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<Dialogs::Button>("defaultButton");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("captions");
        QTest::addColumn<Dialogs::Button>("answer");
        // clang-format off
        QTest::newRow("Enter takes Yes") << int(Dialogs::Yes | Dialogs::No) << Dialogs::Yes << int(Qt::Key_Return) << "&Não|&Sim" << Dialogs::Yes;
        QTest::newRow("Enter takes No") << int(Dialogs::Yes | Dialogs::No) << Dialogs::No << int(Qt::Key_Return) << "&Não|&Sim" << Dialogs::No;
        // Escape answers No even when Yes is the default.
        QTest::newRow("Escape is No") << int(Dialogs::Yes | Dialogs::No) << Dialogs::Yes << int(Qt::Key_Escape) << "&Não|&Sim" << Dialogs::No;
        QTest::newRow("OK") << int(Dialogs::Ok) << Dialogs::Ok << int(Qt::Key_Return) << "OK" << Dialogs::Ok;
        // clang-format on
    }
    void realBox()
    {
        QFETCH(int, buttons);
        QFETCH(Dialogs::Button, defaultButton);
        QFETCH(int, key);
        QFETCH(QString, captions);
        QFETCH(Dialogs::Button, answer);
        Seen seen;
        // The timer is queued before message is called, so it fires inside the box's modal loop.
        // Capturing seen by reference holds because message blocks within this function until the
        // box is answered.
        QTimer::singleShot(0, [&seen, key] { answerBox(seen, key); });
        RealDialogs real;
        // The double space checks that the text reaches the box unchanged.
        QCOMPARE(real.message(nullptr, "ATENÇÃO", "Deseja  Excluir", Dialogs::Icon::Question, buttons,
                              defaultButton),
                 answer);
        QCOMPARE(seen.title, QString("ATENÇÃO"));
        QCOMPARE(seen.text, QString("Deseja  Excluir"));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.buttons, captions);
    }

    // kind selects what the lambda throws: 0 a StoreError, 1 a std::runtime_error built from the
    // UTF-8 bytes of text, 2 an int, for which the generic text is expected.
    void errorReportShowsTheErrorsOwnText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("AppError") << 0 << "Não foi possível abrir: no such table: PARAMETROS";
        QTest::newRow("std::exception, UTF-8") << 1 << "falha na conexão";
        QTest::newRow("anything else") << 2 << "Erro desconhecido";
    }
    void errorReportShowsTheErrorsOwnText()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        ScriptedDialogs d;
        // run is expected to return false when the callable throws, after showing exactly one
        // Critical Ok message captioned with the display name.
        const bool ok = ErrorReport::run([&] {
            if (kind == 0)
                throw StoreError(text);
            if (kind == 1)
                throw std::runtime_error(text.toStdString());
            // Reached only when kind is 2.
            throw 42;
        });
        QVERIFY(!ok);
        QCOMPARE(d.shown.size(), 1);
        QCOMPARE(d.shown[0].caption, QString("Quelvaris"));
        QCOMPARE(d.shown[0].text, text);
        QCOMPARE(d.shown[0].icon, Dialogs::Icon::Critical);
        QCOMPARE(d.shown[0].buttons, int(Dialogs::Ok));
    }

    // A guarded slot that throws ends there; the other slots of the signal still run.
    void guardedSlotReportsAndTheProgramGoesOn()
    {
        ScriptedDialogs d;
        QPushButton button;
        QStringList ran;
        // guard wraps the lambda so the exception stops inside it, and the next slot connected to
        // clicked still runs.
        connect(&button, &QPushButton::clicked, &button, ErrorReport::guard([&] {
            ran << "first";
            throw AppError("Informe o CNPJ da Empresa!");
            // Never reached, which proves the throw leaves the lambda.
            ran << "never";
        }));
        connect(&button, &QPushButton::clicked, &button, [&] { ran << "second"; });
        button.click();
        QCOMPARE(ran, (QStringList{"first", "second"}));
        QCOMPARE(d.texts(), QStringList{"Informe o CNPJ da Empresa!"});
        // A second click is reported again, so the guard keeps working after a failure.
        button.click();
        QCOMPARE(d.shown.size(), 2);
    }

    void guardedApplicationReportsEventHandlerErrors()
    {
        ScriptedDialogs d;
        Thrower w;
        w.show();
        // Key clicks reach keyPressEvent only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The throw escapes keyPressEvent; the GuardedApplication from main is expected to catch
        // and report it instead of ending the program.
        QTest::keyClick(&w, Qt::Key_F9);
        QCOMPARE(d.texts(), QStringList{"CNPJ Inválido na gravação"});
        QCOMPARE(d.shown[0].icon, Dialogs::Icon::Critical);
        // The program goes on: the next event is handled.
        QTest::keyClick(&w, Qt::Key_A);
        QCOMPARE(w.keys, 1);
        // An event posted and delivered by the event loop.
        QCoreApplication::postEvent(&w, new QEvent(QEvent::User));
        // processEvents delivers the posted event, and its customEvent throws std::runtime_error.
        QCoreApplication::processEvents();
        QCOMPARE(d.lastText(), QString("falha na conexão"));
    }
};

int main(int argc, char** argv)
{
    // Runs headless unless the caller has chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A GuardedApplication is used in place of the QApplication that QTEST_MAIN would make, so
    // that event-handler exceptions pass through its guard.
    GuardedApplication app(argc, argv);
    TestDialogs t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}

#include "tst_dialogs.moc"
