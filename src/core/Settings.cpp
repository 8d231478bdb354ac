/*
 * Reads the settings file and folder listings, finding the file through Paths so reads follow
 * setAppDir() and the layout.
 */
#include "core/Settings.h"

#include "core/IniFile.h"
#include "core/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace Settings {

QString read(const QString& section, const QString& key)
{
    return IniFile::read(Paths::iniFile(), section, key);
}

QString logoFile(const QString& key)
{
    const QString path = read(QStringLiteral("Hambiente"), key);
    // A setting that names a folder or a missing file also gives empty.
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void listFolder(const QString& folder, QStringList& list)
{
    // Cleared first, so a missing folder leaves no stale entries.
    list.clear();
    const QDir dir(folder);
    // A QDir built from an empty path means the working directory, hence the explicit check.
    if (folder.isEmpty() || !dir.exists())
        return;
    // No QDir::Hidden and no QDir::System: those entries are not offered for transfer.
    list = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

} // namespace Settings
