#pragma once

#include <QString>

#include <optional>

struct FtpSettings;

// The FTP password in the system's credential store (Secret Service on Linux, Credential Manager
// on Windows) through QtKeychain. Nothing here writes a password anywhere else. Call from a thread
// with an event loop (the user-interface thread, or the command line's main thread).
class PasswordStore
{
public:
    struct Lookup
    {
        bool available = false;          // a credential store answered
        std::optional<QString> password; // the stored password, when there is one
        QString error;                   // why no store answered
    };

    virtual ~PasswordStore() = default;
    virtual Lookup read(const QString& account) = 0;
    // False, with the reason in error, when the store did not keep it.
    virtual bool write(const QString& account, const QString& password, QString* error) = 0;
    virtual void remove(const QString& account) = 0;

    // One entry per server and user, so a changed setting never sends another server's password.
    static QString accountFor(const FtpSettings& settings);

    static PasswordStore& instance();              // the system's store unless another was installed
    static void setInstance(PasswordStore* store); // tests; null restores the system's store
};

class SystemPasswordStore : public PasswordStore
{
public:
    static inline const QString kService = QStringLiteral("Quelvaris FTP");

    Lookup read(const QString& account) override;
    bool write(const QString& account, const QString& password, QString* error) override;
    void remove(const QString& account) override;
};
