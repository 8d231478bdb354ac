#include "import/XlsImport.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "store/Connection.h"
#include "store/Statement.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTemporaryFile>
#include <QVector>
#include <cmath>
#include <freexl.h>

namespace {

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

QDate isoDate(const char* text, const QString& column)
{
    const QString s = QString::fromUtf8(text);
    const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
    if (!d.isValid())
        throw ConversionError(QStringLiteral("a data %1 da coluna %2 não é válida.").arg(s, column));
    return d;
}

// The stored text of one cell; a null QString for an empty cell.
QString cellText(const FreeXL_CellValue& v, const QString& column)
{
    const Kind kind = kindOf(column);
    switch (v.type) {
    case FREEXL_CELL_NULL:
        return QString();
    case FREEXL_CELL_INT:
        if (kind == Kind::Document)
            return documentText(v.value.int_value, column);
        if (kind == Kind::Cep)
            return cepText(v.value.int_value);
        if (kind == Kind::Amount)
            return Locale::storedAmount(qint64(v.value.int_value) * 100);
        return QString::number(v.value.int_value);
    case FREEXL_CELL_DOUBLE:
        if (kind == Kind::Document)
            return documentText(v.value.double_value, column);
        if (kind == Kind::Cep)
            return cepText(v.value.double_value);
        if (kind == Kind::Amount)
            return amountText(v.value.double_value, column);
        if (!std::isfinite(v.value.double_value))
            throw ConversionError(QStringLiteral("a coluna %1 tem um número inválido.").arg(column));
        return plainNumber(v.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT: {
        const QString s = QString::fromUtf8(v.value.text_value);
        return s.isEmpty() ? QString() : s;
    }
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        break;
    default:
        throw ConversionError(QStringLiteral("a coluna %1 tem um valor de tipo desconhecido.").arg(column));
    }

    // A date where a number or a document is expected means the number behind it is lost.
    if (kind == Kind::Document || kind == Kind::Amount)
        throw ConversionError(QStringLiteral("a coluna %1 tem uma data ou hora (%2), não um número.")
                                  .arg(column, QString::fromUtf8(v.value.text_value)));
    if (v.type == FREEXL_CELL_TIME)
        return QString::fromUtf8(v.value.text_value);
    const QString date = Locale::formatDate(isoDate(v.value.text_value, column));
    // The date columns hold ten characters that every reader converts back; a time of day typed
    // with the date would make them unreadable.
    if (v.type == FREEXL_CELL_DATE || kind == Kind::Date)
        return date;
    const QString time = QString::fromUtf8(v.value.text_value).mid(11);
    if (time.isEmpty() || time == QLatin1String("00:00:00"))
        return date;
    return date + QLatin1Char(' ') + time;
}

// What FreeXL does not tell, read from the workbook's own records: which cells hold a formula (FreeXL
// hands them back empty, so a value the spreadsheet computes would come in blank) and whether the
// workbook is encrypted (FreeXL then stops at the first encrypted record, at times answering "OK"
// without a workbook). A short walk over the compound file and the BIFF records finds both. A file
// this walk cannot follow yields nothing, and FreeXL's own verdict stands.
class WorkbookRecords
{
public:
    explicit WorkbookRecords(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return;
        try {
            scanRecords(workbookStream(f.readAll()));
        } catch (const Malformed&) {
            m_cells.clear();
        }
    }

    // A password protects it: its records past the FILEPASS one are encrypted.
    bool encrypted() const { return m_encrypted; }

    bool formulaAt(const QString& sheet, unsigned int row, unsigned short column) const
    {
        const auto it = m_cells.constFind(sheet);
        return it != m_cells.constEnd() && it->contains(key(row, column));
    }

private:
    struct Malformed
    {};

    static quint32 key(quint32 row, quint32 column) { return row << 16 | column; }

    static quint32 u16(const QByteArray& b, qsizetype at)
    {
        if (at < 0 || at + 2 > b.size())
            throw Malformed();
        return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8;
    }
    static quint32 u32(const QByteArray& b, qsizetype at) { return u16(b, at) | u16(b, at + 2) << 16; }

    // The "Workbook" (BIFF8) or "Book" (BIFF5) stream of a compound file.
    static QByteArray workbookStream(const QByteArray& file)
    {
        if (!file.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) || file.size() < 512)
            throw Malformed();
        const quint32 shift = u16(file, 0x1E);
        const quint32 miniShift = u16(file, 0x20);
        if ((shift != 9 && shift != 12) || miniShift >= shift)
            throw Malformed();
        const qsizetype sectorSize = qsizetype(1) << shift;
        const qsizetype sectorCount = file.size() / sectorSize; // the header is one sector too

        auto sector = [&](quint32 s) {
            if (qsizetype(s) + 1 > sectorCount)
                throw Malformed();
            return file.mid((qsizetype(s) + 1) * sectorSize, sectorSize);
        };

        // The FAT: its sectors are listed in the header and then in a chain of DIFAT sectors.
        const quint32 fatSectors = u32(file, 0x2C);
        QVector<quint32> fatList;
        for (qsizetype i = 0; i < 109 && quint32(fatList.size()) < fatSectors; ++i)
            fatList << u32(file, 0x4C + 4 * i);
        for (quint32 d = u32(file, 0x44), guard = 0; quint32(fatList.size()) < fatSectors;
             d = u32(sector(d), sectorSize - 4)) {
            if (++guard > sectorCount)
                throw Malformed();
            const QByteArray difat = sector(d);
            for (qsizetype i = 0; i < sectorSize / 4 - 1 && quint32(fatList.size()) < fatSectors; ++i)
                fatList << u32(difat, 4 * i);
        }
        QVector<quint32> fat;
        for (quint32 s : fatList) {
            const QByteArray b = sector(s);
            for (qsizetype i = 0; i < sectorSize / 4; ++i)
                fat << u32(b, 4 * i);
        }

        auto chain = [&](quint32 start, const QVector<quint32>& table, auto&& read) {
            QByteArray out;
            for (quint32 s = start, guard = 0; s != 0xFFFFFFFE; s = table.at(s)) {
                if (qsizetype(s) >= table.size() || ++guard > quint32(table.size()))
                    throw Malformed();
                out += read(s);
            }
            return out;
        };
        auto bigChain = [&](quint32 start) { return chain(start, fat, sector); };

        const QByteArray directory = bigChain(u32(file, 0x30));
        if (directory.size() < 128)
            throw Malformed();
        const QByteArray miniStream = bigChain(u32(directory, 0x74)); // the root entry's stream
        for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
            const qsizetype nameBytes = qsizetype(u16(directory, at + 0x40));
            if (nameBytes < 2 || nameBytes > 64 || directory.at(at + 0x42) != 2) // streams only
                continue;
            const QString name = utf16(directory, at, nameBytes / 2 - 1);
            if (name != QLatin1String("Workbook") && name != QLatin1String("Book"))
                continue;
            const quint32 start = u32(directory, at + 0x74);
            const qsizetype size = qsizetype(u32(directory, at + 0x78));
            QByteArray stream;
            if (size < qsizetype(u32(file, 0x38))) {
                const QByteArray miniFatBytes = bigChain(u32(file, 0x3C));
                QVector<quint32> miniFat;
                for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
                    miniFat << u32(miniFatBytes, i);
                const qsizetype miniSize = qsizetype(1) << miniShift;
                stream = chain(start, miniFat, [&](quint32 s) {
                    if ((qsizetype(s) + 1) * miniSize > miniStream.size())
                        throw Malformed();
                    return miniStream.mid(qsizetype(s) * miniSize, miniSize);
                });
            } else {
                stream = bigChain(start);
            }
            if (stream.size() < size)
                throw Malformed();
            stream.truncate(size);
            return stream;
        }
        throw Malformed();
    }

    // Sheets start at the offsets their BOUNDSHEET records give; a chart inside a sheet opens a
    // substream of its own, so BOF and EOF are kept as a stack.
    void scanRecords(const QByteArray& stream)
    {
        QHash<quint32, QString> sheetAt;
        QStringList open; // the sheet of each open substream; empty when it is none of ours
        bool biff8 = true;
        qsizetype pos = 0;
        while (pos + 4 <= stream.size()) {
            const quint32 type = u16(stream, pos);
            const qsizetype data = pos + 4;
            const qsizetype end = data + qsizetype(u16(stream, pos + 2));
            if (end > stream.size())
                throw Malformed();
            switch (type) {
            case 0x0809: // BOF
                if (open.isEmpty() && sheetAt.isEmpty())
                    biff8 = u16(stream, data) == 0x0600;
                open << sheetAt.value(quint32(pos));
                break;
            case 0x000A: // EOF
                if (!open.isEmpty())
                    open.removeLast();
                break;
            case 0x002F: // FILEPASS: what follows is encrypted, and no use to anyone here
                m_encrypted = true;
                return;
            case 0x0085: // BOUNDSHEET: the sheet's offset, flags, then its name
                sheetAt.insert(u32(stream, data), sheetName(stream, data + 6, end, biff8));
                break;
            case 0x0006: // FORMULA: row, column, ...
                if (!open.isEmpty() && !open.last().isEmpty())
                    m_cells[open.last()].insert(key(u16(stream, data), u16(stream, data + 2)));
                break;
            default:
                break;
            }
            pos = end;
        }
    }

    static QString utf16(const QByteArray& b, qsizetype at, qsizetype chars)
    {
        QString out;
        out.reserve(chars);
        for (qsizetype i = 0; i < chars; ++i)
            out += QChar(char16_t(u16(b, at + 2 * i)));
        return out;
    }

    static QString sheetName(const QByteArray& b, qsizetype at, qsizetype end, bool biff8)
    {
        if (at >= end)
            throw Malformed();
        const qsizetype chars = quint8(b[at]);
        // BIFF5 keeps 8-bit text in the workbook's code page; BIFF8 says whether it is compressed.
        const qsizetype text = biff8 ? at + 2 : at + 1;
        const bool wide = biff8 && at + 1 < end && (quint8(b[at + 1]) & 0x01) != 0;
        if (text + (wide ? 2 * chars : chars) > end)
            throw Malformed();
        return wide ? utf16(b, text, chars) : QString::fromLatin1(b.mid(text, chars));
    }

    QHash<QString, QSet<quint32>> m_cells;
    bool m_encrypted = false;
};

// The workbook open in FreeXL; closed on every way out.
class Workbook
{
public:
    Workbook(const QString& path, const WorkbookRecords& records) : m_name(QFileInfo(path).fileName())
    {
        const int rc = freexl_open(QFile::encodeName(path).constData(), &m_h);
        if (rc == FREEXL_FILE_NOT_FOUND)
            fail(QStringLiteral("o arquivo não existe ou não pode ser lido"));
        if (records.encrypted())
            fail(QStringLiteral("ela está protegida por senha"));
        if (rc != FREEXL_OK)
            fail(QStringLiteral("o arquivo está corrompido ou não é uma planilha do Excel 97-2003 "
                                "(erro %1 do FreeXL)")
                     .arg(rc));
        if (!m_h) // a record FreeXL could not read, reported as success
            fail(QStringLiteral("o arquivo está corrompido ou não é uma planilha do Excel 97-2003"));
        unsigned int info = 0;
        if (freexl_get_info(m_h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
            fail(QStringLiteral("ela está protegida por senha"));
        const int rcCount = freexl_get_info(m_h, FREEXL_BIFF_SHEET_COUNT, &info);
        if (rcCount != FREEXL_OK)
            fail(QStringLiteral("as planilhas não puderam ser lidas (erro %1 do FreeXL)").arg(rcCount));
        for (unsigned int i = 0; i < info && i <= 0xFFFF; ++i) {
            const char* name = nullptr;
            const int rcName = freexl_get_worksheet_name(m_h, static_cast<unsigned short>(i), &name);
            if (rcName != FREEXL_OK)
                fail(QStringLiteral("as planilhas não puderam ser lidas (erro %1 do FreeXL)").arg(rcName));
            m_sheets << QString::fromUtf8(name ? name : "");
        }
    }
    ~Workbook()
    {
        if (m_h)
            freexl_close(m_h);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // Sheet names in any case; the workbook engine of earlier versions named them with a "$".
    int findSheet(const QString& table) const
    {
        for (int i = 0; i < m_sheets.size(); ++i) {
            QString name = m_sheets.at(i).trimmed();
            if (name.endsWith(QLatin1Char('$')))
                name.chop(1);
            if (name.compare(table, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    QString sheetName(int i) const { return m_sheets.at(i); }

    // Selects a sheet and gives its row and column counts.
    void select(int i, unsigned int& rows, unsigned short& columns)
    {
        int rc = freexl_select_active_worksheet(m_h, static_cast<unsigned short>(i));
        if (rc == FREEXL_OK)
            rc = freexl_worksheet_dimensions(m_h, &rows, &columns);
        if (rc != FREEXL_OK)
            throw AppError(QStringLiteral("Planilha %1: não foi possível lê-la (erro %2 do FreeXL).")
                               .arg(m_sheets.at(i))
                               .arg(rc));
    }

    FreeXL_CellValue cell(unsigned int row, unsigned short column, const QString& what) const
    {
        FreeXL_CellValue v;
        const int rc = freexl_get_cell_value(m_h, row, column, &v);
        if (rc != FREEXL_OK)
            throw AppError(
                QStringLiteral("não foi possível ler a coluna %1 (erro %2 do FreeXL).").arg(what).arg(rc));
        return v;
    }

private:
    [[noreturn]] void fail(const QString& why)
    {
        freexl_close(m_h);
        m_h = nullptr;
        throw AppError(QStringLiteral("Não foi possível importar a planilha %1: %2.").arg(m_name, why));
    }

    QString m_name;
    const void* m_h = nullptr;
    QStringList m_sheets;
};

// One INSERT of a table's columns, prepared once and run for every row of a sheet.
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
void importSheet(Workbook& wb, int sheet, const WorkbookRecords& records, Connection& store,
                 const QString& table)
{
    unsigned int rows = 0;
    unsigned short cols = 0;
    wb.select(sheet, rows, cols);
    if (rows == 0)
        return;

    const QString sheetName = wb.sheetName(sheet);
    const QStringList columns = Connection::tableColumns(table);
    QVector<int> source(columns.size(), -1); // sheet column of each table column
    try {
        for (unsigned short c = 0; c < cols; ++c) {
            const FreeXL_CellValue v = wb.cell(0, c, QString::number(c + 1));
            if (v.type != FREEXL_CELL_TEXT && v.type != FREEXL_CELL_SST_TEXT)
                continue;
            const QString name = QString::fromUtf8(v.value.text_value).trimmed().toUpper();
            const int i = columns.indexOf(name);
            if (i >= 0 && source.at(i) < 0)
                source[i] = c;
        }
    } catch (const AppError& e) {
        throw AppError(QStringLiteral("Planilha %1, linha 1: %2").arg(sheetName, e.message()));
    }

    Insert insert(store, table, columns);
    bool replaced = false;
    QVector<QString> values(columns.size());
    for (unsigned int r = 1; r < rows; ++r) {
        try {
            // A row with nothing in the table's columns is a gap the user left, not a record.
            bool empty = true;
            for (int i = 0; i < columns.size(); ++i) {
                values[i] = QString();
                if (source.at(i) >= 0) {
                    const auto c = static_cast<unsigned short>(source.at(i));
                    const FreeXL_CellValue v = wb.cell(r, c, columns.at(i));
                    if (v.type == FREEXL_CELL_NULL && records.formulaAt(sheetName, r, c))
                        throw ConversionError(
                            QStringLiteral("a coluna %1 tem uma fórmula, cujo valor não pode ser lido; "
                                           "troque a fórmula pelo valor.")
                                .arg(columns.at(i)));
                    values[i] = cellText(v, columns.at(i));
                }
                empty = empty && values.at(i).isNull();
            }
            if (empty)
                continue;
            if (!replaced) {
                store.exec(QStringLiteral("DELETE FROM %1").arg(table));
                replaced = true;
            }
            insert.run(values);
        } catch (const AppError& e) {
            throw AppError(
                QStringLiteral("Planilha %1, linha %2: %3").arg(sheetName).arg(r + 1).arg(e.message()));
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
    return QFileInfo(Paths::workbookFile()).isFile() && !QFileInfo::exists(Paths::storeFile());
}

XlsImportResult importWorkbook(const QString& xlsPath, const QString& dbPath)
{
    if (QFileInfo::exists(dbPath))
        throw AppError(QStringLiteral("O arquivo %1 já existe.").arg(QDir::toNativeSeparators(dbPath)));

    const WorkbookRecords records(xlsPath);
    Workbook wb(xlsPath, records);
    XlsImportResult result;
    result.workbook = QFileInfo(xlsPath).fileName();

    TempStore temp(uniqueTempPath(dbPath));
    {
        Connection store;
        store.open(temp.path());
        Transaction t(store);
        for (const char* table : kTables) {
            const int sheet = wb.findSheet(QLatin1String(table));
            if (sheet >= 0)
                importSheet(wb, sheet, records, store, QLatin1String(table));
        }
        result.parametros = rowCount(store, "PARAMETROS");
        result.sacados = rowCount(store, "SACADO");
        result.titulos = rowCount(store, "TITULO");
        result.remessas = rowCount(store, "REMESSA");
        t.commit();
    }
    if (!QFile::rename(temp.path(), dbPath))
        throw AppError(QStringLiteral("Não foi possível criar %1.").arg(QDir::toNativeSeparators(dbPath)));
    temp.keep();
    return result;
}

QString summary(const XlsImportResult& result)
{
    return QStringLiteral("Planilha %1 importada: %2, %3.")
        .arg(result.workbook, counted(result.sacados, QStringLiteral("sacado"), QStringLiteral("sacados")),
             counted(result.titulos, QStringLiteral("título"), QStringLiteral("títulos")));
}

} // namespace XlsImport
