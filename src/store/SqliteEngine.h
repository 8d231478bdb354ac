#pragma once

#include "store/StoreEngine.h"

#include <memory>

struct sqlite3;

// The store file of one PC through SQLite's C API.
class SqliteEngine : public StoreEngine
{
public:
    // Takes the open handle; closes it when it goes.
    explicit SqliteEngine(sqlite3* db);
    ~SqliteEngine() override;
    SqliteEngine(const SqliteEngine&) = delete;
    SqliteEngine& operator=(const SqliteEngine&) = delete;

    Kind kind() const override { return Kind::Sqlite; }
    std::unique_ptr<StatementBackend> prepare(const QString& sql) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;

    sqlite3* handle() const { return m_db; }

    // The path as SQLite reads it: UTF-8 on every system (the local 8-bit code page of a Windows
    // machine would lose a folder named "João"). A connection is used by one thread at a time (the
    // background runner lends it to its worker while the window only paints), so SQLite's own
    // locking on every call (the serialized mode) is not needed.
    static int openHandle(const QString& path, int flags, sqlite3** db);
    // SQLite's text for a failed open.
    static QString openError(sqlite3* db, int rc);

    struct StatementCache;

private:
    void run(const char* sql);
    sqlite3* m_db;
    std::shared_ptr<StatementCache> m_cache;
};
