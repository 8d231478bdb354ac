/*
 * Writes any Table to a .csv or .xlsx file. Both writers reserve a free side name first, fill that
 * file completely, and then give it the target's name through WholeFile::putInPlace. Any failure
 * in between removes the side file, so the target file is left untouched. The CSV path builds one
 * line at a time in a WholeFile::Writer buffer, which flushes in chunks. The XLSX path drives
 * libxlsxwriter through the Workbook holder and types each cell by its column's Kind. It adds a
 * bold total row with a SUM formula under the amount columns. Column widths are measured first,
 * from up to 1000 rows.
 */
#include "export/TableExport.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <xlsxwriter.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Never returns, so the fail lambda in writeXlsx also ends the export by throwing.
[[noreturn]] void cannotWrite(const QString& path, const QString& why)
{
    throw AppError(
        QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(QDir::toNativeSeparators(path), why));
}

// An amount as cents, or nothing when the cell is empty or no amount.
std::optional<qint64> amountOf(const QString& text)
{
    // Blank cells count as no amount, so they add nothing to a total and skip the parser.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    try {
        // A text the parser rejects becomes "no amount", so the cell is written as text and the
        // export goes on.
        return Locale::parseDisplayAmount(text);
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

QDate dateOf(const QString& text)
{
    // A null QDate tells writeXlsx to keep the cell as text.
    return Locale::isValidDate(text.trimmed()) ? Locale::parseDate(text.trimmed()) : QDate();
}

// Returns -1 when no column is an amount, and then writeXlsx writes no total row.
int firstAmountColumn(const QVector<Export::Column>& columns)
{
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).kind == Export::Kind::Amount)
            return c;
    return -1;
}

// Where the total row's caption goes: the first column that is no amount.
int totalCaptionColumn(const QVector<Export::Column>& columns)
{
    // Returns -1 when every column is an amount, and then the total row has no caption.
    for (int c = 0; c < columns.size(); ++c)
        if (columns.at(c).kind != Export::Kind::Amount)
            return c;
    return -1;
}

// Widths in characters from the captions and the first rows: enough for what a list usually holds
// without reading it twice.
QVector<double> columnWidths(const Export::Table& table, const QVector<Export::Column>& columns)
{
    // The sample limit keeps the width pass short. Rows past it are only read once, when written.
    constexpr int kSampleRows = 1000;
    QVector<double> widths(columns.size());
    for (int c = 0; c < columns.size(); ++c)
        widths[c] = columns.at(c).caption.size() * 1.15 + 2; // bold captions are wider
    const int rows = std::min(table.rowCount(), kSampleRows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            qsizetype chars = table.cell(r, c).size();
            if (columns.at(c).kind == Export::Kind::Amount)
                chars += 3; // thousands separators and two decimals the format may add
            widths[c] = std::max(widths.at(c), double(chars) + 2);
        }
    }
    for (int c = 0; c < columns.size(); ++c) {
        if (columns.at(c).kind == Export::Kind::Date)
            widths[c] = std::max(widths.at(c), 12.0);
        if (columns.at(c).kind == Export::Kind::Amount)
            widths[c] = std::max(widths.at(c), 14.0);
        // The clamp comes after the minimums, so 60 is the cap for every column and 6 the floor
        // for every column.
        widths[c] = std::clamp(widths.at(c), 6.0, 60.0);
    }
    return widths;
}

// Turns a 0-based column into spreadsheet letters in base 26 without a zero digit. Column 0 gives
// n=1 and "A". Column 25 gives "Z". Column 26 gives n=27, which yields 'A', then n=1, which
// prepends 'A', giving "AA".
QString columnLetters(int column)
{
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// Owns the workbook until it is closed, so that every way out of a failed export frees it.
class Workbook
{
public:
    // Constant-memory mode sends rows out as they are written. Its temporary files go in the side
    // file's folder, on the same disk as the target.
    Workbook(const QString& side) : m_side(side)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        // The folder's bytes live in a member because options.tmpdir only points at them.
        m_tmpdir = QFile::encodeName(QFileInfo(side).absolutePath());
        options.tmpdir = m_tmpdir.data();
        // This stays null when the library cannot create the workbook; writeXlsx checks get()
        // before any other call.
        m_book = workbook_new_opt(QFile::encodeName(side).constData(), &options);
    }
    // On an exception the workbook is still open, so it is closed here. The side file is then
    // removed, because m_closed is still false.
    ~Workbook()
    {
        if (m_book)
            workbook_close(m_book);
        if (!m_closed)
            QFile::remove(m_side);
    }
    lxw_workbook* get() const { return m_book; }
    // m_book is cleared even when closing fails, so the destructor never closes it twice. It still
    // removes the side file, because m_closed stays false.
    lxw_error close()
    {
        const lxw_error e = workbook_close(m_book);
        m_book = nullptr;
        m_closed = e == LXW_NO_ERROR;
        return e;
    }

private:
    QString m_side;
    QByteArray m_tmpdir;
    lxw_workbook* m_book = nullptr;
    bool m_closed = false;
};

} // namespace

// For example, "Lista.XLSX" gives Xlsx; a name with no suffix or another suffix gives nothing.
std::optional<Export::Format> Export::formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return Format::Xlsx;
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    return std::nullopt;
}

void Export::write(const QString& path, const Table& table, Format format)
{
    // Every format other than Xlsx goes to CSV.
    if (format == Format::Xlsx)
        writeXlsx(path, table);
    else
        writeCsv(path, table);
}

QString Export::csvField(const QString& text)
{
    // A comma needs no quotes, because the separator is a semicolon. For example, a"b becomes
    // "a""b".
    if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void Export::writeCsv(const QString& path, const Table& table)
{
    const QVector<Column> columns = table.columns();
    // The name is reserved before any writing, so two exports to one path never share a side file.
    const QString side = WholeFile::freeSideName(path);
    bool placed = false;
    {
        // The Writer lives in this inner block. An exception before finish() makes its destructor
        // remove the side file.
        WholeFile::Writer file(side, path);
        QByteArray& out = file.buffer();
        // The UTF-8 byte order mark, written once before the captions.
        out.append("\xEF\xBB\xBF");
        QString line;
        // Each finished line is encoded and appended whole. The buffer is offered for flushing
        // after every line, so it stays near one chunk.
        const auto endLine = [&] {
            line += QLatin1String("\r\n");
            out.append(line.toUtf8());
            line.clear();
            file.maybeFlush();
        };
        for (int c = 0; c < columns.size(); ++c)
            line += (c ? QLatin1String(";") : QLatin1String("")) + csvField(columns.at(c).caption);
        endLine();
        const int rows = table.rowCount();
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns.size(); ++c) {
                QString text = table.cell(r, c);
                // A spreadsheet in Portuguese reads "1234,56" as a number; "1.234,56" it may not.
                if (columns.at(c).kind == Kind::Amount)
                    if (const auto cents = amountOf(text))
                        text = Locale::plainAmount(*cents);
                if (c)
                    line += QLatin1Char(';');
                line += csvField(text);
            }
            endLine();
        }
        file.finish();
        // The rename happens only after finish(), so the bytes are on disk before the file takes
        // the target's name.
        placed = WholeFile::putInPlace(side, path);
    }
    // putInPlace leaves the side file where it was, so it is removed here before the error.
    if (!placed) {
        QFile::remove(side);
        cannotWrite(path, QStringLiteral("o arquivo não pôde ser colocado no lugar"));
    }
}

void Export::writeXlsx(const QString& path, const Table& table)
{
    const QVector<Column> columns = table.columns();
    const QString side = WholeFile::freeSideName(path);
    // Throws with libxlsxwriter's text for the error code.
    const auto fail = [&](lxw_error e) { cannotWrite(path, QString::fromUtf8(lxw_strerror(e))); };
    {
        Workbook book(side);
        if (!book.get())
            cannotWrite(path, QStringLiteral("a planilha não pôde ser criada"));
        lxw_worksheet* sheet = workbook_add_worksheet(book.get(), "Planilha1");
        lxw_format* bold = workbook_add_format(book.get());
        format_set_bold(bold);
        // Format codes in the file are always written the English way; a Portuguese spreadsheet
        // shows them as dd/mm/aaaa and #.##0,00.
        lxw_format* date = workbook_add_format(book.get());
        format_set_num_format(date, "dd/mm/yyyy");
        lxw_format* amount = workbook_add_format(book.get());
        format_set_num_format(amount, "#,##0.00");
        lxw_format* totalAmount = workbook_add_format(book.get());
        format_set_num_format(totalAmount, "#,##0.00");
        format_set_bold(totalAmount);

        const QVector<double> widths = columnWidths(table, columns);
        for (int c = 0; c < columns.size(); ++c)
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths.at(c), nullptr);
        // Freezes the caption row, so it stays in view while scrolling.
        worksheet_freeze_panes(sheet, 1, 0);
        for (int c = 0; c < columns.size(); ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), columns.at(c).caption.toUtf8().constData(), bold);

        // Spreadsheet dates are day counts from this day. For example, 1900-03-01 is 61 days after
        // it.
        const QDate epoch(1899, 12, 30);
        // Totals are summed in whole cents, so adding many amounts collects no floating-point
        // error. They are divided by 100 only when written.
        QVector<qint64> totals(columns.size(), 0);
        const int rows = table.rowCount();
        for (int r = 0; r < rows; ++r) {
            // Row 0 holds the captions, so table row r is sheet row r+1, which is row r+2 in A1
            // terms. That is why the SUM starts at row 2.
            const lxw_row_t row = lxw_row_t(r) + 1;
            for (int c = 0; c < columns.size(); ++c) {
                const QString text = table.cell(r, c);
                // An empty cell is left blank, not written as an empty string.
                if (text.isEmpty())
                    continue;
                const lxw_col_t col = lxw_col_t(c);
                lxw_error e = LXW_NO_ERROR;
                // Text, Code and Document columns all go to the default branch as strings, so
                // leading zeros stay.
                switch (columns.at(c).kind) {
                case Kind::Date:
                    if (const QDate d = dateOf(text); d.isValid())
                        e = worksheet_write_number(sheet, row, col, double(epoch.daysTo(d)), date);
                    else
                        e = worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
                    break;
                case Kind::Amount:
                    if (const auto cents = amountOf(text)) {
                        totals[c] += *cents;
                        e = worksheet_write_number(sheet, row, col, double(*cents) / 100.0, amount);
                    } else {
                        e = worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
                    }
                    break;
                default:
                    e = worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
                }
                if (e != LXW_NO_ERROR)
                    fail(e);
            }
        }
        // A formula, so that the total follows rows the user changes later; its value is the exact
        // sum for readers that do not calculate.
        if (firstAmountColumn(columns) >= 0) {
            // The total row sits right under the last data row. For example, with 3 rows it is
            // sheet row 4, and an amount in column 5 gets "=SUM(F2:F4)".
            const lxw_row_t row = lxw_row_t(rows) + 1;
            if (const int caption = totalCaptionColumn(columns); caption >= 0)
                worksheet_write_string(sheet, row, lxw_col_t(caption), "Total", bold);
            for (int c = 0; c < columns.size(); ++c) {
                if (columns.at(c).kind != Kind::Amount)
                    continue;
                const QString letters = columnLetters(c);
                // With no rows, "=0" stands in place of a range that would run backwards, from row
                // 2 to row 1.
                const QString formula = rows == 0 ? QStringLiteral("=0")
                                                  : QStringLiteral("=SUM(") + letters + QLatin1Char('2') +
                                                        QLatin1Char(':') + letters +
                                                        QString::number(rows + 1) + QLatin1Char(')');
                // The cached result is the cent total, so readers that do not calculate still show
                // the exact sum.
                worksheet_write_formula_num(sheet, row, lxw_col_t(c), formula.toUtf8().constData(),
                                            totalAmount, double(totals.at(c)) / 100.0);
            }
        }
        // Closing writes the whole file. If it fails, the throw leaves the block, and the
        // destructor removes the side file.
        if (const lxw_error e = book.close(); e != LXW_NO_ERROR)
            fail(e);
    }
#ifdef Q_OS_UNIX
    // On disk before it takes the name, as every file written whole.
    {
        // libxlsxwriter wrote the file itself, so it is reopened only to force its bytes to disk.
        QFile written(side);
        if (written.open(QIODevice::ReadOnly))
            ::fsync(written.handle());
    }
#endif
    // On refusal the side file is removed and the target keeps its old contents.
    if (!WholeFile::putInPlace(side, path)) {
        QFile::remove(side);
        cannotWrite(path, QStringLiteral("o arquivo não pôde ser colocado no lugar"));
    }
}
