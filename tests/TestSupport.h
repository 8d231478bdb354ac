#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

// Shared test fixture: pins the locale and font, and gives each test a temporary working folder
// (where Quelvaris.db lives) and a temporary application folder (folders and Quelvaris.ini).
namespace TestSupport {
void initEnvironment(); // call from initTestCase(): pt_BR default locale, fixed font

class Workspace
{
public:
    Workspace();  // makes both folders and switches to them
    ~Workspace(); // restores the previous working folder and application folder
    QString workDir() const { return m_work.path(); }
    QString appDir() const { return m_app.path(); }
    QString workFile(const QString& name) const { return m_work.filePath(name); }
    QString appFile(const QString& name) const { return m_app.filePath(name); }

private:
    QTemporaryDir m_work;
    QTemporaryDir m_app;
    QString m_previousCwd;
};
} // namespace TestSupport
