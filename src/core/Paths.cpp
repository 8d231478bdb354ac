#include "core/Paths.h"

#include <QCoreApplication>
#include <QDir>

namespace {
// Set by tests (and tools) that keep the folders and the settings file somewhere else.
QString& appDirOverride()
{
    static QString dir;
    return dir;
}
} // namespace

namespace Paths {

QString appDir()
{
    const QString& dir = appDirOverride();
    if (!dir.isEmpty())
        return dir;
    return QCoreApplication::applicationDirPath();
}

void setAppDir(const QString& dir)
{
    appDirOverride() = dir.isEmpty() ? QString() : QDir::cleanPath(QDir(dir).absolutePath());
}

QString appFile(const QString& name)
{
    return QDir(appDir()).filePath(name);
}

QString iniFile()
{
    return appFile(QStringLiteral("Quelvaris.ini"));
}

QString pendentesDir()
{
    return appFile(QStringLiteral("Pendentes"));
}

QString enviadosDir()
{
    return appFile(QStringLiteral("Enviados"));
}

QString remessaDir()
{
    return appFile(QStringLiteral("Remessa"));
}

QString storeFile()
{
    return QDir::current().absoluteFilePath(QStringLiteral("Quelvaris.db"));
}

QString workbookFile()
{
    return QDir::current().absoluteFilePath(QStringLiteral("Quelvaris.xls"));
}

} // namespace Paths
