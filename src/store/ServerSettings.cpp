/*
 * Reads and writes the [Banco] keys of the settings file and checks them before a connection is
 * tried. Values read are trimmed; a missing or non-numeric port becomes 5432, and an empty SSL key
 * keeps the default "prefer". The password is neither read nor written here.
 */
#include "store/ServerSettings.h"

#include "core/IniFile.h"
#include "core/Paths.h"

bool ServerSettings::isServer() const
{
    // Only "postgresql", in any case, is a server; any other type, empty included, is the local
    // file.
    return type.compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

QString ServerSettings::describe() const
{
    // For example host db1, port 5432 and database loja give "db1:5432/loja".
    return QStringLiteral("%1:%2/%3").arg(host).arg(port).arg(database);
}

QString ServerSettings::account() const
{
    return QStringLiteral("%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

ServerSettings ServerSettings::read()
{
    return readFrom(Paths::iniFile());
}

ServerSettings ServerSettings::readFrom(const QString& iniPath)
{
    ServerSettings s;
    const auto value = [&iniPath](const char* key) {
        return IniFile::read(iniPath, kSection, QLatin1String(key)).trimmed();
    };
    s.type = value("Tipo");
    s.host = value("Servidor");
    bool ok = false;
    const int port = value("Porta").toInt(&ok);
    // toInt fails on an empty text, so a missing Porta gives 5432; an out-of-range number is kept
    // here and rejected by problem().
    s.port = ok ? port : 5432;
    s.database = value("Nome");
    s.user = value("Usuario");
    // Lowercased so that "Require" passes the check in problem().
    const QString ssl = value("SSL").toLower();
    if (!ssl.isEmpty())
        s.ssl = ssl;
    return s;
}

// Each key is written, empty ones included; the password never is.
void ServerSettings::writeTo(const QString& iniPath) const
{
    IniFile::write(iniPath, kSection, QStringLiteral("Tipo"), type);
    IniFile::write(iniPath, kSection, QStringLiteral("Servidor"), host);
    IniFile::write(iniPath, kSection, QStringLiteral("Porta"), QString::number(port));
    IniFile::write(iniPath, kSection, QStringLiteral("Nome"), database);
    IniFile::write(iniPath, kSection, QStringLiteral("Usuario"), user);
    IniFile::write(iniPath, kSection, QStringLiteral("SSL"), ssl);
}

QString ServerSettings::problem() const
{
    // Settings for the local file need no fields, so they always pass.
    if (!isServer())
        return {};
    if (host.isEmpty())
        return QStringLiteral("Informe o Servidor do banco de dados em [Banco] no Quelvaris.ini.");
    if (port <= 0 || port > 65535)
        return QStringLiteral("A Porta do banco de dados deve estar entre 1 e 65535.");
    if (database.isEmpty())
        return QStringLiteral("Informe o Nome do banco de dados em [Banco] no Quelvaris.ini.");
    if (user.isEmpty())
        return QStringLiteral("Informe o Usuario do banco de dados em [Banco] no Quelvaris.ini.");
    // ssl holds the lowercased value read, or "prefer" when the key was empty.
    if (ssl != QLatin1String("prefer") && ssl != QLatin1String("require") &&
        ssl != QLatin1String("verify-full"))
        return QStringLiteral("SSL do banco de dados deve ser prefer, require ou verify-full.");
    return {};
}
