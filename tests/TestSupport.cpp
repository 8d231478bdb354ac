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
    if (serverPort() <= 0)
        qFatal("QUELVARIS_TEST_SERVER names no running test cluster (scripts/pg-test-cluster start)");
    return true;
}

QString engineText(const char* sqlite, const char* server)
{
    return QString::fromUtf8(onServer() ? server : sqlite);
}

void serverAdmin(const QString& sql)
{
    const QByteArray port = QByteArray::number(serverPort());
    const char* const keywords[] = {"host", "user", "dbname", "port", nullptr};
    const char* const values[] = {"127.0.0.1", "postgres", "postgres", port.constData(), nullptr};
    PGconn* c = PQconnectdbParams(keywords, values, 0);
    if (PQstatus(c) != CONNECTION_OK)
        qFatal("test cluster: %s", PQerrorMessage(c));
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    const QByteArray error = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok)
        qFatal("test cluster: %s", error.constData());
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
    QDir::setCurrent(m_work.path());
    Paths::setAppDir(m_app.path());
    if (onServer()) {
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

StoreFixture::StoreFixture() = default;
StoreFixture::~StoreFixture() = default;

void StoreFixture::setUpStore(Store store)
{
    ws = std::make_unique<Workspace>();
    dialogs = std::make_unique<ScriptedDialogs>();
    dm = std::make_unique<DataModule>();
    if (store == Store::Open)
        dm->openStore(ws->workFile("Quelvaris.db"));
}

void StoreFixture::tearDownStore()
{
    dm.reset();
    dialogs.reset();
    ws.reset();
}

void showActive(QWidget& window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* target = QApplication::focusWidget();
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
    if (!edit->text().isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, text);
}

void whenModal(const QString& name, std::function<void(QWidget*)> f)
{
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
    QStringList out{a->text(QAccessible::Name)};
    for (const auto& relation : a->relations(QAccessible::Label))
        out << relation.first->text(QAccessible::Name);
    return out;
}
} // namespace TestSupport
