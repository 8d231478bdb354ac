#pragma once

#include <QString>
#include <QVector>

class Statement;

// A column of a result: the name it goes by, and where it comes from.
struct ResultColumn
{
    QString name;   // as exposed (may be TABLE.COLUMN)
    QString origin; // column name in its table, empty for expressions
    QString table;  // table it comes from, empty for expressions
};

// What a SELECT reads, told from its text and its prepared statement: the columns and their tables,
// and whether its rows are rows of one table that a post can write back.
namespace SqlShape {

// The first count result columns of st (all of them when count is negative). In SELECT * over two
// tables, a column both have comes back as TABLE.COLUMN so the two can be told apart.
QVector<ResultColumn> resultColumns(const Statement& st, int count = -1);

// The table the columns come from when they all come from one (expressions aside); empty when
// none does or when they come from two.
QString singleTable(const QVector<ResultColumn>& columns);

// True when every result row is one row of its table, so a post can address it by rowid: no
// DISTINCT, no aggregate among the columns, no GROUP BY and no compound select.
bool rowsAreTableRows(const QString& sql);

// The statement with the rowid inserted as its first result column, called alias; empty when the
// text does not begin with SELECT.
QString withRowid(const QString& sql, const QString& alias);

} // namespace SqlShape
