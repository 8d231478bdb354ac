#pragma once

#include "store/ServerSettings.h"
#include "store/StoreEngine.h"

#include <QHash>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

struct pg_conn;
struct pg_result;

// The shared store of an office on a PostgreSQL server, through libpq. Statements are the
// program's SQLite texts read through PgDialect; every writing unit takes one lock of the
// database first, so units run one after another as SQLite's BEGIN IMMEDIATE makes them.
class PgEngine : public StoreEngine
{
public:
    using PasswordSource = ServerPasswordSource;

    // Connects (10 s at most) and makes the store's tables in an empty database; a database that
    // holds other tables is refused and left as it is. Throws StoreConnectionError when the server
    // cannot be reached, StoreError when the database is no store.
    static std::unique_ptr<PgEngine> connect(const ServerSettings& settings, const PasswordSource& ask = {});
    // Connects without looking at the tables: for the settings window's test and for tools.
    static std::unique_ptr<PgEngine> connectOnly(const ServerSettings& settings,
                                                 const PasswordSource& ask = {});
    ~PgEngine() override;
    PgEngine(const PgEngine&) = delete;
    PgEngine& operator=(const PgEngine&) = delete;

    Kind kind() const override { return Kind::Postgres; }
    std::unique_ptr<StatementBackend> prepare(const QString& sql) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return m_inTransaction; }

    const ServerSettings& settings() const { return m_settings; }
    // The user tables of the database (lower case, as the server keeps them).
    QStringList tables();
    // The server's version as it says it ("15.4").
    QString serverVersion() const;
    // Makes the store in an empty database, or checks that the database holds one.
    void ensureStore();

    // For the statements of this engine.
    struct Columns
    {
        QVector<int> field; // the server's field of each column shown (the identity column is not)
        QStringList names;
        QVector<unsigned> tables;
        QVector<int> attributes;
    };
    Columns columnsOf(const pg_result* result) const;
    const Columns& describe(const QString& sql);
    pg_result* execute(const QString& sql, const QVector<QByteArray>& values, const QVector<bool>& nulls);
    // A statement whose rows are read one by one as the server sends them, so that the whole
    // result is never held at once (a Query keeps its rows once, a RowCursor none). Before the
    // connection runs anything else, the rows still coming are handed to their stream whole.
    class RowStream
    {
    public:
        virtual void keep(const QList<pg_result*>& rest) = 0;

    protected:
        ~RowStream() = default;
    };
    void sendRows(const QString& sql, const QVector<QByteArray>& values, const QVector<bool>& nulls,
                  RowStream* stream);
    // The stream's next result as the server sends it (a row, then the end); null once it is over or
    // the rest was handed over. Throws on an error, the connection left free.
    pg_result* nextRow(RowStream* stream);
    [[noreturn]] void fail(pg_result* result);
    QString tableName(unsigned oid);
    QString attributeName(unsigned oid, int attribute);
    // Runs a text of one or more statements as it is (no rewrite), for the schema and units.
    void run(const QByteArray& sql);

    // The texts the user reads.
    static QString lostText(const QString& detail);
    static QString unreachableText(const ServerSettings& settings, const QString& detail);
    static QString busyText();

private:
    explicit PgEngine(const ServerSettings& settings) : m_settings(settings) {}
    void open(const PasswordSource& ask);
    void ensureConnected();
    // Hands the rows still coming to their stream: the connection is free for a new command.
    void settle();
    // Outside a unit, on a connection found closed: frees failed and connects again (throwing when
    // the server cannot be reached). False, touching nothing, in any other case.
    bool reconnectAfterLoss(pg_result* failed);
    void loadTable(unsigned oid);

    ServerSettings m_settings;
    pg_conn* m_conn = nullptr;
    bool m_inTransaction = false;
    RowStream* m_stream = nullptr;
    // What the stream sent, to send again once on a new connection when its first answer says that
    // the old one had closed since the last action.
    struct Sent
    {
        QByteArray text;
        QVector<QByteArray> values;
        QVector<bool> nulls;
        bool answered = false;
    } m_sent;
    bool sendStream();
    QHash<QString, Columns> m_described;
    struct Table
    {
        QString name;
        QHash<int, QString> attributes;
    };
    QHash<unsigned, Table> m_tables;
};
