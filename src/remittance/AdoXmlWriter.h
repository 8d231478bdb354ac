#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class Query;

// The XML persistence format of ADO record sets, as the factoring firm's importer loads it: the
// schema of every column as a 255-character Unicode text, then one z:row per record. UTF-8 without
// a byte-order mark or declaration, CR LF line ends, single-quoted attributes.
namespace AdoXml {

struct Column
{
    QString name;       // as the result names it
    QString baseTable;  // table it comes from; empty for an expression
    QString baseColumn; // column name in that table
};

// A column name that is not a plain XML name, or that repeats an earlier one in any case, is
// written as "c" + its 0-based position, with the real name in rs:name; so is a plain name that
// would meet one of those "cN" names. Empty when plain.
QStringList attributeNames(const QStringList& columnNames);

// An attribute value: quotes, "&", "<" and ">" and TAB, CR and LF as character references; other
// characters XML cannot hold (control characters, U+FFFE, U+FFFF, broken surrogates) as a space.
QByteArray escape(const QString& value);

// The document in pieces, for writing it as it is produced: the head up to <rs:data> (attributes
// receives, per column, the text a value is written after: " NAME='"), then per row the start, each
// non-null value and the end, then the tail. A value is its UTF-8 bytes, escaped as escape() does.
QByteArray head(const QVector<Column>& columns, QVector<QByteArray>& attributes);
void appendRowStart(QByteArray& out);
void appendValue(QByteArray& out, const QByteArray& attribute, const char* utf8, qsizetype size);
void appendRowEnd(QByteArray& out);
QByteArray tail();
// escape() of the text these UTF-8 bytes hold, appended to out.
void appendEscapedUtf8(QByteArray& out, const char* utf8, qsizetype size);

// The whole document. rows hold one text per column; a null text is written as an absent attribute.
QByteArray document(const QVector<Column>& columns, const QVector<QVector<QString>>& rows);
// The document for an open query: its columns with their base tables, and its visible rows.
QByteArray document(const Query& q);

} // namespace AdoXml

// Saves an open query's result to path, as an ADO record set saves itself: a name ending ".xml" in
// any case is written in the XML format above. The file is replaced as a whole (WholeFile::write): a
// failure leaves the earlier file, or none, and throws AppError. Other names throw AppError.
void saveQueryResult(Query& q, const QString& path);
