#include "store/Statement.h"

#include "store/Connection.h"

#include <sqlite3.h>
#include <utility>

namespace {

QString utf8OrEmpty(const char* p)
{
    return p ? QString::fromUtf8(p) : QString();
}

} // namespace

Statement::Statement(Connection& connection, const QString& sql) : Statement(connection.handle(), sql)
{}

Statement::Statement(sqlite3* db, const QString& sql) : m_db(db)
{
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_st, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(m_st);
        m_st = nullptr;
        throw StoreError(msg);
    }
}

Statement::~Statement()
{
    finalize();
}

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_st(std::exchange(other.m_st, nullptr))
{}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        finalize();
        m_db = std::exchange(other.m_db, nullptr);
        m_st = std::exchange(other.m_st, nullptr);
    }
    return *this;
}

void Statement::finalize()
{
    sqlite3_finalize(m_st);
    m_st = nullptr;
}

void Statement::fail() const
{
    throw StoreError(QString::fromUtf8(sqlite3_errmsg(m_db)));
}

int Statement::parameterCount() const
{
    return sqlite3_bind_parameter_count(m_st);
}

QString Statement::parameterName(int index) const
{
    QString name = utf8OrEmpty(sqlite3_bind_parameter_name(m_st, index));
    if (!name.isEmpty())
        name.remove(0, 1);
    return name;
}

void Statement::bind(int index, const QString& value)
{
    if (value.isNull())
        bindNull(index);
    else
        bindText(index, value);
}

void Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_st, index) != SQLITE_OK)
        fail();
}

void Statement::bindText(int index, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    // Never a null pointer: SQLite would bind NULL for it, and an empty text is not NULL.
    const char* p = utf8.isNull() ? "" : utf8.constData();
    if (sqlite3_bind_text(m_st, index, p, int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail();
}

bool Statement::bind(const QString& name, const QString& value)
{
    QString key = name;
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    bool found = false;
    const int n = parameterCount();
    for (int i = 1; i <= n; ++i) {
        if (parameterName(i).compare(key, Qt::CaseInsensitive) == 0) {
            bind(i, value);
            found = true;
        }
    }
    return found;
}

void Statement::bindAll(const QVariantList& values)
{
    const int n = parameterCount();
    for (int i = 1; i <= n && i <= values.size(); ++i) {
        const QVariant& v = values.at(i - 1);
        if (v.isNull())
            bindNull(i);
        else
            bindText(i, v.toString());
    }
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_st);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset(bool clearBindings)
{
    sqlite3_reset(m_st);
    if (clearBindings)
        sqlite3_clear_bindings(m_st);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_st);
}

QString Statement::columnName(int column) const
{
    return utf8OrEmpty(sqlite3_column_name(m_st, column));
}

bool Statement::columnIsNull(int column) const
{
    return sqlite3_column_type(m_st, column) == SQLITE_NULL;
}

QString Statement::columnText(int column) const
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_st, column));
    if (!p)
        return QString();
    return QString::fromUtf8(p, sqlite3_column_bytes(m_st, column));
}

qint64 Statement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_st, column);
}

QString Statement::columnTable(int column) const
{
    return utf8OrEmpty(sqlite3_column_table_name(m_st, column));
}

QString Statement::columnOrigin(int column) const
{
    return utf8OrEmpty(sqlite3_column_origin_name(m_st, column));
}

qint64 Statement::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Statement::changes() const
{
    return sqlite3_changes(m_db);
}
