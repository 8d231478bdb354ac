// The "Enviar Arquivos" window, its settings dialog and the password dialog, against a real FTP
// server on the loopback address.
#include "TestSupport.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/remittance/FtpSettingsDialog.h"
#include "gui/remittance/TransferWindow.h"
#include "net/LocalFtpServer.h"
#include "net/MemoryPasswordStore.h"
#include "net/PasswordStore.h"
#include "transfer/FtpPassword.h"
#include "transfer/TransferLock.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTcpServer>
#include <QtTest>

// Qt Test fixture whose slots drive TransferWindow and FtpSettingsDialog with real clicks and key
// presses against a loopback server. Each slot then checks the pendentes and enviados folders, the
// ini file, the password store and the dialogs that were recorded. Qt Test runs init() before each
// slot and cleanup() after it, so every slot starts with a fresh workspace, fresh dialogs and an
// empty store.
class TestTransferWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;
    // Replaced in init(), so shown, texts() and lastText() only hold what the current slot
    // produced; queueAnswer() supplies the reply to the next question the code under test asks.
    std::unique_ptr<ScriptedDialogs> dialogs;
    // Handed to PasswordStore::setInstance() in init(); the slots read entries, reads and
    // available directly to see what the window looked up, stored or removed.
    MemoryPasswordStore store;

    // Writes a file straight into pendentes, the folder the window sends from. The default content
    // "conteudo" is what the FTPS slot expects to read back on the server.
    void pending(const QString& name, const QByteArray& bytes = "conteudo")
    {
        QFile f(QDir(Paths::pendentesDir()).filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Only host, port and user are set. Every other field keeps its FtpSettings default, such as
    // the remote folder that testConnectionReportsBothWays names in its 550 message. The settings
    // are returned so that callers can key the store or change the protocol and write them again.
    FtpSettings configure(int port)
    {
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = port;
        s.user = LocalFtpServer::kUser;
        s.write(Paths::iniFile());
        return s;
    }
    // Keys the password by PasswordStore::accountFor(s). The slots later check entries with the
    // same key to see whether the window kept, replaced or dropped it.
    void remember(const FtpSettings& s, const QString& password)
    {
        store.entries.insert(PasswordStore::accountFor(s), password);
    }
    // Sorted by name so that results compare directly with QStringList literals. Without
    // QDir::Hidden in the filter, hidden entries such as ".oculto.xml" are not listed.
    static QStringList inFolder(const QString& dir)
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // An unreadable or missing file gives an empty array, so a missing remote file makes the
    // comparison fail instead of aborting the slot.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    // Short limits keep the slots that time out at a couple of seconds.
    // cancelStopsTheTransferAndKeepsTheFile sets these same values back when it finishes.
    void initTestCase()
    {
        TestSupport::initEnvironment();
        FtpLimits limits;
        limits.connectMs = 1500;
        limits.replyMs = 1500;
        limits.stallSeconds = 2;
        FtpWindowLimits::set(limits);
    }
    // Order matters: the workspace comes first, then the folders the window reads and writes, then
    // the store and its global registration.
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        dialogs = std::make_unique<ScriptedDialogs>();
        QVERIFY(QDir().mkpath(Paths::pendentesDir()));
        QVERIFY(QDir().mkpath(Paths::enviadosDir()));
        // Assigning a fresh store clears the entries, the read count and a cleared available flag
        // left by the previous slot, whose data rows set it to false.
        store = MemoryPasswordStore();
        PasswordStore::setInstance(&store);
        // Set, it would answer before the store and the dialog these tests drive.
        qunsetenv(FtpPassword::kEnvironmentVariable);
    }
    // The global pointer is cleared before the member store and the dialogs are released, so
    // nothing is left pointing at them between slots.
    void cleanup()
    {
        qunsetenv(FtpPassword::kEnvironmentVariable);
        PasswordStore::setInstance(nullptr);
        dialogs.reset();
        ws.reset();
    }

    // min == max shows the window has a fixed size. Before any send, the sending label and the
    // progress bar start hidden.
    void showsItsControls()
    {
        QWidget parent;
        TransferWindow w(&parent);
        QCOMPARE(w.windowTitle(), QString("Enviar Arquivos"));
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QCOMPARE(TestSupport::control<QPushButton>(&w, "btnSend")->text(), QString("Enviar"));
        QCOMPARE(TestSupport::control<QPushButton>(&w, "btnExit")->text(), QString("Sair"));
        QCOMPARE(TestSupport::control<QPushButton>(&w, "btnConfigure")->text(), QString("Configurar…"));
        QVERIFY(TestSupport::control<QStatusBar>(&w, "statusBar"));
        QCOMPARE(w.statusText(1), QString());
        w.show();
        QVERIFY(!TestSupport::control<QLabel>(&w, "lblSending")->isVisible());
        QVERIFY(!TestSupport::control<QProgressBar>(&w, "barProgress")->isVisible());
        // The longest status text fits without the window growing.
        auto* panel = TestSupport::control<QLabel>(&w, "StatusPanel1");
        // The sample is a 14-digit prefix, "_123" and ".xml" behind "Transferindo Arquivo ", the
        // longest status text the slot expects. The panel must be at least that wide.
        QVERIFY(panel->width() >=
                panel->fontMetrics().horizontalAdvance("Transferindo Arquivo 11222333000181_123.xml"));
    }

    // The only pending file has a dot name. The window treats the folder as empty, so it never
    // opens a session, reads the store or shows a message, and Send stays enabled.
    void emptyPendentesConnectsNowhere()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        configure(server.port());
        pending(".oculto.xml");
        TransferWindow w;
        w.show();
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QCOMPARE(server.sessions(), 0);
        QCOMPARE(store.reads, 0); // nothing to send: no password asked for
        QVERIFY(dialogs->shown.isEmpty());
        QVERIFY(!TestSupport::control<QLabel>(&w, "lblSending")->isVisible());
        QCOMPARE(w.statusText(1), QString());
        QVERIFY(TestSupport::control<QPushButton>(&w, "btnSend")->isEnabled());
    }

    // No ini is written, so Send opens the settings dialog instead of connecting. The whenModal
    // handler runs while the dialog is modal: it checks the default port 21 and default folder,
    // fills the fields and saves. The slot then confirms that the saved file holds those values
    // and that the pending file was not touched.
    void missingSettingsOpenTheSettingsDialogInsteadOfConnecting()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        pending("a.xml");
        TransferWindow w;
        w.show();
        bool opened = false;
        TestSupport::whenModal("FtpSettingsDialog", [&](QWidget* d) {
            opened = true;
            QCOMPARE(TestSupport::control<QSpinBox>(d, "edtPorta")->value(), 21);
            QCOMPARE(TestSupport::control<QLineEdit>(d, "edtPasta")->text(),
                     QString("temp/zentrafa/quelvaris"));
            TestSupport::control<QLineEdit>(d, "edtServidor")->setText("127.0.0.1");
            TestSupport::control<QSpinBox>(d, "edtPorta")->setValue(server.port());
            TestSupport::control<QLineEdit>(d, "edtUsuario")->setText(LocalFtpServer::kUser);
            TestSupport::control<QCheckBox>(d, "cbPassivo")->setChecked(true);
            TestSupport::control<QPushButton>(d, "btnSave")->click();
        });
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QVERIFY(opened);
        QCOMPARE(server.sessions(), 0);
        QCOMPARE(store.reads, 0);
        const FtpSettings saved = FtpSettings::read(Paths::iniFile());
        QCOMPARE(saved.host, QString("127.0.0.1"));
        QCOMPARE(saved.port, server.port());
        QCOMPARE(saved.user, LocalFtpServer::kUser);
        QCOMPARE(saved.passive, true);
        QCOMPARE(inFolder(Paths::pendentesDir()), QStringList({"a.xml"}));
    }

    // The server is built with "recusado". The slot expects a 553 reply for recusado.xml, while
    // a.xml and z.xml go through.
    void sendsEveryFileAndReportsTheOneRefused()
    {
        LocalFtpServer server({QStringLiteral("recusado")});
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        remember(configure(server.port()), LocalFtpServer::kPassword);
        pending("a.xml", "AAA");
        pending("recusado.xml");
        pending("z.xml", "ZZZ");
        TransferWindow w;
        w.show();
        TestSupport::control<QPushButton>(&w, "btnSend")->click();

        // One message for the refused file only. Three files give three sessions, so each file is
        // sent in its own connection.
        QCOMPARE(dialogs->shown.size(), 1);
        // The path in the message uses native separators and is followed by "\r" before the
        // server's reply text.
        const QString prefix = "Ocorreu um erro! no Envio do arquivo " +
                               QDir::toNativeSeparators(Paths::pendentesDir() + "/recusado.xml") + "\r";
        QVERIFY2(dialogs->shown[0].text.startsWith(prefix), qPrintable(dialogs->shown[0].text));
        QVERIFY(dialogs->shown[0].text.contains("553 Nome de arquivo recusado."));
        QCOMPARE(dialogs->shown[0].icon, Dialogs::Icon::None);
        QCOMPARE(w.statusText(1), QString("Transferência concluída com falhas: 1"));
        QCOMPARE(server.sessions(), 3);
        // Sent files move to enviados; the refused one stays in pendentes for the next attempt.
        QCOMPARE(inFolder(Paths::pendentesDir()), QStringList({"recusado.xml"}));
        QCOMPARE(inFolder(Paths::enviadosDir()), QStringList({"a.xml", "z.xml"}));
        QCOMPARE(readAll(server.remoteFolder() + "/z.xml"), QByteArray("ZZZ"));
        QVERIFY(!TestSupport::control<QLabel>(&w, "lblSending")->isVisible());
        QVERIFY(!TestSupport::control<QProgressBar>(&w, "barProgress")->isVisible());
        for (const char* b : {"btnSend", "btnConfigure", "btnExit"})
            QVERIFY(TestSupport::control<QPushButton>(&w, b)->isEnabled());

        // Sent once more: only the file left goes, and it fails again.
        dialogs->clear();
        // Only recusado.xml is left, so this second send adds exactly one session (3 to 4) and one
        // new message.
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QCOMPARE(server.sessions(), 4);
        QCOMPARE(dialogs->shown.size(), 1);
    }

    // The success text is compared exactly as the window writes it, spelling included. The bar is
    // expected at 1000 after the last file.
    void allSentReadsSuccess()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        remember(configure(server.port()), LocalFtpServer::kPassword);
        pending("11222333000181_1.xml");
        pending("11222333000181_2.xml");
        TransferWindow w;
        w.show();
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QVERIFY(dialogs->shown.isEmpty());
        QCOMPARE(w.statusText(1), QString("Tranferência realizada com sucesso"));
        QCOMPARE(inFolder(Paths::enviadosDir()),
                 QStringList({"11222333000181_1.xml", "11222333000181_2.xml"}));
        QCOMPARE(TestSupport::control<QProgressBar>(&w, "barProgress")->value(), 1000);
    }

    // A bare QTcpServer accepts the connection but never sends an FTP greeting, so the window
    // waits until its time limits run out.
    void silentServerLeavesTheWindowPaintingAndLocked()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        remember(configure(silent.serverPort()), QStringLiteral("segredo-qualquer"));
        pending("a.xml");
        TransferWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // One sample per timer tick taken while the window is busy. closed holds the result of
        // w.close() attempted mid-transfer.
        struct Snapshot
        {
            bool buttonsEnabled;
            bool panelShown;
            QString panelText;
            bool barShown;
            bool closed;
        };
        QList<Snapshot> during;
        int paints = 0;
        // Counts Paint events on the sending label and returns false so painting still happens.
        // Together with the tick it shows the window keeps painting while it waits.
        class PaintCounter : public QObject
        {
        public:
            int* n;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*n;
                return false;
            }
        } counter;
        counter.n = &paints;
        QTimer tick;
        tick.setInterval(50);
        // The timer only fires while click() is running if the window processes events during the
        // transfer. during.size() >= 5 at 50 ms per tick therefore means at least about 250 ms of
        // busy ticks.
        connect(&tick, &QTimer::timeout, [&] {
            if (!w.busy())
                return;
            auto* b = TestSupport::control<QPushButton>(&w, "btnSend");
            auto* panel = TestSupport::control<QLabel>(&w, "lblSending");
            // Folds the three buttons into one flag: true if any of Enviar, Sair or Configurar is
            // enabled. Every sample must have it false.
            during.append({b->isEnabled() || TestSupport::control<QPushButton>(&w, "btnExit")->isEnabled() ||
                               TestSupport::control<QPushButton>(&w, "btnConfigure")->isEnabled(),
                           panel->isVisible(), panel->text(),
                           TestSupport::control<QProgressBar>(&w, "barProgress")->isVisible(), w.close()});
            panel->installEventFilter(&counter);
            // Asks for a repaint on each tick so that paints can only grow if the label is
            // actually drawn while busy.
            panel->update();
        });
        tick.start();
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        tick.stop();

        QVERIFY2(during.size() >= 5, qPrintable(QString::number(during.size())));
        QVERIFY(paints >= 3);
        for (const Snapshot& s : during) {
            QVERIFY(!s.buttonsEnabled);
            QVERIFY(s.panelShown);
            QCOMPARE(s.panelText, QString("Enviando Arquivos"));
            QVERIFY(s.barShown);
            QVERIFY(!s.closed); // the close box waits too
        }
        QVERIFY(w.isVisible());
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY2(dialogs->shown[0].text.startsWith("Ocorreu um erro na Conexão FTP!\r"),
                 qPrintable(dialogs->shown[0].text));
        // The seconds in this message follow from the short limits set in initTestCase.
        QVERIFY2(dialogs->shown[0].text.startsWith(
                     "Ocorreu um erro na Conexão FTP!\rO servidor não respondeu em 2 segundos.\nDetalhe: "),
                 qPrintable(dialogs->shown[0].text));
        QCOMPARE(inFolder(Paths::pendentesDir()), QStringList({"a.xml"}));
        QVERIFY(w.close()); // closes once the transfer is over
    }

    // Two rows: a store that accepts writes, and one whose available flag is false.
    void passwordIsAskedWhenNoneIsStored_data()
    {
        QTest::addColumn<bool>("storeWorks");
        QTest::newRow("store works") << true;
        QTest::newRow("no store") << false;
    }
    // No password is stored, so Send must ask through the password dialog. The "Lembrar senha" box
    // is visible only when the store works. It is checked in both rows, but the password ends up
    // stored only in the first. In neither row is it written to the ini file.
    void passwordIsAskedWhenNoneIsStored()
    {
        QFETCH(bool, storeWorks);
        store.available = storeWorks;
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        const FtpSettings s = configure(server.port());
        pending("a.xml");
        TransferWindow w;
        w.show();
        bool asked = false;
        TestSupport::whenModal("FtpPasswordDialog", [&](QWidget* d) {
            asked = true;
            auto* box = TestSupport::control<QCheckBox>(d, "cbRememberPassword");
            QCOMPARE(box->isVisible(), storeWorks);
            QCOMPARE(box->text(), QString("Lembrar senha"));
            box->setChecked(true);
            auto* edit = TestSupport::control<QLineEdit>(d, "edtPassword");
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            // Typed key by key through QTest::keyClicks so the masked line edit gets real input.
            QTest::keyClicks(edit, LocalFtpServer::kPassword);
            TestSupport::control<QPushButton>(d, "btnOK")->click();
        });
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QVERIFY(asked);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->lastText()));
        QCOMPARE(inFolder(Paths::enviadosDir()), QStringList({"a.xml"}));
        QCOMPARE(store.entries.value(PasswordStore::accountFor(s)),
                 storeWorks ? LocalFtpServer::kPassword : QString());
        QVERIFY(!readAll(Paths::iniFile()).contains(LocalFtpServer::kPassword.toUtf8()));
    }

    // The window takes the password where the command line does: the variable comes first.
    void passwordFromTheEnvironmentIsNotAskedFor()
    {
        // The stored password differs from the one in the variable. The upload succeeds only if
        // the variable wins. The slot also expects reads to be 0 and the stored entry to stay
        // unchanged.
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        const FtpSettings s = configure(server.port());
        remember(s, QStringLiteral("senha-antiga-123"));
        qputenv(FtpPassword::kEnvironmentVariable, LocalFtpServer::kPassword.toUtf8());
        pending("a.xml");
        TransferWindow w;
        w.show();
        bool asked = false;
        // Cancelling here would stop the send, so an unwanted password prompt would show up both
        // as asked and as nothing sent.
        TestSupport::whenModal("FtpPasswordDialog", [&](QWidget* d) {
            asked = true;
            TestSupport::control<QPushButton>(d, "btnCancel")->click();
        });
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QVERIFY(!asked);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->lastText()));
        QCOMPARE(inFolder(Paths::enviadosDir()), QStringList({"a.xml"}));
        QCOMPARE(store.reads, 0);
        QCOMPARE(store.entries.value(PasswordStore::accountFor(s)), QString("senha-antiga-123"));
    }

    // Cancelling the password dialog ends the send before any session: no error message, and the
    // sending label never stays up.
    void cancelledPasswordSendsNothing()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        configure(server.port());
        pending("a.xml");
        TransferWindow w;
        w.show();
        TestSupport::whenModal("FtpPasswordDialog", [](QWidget* d) {
            TestSupport::control<QPushButton>(d, "btnCancel")->click();
        });
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QCOMPARE(server.sessions(), 0);
        QVERIFY(dialogs->shown.isEmpty());
        QVERIFY(!TestSupport::control<QLabel>(&w, "lblSending")->isVisible());
    }

    // The stored password is wrong, so the server answers 530. The message must not repeat the
    // password, and the entry is removed from the store so that the next send asks again.
    void refusedStoredPasswordIsAskedAgainNextTime()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        const FtpSettings s = configure(server.port());
        remember(s, QStringLiteral("senha-antiga-123"));
        pending("a.xml");
        TransferWindow w;
        w.show();
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY(dialogs->shown[0].text.startsWith("Ocorreu um erro na Conexão FTP!\r"));
        QVERIFY(dialogs->shown[0].text.contains("530"));
        QVERIFY(!dialogs->shown[0].text.contains("senha-antiga-123"));
        QVERIFY(!store.entries.contains(PasswordStore::accountFor(s)));
        QCOMPARE(inFolder(Paths::pendentesDir()), QStringList({"a.xml"}));
    }

    // Enter and Space press the focused button and no other: Enter on "Sair" never sends.
    void enterAndSpacePressOnlyTheFocusedButton()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        remember(configure(server.port()), LocalFtpServer::kPassword);
        pending("a.xml");
        {
            // Scoped so that this window is destroyed before the second one is created further
            // down.
            TransferWindow w;
            w.show();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            bool opened = false;
            // A handler is registered for each opening of the settings dialog, and each one
            // cancels it, so nothing is saved.
            TestSupport::whenModal("FtpSettingsDialog", [&](QWidget* d) {
                opened = true;
                TestSupport::control<QPushButton>(d, "btnCancel")->click();
            });
            auto* configureButton = TestSupport::control<QPushButton>(&w, "btnConfigure");
            configureButton->setFocus();
            QTest::keyClick(configureButton, Qt::Key_Space);
            QVERIFY(opened);
            // Focus is set again because the modal dialog took it while open.
            configureButton->setFocus();
            opened = false;
            TestSupport::whenModal("FtpSettingsDialog", [&](QWidget* d) {
                opened = true;
                TestSupport::control<QPushButton>(d, "btnCancel")->click();
            });
            QTest::keyClick(configureButton, Qt::Key_Return);
            QVERIFY(opened);
            QCOMPARE(server.sessions(), 0);

            auto* exit = TestSupport::control<QPushButton>(&w, "btnExit");
            exit->setFocus();
            // Return on the focused Sair closes the window. The session count and pendentes listed
            // below show nothing was sent.
            QTest::keyClick(exit, Qt::Key_Return);
            QVERIFY(!w.isVisible());
        }
        QCOMPARE(server.sessions(), 0);
        QCOMPARE(inFolder(Paths::pendentesDir()), QStringList({"a.xml"}));

        // Enter on "Enviar" sends; afterwards the focus is back on it.
        TransferWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto* send = TestSupport::control<QPushButton>(&w, "btnSend");
        send->setFocus();
        QTest::keyClick(send, Qt::Key_Return);
        QCOMPARE(inFolder(Paths::enviadosDir()), QStringList({"a.xml"}));
        QVERIFY(send->hasFocus());
    }

    void cancelStopsTheTransferAndKeepsTheFile()
    {
        // The server is started with a stall option, so the upload stops moving partway and stays
        // open until it is cancelled.
        LocalFtpServer server({}, LocalFtpServer::Data::Read, {"--stall-after", "100000"});
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        remember(configure(server.port()), LocalFtpServer::kPassword);
        FtpLimits patient; // without "Cancelar" the stall would take a minute
        FtpWindowLimits::set(patient);
        // Puts back the short limits from initTestCase when the slot returns, including an early
        // return from a failed check.
        auto restore = qScopeGuard([] {
            FtpLimits limits;
            limits.connectMs = 1500;
            limits.replyMs = 1500;
            limits.stallSeconds = 2;
            FtpWindowLimits::set(limits);
        });
        // 16 MiB, so the upload is still running when the tick finds progress and clicks Cancelar.
        pending("a.xml", QByteArray(16 * 1024 * 1024, 'a'));
        TransferWindow w;
        w.show();
        auto* cancel = TestSupport::control<QPushButton>(&w, "btnCancel");
        auto* bar = TestSupport::control<QProgressBar>(&w, "barProgress");
        QVERIFY(!cancel->isVisible());
        QCOMPARE(cancel->text(), QString("Cancelar"));
        bool clicked = false;
        QTimer tick;
        tick.setInterval(50);
        // Clicks only once, and only when the window is busy, Cancelar is visible and enabled, and
        // the bar has moved. The cancel therefore lands in the middle of an upload.
        connect(&tick, &QTimer::timeout, [&] {
            if (w.busy() && cancel->isVisible() && cancel->isEnabled() && bar->value() > 0 && !clicked) {
                clicked = true;
                QVERIFY(!TestSupport::control<QPushButton>(&w, "btnSend")->isEnabled());
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        });
        tick.start();
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        tick.stop();
        QVERIFY(clicked);
        QVERIFY2(dialogs->shown.isEmpty(), qPrintable(dialogs->lastText()));
        QCOMPARE(w.statusText(1), QString("Transferência cancelada."));
        QVERIFY(!cancel->isVisible());
        QCOMPARE(inFolder(Paths::pendentesDir()), QStringList({"a.xml"}));
        // After cancelling: no error message, the cancel status text, the file still pending and
        // no a.xml in the remote folder.
        QVERIFY(!QFile::exists(server.remoteFolder() + "/a.xml"));
    }

    void secondTransferIsRefusedBeforeConnecting()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        remember(configure(server.port()), LocalFtpServer::kPassword);
        pending("a.xml");
        // Holding the transfer lock here makes the window refuse at once: a single message, no
        // session, and no password read.
        TransferLock other(Paths::appFile(TransferLock::kFileName)); // a command line sending now
        QVERIFY(other.tryLock());
        TransferWindow w;
        w.show();
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QCOMPARE(dialogs->texts(), QStringList({"Já existe uma transferência em andamento."}));
        QCOMPARE(server.sessions(), 0);
        QCOMPARE(store.reads, 0);
        QCOMPARE(inFolder(Paths::pendentesDir()), QStringList({"a.xml"}));
    }

    // FTPS with a certificate no authority vouches for: its fingerprint is shown, and only the
    // user's Yes stores it and lets the password go.
    void unknownCertificateIsAcceptedOnlyByTheUser()
    {
        // TestCertificates produces a self-signed certificate and its fingerprint; the server
        // serves TLS with it.
        TestCertificates certs;
        QVERIFY2(certs.make(), qPrintable(certs.error));
        LocalFtpServer server({}, LocalFtpServer::Data::Read, {"--tls-cert", certs.selfSigned});
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        // Switched to FTPS and written again, then the password is remembered under these FTPS
        // settings.
        FtpSettings s = configure(server.port());
        s.protocol = FtpProtocol::Ftps;
        s.write(Paths::iniFile());
        remember(s, LocalFtpServer::kPassword);
        pending("a.xml");
        TransferWindow w;
        w.show();
        // No is queued for the certificate question. The only message is that question, no
        // fingerprint is saved, and session 1 sees AUTH only, so the password never went out.
        dialogs->queueAnswer(Dialogs::No);
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown[0].caption, QString("Certificado do servidor"));
        QCOMPARE(
            dialogs->shown[0].text,
            "O certificado do servidor 127.0.0.1 não é reconhecido pelas autoridades do sistema. Impressão "
            "digital SHA-256: " +
                certs.selfSignedFingerprint +
                "\n\nConfira a impressão digital com o responsável pelo servidor. Aceitar este certificado e "
                "continuar?");
        QCOMPARE(FtpSettings::read(Paths::iniFile()).certificate, QString());
        QCOMPARE(server.verbs(1), QStringList({"AUTH"})); // no password went
        QCOMPARE(inFolder(Paths::pendentesDir()), QStringList({"a.xml"}));

        dialogs->clear();
        // Yes this time: the fingerprint is written to the ini file, and the upload completes with
        // the default content.
        dialogs->queueAnswer(Dialogs::Yes);
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(FtpSettings::read(Paths::iniFile()).certificate, certs.selfSignedFingerprint);
        QCOMPARE(inFolder(Paths::enviadosDir()), QStringList({"a.xml"}));
        QCOMPARE(readAll(server.remoteFolder() + "/a.xml"), QByteArray("conteudo"));
    }

    // Starts from saved settings that carry a certificate fingerprint.
    void settingsDialogChoosesTheProtocol()
    {
        configure(21);
        FtpSettings withCertificate = FtpSettings::read(Paths::iniFile());
        withCertificate.certificate = QStringLiteral("AA:BB");
        withCertificate.write(Paths::iniFile());
        FtpSettingsDialog d;
        auto* protocol = TestSupport::control<QComboBox>(&d, "cbProtocolo");
        QCOMPARE(protocol->count(), 3);
        QCOMPARE(protocol->currentIndex(), 0);
        QCOMPARE(TestSupport::control<QLineEdit>(&d, "edtCertificado")->text(), QString("AA:BB"));
        // Choosing the third protocol sets the port to 22 and disables the passive-mode box. After
        // saving, the file holds Sftp, port 22 and the private key path.
        protocol->setCurrentIndex(2);
        QCOMPARE(TestSupport::control<QSpinBox>(&d, "edtPorta")->value(), 22);
        QVERIFY(!TestSupport::control<QCheckBox>(&d, "cbPassivo")->isEnabled());
        TestSupport::control<QLineEdit>(&d, "edtChavePrivada")->setText("/home/u/.ssh/id_ecdsa");
        TestSupport::control<QPushButton>(&d, "btnSave")->click();
        const FtpSettings saved = FtpSettings::read(Paths::iniFile());
        QCOMPARE(saved.protocol, FtpProtocol::Sftp);
        QCOMPARE(saved.port, 22);
        QCOMPARE(saved.privateKey, QString("/home/u/.ssh/id_ecdsa"));
        // Another protocol and port is another server: its key is yet to be accepted.
        QCOMPARE(saved.certificate, QString());
        QVERIFY(readAll(Paths::iniFile()).contains("Protocolo=sftp"));
    }

    // Nobody listens: said at once, in Portuguese, with curl's words after it.
    void refusedConnectionIsSaidInPortuguese()
    {
        // Listening and then closing gives a loopback port where nothing listens, so the
        // connection is refused at once.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        remember(configure(port), LocalFtpServer::kPassword);
        pending("a.xml");
        TransferWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        TestSupport::control<QPushButton>(&w, "btnSend")->click();
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY2(
            dialogs->shown[0].text.startsWith(
                QString("Ocorreu um erro na Conexão FTP!\rNão foi possível conectar ao servidor 127.0.0.1, "
                        "porta %1.\nDetalhe: ")
                    .arg(port)),
            qPrintable(dialogs->shown[0].text));
        // A refused connection counts as one failure in the status panel, and focus returns to
        // Enviar.
        QCOMPARE(w.statusText(1), QString("Transferência concluída com falhas: 1"));
        QVERIFY(TestSupport::control<QPushButton>(&w, "btnSend")->hasFocus());
    }

    // The dialog loads the saved host. Its connection test is run twice: before the remote folder
    // exists, where the server replies 550, and after it is made.
    void testConnectionReportsBothWays()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        remember(configure(server.port()), LocalFtpServer::kPassword);
        FtpSettingsDialog d;
        QCOMPARE(TestSupport::control<QLineEdit>(&d, "edtServidor")->text(), QString("127.0.0.1"));
        QCOMPARE(TestSupport::control<QPushButton>(&d, "btnTestConnection")->text(),
                 QString("Testar Conexão"));
        TestSupport::control<QPushButton>(&d, "btnTestConnection")->click();
        // The Portuguese sentence names the folder, and the server's own text and reply code
        // follow "Detalhe:".
        QCOMPARE(dialogs->texts(),
                 QStringList(
                     {"Ocorreu um erro na Conexão FTP!\rA pasta temp/zentrafa/quelvaris não existe no "
                      "servidor.\nDetalhe: Server denied you to change to the given directory (resposta do "
                      "servidor: 550 No such file or directory.)"}));
        QVERIFY(server.makeRemoteFolder());
        dialogs->clear();
        TestSupport::control<QPushButton>(&d, "btnTestConnection")->click();
        QCOMPARE(dialogs->texts(), QStringList({"Conexão realizada com sucesso!"}));
        // Verbs of the second session. PWD is removed so the comparison holds whether or not it is
        // sent; the test logs in, changes folder and quits without uploading.
        QStringList verbs = server.verbs(2);
        verbs.removeAll("PWD");
        QCOMPARE(verbs, QStringList({"USER", "PASS", "CWD", "QUIT"}));
    }
};

// QTEST_MAIN supplies main(), creating the application object the widgets need and running every
// private slot.
QTEST_MAIN(TestTransferWindow)
#include "tst_transferwindow.moc"
