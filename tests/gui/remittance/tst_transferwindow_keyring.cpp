// The FTP password in a real credential store: gnome-keyring in a private D-Bus session with a
// temporary home, so the user's own keyring is never touched. The test program starts itself again
// inside `dbus-run-session`; without it or the keyring daemon it skips with the reason.
#include "TestSupport.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/remittance/TransferWindow.h"
#include "net/FtpClient.h"
#include "net/LocalFtpServer.h"
#include "net/PasswordStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Set only in the copy of the program that main starts under dbus-run-session, so its presence
// tells main not to relaunch again and tells initTestCase that a private bus exists.
const char kInSession[] = "QUELVARIS_KEYRING_SESSION";
// Carries the temporary home path into that copy, where the test looks for the keyring files and
// scans them for the password.
const char kHome[] = "QUELVARIS_KEYRING_HOME";

} // namespace

class TestTransferWindowKeyring : public QObject
{
    Q_OBJECT

    QString home;
    QString skipReason;

    // Walks every file under root, hidden and system ones included, through all subfolders, and
    // returns the paths whose bytes hold the secret as UTF-8 or as UTF-16 in host byte order, so a
    // plain copy in either encoding is found. A file that cannot be opened is passed over and so
    // counts as not holding it.
    static QStringList filesHolding(const QString& root, const QString& secret)
    {
        QStringList found;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            // Two bytes per code unit: a 6-character secret gives a 12-byte pattern.
            const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
            if (bytes.contains(secret.toUtf8()) || bytes.contains(utf16))
                found << path;
        }
        return found;
    }

private Q_SLOTS:
    // Skips unless running inside the session main prepared, since only there is a private bus and
    // a temporary home to put a keyring in. Then it starts the keyring daemon with only the
    // secrets component, unlocked by the line written to its standard input, and proves the store
    // with a throwaway entry before any test relies on it.
    void initTestCase()
    {
        TestSupport::initEnvironment();
        if (!qEnvironmentVariableIsSet(kInSession))
            QSKIP("dbus-run-session or gnome-keyring-daemon is not installed: the credential store cannot "
                  "start");
        home = qEnvironmentVariable(kHome);
        QProcess daemon;
        daemon.start(QStringLiteral("gnome-keyring-daemon"),
                     {QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
        if (!daemon.waitForStarted(10000))
            QSKIP(qPrintable("gnome-keyring-daemon did not start: " + daemon.errorString()));
        daemon.write("senha-do-chaveiro-de-teste\n");
        // Closing standard input ends what the daemon reads as the unlock password.
        daemon.closeWriteChannel();
        // The launched command has to exit with 0 before the store is used; a timeout or another
        // code skips with what it wrote to standard error.
        if (!daemon.waitForFinished(20000) || daemon.exitCode() != 0)
            QSKIP(qPrintable("gnome-keyring-daemon did not start: " +
                             QString::fromLocal8Bit(daemon.readAllStandardError())));
        QString why;
        SystemPasswordStore probe;
        // A write that fails here means the store does not answer on this bus, so the test skips
        // with the store's reason rather than failing later.
        if (!probe.write(QStringLiteral("sonda"), QStringLiteral("sonda"), &why))
            QSKIP(qPrintable("the credential store does not work here: " + why));
        probe.remove(QStringLiteral("sonda"));
    }

    // Three sends of one pending file each: the window asks and stores the password, a new window
    // finds it stored, and the command line finds it without the variable; then the disk is
    // searched for a plain copy.
    void passwordIsRememberedAndWrittenToNoFile()
    {
        TestSupport::Workspace ws;
        ScriptedDialogs dialogs;
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        FtpSettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = server.port();
        s.user = LocalFtpServer::kUser;
        s.write(Paths::iniFile());
        QVERIFY(QDir().mkpath(Paths::pendentesDir()));
        // Creates a 7-byte pending file; true only if it opened and all 7 bytes were written.
        auto pending = [](const QString& name) {
            QFile f(QDir(Paths::pendentesDir()).filePath(name));
            return f.open(QIODevice::WriteOnly) && f.write("remessa") == 7;
        };

        // None stored: asked, with "Lembrar senha" offered and ticked.
        QVERIFY(pending("11222333000181_1.xml"));
        bool asked = false;
        {
            TransferWindow w;
            w.show();
            // Runs when the password dialog comes up: the remember box has to be offered, is
            // ticked, and the password is typed before OK.
            TestSupport::whenModal("FtpPasswordDialog", [&](QWidget* d) {
                asked = true;
                auto* box = TestSupport::control<QCheckBox>(d, "cbRememberPassword");
                QVERIFY(box->isVisible());
                box->setChecked(true);
                QTest::keyClicks(TestSupport::control<QLineEdit>(d, "edtPassword"),
                                 LocalFtpServer::kPassword);
                TestSupport::control<QPushButton>(d, "btnOK")->click();
            });
            // The click starts the send, which needs the password and so brings up the dialog; the
            // window is destroyed at the end of the block, before the checks.
            TestSupport::control<QPushButton>(&w, "btnSend")->click();
        }
        QVERIFY(asked);
        // Any message box shown counts as a failure, with its text in the report.
        QVERIFY2(dialogs.shown.isEmpty(), qPrintable(dialogs.lastText()));
        QVERIFY(QFile::exists(Paths::enviadosDir() + "/11222333000181_1.xml"));
        // Read back under the same account the window derives from the settings, so a mismatch of
        // keys shows here.
        const PasswordStore::Lookup stored = SystemPasswordStore().read(PasswordStore::accountFor(s));
        QVERIFY(stored.available);
        QCOMPARE(stored.password.value_or(QString()), LocalFtpServer::kPassword);

        // A new window the next time: the store answers, nobody is asked.
        QVERIFY(pending("11222333000181_2.xml"));
        asked = false;
        {
            TransferWindow w;
            w.show();
            // Should the dialog appear anyway it is cancelled and flagged, and the check after the
            // block fails.
            TestSupport::whenModal("FtpPasswordDialog", [&](QWidget* d) {
                asked = true;
                TestSupport::control<QPushButton>(d, "btnCancel")->click();
            });
            TestSupport::control<QPushButton>(&w, "btnSend")->click();
        }
        QVERIFY(!asked);
        QVERIFY(QFile::exists(Paths::enviadosDir() + "/11222333000181_2.xml"));

        // The command line finds it too, without the variable.
        QVERIFY(pending("11222333000181_3.xml"));
        QVERIFY(TestSupport::installCommandLine(ws));
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With the variable gone the stored password is the only source left; the rest of the
        // environment, the private session and home included, is passed on.
        env.remove(QStringLiteral("QUELVARIS_FTP_SENHA"));
        cli.setProcessEnvironment(env);
        cli.setWorkingDirectory(ws.workDir());
        cli.start(ws.appFile("quelvaris-cli"), {QStringLiteral("enviar")});
        QVERIFY(cli.waitForFinished(60000));
        // Nothing on standard error, and the exact report of one file sent and moved.
        QCOMPARE(QString::fromUtf8(cli.readAllStandardError()), QString());
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
                 QString("Enviado: 11222333000181_3.xml\n"
                         "Total: 1 de 1 arquivo(s) enviado(s) e "
                         "movido(s) para Enviados.\n"));
        QCOMPARE(cli.exitCode(), 0);

        // The store keeps it encrypted on disk; no file of the program holds it.
        QVERIFY(!QDir(home + "/.local/share/keyrings").entryList(QDir::Files).isEmpty());
        for (const QString& root : {home, ws.appDir(), ws.workDir()})
            QCOMPARE(filesHolding(root, LocalFtpServer::kPassword), QStringList());
    }
};

int main(int argc, char* argv[])
{
    // In the first run, relaunch inside a private D-Bus session when both tools are found;
    // otherwise fall through and run the tests here, where initTestCase skips because the variable
    // is unset.
    if (!qEnvironmentVariableIsSet(kInSession)) {
        QCoreApplication app(argc, argv);
        const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
        if (!session.isEmpty() && !daemon.isEmpty()) {
            QTemporaryDir home;
            // The runtime folder is made owner-only, as a runtime directory has to be.
            QDir(home.path()).mkpath(QStringLiteral("run"));
            QFile::setPermissions(home.filePath(QStringLiteral("run")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), home.path());
            env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
            env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
            env.insert(QString::fromLatin1(kInSession), QStringLiteral("1"));
            env.insert(QString::fromLatin1(kHome), home.path());
            QProcess child;
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            // The program's own arguments, its path first, follow --, so dbus-run-session runs
            // this same test with the same options.
            child.start(session, QStringList{QStringLiteral("--")} + QCoreApplication::arguments());
            if (!child.waitForFinished(-1))
                return 1;
            // A child that could not run or crashed yields 1; otherwise its exit code is the
            // result. The temporary home is removed as the block ends, after the child has
            // finished.
            return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
        }
    }
    QApplication app(argc, argv);
    TestTransferWindowKeyring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_transferwindow_keyring.moc"
