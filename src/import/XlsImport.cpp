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
#include <QStringList>
#include <QTemporaryFile>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <cstring>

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

// How the format of a number cell shows it: a date is a day count, its fraction the time of day.
enum class Shown : quint8
{
    Number,
    Date,
    DateTime,
    Time,
};

// The formats Excel numbers itself and never writes out; any workbook may use them.
Shown builtInFormat(quint32 id)
{
    if (id >= 14 && id <= 17)
        return Shown::Date;
    if (id == 22)
        return Shown::DateTime;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47))
        return Shown::Time;
    return Shown::Number;
}

// A format string shows a date when it has day, month or year codes, and a time with hours or
// seconds. Quoted text, escaped characters and bracketed colours or locales say nothing; an
// elapsed-time bracket ("[h]") does. "m" is minutes beside hours or seconds, else the month.
Shown customFormat(const QString& format)
{
    bool date = false;
    bool time = false;
    bool month = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const char16_t c = QChar::toLower(format.at(i).unicode());
        if (c == u'"') {
            const qsizetype close = format.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? format.size() : close;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u'[') {
            const qsizetype close = format.indexOf(QLatin1Char(']'), i + 1);
            const QString inside = format.mid(i + 1, (close < 0 ? format.size() : close) - i - 1).toLower();
            if (!inside.isEmpty() && inside.count(inside.at(0)) == inside.size() &&
                QStringLiteral("hms").contains(inside.at(0)))
                time = true;
            i = close < 0 ? format.size() : close;
        } else if (c == u'd' || c == u'y') {
            date = true;
        } else if (c == u'h' || c == u's') {
            time = true;
        } else if (c == u'm') {
            month = true;
        }
    }
    date = date || (month && !time);
    return date && time ? Shown::DateTime : date ? Shown::Date : time ? Shown::Time : Shown::Number;
}

// One cell of a sheet as the records give it. Texts are indexes into the workbook's strings.
struct Cell
{
    enum Type : quint8
    {
        Number,
        Text,
        Boolean,
        Error,
        Formula,
    };
    quint32 row = 0;
    quint16 column = 0;
    Type type = Number;
    Shown shown = Shown::Number;
    union {
        double number;
        quint32 text;
        quint8 code;
    };
};

struct Malformed
{};

inline quint32 le16(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}
inline quint32 le32(const uchar* p)
{
    return le16(p) | le16(p + 2) << 16;
}
inline double leDouble(const uchar* p)
{
    quint64 bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// An RK number: 30 bits of either an integer or the top of a double, perhaps hundredths.
double rkValue(quint32 rk)
{
    double v;
    if (rk & 0x02) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 0x01) ? v / 100 : v;
}

// A record's data and that of the CONTINUE records after it, read as one. A string whose
// characters go past the end of a piece goes on in the next one behind a new options byte, since
// each piece may hold them in the other form (8-bit or 16-bit); other fields just run on.
class Continued
{
public:
    Continued(const QByteArray& stream, qsizetype record)
        : m_base(reinterpret_cast<const uchar*>(stream.constData()))
    {
        qsizetype pos = record;
        do {
            const qsizetype data = pos + 4;
            const qsizetype end = data + qsizetype(le16(m_base + pos + 2));
            if (end > stream.size())
                throw Malformed();
            m_pieces.append({data, end});
            pos = end;
        } while (pos + 4 <= stream.size() && le16(m_base + pos) == 0x003C);
        m_at = m_pieces.first().first;
    }

    quint32 byte()
    {
        if (m_at == end())
            nextPiece();
        return m_base[m_at++];
    }
    quint32 u16() { return byte() | byte() << 8; }
    quint32 u32() { return u16() | u16() << 16; }
    void skip(quint64 n)
    {
        while (n > 0) {
            if (m_at == end())
                nextPiece();
            const qsizetype step = qsizetype(qMin<quint64>(n, quint64(end() - m_at)));
            m_at += step;
            n -= quint64(step);
        }
    }

    // `chars` characters, the first of them in the form the string's options byte gave.
    QString chars(qsizetype count, bool wide)
    {
        QString out(count, Qt::Uninitialized);
        QChar* to = out.data();
        qsizetype done = 0;
        while (done < count) {
            if (m_at == end()) {
                nextPiece();
                wide = (m_base[m_at++] & 0x01) != 0;
            }
            const qsizetype room = end() - m_at;
            if (wide) {
                const qsizetype n = qMin(count - done, room / 2);
                if (n == 0)
                    throw Malformed();
                for (qsizetype i = 0; i < n; ++i)
                    to[done + i] = QChar(char16_t(le16(m_base + m_at + 2 * i)));
                m_at += 2 * n;
                done += n;
            } else {
                const qsizetype n = qMin(count - done, room);
                for (qsizetype i = 0; i < n; ++i)
                    to[done + i] = QLatin1Char(char(m_base[m_at + i]));
                m_at += n;
                done += n;
            }
        }
        return out;
    }

    // A BIFF8 string: character count, options, then the runs of formatting and the phonetic
    // reading the options announce, which are of no use here.
    QString string(bool shortCount = false)
    {
        const qsizetype count = shortCount ? byte() : u16();
        const quint32 options = byte();
        const quint32 runs = (options & 0x08) ? u16() : 0;
        const quint32 phonetic = (options & 0x04) ? u32() : 0;
        QString s = chars(count, (options & 0x01) != 0);
        skip(quint64(runs) * 4 + phonetic);
        return s;
    }

private:
    qsizetype end() const { return m_pieces.at(m_piece).second; }
    void nextPiece()
    {
        if (++m_piece >= m_pieces.size())
            throw Malformed();
        m_at = m_pieces.at(m_piece).first;
        if (m_at == end()) // an empty CONTINUE carries nothing, not even an options byte
            nextPiece();
    }

    const uchar* m_base;
    QVector<std::pair<qsizetype, qsizetype>> m_pieces;
    qsizetype m_piece = 0;
    qsizetype m_at = 0;
};

// The "Workbook" stream of a compound file (OLE2), gathered from its sectors.
QByteArray workbookStream(const QByteArray& file)
{
    const auto* bytes = reinterpret_cast<const uchar*>(file.constData());
    auto u32 = [&](qsizetype at) {
        if (at < 0 || at + 4 > file.size())
            throw Malformed();
        return le32(bytes + at);
    };
    if (!file.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) || file.size() < 512)
        throw Malformed();
    const quint32 shift = le16(bytes + 0x1E);
    const quint32 miniShift = le16(bytes + 0x20);
    if ((shift != 9 && shift != 12) || miniShift >= shift)
        throw Malformed();
    const qsizetype sectorSize = qsizetype(1) << shift;
    const qsizetype sectorCount = file.size() / sectorSize; // the header is one sector too

    auto sectorAt = [&](quint32 s) {
        if (qsizetype(s) + 2 > sectorCount) // sector s is the (s + 2)th of the file
            throw Malformed();
        return (qsizetype(s) + 1) * sectorSize;
    };

    // The FAT: its sectors are listed in the header and then in a chain of DIFAT sectors.
    const quint32 fatSectors = u32(0x2C);
    if (fatSectors > quint32(sectorCount))
        throw Malformed();
    QVector<quint32> fatList;
    for (qsizetype i = 0; i < 109 && quint32(fatList.size()) < fatSectors; ++i)
        fatList << u32(0x4C + 4 * i);
    for (quint32 d = u32(0x44), guard = 0; quint32(fatList.size()) < fatSectors;
         d = u32(sectorAt(d) + sectorSize - 4)) {
        if (++guard > sectorCount)
            throw Malformed();
        const qsizetype difat = sectorAt(d);
        for (qsizetype i = 0; i < sectorSize / 4 - 1 && quint32(fatList.size()) < fatSectors; ++i)
            fatList << u32(difat + 4 * i);
    }
    QVector<quint32> fat;
    fat.reserve(fatList.size() * sectorSize / 4);
    for (quint32 s : fatList) {
        const qsizetype at = sectorAt(s);
        for (qsizetype i = 0; i < sectorSize / 4; ++i)
            fat << le32(bytes + at + 4 * i);
    }

    auto chain = [](quint32 start, const QVector<quint32>& table, qsizetype size, auto&& piece) {
        QByteArray out;
        if (size > 0)
            out.reserve(size);
        for (quint32 s = start, guard = 0; s != 0xFFFFFFFE; s = table.at(s)) {
            if (qsizetype(s) >= table.size() || ++guard > quint32(table.size()))
                throw Malformed();
            piece(out, s);
        }
        return out;
    };
    auto bigChain = [&](quint32 start, qsizetype size = 0) {
        return chain(start, fat, size, [&](QByteArray& out, quint32 s) {
            out.append(file.constData() + sectorAt(s), sectorSize);
        });
    };

    const QByteArray directory = bigChain(u32(0x30));
    const auto* dir = reinterpret_cast<const uchar*>(directory.constData());
    if (directory.size() < 128)
        throw Malformed();
    for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
        const qsizetype nameBytes = qsizetype(le16(dir + at + 0x40));
        if (nameBytes != 18 || dir[at + 0x42] != 2) // streams named "Workbook" only
            continue;
        QString name;
        for (int i = 0; i < 8; ++i)
            name += QChar(char16_t(le16(dir + at + 2 * i)));
        if (name != QLatin1String("Workbook"))
            continue;
        const quint32 start = le32(dir + at + 0x74);
        const qsizetype size = qsizetype(le32(dir + at + 0x78));
        QByteArray stream;
        if (size < qsizetype(u32(0x38))) {                            // small streams live in the mini stream
            const QByteArray miniStream = bigChain(le32(dir + 0x74)); // the root entry's stream
            const QByteArray miniFatBytes = bigChain(u32(0x3C));
            QVector<quint32> miniFat;
            for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
                miniFat << le32(reinterpret_cast<const uchar*>(miniFatBytes.constData()) + i);
            const qsizetype miniSize = qsizetype(1) << miniShift;
            stream = chain(start, miniFat, size, [&](QByteArray& out, quint32 s) {
                if ((qsizetype(s) + 1) * miniSize > miniStream.size())
                    throw Malformed();
                out.append(miniStream.constData() + qsizetype(s) * miniSize, miniSize);
            });
        } else {
            stream = bigChain(start, size);
        }
        if (stream.size() < size)
            throw Malformed();
        stream.truncate(size);
        return stream;
    }
    throw Malformed();
}

// An Excel 97-2003 (BIFF8) workbook read from its records: the globals (sheets, shared strings,
// formats, date system, password) when opened, each sheet's cells when asked for.
class Workbook
{
public:
    explicit Workbook(const QString& path) : m_name(QFileInfo(path).fileName())
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("o arquivo não existe ou não pode ser lido"));
        try {
            m_stream = workbookStream(f.readAll());
            readGlobals();
        } catch (const Malformed&) {
            fail(corrupt());
        }
    }

    // Sheet names in any case; the workbook engine of earlier versions named them with a "$".
    int findSheet(const QString& table) const
    {
        for (int i = 0; i < m_sheets.size(); ++i) {
            QString name = m_sheets.at(i).name.trimmed();
            if (name.endsWith(QLatin1Char('$')))
                name.chop(1);
            if (name.compare(table, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }
    QString sheetName(int i) const { return m_sheets.at(i).name; }
    const QString& text(quint32 i) const { return m_strings.at(i); }
    bool dates1904() const { return m_1904; }

    // The sheet's cells that hold something, by row and then column.
    QVector<Cell> cells(int sheet)
    {
        QVector<Cell> out;
        try {
            readSheet(m_sheets.at(sheet).offset, out);
        } catch (const Malformed&) {
            fail(corrupt());
        }
        const auto before = [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        };
        if (!std::is_sorted(out.cbegin(), out.cend(), before))
            std::stable_sort(out.begin(), out.end(), before);
        return out;
    }

private:
    struct Sheet
    {
        QString name;
        quint32 offset;
    };

    static QString corrupt()
    {
        return QStringLiteral("o arquivo está corrompido ou não é uma planilha do Excel 97-2003");
    }
    [[noreturn]] void fail(const QString& why) const
    {
        throw AppError(QStringLiteral("Não foi possível importar a planilha %1: %2.").arg(m_name, why));
    }

    const uchar* bytes() const { return reinterpret_cast<const uchar*>(m_stream.constData()); }

    // The record at pos: its type, where its data starts and ends.
    void record(qsizetype pos, quint32& type, qsizetype& data, qsizetype& end) const
    {
        if (pos + 4 > m_stream.size())
            throw Malformed();
        type = le16(bytes() + pos);
        data = pos + 4;
        end = data + qsizetype(le16(bytes() + pos + 2));
        if (end > m_stream.size())
            throw Malformed();
    }

    void readGlobals()
    {
        quint32 type;
        qsizetype data, end;
        record(0, type, data, end);
        // BOF of BIFF8 workbook globals; Excel 5.0/95 workbooks (BIFF5) are not of this format.
        if (type != 0x0809 || end - data < 4 || le16(bytes() + data) != 0x0600 ||
            le16(bytes() + data + 2) != 0x0005)
            throw Malformed();
        QHash<quint32, QString> formats;
        QVector<quint32> xfFormats;
        for (qsizetype pos = end;; pos = end) {
            record(pos, type, data, end);
            const qsizetype size = end - data;
            switch (type) {
            case 0x000A: // EOF
                for (quint32 id : std::as_const(xfFormats)) {
                    const Shown builtIn = builtInFormat(id);
                    m_xfShown << (builtIn != Shown::Number || !formats.contains(id)
                                      ? builtIn
                                      : customFormat(formats.value(id)));
                }
                return;
            case 0x002F: // FILEPASS: what follows is encrypted
                fail(QStringLiteral("ela está protegida por senha"));
            case 0x0022: // DATEMODE
                if (size < 2)
                    throw Malformed();
                m_1904 = le16(bytes() + data) == 1;
                break;
            case 0x041E: { // FORMAT: its number, then its string
                Continued in(m_stream, pos);
                const quint32 id = in.u16();
                formats.insert(id, in.string());
                break;
            }
            case 0x00E0: // XF: the font, then the format
                if (size < 4)
                    throw Malformed();
                xfFormats << le16(bytes() + data + 2);
                break;
            case 0x0085: { // BOUNDSHEET: offset of its BOF, visibility, type (0: worksheet), name
                if (size < 8)
                    throw Malformed();
                Continued in(m_stream, pos);
                const quint32 offset = in.u32();
                in.skip(1);
                const quint32 kind = in.byte();
                const QString name = in.string(true);
                if (kind == 0)
                    m_sheets.append({name, offset});
                break;
            }
            case 0x00FC: { // SST: total and unique counts, then the strings
                Continued in(m_stream, pos);
                in.skip(4);
                const quint32 unique = in.u32();
                m_strings.reserve(qMin<quint32>(unique, quint32(m_stream.size() / 3)));
                for (quint32 i = 0; i < unique; ++i)
                    m_strings << in.string();
                m_sharedStrings = quint32(m_strings.size());
                break;
            }
            default:
                break;
            }
        }
    }

    Shown shownBy(quint32 xf) const
    {
        return xf < quint32(m_xfShown.size()) ? m_xfShown.at(xf) : Shown::Number;
    }

    void addNumber(QVector<Cell>& out, quint32 row, quint32 column, quint32 xf, double v) const
    {
        Cell c;
        c.row = row;
        c.column = quint16(column);
        c.shown = shownBy(xf);
        c.number = v;
        out.append(c);
    }

    // The sheet's substream, from its BOF to its EOF; a chart inside it is a substream of its own
    // whose records are no cells of the sheet.
    void readSheet(quint32 offset, QVector<Cell>& out)
    {
        quint32 type;
        qsizetype data, end;
        record(qsizetype(offset), type, data, end);
        if (type != 0x0809)
            throw Malformed();
        int depth = 0;
        for (qsizetype pos = end;; pos = end) {
            record(pos, type, data, end);
            const uchar* p = bytes() + data;
            const qsizetype size = end - data;
            if (type == 0x0809) {
                ++depth;
                continue;
            }
            if (type == 0x000A) {
                if (depth-- == 0)
                    return;
                continue;
            }
            if (depth > 0)
                continue;
            switch (type) {
            case 0x00FD: { // LABELSST: row, column, XF, string index
                if (size < 10)
                    throw Malformed();
                const quint32 i = le32(p + 6);
                if (i >= m_sharedStrings)
                    throw Malformed();
                Cell c;
                c.row = le16(p);
                c.column = quint16(le16(p + 2));
                c.type = Cell::Text;
                c.text = i;
                out.append(c);
                break;
            }
            case 0x027E: // RK: row, column, XF, number
                if (size < 10)
                    throw Malformed();
                addNumber(out, le16(p), le16(p + 2), le16(p + 4), rkValue(le32(p + 6)));
                break;
            case 0x00BD: { // MULRK: row, first column, (XF, number) per column, last column
                if (size < 6 || (size - 6) % 6 != 0)
                    throw Malformed();
                const quint32 row = le16(p);
                const quint32 first = le16(p + 2);
                for (qsizetype i = 0; 4 + 6 * i + 6 <= size - 2; ++i)
                    addNumber(out, row, first + quint32(i), le16(p + 4 + 6 * i),
                              rkValue(le32(p + 6 + 6 * i)));
                break;
            }
            case 0x0203: // NUMBER: row, column, XF, double
                if (size < 14)
                    throw Malformed();
                addNumber(out, le16(p), le16(p + 2), le16(p + 4), leDouble(p + 6));
                break;
            case 0x0204:   // LABEL: row, column, XF, string
            case 0x00D6: { // RSTRING: the same, with formatting runs after it
                if (size < 9)
                    throw Malformed();
                Continued in(m_stream, pos);
                in.skip(6);
                Cell c;
                c.row = le16(p);
                c.column = quint16(le16(p + 2));
                c.type = Cell::Text;
                c.text = quint32(m_strings.size());
                m_strings << in.string();
                out.append(c);
                break;
            }
            case 0x0205: { // BOOLERR: row, column, XF, value, whether it is an error
                if (size < 8)
                    throw Malformed();
                Cell c;
                c.row = le16(p);
                c.column = quint16(le16(p + 2));
                c.type = p[7] ? Cell::Error : Cell::Boolean;
                c.code = p[6];
                out.append(c);
                break;
            }
            case 0x0006: { // FORMULA: row, column, ...
                if (size < 4)
                    throw Malformed();
                Cell c;
                c.row = le16(p);
                c.column = quint16(le16(p + 2));
                c.type = Cell::Formula;
                c.number = 0;
                out.append(c);
                break;
            }
            default: // BLANK and MULBLANK hold nothing, like a cell without a record
                break;
            }
        }
    }

    QString m_name;
    QByteArray m_stream;
    QVector<Sheet> m_sheets;
    QVector<QString> m_strings; // the shared strings, then the texts of LABEL records
    quint32 m_sharedStrings = 0;
    QVector<Shown> m_xfShown;
    bool m_1904 = false;
};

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
