#pragma once

#include <QDir>
#include <QFile>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class Connection;
struct ServerSettings;
class QLineEdit;
class QWidget;
class ScriptedDialogs;
class DataModule;

// Runs a helper that checks with QCOMPARE/QVERIFY and stops the calling test when it failed, since
// a failing check returns from the helper only.
#define CHECKED(call)                                                                                        \
    do {                                                                                                     \
        call;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

// Shared test fixture: pins the locale and font, and gives each test a temporary working folder
// (where Quelvaris.db lives) and a temporary application folder (folders and Quelvaris.ini).
namespace TestSupport {
void initEnvironment(); // call from initTestCase(): pt_BR default locale, fixed font

// True in the second run of the store's tests, on a PostgreSQL server: QUELVARIS_TEST_SERVER names
// the file holding the port of the throwaway cluster the test script started. Each workspace then
// gets a new empty database named in its Quelvaris.ini [Banco], dropped when it goes.
bool onServer();
// Opens the store of the workspace on conn: the file at path, or the workspace's database on the
// server in the server run.
void openStore(Connection& conn, const QString& path);
// The engine's own text of an error: SQLite's in the file run, the server's in the server run.
QString engineText(const char* sqlite, const char* server);
// Runs one statement on the test cluster (server run only), on its maintenance database or on the
// one named; answers the first value of its first row, empty when it returns none.
QString serverAdmin(const QString& sql, const QString& database = QStringLiteral("postgres"));

class Workspace
{
public:
    Workspace();  // makes both folders and switches to them
    ~Workspace(); // restores the previous working folder and application folder
    QString workDir() const { return m_work.path(); }
    QString appDir() const { return m_app.path(); }
    QString workFile(const QString& name) const { return m_work.filePath(name); }
    QString appFile(const QString& name) const { return m_app.filePath(name); }
    // The database of this workspace on the server; empty in the file run.
    QString database() const { return m_database; }

    // The store as before the first start: no Quelvaris.db, or a new empty database on the server.
    void emptyStore();
    // A store was made: Quelvaris.db, or on the server any table in the workspace's database.
    bool storeExists() const;
    // A store another program made, which the program must refuse and never change: Quelvaris.db
    // holding these bytes, or on the server a database holding a table of its own.
    void foreignStore(const QByteArray& fileBytes);
    bool foreignStoreUntouched(const QByteArray& fileBytes) const;
    // What the program says of that store; storeFile is the file as the program names it.
    QString foreignStoreText(const QString& storeFile) const;

private:
    QString m_database;
    QTemporaryDir m_work;
    QTemporaryDir m_app;
    QString m_previousCwd;
};

#ifdef QUELVARIS_CLI
// Copies the built command-line executable into the workspace's application folder, beside which it
// finds the store's folders.
inline bool installCommandLine(const Workspace& ws)
{
    return QFile::copy(QStringLiteral(QUELVARIS_CLI), ws.appFile(QStringLiteral("quelvaris-cli")));
}
#endif

// A throwaway cluster of one test (scripts/pg-test-cluster), to restart, halt and stop; with a
// password, connections over TCP must give it. Stopped and removed with the object.
class PrivateCluster
{
public:
    explicit PrivateCluster(const QString& password = QString());
    ~PrivateCluster();
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;
    // "restart" or "halt"; false when the script failed.
    bool run(const char* command, const QStringList& extra = {});
    // Its postgres database, as the postgres user.
    ServerSettings settings() const;
    bool ok = false;

private:
    QTemporaryDir m_state;
};

// A run of the workspace's quelvaris-cli: its exit code (-1 when it crashed or did not end within a
// minute) and what it wrote.
struct CliResult
{
    int code = -1;
    QString out;
    QString err;
};
// Runs it from the workspace's application folder, in its working folder.
CliResult runCommandLine(const Workspace& ws, const QStringList& args,
                         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
// The environment without a display (the tool must not need one), with a runtime folder of its own
// in the workspace (without one Qt says so on stderr).
QProcessEnvironment environmentWithoutDisplay(const Workspace& ws);

// The base of the tests of the windows and of the data module: every test function gets new
// folders, message boxes answered from a script (so no box waits for a click) and its own data
// module. Call setUpStore() from init() and tearDownStore() from cleanup().
class StoreFixture : public QObject
{
    Q_OBJECT

protected:
    enum class Store
    {
        Open,  // Quelvaris.db opened in the work folder
        Closed // for a window that opens it itself
    };

    StoreFixture();
    ~StoreFixture() override;

    void setUpStore(Store store = Store::Open);
    void tearDownStore(); // the data module first, the folders last

    std::unique_ptr<Workspace> ws;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<DataModule> dm;
};

// The control of that objectName below root. A missing one stops the program: every check of a
// window without it would fail for that one reason.
template <class T = QWidget> T* control(const QObject* root, const char* name)
{
    T* c = root ? root->findChild<T*>(QLatin1String(name)) : nullptr;
    if (!c)
        qFatal("control %s not found", name);
    return c;
}

// Shows the window and waits until it is active, so keys and focus behave as for a user.
void showActive(QWidget& window);

// A key goes where the user's keys go: to the focused control of the window, else to the window.
void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Leaves the control with the focus the way a user does: with Tab.
void tab();

// Focuses the edit, empties it with the keys a user would press and types the text from the first
// position, where a masked edit starts taking digits.
void retype(QLineEdit* edit, const QString& text, Qt::FocusReason reason = Qt::OtherFocusReason);

// Runs f on the modal dialog of that objectName as soon as it shows, once; for dialogs that a
// command opens with exec(), which returns only when they close.
void whenModal(const QString& name, std::function<void(QWidget*)> f);

// The caption a screen reader gives a control: its accessible name, or for a combo box (whose name
// is its current text on Linux) the name of the label that labels it.
QStringList spokenCaptions(QWidget* control);
} // namespace TestSupport
