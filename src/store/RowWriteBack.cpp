/*
 * Builds the INSERT, UPDATE, DELETE and existence statements for one table, each with '?' marks
 * and the values to bind in that order. A column belongs to the table only when it has an origin
 * and its table matches ignoring case, so expressions and other tables' columns are skipped. Cells
 * are bound as texts and NULL cells as null QVariants.
 */
#include "store/RowWriteBack.h"

#include <QStringList>

namespace {

// Double quotes make the name an SQL identifier, so a table or column named like a keyword still
// works.
QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

bool fromTable(const ResultColumn& c, const QString& table)
{
    return !c.origin.isEmpty() && c.table.compare(table, Qt::CaseInsensitive) == 0;
}

QVariant valueOf(const QueryRow& row, int i)
{
    return row.isNull(i) ? QVariant() : QVariant(row.at(i));
}

} // namespace

RowWriteBack::Write RowWriteBack::insertRow(const QString& table, const QVector<ResultColumn>& columns,
                                            const QueryRow& row)
{
    Write w;
    QStringList names;
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i) {
        // Columns and cells are matched by position; NULL cells are left out so the table's
        // defaults fill them.
        if (!fromTable(columns.at(i), table) || row.isNull(i))
            continue;
        names << quoted(columns.at(i).origin);
        marks << QStringLiteral("?");
        w.values << valueOf(row, i);
    }
    // With no column to set, the default-values form still adds one row.
    if (names.isEmpty())
        w.sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table));
    else
        w.sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(quoted(table), names.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    return w;
}

RowWriteBack::Write RowWriteBack::updateRow(const QString& table, const QVector<ResultColumn>& columns,
                                            const QueryRow& saved, const QueryRow& row, qint64 rowId,
                                            const QStringList& ownWrites)
{
    Write w;
    QStringList sets;
    QVector<bool> written(columns.size(), false);
    for (int i = 0; i < columns.size(); ++i) {
        if (!fromTable(columns.at(i), table))
            continue;
        // A column is unchanged only when text and NULL-ness both agree, so an empty text
        // replacing NULL is written; a column past the end of saved is always written.
        if (i < saved.size() && saved.at(i) == row.at(i) && saved.isNull(i) == row.isNull(i))
            continue;
        sets << quoted(columns.at(i).origin) + QStringLiteral(" = ?");
        w.values << valueOf(row, i);
        written[i] = true;
    }
    // A Write with no sql tells the caller there is nothing to post.
    if (sets.isEmpty())
        return {};
    QStringList same;
    QVariantList read;
    for (int i = 0; i < columns.size() && i < saved.size(); ++i) {
        if (!fromTable(columns.at(i), table))
            continue;
        // An ownWrites column not written here is not checked, so a counter another session moved
        // does not stop an edit of the row's other fields.
        if (!written.at(i) && ownWrites.contains(columns.at(i).origin.toUpper()))
            continue;
        // IS matches NULL to NULL, where = would never match a NULL.
        same << quoted(columns.at(i).origin) + QStringLiteral(" IS ?");
        read << valueOf(saved, i);
    }
    w.sql = QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_ = ?")
                .arg(quoted(table), sets.join(QLatin1String(", ")));
    // The rowid is bound after the SET values and before the IS values, the order of the '?' marks
    // in the text.
    w.values << QVariant(QString::number(rowId));
    if (!same.isEmpty()) {
        w.sql += QStringLiteral(" AND ") + same.join(QLatin1String(" AND "));
        w.values += read;
    }
    return w;
}

QString RowWriteBack::existsStatement(const QString& table)
{
    return QStringLiteral("SELECT 1 FROM %1 WHERE _rowid_ = ?").arg(quoted(table));
}

QString RowWriteBack::deleteStatement(const QString& table)
{
    return QStringLiteral("DELETE FROM %1 WHERE _rowid_ = ?").arg(quoted(table));
}
