#pragma once

#include "core/AppError.h"
#include "store/ServerSettings.h"
#include "store/StoreEngine.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
class Query;

// The one connection to the store: the Quelvaris.db file (SQLite) or the office's PostgreSQL
// server. Owns the engine; queries and statements borrow it.
class Connection
{
public:
    Connection() = default;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the store; a missing file is created with the four tables, one PARAMETROS row whose
    // counters hold "0" and an empty REMESSA. An existing file is never recreated: when it cannot
    // be opened or is not a store, StoreError carries SQLite's text.
    void open(const QString& path);
    // Opens the store on the server of settings (see PgEngine::connect); password is asked when the
    // server wants one the settings do not carry or refuses the one given.
    void openServer(const ServerSettings& settings, const ServerPasswordSource& password = {});
    // Closes the queries on the connection too: their results belong to the store that was open.
    void close();
    bool isOpen() const { return m_engine != nullptr; }
    bool isServer() const;
    // The store file, or "servidor:porta/banco" for a server.
    QString path() const { return m_path; }
    StoreEngine& engine() const;

    // Builds a new, empty store at path (the schema and the first rows) in one step: the file
    // appears only when it is complete. Fails when the file exists.
    static void createStore(const QString& path);
    // The statements that create the four tables, for tools that build a store themselves.
    static QStringList schemaStatements();
    static QStringList tableColumns(const QString& table);
    // Code columns sort as numbers (SQLite's INTEGER affinity); every value is exchanged as text.
    static bool isCodeColumn(const QString& table, const QString& column);
    // The index opening makes of the active bills, whole: reading them through it gives them in
    // its order, not the table's (Query::setTableOrder).
    static const char* const kActiveBillsIndex;
    // The indexes opening makes (see open()). A bulk load drops them first and makes them again at
    // its end: one build from the loaded rows costs less than keeping them row by row.
    void makeReadingIndexes();
    void dropReadingIndexes();

    // Runs one statement with positional (?) or named (:name) parameters, bound, never pasted;
    // answers the rows it wrote.
    int exec(const QString& sql, const QVariantList& params = {});
    // Reads the first column of the first row as text, null when there is no row.
    QString scalar(const QString& sql, const QVariantList& params = {});

    // BEGIN IMMEDIATE / COMMIT / ROLLBACK. Nested begins are counted; only the outermost acts.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    // The SQLite handle of a store file; throws on a server.
    sqlite3* handle() const;

private:
    friend class Query; // queries tell their connection they exist and are gone

    std::unique_ptr<StoreEngine> m_engine;
    QString m_path;
    int m_depth = 0;
    bool m_rollbackOnly = false;
    QList<Query*> m_queries;
};

// Commits on commit(), rolls back when left without it (an exception on the way out).
class Transaction
{
public:
    explicit Transaction(Connection& c) : m_c(c) { m_c.begin(); }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_c.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_c.commit();
        m_done = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& m_c;
    bool m_done = false;
};
