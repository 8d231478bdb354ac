#include "import/XlsImport.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "core/WholeFile.h"
#include "import/Biff8Workbook.h"
#include "store/Connection.h"
#include "store/ServerSettings.h"
#include "store/Statement.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTemporaryFile>
#include <QVector>
#include <algorithm>
#include <cmath>

namespace {

using Biff8::Cell;
using Biff8::Shown;
using Biff8::Workbook;

const char* const kTables[] = {"PARAMETROS", "SACADO", "TITULO", "REMESSA"};

// How a column's cells become the stored text.
enum class Kind
{
    Plain,    // whole numbers without decimals
    Document, // CPF or CNPJ digits that the spreadsheet turned into a number
    Cep,      // postal code digits that the spreadsheet turned into a number
    Amount,   // VALOR_TITULO, in the stored pt_BR form
    Date,     // dd/mm/yyyy and nothing more
};

Kind kindOf(const QString& column)
{
    if (column == QLatin1String("CPF_CNPJ") || column == QLatin1String("CNPJ_EMPRESA") ||
        column == QLatin1String("CNPJ_FACTORING"))
        return Kind::Document;
    if (column == QLatin1String("CEP"))
        return Kind::Cep;
    if (column == QLatin1String("VALOR_TITULO"))
        return Kind::Amount;
    if (column == QLatin1String("DATA_ENTRADA") || column == QLatin1String("VENCIMENTO") ||
        column == QLatin1String("DATA_REMESSA"))
        return Kind::Date;
    return Kind::Plain;
}

// A number as the user would read it in a message or a text column: no exponent, decimal comma.
QString plainNumber(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    if (std::trunc(v) == v)
        return QString::number(v, 'f', 0);
    QString s = QString::number(v, 'f', QLocale::FloatingPointShortest);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// A CPF has 11 digits and a CNPJ 14; a number cell lost the leading zeros, so pad by length.
QString documentText(double v, const QString& column)
{
    if (!std::isfinite(v) || v < 0 || std::trunc(v) != v || v >= 1e14)
        throw ConversionError(QStringLiteral("%1 %2 não é um CPF nem um CNPJ.").arg(column, plainNumber(v)));
    const QString digits = QString::number(qint64(v));
    return digits.rightJustified(digits.size() <= 11 ? 11 : 14, QLatin1Char('0'));
}

// A CEP has 8 digits, and those of Greater São Paulo start with a zero that a number cell drops.
// Anything that cannot be a CEP stays the number it is.
QString cepText(double v)
{
    if (!std::isfinite(v) || v < 0 || std::trunc(v) != v || v >= 1e8)
        return plainNumber(v);
    return QString::number(qint64(v)).rightJustified(8, QLatin1Char('0'));
}

QString amountText(double v, const QString& column)
{
    // Cents beyond 2^53 are no longer exact in a double.
    if (!std::isfinite(v) || std::fabs(v) >= 9e13)
        throw ConversionError(QStringLiteral("%1 %2 não é um valor válido.").arg(column, plainNumber(v)));
    return Locale::storedAmount(std::llround(v * 100.0));
}

// Day counts of date cells as Julian days: the 1904 system counts from 1 January 1904; the 1900
// system from 31 December 1899, with a 29 February 1900 (day 60) that never was.
constexpr qint64 kJulian1899Dec30 = 2415019;
constexpr qint64 kJulian1899Dec31 = 2415020;
constexpr qint64 kJulian1904Jan1 = 2416481;
constexpr qint64 kLastDay = 2958465; // 31/12/9999 in the 1900 system

QString timeText(qint64 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Turns cells into the stored texts; keeps the text of each date it has made, as bills share few.
class CellReader
{
public:
    explicit CellReader(const Workbook& wb) : m_wb(wb) {}

    // The stored text of one cell; a null QString for a cell that holds nothing.
    QString text(const Cell& c, Kind kind, const QString& column)
    {
        switch (c.type) {
        case Cell::Text:
            return m_wb.text(c.text).isNull() ? QString(QLatin1String("")) : m_wb.text(c.text);
        case Cell::Formula:
            throw ConversionError(
                QStringLiteral("a coluna %1 tem uma fórmula, cujo valor não pode ser lido; troque a fórmula "
                               "pelo valor.")
                    .arg(column));
        case Cell::Error:
            throw ConversionError(
                QStringLiteral("a coluna %1 tem o erro %2, não um valor.").arg(column, errorText(c.code)));
        case Cell::Boolean:
            return number(c.code ? 1 : 0, kind, column);
        case Cell::Number:
            break;
        }
        if (c.shown == Shown::Number)
            return number(c.number, kind, column);

        const double v = c.number;
        const double days = std::floor(v);
        qint64 seconds = std::isfinite(v) ? std::llround((v - days) * 86400) : 0;
        qint64 day = std::isfinite(v) && std::fabs(v) < 1e7 ? qint64(days) : -1;
        if (seconds == 86400 && c.shown != Shown::Date) {
            ++day;
            seconds = 0;
        }
        const bool time = c.shown == Shown::Time;
        const QString date = time ? QString() : dateText(day);
        // A date where a number or a document is expected means the number behind it is lost.
        if (kind == Kind::Document || kind == Kind::Amount) {
            const QString shown = time                         ? timeText(seconds)
                                  : date.isEmpty()             ? plainNumber(v)
                                  : c.shown == Shown::DateTime ? date + QLatin1Char(' ') + timeText(seconds)
                                                               : date;
            throw ConversionError(
                QStringLiteral("a coluna %1 tem uma data ou hora (%2), não um número.").arg(column, shown));
        }
        if (time)
            return timeText(seconds);
        if (date.isEmpty())
            throw ConversionError(
                QStringLiteral("a data %1 da coluna %2 não é válida.").arg(plainNumber(v), column));
        // The date columns hold ten characters that every reader converts back; a time of day typed
        // with the date would make them unreadable.
        if (c.shown == Shown::Date || kind == Kind::Date || seconds == 0)
            return date;
        return date + QLatin1Char(' ') + timeText(seconds);
    }

private:
    static QString number(double v, Kind kind, const QString& column)
    {
        if (kind == Kind::Document)
            return documentText(v, column);
        if (kind == Kind::Cep)
            return cepText(v);
        if (kind == Kind::Amount)
            return amountText(v, column);
        if (!std::isfinite(v))
            throw ConversionError(QStringLiteral("a coluna %1 tem um número inválido.").arg(column));
        return plainNumber(v);
    }

    static QString errorText(quint8 code)
    {
        switch (code) {
        case 0x00:
            return QStringLiteral("#NULO!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALOR!");
        case 0x17:
            return QStringLiteral("#REF!");
        case 0x1D:
            return QStringLiteral("#NOME?");
        case 0x24:
            return QStringLiteral("#NÚM!");
        case 0x2A:
            return QStringLiteral("#N/D");
        default:
            return QStringLiteral("#%1").arg(code);
        }
    }

    // dd/mm/yyyy of a day count, or a null QString for a day no calendar has.
    QString dateText(qint64 day)
    {
        const auto known = m_dates.constFind(day);
        if (known != m_dates.constEnd())
            return *known;
        qint64 julian = -1;
        if (m_wb.dates1904())
            julian = day >= 0 && day + 1462 <= kLastDay ? kJulian1904Jan1 + day : -1;
        else if (day >= 1 && day < 60)
            julian = kJulian1899Dec31 + day;
        else if (day > 60 && day <= kLastDay)
            julian = kJulian1899Dec30 + day;
        const QString text = julian < 0 ? QString() : Locale::formatDate(QDate::fromJulianDay(julian));
        m_dates.insert(day, text);
        return text;
    }

    const Workbook& m_wb;
    QHash<qint64, QString> m_dates;
};

class Insert
{
public:
    Insert(Connection& store, const QString& table, const QStringList& columns)
        : m_st(store, sql(table, columns))
    {}

    void run(const QVector<QString>& values)
    {
        m_st.reset();
        for (int i = 0; i < values.size(); ++i)
            m_st.bind(i + 1, values.at(i));
        m_st.run();
    }

private:
    static QString sql(const QString& table, const QStringList& columns)
    {
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    }

    Statement m_st;
};

// Copies one sheet into its table. The table's own rows (the first PARAMETROS row of a new store)
// give way to the sheet's only when the sheet has a row to put in their place.
void importSheet(Workbook& wb, int sheet, Connection& store, const QString& table)
{
    const QVector<Cell> cells = wb.cells(sheet);
    const QString sheetName = wb.sheetName(sheet);
    const QStringList columns = Connection::tableColumns(table);

    // The table column each sheet column goes to, by the names in the first row.
    QVector<int> target;
    QVector<bool> taken(columns.size(), false);
    qsizetype at = 0;
    for (; at < cells.size() && cells.at(at).row == 0; ++at) {
        const Cell& c = cells.at(at);
        if (c.type != Cell::Text)
            continue;
        const int i = columns.indexOf(wb.text(c.text).trimmed().toUpper());
        if (i < 0 || taken.at(i))
            continue;
        taken[i] = true;
        if (target.size() <= c.column)
            target.resize(c.column + 1, -1);
        target[c.column] = i;
    }

    CellReader reader(wb);
    Insert insert(store, table, columns);
    bool replaced = false;
    QVector<Kind> kinds;
    for (const QString& column : columns)
        kinds << kindOf(column);
    QVector<QString> values(columns.size());
    while (at < cells.size()) {
        const quint32 row = cells.at(at).row;
        try {
            values.fill(QString());
            for (; at < cells.size() && cells.at(at).row == row; ++at) {
                const Cell& c = cells.at(at);
                const int i = c.column < target.size() ? target.at(c.column) : -1;
                if (i >= 0)
                    values[i] = reader.text(c, kinds.at(i), columns.at(i));
            }
            // A row with nothing in the table's columns is a gap the user left, not a record.
            if (std::all_of(values.cbegin(), values.cend(), [](const QString& v) { return v.isEmpty(); }))
                continue;
            if (!replaced) {
                store.exec(QStringLiteral("DELETE FROM %1").arg(table));
                replaced = true;
            }
            insert.run(values);
        } catch (const AppError& e) {
            throw AppError(
                QStringLiteral("Planilha %1, linha %2: %3").arg(sheetName).arg(row + 1).arg(e.message()));
        }
    }
}

// Removes the half-built store and SQLite's side files unless the import got through.
class TempStore
{
public:
    explicit TempStore(QString path) : m_path(std::move(path)) {}
    ~TempStore()
    {
        if (m_keep)
            return;
        for (const char* suffix : {"", "-journal", "-wal", "-shm", ".novo"})
            QFile::remove(m_path + QLatin1String(suffix));
    }
    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;
    const QString& path() const { return m_path; }
    void keep() { m_keep = true; }

private:
    QString m_path;
    bool m_keep = false;
};

QString uniqueTempPath(const QString& dbPath)
{
    QTemporaryFile f(dbPath + QStringLiteral(".importando.XXXXXX"));
    f.setAutoRemove(false);
    if (!f.open())
        throw AppError(QStringLiteral("Não foi possível criar um arquivo em %1: %2")
                           .arg(QDir::toNativeSeparators(QFileInfo(dbPath).absolutePath()), f.errorString()));
    const QString path = f.fileName();
    f.close();
    QFile::remove(path); // the store is created in its place
    return path;
}

int rowCount(Connection& c, const char* table)
{
    return c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))).toInt();
}

QString counted(int n, const QString& one, const QString& many)
{
    return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
}

} // namespace

namespace XlsImport {

bool needed()
{
    // With the register on a server the file is not the store: a workbook of one PC's earlier
    // installation reaches the server as a store file and copiar-banco, never unasked.
    if (ServerSettings::read().isServer())
        return false;
    return QFileInfo(Paths::workbookFile()).isFile() && !QFileInfo::exists(Paths::storeFile());
}

XlsImportResult importWorkbook(const QString& xlsPath, const QString& dbPath)
{
    if (QFileInfo::exists(dbPath))
        throw AppError(QStringLiteral("O arquivo %1 já existe.").arg(QDir::toNativeSeparators(dbPath)));

    Workbook wb(xlsPath);
    XlsImportResult result;
    result.workbook = QFileInfo(xlsPath).fileName();

    TempStore temp(uniqueTempPath(dbPath));
    {
        Connection store;
        store.open(temp.path());
        Transaction t(store);
        store.dropReadingIndexes();
        for (const char* table : kTables) {
            const int sheet = wb.findSheet(QLatin1String(table));
            if (sheet >= 0)
                importSheet(wb, sheet, store, QLatin1String(table));
        }
        store.makeReadingIndexes();
        result.parametros = rowCount(store, "PARAMETROS");
        result.sacados = rowCount(store, "SACADO");
        result.titulos = rowCount(store, "TITULO");
        result.remessas = rowCount(store, "REMESSA");
        t.commit();
    }
    // A store another start made meanwhile is never replaced.
    if (!WholeFile::placeNew(temp.path(), dbPath))
        throw AppError(QStringLiteral("Não foi possível criar %1.").arg(QDir::toNativeSeparators(dbPath)));
    temp.keep();
    return result;
}

QString summary(const XlsImportResult& result)
{
    return QStringLiteral("Planilha %1 importada. Importados: %2, %3, %4.")
        .arg(result.workbook, counted(result.sacados, QStringLiteral("sacado"), QStringLiteral("sacados")),
             counted(result.titulos, QStringLiteral("título"), QStringLiteral("títulos")),
             counted(result.remessas, QStringLiteral("remessa"), QStringLiteral("remessas")));
}

} // namespace XlsImport
