#pragma once

#include "core/AppError.h"

#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <memory>

class Connection;
class StatementBackend;

// One prepared SQL statement of the store's engine, finalized when it goes. Values go in and come
// out as text, as the store keeps them; a null QString binds and reads as NULL. Every failure
// throws StoreError with the engine's own text.
class Statement
{
public:
    Statement(Connection& connection, const QString& sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, as in the SQL text.
    int parameterCount() const;
    // The parameter's name without its leading ':', '@' or '$'; empty for a positional '?'.
    QString parameterName(int index) const;
    void bind(int index, const QString& value);
    void bindNull(int index);
    void bindText(int index, const QString& value); // a null QString binds an empty text
    // Binds every parameter called name (any case, without the leading ':'); false when none is.
    bool bind(const QString& name, const QString& value);
    // Binds values in order to the first parameters; a null QVariant binds NULL, any other the
    // value's text.
    void bindAll(const QVariantList& values);

    // Runs one step: true when a row is ready to read, false when the statement is done.
    bool step();
    // Steps to the end, for statements that return no rows.
    void run();
    // Ready to run again with the same bindings; clears them too when asked.
    void reset(bool clearBindings = false);

    int columnCount() const;
    QString columnName(int column) const;
    bool columnIsNull(int column) const;
    // The column of the current row as text; a null QString for NULL.
    QString columnText(int column) const;
    qint64 columnInt64(int column) const;
    // The column's UTF-8 bytes, valid until the next step; null for NULL.
    QByteArrayView columnUtf8(int column) const;
    // Where a result column comes from: its table and its name there, both empty for an expression.
    QString columnTable(int column) const;
    QString columnOrigin(int column) const;

    // The row identity of the row the last INSERT through this statement added.
    qint64 lastInsertRowId() const;
    // The rows the last run of this statement wrote.
    int changes() const;

    void finalize();

private:
    StatementBackend& backend() const;
    std::unique_ptr<StatementBackend> m_st;
};
