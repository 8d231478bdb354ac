#pragma once

#include <QString>
#include <QVector>
#include <optional>

// Lists written out to a spreadsheet: .xlsx through libxlsxwriter in its constant-memory mode, or
// .csv the way a spreadsheet set to Portuguese opens it without asking (semicolons, UTF-8 with a
// BOM, decimal comma). Either file is written whole or not at all.
namespace Export {

// What a column holds decides how a spreadsheet gets it: dates as dates, amounts as numbers with
// a total under them, codes and document numbers as texts (a CNPJ keeps its leading zeros).
enum class Kind
{
    Text,
    Code,     // a number that names a record: sorted as a number, written as a text
    Document, // CPF/CNPJ, bill and invoice numbers: text everywhere
    Date,     // "dd/mm/yyyy"
    Amount,   // "1.234,56" or "1234,56"
};

struct Column
{
    QString caption;
    Kind kind = Kind::Text;
};

// A table to write: its columns and its cells as the user sees them, read row after row once, so
// that a list of any length is written without being copied.
class Table
{
public:
    virtual ~Table() = default;
    virtual QVector<Column> columns() const = 0;
    virtual int rowCount() const = 0;
    virtual QString cell(int row, int column) const = 0;
};

enum class Format
{
    Xlsx,
    Csv
};

// The format a file name asks for by its suffix (any case); empty for another suffix.
std::optional<Format> formatOf(const QString& path);

// Both throw AppError "Não foi possível gravar o arquivo <path>: <reason>" and leave any file at
// path as it was.
void writeXlsx(const QString& path, const Table& table);
void writeCsv(const QString& path, const Table& table);
void write(const QString& path, const Table& table, Format format);

// A CSV field: quoted when it holds a separator, a quote or a line break.
QString csvField(const QString& text);

} // namespace Export
