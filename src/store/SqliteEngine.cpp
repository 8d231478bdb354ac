/*
 * Runs the store's SQL through SQLite's C API. The engine owns the open handle and hands out
 * SqliteStatement objects, which either prepare their text or take an idle prepared one from a
 * StatementCache that the engine and its statements share. A statement returned to the cache is
 * reset and unbound first. The engine's destructor empties the cache and nulls its handle before
 * closing, so statements that outlive it finalize themselves instead of being kept.
 */
#include "store/SqliteEngine.h"

#include <QHash>
#include <QVector>
#include <sqlite3.h>

// Statements that ran and were dropped, kept ready by their text: the same few statements are
// prepared thousands of times in an import or a generation, and parsing them is most of the work.
// Shared with the statements so that one dropped after its engine is finalized, not kept.
struct SqliteEngine::StatementCache
{
    // The cap counts all texts together, not each text: beyond it a returned statement is
    // finalized.
    static constexpr int kMaxIdle = 64;

    sqlite3* db = nullptr; // null once the engine is gone
    QHash<QString, QVector<sqlite3_stmt*>> idle;
    int idleCount = 0;

    // Answers null when nothing idle is kept under this exact text, and the caller then prepares
    // it anew.
    sqlite3_stmt* take(const QString& sql)
    {
        auto it = idle.find(sql);
        if (it == idle.end() || it->isEmpty())
            return nullptr;
        sqlite3_stmt* st = it->takeLast();
        --idleCount;
        return st;
    }
    void give(const QString& sql, sqlite3_stmt* st)
    {
        if (!db || idleCount >= kMaxIdle) {
            sqlite3_finalize(st);
            return;
        }
        // Resetting and unbinding here means a taken statement starts with no row pending and none
        // of its last values.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        idle[sql].append(st);
        ++idleCount;
    }
    void clear()
    {
        for (const QVector<sqlite3_stmt*>& list : std::as_const(idle))
            for (sqlite3_stmt* st : list)
                sqlite3_finalize(st);
        idle.clear();
        idleCount = 0;
    }
};

namespace {

QString utf8OrEmpty(const char* p)
{
    return p ? QString::fromUtf8(p) : QString();
}

class SqliteStatement : public StatementBackend
{
public:
    SqliteStatement(sqlite3* db, const QString& sql, std::shared_ptr<SqliteEngine::StatementCache> cache = {})
        : m_db(db), m_cache(std::move(cache)), m_sql(sql)
    {
        // A CREATE, ALTER or DROP first finalizes every idle statement, since they may describe
        // the old tables; the statement itself is then prepared fresh.
        if (m_cache) {
            if (StoreEngine::changesSchema(sql))
                m_cache->clear();
            else if ((m_st = m_cache->take(sql)))
                return;
        }
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_st, nullptr) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
            // sqlite3_finalize accepts null; because the constructor then throws, the destructor
            // never runs and nothing goes to the cache.
            sqlite3_finalize(m_st);
            m_st = nullptr;
            throw StoreError(msg);
        }
    }
    ~SqliteStatement() override
    {
        if (m_cache && m_st)
            m_cache->give(m_sql, m_st);
        else
            sqlite3_finalize(m_st);
    }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    int parameterCount() const override { return sqlite3_bind_parameter_count(m_st); }
    QString parameterName(int index) const override
    {
        // The first character is the prefix (':', '@' or '$'); a positional '?' has no name and
        // stays empty.
        QString name = utf8OrEmpty(sqlite3_bind_parameter_name(m_st, index));
        if (!name.isEmpty())
            name.remove(0, 1);
        return name;
    }
    void bindNull(int index) override
    {
        if (sqlite3_bind_null(m_st, index) != SQLITE_OK)
            fail();
    }
    void bindText(int index, const QString& value) override
    {
        const QByteArray utf8 = value.toUtf8();
        // Never a null pointer: SQLite would bind NULL for it, and an empty text is not NULL.
        const char* p = utf8.isNull() ? "" : utf8.constData();
        if (sqlite3_bind_text(m_st, index, p, int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            fail();
    }
    bool step() override
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW)
            return true;
        // Any result other than a row or done throws with SQLite's message for the handle.
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    void reset(bool clearBindings) override
    {
        sqlite3_reset(m_st);
        if (clearBindings)
            sqlite3_clear_bindings(m_st);
    }
    int columnCount() const override { return sqlite3_column_count(m_st); }
    QString columnName(int column) const override { return utf8OrEmpty(sqlite3_column_name(m_st, column)); }
    QByteArrayView columnUtf8(int column) const override
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
        // A NULL column gives a null pointer and so a null view, which Statement reads as NULL.
        if (!p)
            return {};
        return QByteArrayView(p, sqlite3_column_bytes(m_st, column));
    }
    qint64 columnInt64(int column) const override { return sqlite3_column_int64(m_st, column); }
    QString columnTable(int column) const override
    {
        return utf8OrEmpty(sqlite3_column_table_name(m_st, column));
    }
    QString columnOrigin(int column) const override
    {
        return utf8OrEmpty(sqlite3_column_origin_name(m_st, column));
    }
    qint64 lastInsertRowId() const override { return sqlite3_last_insert_rowid(m_db); }
    int changes() const override { return sqlite3_changes(m_db); }

private:
    [[noreturn]] void fail() const { throw StoreError(QString::fromUtf8(sqlite3_errmsg(m_db))); }

    sqlite3* m_db;
    std::shared_ptr<SqliteEngine::StatementCache> m_cache;
    QString m_sql;
    sqlite3_stmt* m_st = nullptr;
};

} // namespace

SqliteEngine::SqliteEngine(sqlite3* db) : m_db(db), m_cache(std::make_shared<StatementCache>())
{
    m_cache->db = db;
}

SqliteEngine::~SqliteEngine()
{
    // Order matters: idle statements are finalized while the handle is still open, and db is
    // nulled so statements still held elsewhere finalize on return; sqlite3_close_v2 defers the
    // real close until those are gone.
    m_cache->clear();
    m_cache->db = nullptr;
    sqlite3_close_v2(m_db);
}

int SqliteEngine::openHandle(const QString& path, int flags, sqlite3** db)
{
    return sqlite3_open_v2(path.toUtf8().constData(), db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
}

QString SqliteEngine::openError(sqlite3* db, int rc)
{
    // A null handle means SQLite could not allocate one, so only the result code can be described.
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
}

std::unique_ptr<StatementBackend> SqliteEngine::prepare(const QString& sql)
{
    return std::make_unique<SqliteStatement>(m_db, sql, m_cache);
}

void SqliteEngine::run(const char* sql)
{
    // Uncached temporary, stepped once and finalized at the end of the line; BEGIN, COMMIT and
    // ROLLBACK return no rows.
    SqliteStatement(m_db, QString::fromLatin1(sql)).step();
}

void SqliteEngine::begin()
{
    run("BEGIN IMMEDIATE");
}

void SqliteEngine::commit()
{
    run("COMMIT");
}

void SqliteEngine::rollback()
{
    // SQLite may already have rolled back by itself after an error, and a ROLLBACK with no
    // transaction open would fail and throw.
    if (inTransaction())
        run("ROLLBACK");
}

bool SqliteEngine::inTransaction() const
{
    return !sqlite3_get_autocommit(m_db);
}
