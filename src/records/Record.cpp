/*
 * Provides the shared steps of the record modules. currentRecord turns a dataset's current row
 * into a Record. exists tells whether a value is present in a column. insert registers a new row,
 * keeping the check, the code drawing and the post in one Transaction.
 */
#include "records/Record.h"

#include "core/AppError.h"
#include "store/Connection.h"
#include "store/Counters.h"
#include "store/DataModule.h"
#include "store/Query.h"

namespace Records {

Record currentRecord(const Query& dataset)
{
    Record record;
    const QStringList names = dataset.fieldNames();
    // Names and values are paired by column index.
    for (int i = 0; i < names.size(); ++i)
        record.insert(names.at(i), dataset.value(i));
    return record;
}

bool exists(Connection& connection, const QString& table, const QString& column, const QString& value)
{
    Query query(&connection);
    query.addLine(QStringLiteral("SELECT ") + column);
    query.addLine(QStringLiteral("  FROM ") + table);
    query.addLine(QStringLiteral(" WHERE ") + column + QStringLiteral(" = :") + column);
    query.setParam(column, value);
    query.open();
    return !query.isEmpty();
}

CheckResult insert(DataModule& data, const QString& table, const Record& values,
                   const std::function<CheckResult(const Record&)>& check,
                   const std::function<void(Query&)>& complete, QString* code)
{
    Record record = values;
    // A STATUS the caller supplied is kept as given, even when empty.
    if (!record.contains(QStringLiteral("STATUS")))
        record.insert(QStringLiteral("STATUS"), QStringLiteral("A"));
    // The check, the code and the row are one unit: a record another clerk registers at the same
    // moment is met by the check, and a refused or failed record spends no code.
    Transaction unit(data.connection);
    // A refusal returns before any row is appended and before commit.
    if (CheckResult refused = check(record))
        return refused;
    Query row(&data.connection);
    // "WHERE 1 = 0" opens the table's columns with no rows, so append starts a fresh row without
    // reading existing ones.
    row.setSql(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1 = 0"));
    row.open();
    row.append();
    for (auto it = record.begin(); it != record.end(); ++it)
        row.field(it.key()).setValue(it.value());
    // complete runs before the code is drawn; for a bill, COD_SACADO is filled first.
    if (complete)
        complete(row);
    takeNextCode(data, table, row);
    // The code column is "COD_" plus the table name; for TITULO that is COD_TITULO.
    const QString drawn = row.field(QStringLiteral("COD_") + table).asString();
    row.post();
    unit.commit();
    // code is written only after commit returns, so a failed post or commit leaves it untouched.
    if (code)
        *code = drawn;
    return std::nullopt;
}

} // namespace Records
