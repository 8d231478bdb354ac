/*
 * Decides where the program's folders, settings file and store live. It works from the
 * executable's folder, the compiled-in installation folders, QUELVARIS_PASTA and the home folder.
 * current() gathers that situation, decide() turns it into a Layout without touching files, and
 * layout() caches the result in a function-local static once the application object exists. Every
 * path getter goes through appDir() or the store folder, so setAppDir() and setLayout() move them
 * together. prepare() creates the per-user folder when the layout asks for one.
 */
#include "core/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <optional>

#ifndef QUELVARIS_INSTALLED_BINDIRS
// A list separated by '|'; empty by default, which leaves only an unwritable folder to mark an
// installed copy.
#define QUELVARIS_INSTALLED_BINDIRS ""
#endif

namespace {
// Set by tests (and tools) that keep the folders and the settings file somewhere else.
QString& appDirOverride()
{
    static QString dir;
    return dir;
}

std::optional<Paths::Layout>& chosen()
{
    static std::optional<Paths::Layout> layout;
    return layout;
}

// The same folder whatever way it is written: links resolved when it exists.
QString sameFolder(const QString& dir)
{
    if (dir.isEmpty())
        return QString();
    const QFileInfo info(dir);
    const QString canonical = info.canonicalFilePath();
    // A folder that does not exist has no canonical path and falls back to its absolute one.
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

const QString kFolderName = QStringLiteral("Quelvaris");
} // namespace

namespace Paths {

Situation current()
{
    Situation s;
    if (QCoreApplication::instance())
        s.exeDir = QCoreApplication::applicationDirPath();
    // An unknown executable folder counts as writable, so decide keeps the layout beside the
    // executable with an empty appDir.
    s.exeDirWritable = s.exeDir.isEmpty() || QFileInfo(s.exeDir).isWritable();
    s.installedBinDirs =
        QString::fromUtf8(QUELVARIS_INSTALLED_BINDIRS).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    s.folderVariable = qEnvironmentVariable("QUELVARIS_PASTA");
    s.homeDir = QDir::homePath();
    return s;
}

Layout decide(const Situation& s)
{
    Layout l;
    const QString exeDir = sameFolder(s.exeDir);
    bool installed = !s.exeDirWritable;
    for (const QString& bin : s.installedBinDirs)
        installed = installed || (!exeDir.isEmpty() && sameFolder(bin) == exeDir);
    if (!installed) {
        // storeDir stays empty here, so the store goes to the working directory.
        l.appDir = s.exeDir.isEmpty() ? QString() : QDir::cleanPath(s.exeDir);
        return l;
    }
    // A relative name would change with the working directory; it is read from the home folder.
    QString named = s.folderVariable.trimmed();
    // "~/Dados" written where no shell expands it.
    if (named.startsWith(QLatin1String("~/")))
        named = named.mid(2);
    const QDir home(s.homeDir);
    l.perUser = true;
    // An absolute name is kept as given; a relative one is taken from the home folder.
    l.appDir = QDir::cleanPath(named.isEmpty() ? home.filePath(kFolderName) : home.absoluteFilePath(named));
    l.storeDir = l.appDir;
    return l;
}

Layout layout()
{
    std::optional<Layout>& l = chosen();
    if (l)
        return *l;
    // Before the application object exists the executable is not known yet: nothing is fixed.
    if (!QCoreApplication::instance())
        return decide(current());
    // Cached only here; later calls return this layout until setLayout.
    l = decide(current());
    return *l;
}

void setLayout(const Layout& l)
{
    if (l.appDir.isEmpty())
        chosen().reset();
    else
        chosen() = l;
}

QString prepare()
{
    const Layout l = layout();
    // Nothing is created beside the executable, nor when the folder already exists.
    if (!l.perUser || QFileInfo(l.appDir).isDir())
        return QString();
    if (!QDir().mkpath(l.appDir))
        return QStringLiteral("Não foi possível criar a pasta dos dados %1.")
            .arg(QDir::toNativeSeparators(l.appDir));
    return QString();
}

QString dataDir()
{
    return appDir();
}

QString appDir()
{
    const QString& dir = appDirOverride();
    if (!dir.isEmpty())
        return dir;
    return layout().appDir;
}

void setAppDir(const QString& dir)
{
    // A relative folder is resolved against the working directory at the moment of the call.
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

namespace {
QString storeFolderFile(const QString& name)
{
    const QString dir = layout().storeDir;
    // Resolved at each call, so a change of working directory moves the store when storeDir is
    // empty.
    return dir.isEmpty() ? QDir::current().absoluteFilePath(name) : QDir(dir).absoluteFilePath(name);
}
} // namespace

QString storeFile()
{
    return storeFolderFile(QStringLiteral("Quelvaris.db"));
}

QString workbookFile()
{
    return storeFolderFile(QStringLiteral("Quelvaris.xls"));
}

} // namespace Paths
