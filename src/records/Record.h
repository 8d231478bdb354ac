#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>

class Connection;
class DataModule;
class Query;

// A drawee or a bill as its columns' texts (column name -> value), whatever brought it: a window's
// pending row, an import.
using Record = QHash<QString, QString>;

// Why a record may not be stored: the message as the user reads it and the column at fault.
struct Refusal
{
    enum class Kind
    {
        Message, // a plain message
        Warning, // a warning under the caption "Aviso"; the value at fault is dropped
    };
    QString message;
    QString field;
    Kind kind = Kind::Message;

    bool operator==(const Refusal&) const = default;
};

// Empty when every check passed.
using CheckResult = std::optional<Refusal>;

namespace Records {

// The current row of dataset, every column by its name; empty texts when there is no row.
Record currentRecord(const Query& dataset);

// True when table has a row whose column equals value. table and column are the program's own
// names (never user text); value is bound. Throws StoreError when the store cannot answer: an error
// is never read as "not there".
bool exists(Connection& connection, const QString& table, const QString& column, const QString& value);

// Registers a new row of table: lets check refuse values; otherwise begins the row with values (a
// missing STATUS as active, "A"), lets complete fill what the rules derive, draws the code from the
// table's PARAMETROS counter (through the data module) and posts it. The code is drawn only for a
// record that passed, so a refused import spends none. code, when given, receives it.
CheckResult insert(DataModule& data, const QString& table, const Record& values,
                   const std::function<CheckResult(const Record&)>& check,
                   const std::function<void(Query&)>& complete, QString* code);

} // namespace Records
