#include "import/Biff8Workbook.h"

#include "core/AppError.h"
#include "import/CompoundFile.h"
#include "import/LittleEndian.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cstring>

namespace Biff8 {

namespace {

// Records and CONTINUE pieces that run past their end, and references to what is not there.
struct Malformed
{};

// The IEEE double in 8 little-endian bytes.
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
    // Nothing left in the record nor in its CONTINUE records.
    bool atEnd() const
    {
        if (m_at != end())
            return false;
        for (qsizetype i = m_piece + 1; i < m_pieces.size(); ++i)
            if (m_pieces.at(i).first != m_pieces.at(i).second)
                return false;
        return true;
    }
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

} // namespace

Workbook::Workbook(const QString& path) : m_name(QFileInfo(path).fileName())
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("o arquivo não existe ou não pode ser lido"));
    try {
        m_stream = CompoundFile::stream(f.readAll(), QStringLiteral("Workbook"));
        readGlobals();
    } catch (const CompoundFile::Malformed&) {
        fail(corrupt());
    } catch (const Malformed&) {
        fail(corrupt());
    }
}

int Workbook::findSheet(const QString& table) const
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

QVector<Cell> Workbook::cells(int sheet)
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
    // Two records for one cell: a row or column number was misread, and one of them is lost.
    const auto same = [](const Cell& a, const Cell& b) { return a.row == b.row && a.column == b.column; };
    if (std::adjacent_find(out.cbegin(), out.cend(), same) != out.cend())
        fail(corrupt());
    return out;
}

QString Workbook::corrupt()
{
    return QStringLiteral("o arquivo está corrompido ou não é uma planilha do Excel 97-2003");
}

void Workbook::fail(const QString& why) const
{
    throw AppError(QStringLiteral("Não foi possível importar a planilha %1: %2.").arg(m_name, why));
}

// The record at pos: its type, where its data starts and ends.
void Workbook::record(qsizetype pos, quint32& type, qsizetype& data, qsizetype& end) const
{
    if (pos + 4 > m_stream.size())
        throw Malformed();
    type = le16(bytes() + pos);
    data = pos + 4;
    end = data + qsizetype(le16(bytes() + pos + 2));
    if (end > m_stream.size())
        throw Malformed();
}

void Workbook::readGlobals()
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
    QVector<qsizetype> substreams; // every BOUNDSHEET's, whatever its sheet holds
    for (qsizetype pos = end;; pos = end) {
        record(pos, type, data, end);
        const qsizetype size = end - data;
        switch (type) {
        case 0x0809: // a substream's BOF: the walk ran past the globals' EOF
            throw Malformed();
        case 0x000A: // EOF
            // A workbook has a sheet; none read means the BOUNDSHEET records were walked past.
            if (substreams.isEmpty())
                throw Malformed();
            for (quint32 id : std::as_const(xfFormats)) {
                const Shown builtIn = builtInFormat(id);
                m_xfShown << (builtIn != Shown::Number || !formats.contains(id)
                                  ? builtIn
                                  : customFormat(formats.value(id)));
            }
            checkSubstreams(end, substreams);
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
            substreams << qsizetype(offset);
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
            // The strings fill the table exactly: a count or a length that lies would shift every
            // text cell onto another string, or lose those past the count.
            if (!in.atEnd())
                throw Malformed();
            m_sharedStrings = quint32(m_strings.size());
            break;
        }
        default:
            break;
        }
    }
}

// The records after the globals, walked by their lengths, must start a substream exactly where
// each BOUNDSHEET says one starts, and end the stream (with at most zeros after the last, as a
// stream padded to a whole sector has). A length that lies anywhere throws the walk off.
void Workbook::checkSubstreams(qsizetype pos, QVector<qsizetype> expected) const
{
    QVector<qsizetype> found;
    int depth = 0;
    quint32 type;
    qsizetype data, end;
    while (pos < m_stream.size()) {
        if (depth == 0 &&
            std::all_of(m_stream.cbegin() + pos, m_stream.cend(), [](char c) { return c == 0; }))
            break;
        record(pos, type, data, end);
        if (type == 0x0809) {
            if (depth++ == 0)
                found << pos;
        } else if (type == 0x000A) {
            if (--depth < 0)
                throw Malformed();
        }
        pos = end;
    }
    std::sort(expected.begin(), expected.end());
    if (depth != 0 || found != expected)
        throw Malformed();
}

Shown Workbook::shownBy(quint32 xf) const
{
    return xf < quint32(m_xfShown.size()) ? m_xfShown.at(xf) : Shown::Number;
}

void Workbook::addNumber(QVector<Cell>& out, quint32 row, quint32 column, quint32 xf, double v) const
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
void Workbook::readSheet(quint32 offset, QVector<Cell>& out)
{
    quint32 type;
    qsizetype data, end;
    record(qsizetype(offset), type, data, end);
    if (type != 0x0809)
        throw Malformed();
    const qsizetype first = out.size();
    // The rows and columns the cells span, blank ones included, against what DIMENSIONS declares.
    bool dimensions = false;
    quint32 firstRow = 0, rowsEnd = 0, firstColumn = 0, columnsEnd = 0;
    quint32 minRow = UINT32_MAX, maxRow = 0, minColumn = UINT32_MAX, maxColumn = 0;
    // Each row's first and last column, from its cells and from its ROW record.
    using Columns = std::pair<quint32, quint32>;
    QHash<quint32, Columns> rowCells;
    QHash<quint32, Columns> rowDeclared;
    auto span = [&](quint32 row, quint32 column, quint32 lastColumn) {
        minRow = qMin(minRow, row);
        maxRow = qMax(maxRow, row);
        minColumn = qMin(minColumn, column);
        maxColumn = qMax(maxColumn, lastColumn);
        const auto it = rowCells.find(row);
        if (it == rowCells.end())
            rowCells.insert(row, {column, lastColumn});
        else
            *it = {qMin(it->first, column), qMax(it->second, lastColumn)};
    };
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
                break;
            continue;
        }
        if (depth > 0)
            continue;
        switch (type) {
        case 0x0200: // DIMENSIONS: first row, last row + 1, first column, last column + 1
            if (size < 12 || dimensions)
                throw Malformed();
            dimensions = true;
            firstRow = le32(p);
            rowsEnd = le32(p + 4);
            firstColumn = le16(p + 8);
            columnsEnd = le16(p + 10);
            break;
        case 0x0208: // ROW: row, first column, last column + 1, ...
            if (size < 6 || rowDeclared.contains(le16(p)))
                throw Malformed();
            if (le16(p + 4) > le16(p + 2)) // a row of formatting only declares no columns
                rowDeclared.insert(le16(p), {le16(p + 2), le16(p + 4) - 1});
            break;
        case 0x0201: // BLANK: row, column, XF
            if (size < 6)
                throw Malformed();
            span(le16(p), le16(p + 2), le16(p + 2));
            break;
        case 0x00BE: // MULBLANK: row, first column, XF per column, last column
            if (size < 6 || le16(p + size - 2) < le16(p + 2))
                throw Malformed();
            span(le16(p), le16(p + 2), le16(p + size - 2));
            break;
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
                addNumber(out, row, first + quint32(i), le16(p + 4 + 6 * i), rkValue(le32(p + 6 + 6 * i)));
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
    for (qsizetype i = first; i < out.size(); ++i)
        span(out.at(i).row, out.at(i).column, out.at(i).column);
    // Cells outside what the sheet declares, or declared rows with no cell at either end, mean
    // records were skipped or misread.
    // Writers give each row with cells its ROW record (Excel, LibreOffice), with the columns its
    // cells span: a row whose cells are gone, or begin or end elsewhere, lost some of them, and a
    // cell in a row without one was misplaced.
    if (rowDeclared != rowCells)
        throw Malformed();
    const bool empty = minRow == UINT32_MAX;
    if (!dimensions || (empty ? rowsEnd > firstRow + 1
                              : minRow != firstRow || maxRow + 1 != rowsEnd || minColumn < firstColumn ||
                                    maxColumn >= columnsEnd))
        throw Malformed();
}

} // namespace Biff8
