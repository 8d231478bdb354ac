#pragma once

#include "core/AppError.h"

#include <QByteArrayView>
#include <QString>
#include <memory>

// The connection to the server went away, or could not be made: the user reads what happened in
// words that name the server and the connection. Nothing of an unfinished unit was kept.
class StoreConnectionError : public StoreError
{
public:
    using StoreError::StoreError;
};

// The one statement of an engine behind Statement. Indexes of parameters count from 1, of columns
// from 0; values go in and come out as UTF-8 text, NULL apart from an empty text.
class StatementBackend
{
public:
    virtual ~StatementBackend() = default;
    virtual int parameterCount() const = 0;
    virtual QString parameterName(int index) const = 0; // without ':'; empty for '?'
    virtual void bindNull(int index) = 0;
    virtual void bindText(int index, const QString& value) = 0;
    virtual bool step() = 0;
    virtual void reset(bool clearBindings) = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int column) const = 0;
    virtual QByteArrayView columnUtf8(int column) const = 0; // null view for NULL
    virtual qint64 columnInt64(int column) const = 0;
    virtual QString columnTable(int column) const = 0;
    virtual QString columnOrigin(int column) const = 0;
    virtual qint64 lastInsertRowId() const = 0;
    virtual int changes() const = 0;
};

// Where the store lives: the SQLite file of one PC or a PostgreSQL server. Connection keeps the
// nesting of transactions; the engine runs the outermost begin, commit and rollback.
class StoreEngine
{
public:
    enum class Kind
    {
        Sqlite,
        Postgres
    };
    virtual ~StoreEngine() = default;
    virtual Kind kind() const = 0;
    virtual std::unique_ptr<StatementBackend> prepare(const QString& sql) = 0;
    // A statement that changes the tables' shape: what an engine keeps about statements prepared
    // before may describe the old shape.
    static bool changesSchema(const QString& sql)
    {
        const QString head = sql.trimmed().left(6).toUpper();
        return head.startsWith(QLatin1String("CREATE")) || head.startsWith(QLatin1String("ALTER")) ||
               head.startsWith(QLatin1String("DROP"));
    }
    // Begins a unit that no other program's writing unit runs beside (SQLite's BEGIN IMMEDIATE).
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Still inside a unit on the engine's side (an engine may end one by itself on an error).
    virtual bool inTransaction() const = 0;
};
