#pragma once

#include "net/PasswordStore.h"

#include <QHash>

// A credential store held in memory, so tests choose whether it works, what it holds and whether it
// keeps what is written, without the system's keyring.
class MemoryPasswordStore : public PasswordStore
{
public:
    bool available = true;
    bool keeps = true; // false: a write fails as a full or locked store does
    QHash<QString, QString> entries;
    int reads = 0;

    Lookup read(const QString& account) override
    {
        ++reads;
        Lookup l;
        l.available = available;
        if (!available)
            l.error = QStringLiteral("o cofre de senhas do sistema não respondeu");
        else if (entries.contains(account))
            l.password = entries.value(account);
        return l;
    }
    bool write(const QString& account, const QString& password, QString* error) override
    {
        if (!available || !keeps) {
            *error = QStringLiteral("cofre bloqueado");
            return false;
        }
        entries.insert(account, password);
        return true;
    }
    void remove(const QString& account) override { entries.remove(account); }
};
