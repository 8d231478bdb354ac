#pragma once

#include <QString>

// Where the program keeps its files. The folders and the settings file sit beside the executable;
// the store sits in the working directory. Tests point the application folder elsewhere.
namespace Paths {
QString appDir();                     // without trailing separator
void setAppDir(const QString& dir);   // empty restores the executable's folder
QString appFile(const QString& name); // appDir() + "/" + name
QString iniFile();                    // Quelvaris.ini beside the executable
QString pendentesDir();
QString enviadosDir();
QString remessaDir();
QString storeFile();    // Quelvaris.db in the current working directory (absolute path)
QString workbookFile(); // Quelvaris.xls in the current working directory (absolute path)
} // namespace Paths
