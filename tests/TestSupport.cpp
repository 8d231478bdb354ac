#include "TestSupport.h"

#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "store/DataModule.h"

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

Workspace::Workspace() : m_previousCwd(QDir::currentPath())
{
    QDir::setCurrent(m_work.path());
    Paths::setAppDir(m_app.path());
}

Workspace::~Workspace()
{
    QDir::setCurrent(m_previousCwd);
    Paths::setAppDir(QString());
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
