#pragma once

#include <QString>
#include <QStringList>

// Where the program keeps its files.
//
// A copy run from a folder of its own (the build, the tests, a Windows folder) keeps the folders and
// the settings file beside the executable and the store in the working directory. An installed copy
// (its executable in a system binary folder such as /usr/bin, or in one this user cannot write)
// never writes beside the executable: the folders, the settings file, the store and the legacy
// workbook all live in one per-user data folder, ~/Quelvaris unless QUELVARIS_PASTA names another,
// whatever the working directory. Tests point the application folder elsewhere.
namespace Paths {

// What decides the layout, gathered from the process (see current()) or given by tests.
struct Situation
{
    QString exeDir;               // the executable's folder
    bool exeDirWritable = true;   // whether this user may write into it
    QStringList installedBinDirs; // where an installation puts the executables
    QString folderVariable;       // the value of QUELVARIS_PASTA, empty when unset
    QString homeDir;
};

struct Layout
{
    bool perUser = false;
    QString appDir;   // folders and Quelvaris.ini, without trailing separator
    QString storeDir; // Quelvaris.db and Quelvaris.xls; empty: the working directory
};

// The process's own situation: its executable, the compiled-in installation folders, the environment.
Situation current();
// The layout for a situation; no file is touched.
Layout decide(const Situation& s);

// Decides for this process (once) and creates the per-user folder when the layout asks for one.
// Answers a message in Portuguese when that folder cannot be created; empty when all is well.
QString prepare();
// The layout in use: decided on first use from current() unless prepare() or setLayout() came first.
Layout layout();
// Replaces the layout in use (tests); an empty appDir decides again from the process.
void setLayout(const Layout& l);
// The folder shown to the user as the one holding the data: the per-user folder, or the
// executable's folder for a copy run from its own.
QString dataDir();

QString appDir();                     // without trailing separator
void setAppDir(const QString& dir);   // empty restores the layout's folder
QString appFile(const QString& name); // appDir() + "/" + name
QString iniFile();                    // Quelvaris.ini in appDir()
QString pendentesDir();
QString enviadosDir();
QString remessaDir();
QString storeFile();    // Quelvaris.db in the store folder (absolute path)
QString workbookFile(); // Quelvaris.xls beside the store (absolute path)
} // namespace Paths
