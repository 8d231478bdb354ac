// "Copiar dados para o servidor…" in the configuration window: the Quelvaris.db file onto the
// throwaway server, off the GUI thread.
#include "TestSupport.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/ServerPasswordDialog.h"
#include "gui/SettingsWindow.h"
#include "gui/StoreChecks.h"
#include "net/MemoryPasswordStore.h"
#include "remittance/RemittanceFixture.h"
#include "store/DataModule.h"
#include "store/ServerSettings.h"
#include "store/StoreFileFixture.h"

#include <libpq-fe.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using namespace RemittanceFixture;
using StoreFileFixture::allRows;

namespace {

// Tests the configuration window's copy of the local Quelvaris.db store to the server named in the
// ini file's [Banco] section. Each case starts from init(), which opens the program on the SQLite
// file filled by fill(). It then clicks btnCopyToServer and checks the dialogs recorded by the
// fake dialogs object, the rows on both sides and the Backup folder. Cases that need a live
// PostgreSQL cluster skip outside the server run, while the others use refusedServer() to aim the
// settings at a closed port. ServerSession gives a case its own libpq connection, so it can hold a
// lock while the window's copy runs.
const QString kCaption = "Copiar dados para o servidor";
// Totals the success message must report for the data fill() writes; the sum is 10 + 20,5 = 30,50
// from the first two bills, since the third bill's VALOR_TITULO is null.
const QString kTotals = "PARAMETROS: 1 linha\n"
                        "SACADO: 2 linhas\n"
                        "TITULO: 3 linhas\n"
                        "REMESSA: 1 linha\n"
                        "Soma dos valores dos títulos: 30,50";

// Besides accented text, the data holds empty strings (BAIRRO, FONE, NOTA_FISCAL) and a null
// value, so a faithful copy must keep empty and null apart in allRows() comparisons.
void fill(Connection& c)
{
    company(c, "11222333000181");
    c.exec("UPDATE PARAMETROS SET NOME_EMPRESA = 'COMÉRCIO ANDRÉ LTDA', BAIRRO = ''");
    drawee(c, "1", "ANA COSTA", "12345678909", {{"FONE", ""}});
    drawee(c, "2", "BETO LTDA", "11222333000181");
    bill(c, "1", "10", "01/03/2024", "12345678909", {{"VALOR_TITULO", "10"}});
    bill(c, "2", "20", "15/03/2024", "11222333000181", {{"VALOR_TITULO", "20,5"}, {"NOTA_FISCAL", ""}});
    bill(c, "3", "30", "01/04/2024", "11222333000181", {{"VALOR_TITULO", QVariant()}});
    sequencial(c, "4");
}

// A session of the test on the workspace's database, for the locks it holds while the copy runs.
class ServerSession
{
public:
    // Connects as postgres with no password to the settings' host, port and database; a failure
    // calls qFatal, which aborts the whole test run instead of failing one case.
    explicit ServerSession(const ServerSettings& s)
    {
        const QByteArray info = QString("host=%1 port=%2 dbname=%3 user=postgres")
                                    .arg(s.host)
                                    .arg(s.port)
                                    .arg(s.database)
                                    .toUtf8();
        m_conn = PQconnectdb(info.constData());
        if (PQstatus(m_conn) != CONNECTION_OK)
            qFatal("test session: %s", PQerrorMessage(m_conn));
    }
    ~ServerSession() { PQfinish(m_conn); }
    // Copying is deleted because two destructors would each call PQfinish on the same PGconn.
    ServerSession(const ServerSession&) = delete;
    ServerSession& operator=(const ServerSession&) = delete;
    // Returns the first column of the first row as text; any status other than rows returned
    // aborts the run, so callers must send a query that yields a row, which is why the queries
    // cast their result to text.
    QString scalar(const QString& sql)
    {
        PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            qFatal("test session: %s", PQresultErrorMessage(r));
        const QString v = QString::fromUtf8(PQgetvalue(r, 0, 0));
        PQclear(r);
        return v;
    }

private:
    PGconn* m_conn;
};

} // namespace

class TestSettingsWindowCopy : public TestSupport::StoreFixture
{
    Q_OBJECT

    QPointer<SettingsWindow> win;
    // Read from the ini in init() before the file setting is written; restored to the ini
    // afterwards only when it names a server.
    ServerSettings server; // as the workspace names it; empty in the file run

    QString storeFile() const { return ws->workFile("Quelvaris.db"); }
    // The window is built over the fixture's data module, so it sees whatever store init() or the
    // case opened; returns false when it never becomes active.
    bool openWindow()
    {
        win = new SettingsWindow(*dm);
        win->show();
        return QTest::qWaitForWindowActive(win);
    }
    template <class T = QWidget> T* child(const char* name) const
    {
        return TestSupport::control<T>(win, name);
    }
    // The confirmation and later dialogs are answered from dialogs' queue, so a case queues Yes
    // before calling this.
    void copy() { QTest::mouseClick(child<QPushButton>("btnCopyToServer"), Qt::LeftButton); }

    // A server setting whose port nobody listens on.
    static void refusedServer(int& port)
    {
        // Listening on port 0 lets the system pick a free localhost port; closing it again leaves
        // a port nothing listens on, so the copy's connection is refused. Because QVERIFY only
        // returns from this helper, the port comes back through the reference.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
        probe.close();
        ServerSettings s;
        s.type = "postgresql";
        s.host = "127.0.0.1";
        s.port = port;
        s.database = "quelvaris";
        s.user = "escritorio";
        s.writeTo(Paths::iniFile());
    }
    // Built from the settings the ini holds when it is called, so it must follow any writeTo() in
    // the case; the path uses native separators, as the window shows it.
    QString question() const
    {
        return QString("Copiar todos os dados de %1 para o banco de dados %2 do servidor?\n\n"
                       "A cópia só é feita num banco vazio, inteira ou nada.")
            .arg(QDir::toNativeSeparators(storeFile()), ServerSettings::read().describe());
    }
    // Each snapshot opens its own Connection, so it reads what was committed, independent of the
    // window's connection.
    static QStringList serverRows()
    {
        Connection c;
        c.openServer(ServerSettings::read());
        return allRows(c);
    }
    QStringList fileRows() const
    {
        Connection c;
        c.open(storeFile());
        return allRows(c);
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    // The program runs on the Quelvaris.db file, as an office's does before it moves to the server;
    // [Banco] names the server (the workspace's database in the server run).
    void init()
    {
        StoreChecks::resetWarning();
        setUpStore(Store::Closed);
        server = ServerSettings::read();
        ServerSettings file = server;
        file.type = "sqlite";
        file.writeTo(Paths::iniFile());
        dm->openStore(storeFile());
        if (server.isServer())
            server.writeTo(Paths::iniFile());
        fill(dm->connection);
        // Reopening the parameters dataset makes it reflect the row fill() just changed through
        // the raw connection.
        dm->parameters->close();
        dm->parameters->open();
    }
    void cleanup()
    {
        // QPointer yields null when no window was opened, and deleting null is a no-op.
        delete win.data();
        tearDownStore();
    }

    void asksForTheServerFirst()
    {
        // With sqlite in the ini there is no server to copy to, so the window must warn rather
        // than ask.
        ServerSettings file;
        file.type = "sqlite";
        file.writeTo(Paths::iniFile());
        QVERIFY(openWindow());
        copy();
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown.first().caption, kCaption);
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Warning);
        QCOMPARE(dialogs->lastText(),
                 QString("Informe o servidor em \"Banco de Dados…\" e salve antes de copiar os dados."));
        // No Backup folder shows no backup of the file was taken before the refusal.
        QVERIFY(!QDir(ws->workFile("Backup")).exists());
    }

    void declinedCopiesNothing()
    {
        int port = 0;
        CHECKED(refusedServer(port));
        QVERIFY(openWindow());
        copy(); // the question's default is No
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown.first().caption, kCaption);
        QCOMPARE(dialogs->shown.first().icon, Dialogs::Icon::Question);
        QCOMPARE(dialogs->shown.first().defaultButton, Dialogs::No);
        QCOMPARE(dialogs->lastText(), question());
        QVERIFY(!QDir(ws->workFile("Backup")).exists());
    }

    // The failure text quotes the connection error that libpq gives for the refused port, and the
    // window stays open with the override cursor restored and the file untouched.
    void unreachableServerIsSaid()
    {
        int port = 0;
        CHECKED(refusedServer(port));
        const QStringList before = fileRows();
        QVERIFY(openWindow());
        dialogs->queueAnswer(Dialogs::Yes);
        copy();
        QCOMPARE(
            dialogs->texts(),
            QStringList(
                {question(), QString("Os dados não foram copiados para o servidor.\n\n"
                                     "Não foi possível abrir a conexão com o servidor de banco de dados "
                                     "127.0.0.1:%1/quelvaris: connection to server at \"127.0.0.1\", port %1 "
                                     "failed: Connection refused\n"
                                     "\tIs the server running on that host and accepting TCP/IP connections?")
                                 .arg(port)}));
        QCOMPARE(dialogs->shown.last().caption, kCaption);
        QCOMPARE(dialogs->shown.last().icon, Dialogs::Icon::Warning);
        QVERIFY(win->isVisible());
        QCOMPARE(fileRows(), before);
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }

    // A file that is no store is said in the window's words for it, before any server is reached.
    void damagedFileIsSaid()
    {
        int port = 0;
        CHECKED(refusedServer(port));
        // The connection is closed before the file is truncated, so the program is not holding it
        // open while it is overwritten.
        dm->connection.close();
        QFile f(storeFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 bytes of 'x' fill the file with content that is not a database, which SQLite
        // reports as "file is not a database".
        f.write(QByteArray(4096, 'x'));
        f.close();
        QVERIFY(openWindow());
        dialogs->queueAnswer(Dialogs::Yes);
        copy();
        // The question, the failed copy of the day (once per run), the failed copy to the server.
        QCOMPARE(dialogs->shown.size(), 3);
        QCOMPARE(dialogs->shown.at(1).caption, QString("Quelvaris"));
        QCOMPARE(dialogs->shown.last().caption, kCaption);
        QCOMPARE(dialogs->lastText(),
                 QString("Os dados não foram copiados para o servidor.\n\n"
                         "O arquivo %1 não é um banco de dados do Quelvaris ou está danificado. Restaure uma "
                         "cópia de segurança do arquivo antes de continuar.\n"
                         "file is not a database")
                     .arg(QDir::toNativeSeparators(storeFile())));
    }

    // While the server holds the copy (its first drawee waits on a lock of the test), the window
    // paints and runs its timers, takes no click, and shows the wait cursor; then the totals show.
    void copiesWithTheWindowResponsive()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        {
            // The block closes this connection before the trigger is created and the window runs.
            Connection c;
            c.openServer(server); // the store's tables, to put the wait on
        }
        // The trigger makes each insert into sacado take a transaction-level advisory lock on key
        // 4242, so the copy's first drawee blocks while the session below holds that key.
        TestSupport::serverAdmin("CREATE FUNCTION wait_for_test() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                 "BEGIN PERFORM pg_advisory_xact_lock(4242); RETURN NEW; END $$;"
                                 "CREATE TRIGGER wait_for_test BEFORE INSERT ON sacado FOR EACH ROW "
                                 "EXECUTE FUNCTION wait_for_test()",
                                 server.database);
        ServerSession session(server);
        session.scalar("SELECT pg_advisory_lock(4242)::text");
        const QStringList before = fileRows();
        QVERIFY(openWindow());

        bool sawWait = false;
        bool waitCursor = false;
        bool stayedOpen = false;
        QTimer poll;
        poll.setInterval(5);
        // Every 5 ms the timer looks for exactly one ungranted advisory lock on 4242, which is the
        // copy's blocked insert. It fires only while copy() is still inside its click, which shows
        // the event loop runs during the copy. It then records the cursor, tries Cancel and
        // releases the lock so the copy can finish.
        connect(&poll, &QTimer::timeout, this, [&] {
            if (session.scalar("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4242 "
                               "AND NOT granted") != "1")
                return;
            poll.stop();
            sawWait = true;
            waitCursor =
                QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton);
            stayedOpen = win && win->isVisible();
            session.scalar("SELECT pg_advisory_unlock(4242)::text");
        });
        poll.start();
        dialogs->queueAnswer(Dialogs::Yes);
        copy();

        QVERIFY(sawWait);
        QVERIFY(waitCursor);
        QVERIFY(stayedOpen);
        QVERIFY(win && win->isVisible());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QCOMPARE(
            dialogs->texts(),
            QStringList({question(), QString("Dados copiados para o banco de dados %1 do servidor:\n\n%2\n\n"
                                             "O programa passa a usar o servidor na próxima vez que for "
                                             "aberto.")
                                         .arg(server.describe(), kTotals)}));
        QCOMPARE(serverRows(), before);
        QCOMPARE(fileRows(), before);
        // Exactly one backup of the file was taken before copying.
        QCOMPARE(QDir(ws->workFile("Backup")).entryList(QDir::Files).size(), 1);
    }

    // A server that wants a password: asked from the copy's worker on the window's thread, asked
    // again with the server's words after a wrong one, and kept as "Lembrar senha" asks.
    void asksThePasswordTheServerWants()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against a cluster of its own (the _pg run)");
        const QString password = "c3rta senha";
        TestSupport::PrivateCluster cluster(password);
        QVERIFY(cluster.ok);
        const ServerSettings target = cluster.settings();
        target.writeTo(Paths::iniFile());
        MemoryPasswordStore keys;
        PasswordStore::setInstance(&keys);
        // The guard clears the memory store even when a QCOMPARE returns early, so later cases do
        // not see it.
        const auto restore = qScopeGuard([] { PasswordStore::setInstance(nullptr); });
        QStringList refusals;
        // The first dialog gets the wrong password and re-arms the handler for the next dialog,
        // and the second gets the right one; each records lblRefusal's text, empty when the label
        // is absent. Checking cbRememberPassword is what makes keys hold the password afterwards.
        std::function<void(QWidget*)> answer = [&](QWidget* d) {
            const auto* refusal = d->findChild<QLabel*>("lblRefusal");
            refusals << (refusal ? refusal->text() : QString());
            const bool first = refusals.size() == 1;
            TestSupport::control<QCheckBox>(d, "cbRememberPassword")->setChecked(true);
            QTest::keyClicks(TestSupport::control<QLineEdit>(d, "edtPassword"), first ? "errada" : password);
            TestSupport::control<QPushButton>(d, "btnOK")->click();
            if (first)
                TestSupport::whenModal("ServerPasswordDialog", answer);
        };
        TestSupport::whenModal("ServerPasswordDialog", answer);
        const QStringList before = fileRows();
        QVERIFY(openWindow());
        dialogs->queueAnswer(Dialogs::Yes);
        copy();

        QCOMPARE(refusals.size(), 2);
        QCOMPARE(refusals.at(0), QString());
        QVERIFY2(refusals.at(1).startsWith("O servidor recusou a conexão: ") &&
                     refusals.at(1).contains("password authentication failed for user \"postgres\""),
                 qPrintable(refusals.at(1)));
        QCOMPARE(
            dialogs->texts(),
            QStringList({question(), QString("Dados copiados para o banco de dados %1 do servidor:\n\n%2\n\n"
                                             "O programa passa a usar o servidor na próxima vez que for "
                                             "aberto.")
                                         .arg(target.describe(), kTotals)}));
        // The password was kept under the dialog's account for these settings only because
        // "Lembrar senha" was checked.
        QCOMPARE(keys.entries.value(ServerPasswordDialog::account(target)), password);
        ServerSettings withPassword = target;
        withPassword.password = password;
        // The copy is read back with the right password, because this cluster refuses connections
        // without one.
        Connection c;
        c.openServer(withPassword);
        QCOMPARE(allRows(c), before);
    }

    void refusesAServerThatHoldsData()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        {
            // One drawee on the server makes the target non-empty; the block closes the connection
            // before the window tries its copy.
            Connection c;
            c.openServer(server);
            drawee(c, "9", "JÁ NO SERVIDOR", "98765432100");
        }
        const QStringList onServer = serverRows();
        QVERIFY(openWindow());
        dialogs->queueAnswer(Dialogs::Yes);
        copy();
        QCOMPARE(dialogs->texts(),
                 QStringList({question(), QString("Os dados não foram copiados para o servidor.\n\n"
                                                  "O banco de destino %1 já tem dados; a cópia "
                                                  "só é feita num banco vazio.")
                                              .arg(server.describe())}));
        // The refusal left the server's rows exactly as they were.
        QCOMPARE(serverRows(), onServer);
    }

    // The program already on that server: the row the window shows was replaced by the copy's, so
    // the window shows the copy's and saves it without a conflict.
    void onTheServerInUseTheWindowReadsTheCopy()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        // init() has already written the server back into [Banco], so reopening the store now
        // connects to the server rather than the file.
        dm->openStore(storeFile()); // [Banco] names the server now
        QVERIFY(dm->connection.isServer());
        QVERIFY(openWindow());
        // Before the copy, the server's PARAMETROS row carries no company name, so the field is
        // empty.
        QCOMPARE(child<QLineEdit>("edtNomeEmpresa")->text(), QString());
        dialogs->queueAnswer(Dialogs::Yes);
        copy();
        // This message has no "next time" sentence, because the program already runs on this
        // server.
        QCOMPARE(
            dialogs->texts(),
            QStringList({question(), QString("Dados copiados para o banco de dados %1 do servidor:\n\n%2")
                                         .arg(server.describe(), kTotals)}));
        QCOMPARE(child<QLineEdit>("edtNomeEmpresa")->text(), QString("COMÉRCIO ANDRÉ LTDA"));
        TestSupport::retype(child<QLineEdit>("edtNomeEmpresa"), "COMÉRCIO ANDRÉ E FILHOS LTDA");
        QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
        // Saving shows no further dialog, so no conflict was reported against the replaced row.
        QCOMPARE(dialogs->shown.size(), 2);
        QTRY_VERIFY(!win || !win->isVisible());
        Connection c;
        c.openServer(server);
        QCOMPARE(c.scalar("SELECT NOME_EMPRESA FROM PARAMETROS"), QString("COMÉRCIO ANDRÉ E FILHOS LTDA"));
        // The save changed only the company name; the two copied drawees are still there.
        QCOMPARE(c.scalar("SELECT count(*) FROM SACADO"), QString("2"));
    }
};

// Builds the application object and runs every private slot, with init() and cleanup() around each
// case.
QTEST_MAIN(TestSettingsWindowCopy)
#include "tst_settingswindow_copy.moc"
