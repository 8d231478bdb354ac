/*
 * Shared helpers for the tests. They prepare the locale and font, start the command-line program
 * with a chosen environment, run a private PostgreSQL cluster through a script, and talk to the
 * shared test cluster through libpq. Workspace switches the current and application folders for
 * one test; when QUELVARIS_TEST_SERVER is set it also creates a database of its own and writes its
 * settings to the ini file. StoreFixture builds Workspace, dialogs and DataModule in that order
 * and tears them down in reverse. The widget helpers drive keyboard input, modal dialogs and
 * accessibility names.
 */
#include "TestSupport.h"

#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "store/DataModule.h"
#include "store/ServerSettings.h"

#include <libpq-fe.h>

#include <QAccessible>
#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <QtTest>

namespace TestSupport {

void initEnvironment()
{
    Locale::installDefault();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setFont(QFont(QStringLiteral("Liberation Sans"), 9));
}

namespace {

int serverPort()
{
    // Read once per process from the file that QUELVARIS_TEST_SERVER names, and cached afterwards;
    // 0 when that file cannot be opened.
    static const int port = [] {
        QFile f(qEnvironmentVariable("QUELVARIS_TEST_SERVER"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return f.readAll().trimmed().toInt();
    }();
    return port;
}

} // namespace

bool onServer()
{
    if (qEnvironmentVariableIsEmpty("QUELVARIS_TEST_SERVER"))
        return false;
    // A variable that is set but gives no port is fatal rather than silently running the tests on
    // SQLite.
    if (serverPort() <= 0)
        qFatal("QUELVARIS_TEST_SERVER names no running test cluster (scripts/pg-test-cluster start)");
    return true;
}

CliResult runCommandLine(const Workspace& ws, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(ws.workDir());
    p.start(ws.appFile(QStringLiteral("quelvaris-cli")), args);
    // After 60 seconds the program is killed and a default-constructed result is returned.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crashed program reports exit code -1 instead of whatever exitCode() holds.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

PrivateCluster::PrivateCluster(const QString& password)
{
    // ok records whether the script's start succeeded; the password is passed only when it is not
    // empty.
    ok = run("start", password.isEmpty() ? QStringList() : QStringList{password});
}

PrivateCluster::~PrivateCluster()
{
    // Stop runs even when start failed.
    run("stop");
}

bool PrivateCluster::run(const char* command, const QStringList& extra)
{
    QProcess p;
    p.setWorkingDirectory(QDir::rootPath()); // the server's owner may not enter the test's folders
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral(QUELVARIS_PG_CLUSTER), QLatin1String(command), m_state.path()} +
                extra);
    // True only when the script finishes within two minutes, exits normally and returns 0.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

ServerSettings PrivateCluster::settings() const
{
    QFile f(m_state.filePath(QStringLiteral("port")));
    ServerSettings s;
    s.type = QStringLiteral("postgresql");
    s.host = QStringLiteral("127.0.0.1");
    // The script leaves the port in a "port" file of the state folder; 0 when that file is absent.
    s.port = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
    s.database = QStringLiteral("postgres");
    s.user = QStringLiteral("postgres");
    return s;
}

QProcessEnvironment environmentWithoutDisplay(const Workspace& ws)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display variables the child program cannot reach a display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QString runtime = ws.workFile(QStringLiteral("run"));
    QDir().mkpath(runtime);
    // Owner-only permissions, as an XDG runtime directory must have.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

QString engineText(const char* sqlite, const char* server)
{
    return QString::fromUtf8(onServer() ? server : sqlite);
}

QString serverAdmin(const QString& sql, const QString& database)
{
    const QByteArray port = QByteArray::number(serverPort());
    const QByteArray dbname = database.isEmpty() ? QByteArray("postgres") : database.toUtf8();
    // Notices ("does not exist, skipping") would only crowd the test's output.
    const char* const keywords[] = {"host", "user", "dbname", "port", "options", nullptr};
    // Both arrays end with nullptr, as PQconnectdbParams expects; expand_dbname is 0, so dbname is
    // taken literally.
    const char* const values[] = {
        "127.0.0.1", "postgres", dbname.constData(), port.constData(), "-c client_min_messages=warning",
        nullptr};
    PGconn* c = PQconnectdbParams(keywords, values, 0);
    if (PQstatus(c) != CONNECTION_OK)
        qFatal("test cluster: %s", PQerrorMessage(c));
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const QByteArray error = PQresultErrorMessage(r);
    // Only the first field of the first row is returned, or an empty string when there are no
    // rows.
    const QString value =
        PQntuples(r) > 0 && PQnfields(r) > 0 ? QString::fromUtf8(PQgetvalue(r, 0, 0)) : QString();
    PQclear(r);
    PQfinish(c);
    // The result and connection are freed before a failing statement aborts the test.
    if (!ok)
        qFatal("test cluster: %s", error.constData());
    return value;
}

static ServerSettings workspaceServer(const QString& database)
{
    ServerSettings s;
    s.type = QStringLiteral("postgresql");
    s.host = QStringLiteral("127.0.0.1");
    s.port = serverPort();
    s.database = database;
    s.user = QStringLiteral("postgres");
    return s;
}

void openStore(Connection& conn, const QString& path)
{
    if (onServer())
        conn.openServer(ServerSettings::read());
    else
        conn.open(path);
}

Workspace::Workspace() : m_previousCwd(QDir::currentPath())
{
    // The destructor restores the previous current folder and clears the application folder.
    QDir::setCurrent(m_work.path());
    Paths::setAppDir(m_app.path());
    if (onServer()) {
        // The process id keeps names apart across processes and count keeps them apart within one,
        // for example "quelvaris_4321_2" for the second workspace of process 4321. The drop clears
        // a database left behind by an earlier run with the same name.
        static int count = 0;
        m_database = QStringLiteral("quelvaris_%1_%2").arg(QCoreApplication::applicationPid()).arg(++count);
        serverAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_database));
        serverAdmin(QStringLiteral("CREATE DATABASE %1").arg(m_database));
        workspaceServer(m_database).writeTo(Paths::iniFile());
    }
}

Workspace::~Workspace()
{
    QDir::setCurrent(m_previousCwd);
    Paths::setAppDir(QString());
    if (!m_database.isEmpty())
        serverAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
}

void Workspace::emptyStore()
{
    if (m_database.isEmpty()) {
        // On SQLite, emptying the store means removing its file.
        QFile::remove(workFile(QStringLiteral("Quelvaris.db")));
        return;
    }
    serverAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_database));
    serverAdmin(QStringLiteral("CREATE DATABASE %1").arg(m_database));
}

bool Workspace::storeExists() const
{
    if (QFile::exists(workFile(QStringLiteral("Quelvaris.db"))))
        return true;
    // The store exists once the public schema holds any relation; the count comes back as text, so
    // "0" means empty.
    return !m_database.isEmpty() &&
           serverAdmin(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                      "c.relnamespace WHERE n.nspname = 'public'"),
                       m_database) != QLatin1String("0");
}

void Workspace::foreignStore(const QByteArray& fileBytes)
{
    if (m_database.isEmpty()) {
        QFile f(workFile(QStringLiteral("Quelvaris.db")));
        if (!f.open(QIODevice::WriteOnly) || f.write(fileBytes) != fileBytes.size())
            qFatal("cannot write %s", qPrintable(f.fileName()));
        return;
    }
    // The server database is emptied and given a single table of another program, holding one row.
    emptyStore();
    serverAdmin(QStringLiteral("CREATE TABLE planilha (linha text); INSERT INTO planilha VALUES ('antiga')"),
                m_database);
}

bool Workspace::foreignStoreUntouched(const QByteArray& fileBytes) const
{
    if (m_database.isEmpty()) {
        QFile f(workFile(QStringLiteral("Quelvaris.db")));
        return f.open(QIODevice::ReadOnly) && f.readAll() == fileBytes;
    }
    // Its one table with its one row, and no table or function of ours beside it.
    const QString objects = serverAdmin(
        QStringLiteral("SELECT (SELECT string_agg(c.relname, ',' ORDER BY c.relname) FROM pg_class c JOIN "
                       "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public') || '/' || "
                       "(SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = 'public')"),
        m_database);
    // "planilha/0" means planilha is the only relation and the public schema has no functions.
    return objects == QLatin1String("planilha/0") &&
           serverAdmin(QStringLiteral("SELECT string_agg(linha, ',') FROM planilha"), m_database) ==
               QLatin1String("antiga");
}

QString Workspace::foreignStoreText(const QString& storeFile) const
{
    if (m_database.isEmpty())
        return QStringLiteral(
                   "O arquivo %1 não é um banco de dados do Quelvaris ou está danificado. Restaure "
                   "uma cópia de segurança do arquivo antes de continuar.\nfile is not a database")
            .arg(QDir::toNativeSeparators(storeFile));
    return QStringLiteral("O banco de dados 127.0.0.1:%1/%2 não é um banco do Quelvaris: ele contém outras "
                          "tabelas (planilha). Nada foi alterado; indique em [Banco] um banco de dados vazio "
                          "ou o banco do Quelvaris.")
        .arg(serverPort())
        .arg(m_database);
}

StoreFixture::StoreFixture() = default;
StoreFixture::~StoreFixture() = default;

void StoreFixture::setUpStore(Store store)
{
    // Workspace comes first, so DataModule opens its store inside the test's folders.
    ws = std::make_unique<Workspace>();
    dialogs = std::make_unique<ScriptedDialogs>();
    dm = std::make_unique<DataModule>();
    if (store == Store::Open)
        dm->openStore(ws->workFile("Quelvaris.db"));
}

void StoreFixture::tearDownStore()
{
    // DataModule goes first, so its store is closed before Workspace drops the database and
    // restores the folders.
    dm.reset();
    dialogs.reset();
    ws.reset();
}

void showActive(QWidget& window)
{
    window.show();
    // On failure QVERIFY returns from this function, which is why it returns void.
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
    // Keys go to the focused widget only when it lies inside the window; otherwise they go to the
    // window itself.
    QTest::keyClick(target && window.isAncestorOf(target) ? target : &window, key, modifiers);
}

void tab()
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}

void retype(QLineEdit* edit, const QString& text, Qt::FocusReason reason)
{
    edit->setFocus(reason);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    edit->selectAll();
    // selectAll followed by Backspace clears the field; on an empty field the Backspace is
    // skipped, and Home puts the cursor at the start before typing.
    if (!edit->text().isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, text);
}

void whenModal(const QString& name, std::function<void(QWidget*)> f)
{
    // The timer checks every 10 ms and fires f once, for the first active modal widget with this
    // object name, then stops and deletes itself; it has no parent and keeps checking until such a
    // dialog appears.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, name, f] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != name)
            return;
        timer->stop();
        timer->deleteLater();
        f(w);
    });
    timer->start();
}

QStringList spokenCaptions(QWidget* control)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    if (!a)
        return {};
    // The control's own accessible name comes first, followed by the names of the controls that
    // label it.
    QStringList out{a->text(QAccessible::Name)};
    for (const auto& relation : a->relations(QAccessible::Label))
        out << relation.first->text(QAccessible::Name);
    return out;
}
} // namespace TestSupport
