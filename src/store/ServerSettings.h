#pragma once

#include <QString>
#include <functional>
#include <optional>

// The [Banco] section of Quelvaris.ini: which engine holds the store and, for a server, where.
// The password is never in the file.
struct ServerSettings
{
    static inline const QString kSection = QStringLiteral("Banco");
    static inline const char* const kPasswordVariable = "QUELVARIS_BANCO_SENHA";

    QString type; // "postgresql", or empty/"sqlite" for the Quelvaris.db file
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString ssl = QStringLiteral("prefer"); // prefer | require | verify-full
    QString password;                       // filled in for one connection, never saved here

    bool isServer() const;
    // What the user reads: "servidor:porta/banco".
    QString describe() const;
    // An account name for the credential store: one per server, database and user.
    QString account() const;

    // Read from the settings file beside the executable.
    static ServerSettings read();
    static ServerSettings readFrom(const QString& iniPath);
    void writeTo(const QString& iniPath) const;
    // The text of a field that cannot be used; empty when the settings can be tried.
    QString problem() const;
};

// Asked for the server's password when the server wants one the settings do not carry, and again,
// with the server's words in refusal, each time a connection with the given one fails; nothing or
// an empty text gives up.
using ServerPasswordSource =
    std::function<std::optional<QString>(const ServerSettings& settings, const QString& refusal)>;
