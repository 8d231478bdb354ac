#pragma once

#include <QString>
#include <QStringList>

// What the program reads of Quelvaris.ini and of its folders.
namespace Settings {

// The value of key in section of the settings file; empty when any of them is missing.
QString read(const QString& section, const QString& key);

// The file named by the setting Hambiente/key, or empty when the setting names no existing file
// (the picture itself is read in core/Picture.h, which needs Qt Gui).
QString logoFile(const QString& key);

// Fills list with the names of the folder's files and subfolders (hidden ones left out), sorted by
// name without regard to case; empty when the folder does not exist.
void listFolder(const QString& folder, QStringList& list);

} // namespace Settings
