#pragma once

#include <QString>
#include <QStringList>

// The program's statements are written for SQLite; the server reads them through this rewrite, so
// the layers above keep one text for both engines.
namespace PgDialect {

// The column of ours that holds a row's identity on the server (SQLite's rowid): it has a default,
// so rows written by other programs get one too, and it never appears in a result.
inline constexpr const char* kRowIdColumn = "quelvaris_id";

struct Translated
{
    QString sql;
    QStringList parameters;    // one per $n, in order: the name without ':', empty for a '?'
    bool returnsRowId = false; // an INSERT into one of the store's tables, answering the new id
};

// ":NAME" and "?" become $n (a name used twice is one parameter); rowid and _rowid_ the identity
// column (named rowid when selected bare); a double-quoted word that names no table or column of
// the store a text literal (SQLite reads it so); temp. pg_temp.; format() and isdate() the
// store's own functions; a unary + before a column (an index hint) goes; INSERT OR IGNORE becomes
// ON CONFLICT DO NOTHING; ORDER BY puts NULL where SQLite does; and a SELECT of one table without
// ORDER BY reads its rows in the order they were added, as SQLite gives them.
Translated translate(const QString& sql);

// True for a statement that only reads (a SELECT): sending it again changes nothing.
bool isRead(const QString& sql);

// The four tables of the store and their columns, by which a double-quoted word is told apart.
bool isStoreIdentifier(const QString& word);
bool isStoreTable(const QString& word);

} // namespace PgDialect
