#include "TestSupport.h"

#include "Locale.h"
#include "Paths.h"

#include <QFont>
#include <QGuiApplication>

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

} // namespace TestSupport
