#pragma once

#include "store/QueryRow.h"
#include "store/SqlShape.h"

#include <QString>
#include <QVariantList>
#include <QVector>

// The statements that write a posted row back to its table. A row is addressed by its row identity
// (the rowid), never by matching its values, so a row that another user changed or two rows that
// look alike are never mistaken for it. Only the columns that come from the table are written.
namespace RowWriteBack {

// A statement and the values it binds in order; no statement when there is nothing to write.
struct Write
{
    QString sql;
    QVariantList values;
};

// A new row: its non-null columns, or a row of the defaults when it has none.
Write insertRow(const QString& table, const QVector<ResultColumn>& columns, const QueryRow& row);
// An edited row: the columns that differ from saved (the row as it was read); nothing when none do.
// The row is written only while its table's columns still hold what saved holds, so a row another
// user changed since it was read is left as that user wrote it (the statement writes no row).
// Columns named in ownWrites (upper case) are kept by the program itself and change under any
// reader (the code counters): they are compared only when this write changes them.
Write updateRow(const QString& table, const QVector<ResultColumn>& columns, const QueryRow& saved,
                const QueryRow& row, qint64 rowId, const QStringList& ownWrites = {});
// Its one parameter is the rowid.
QString deleteStatement(const QString& table);
// Answers a row when the row of that rowid (its one parameter) is still in the table.
QString existsStatement(const QString& table);

} // namespace RowWriteBack
