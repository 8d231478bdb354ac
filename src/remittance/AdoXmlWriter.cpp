#include "remittance/AdoXmlWriter.h"
#include "remittance/OutputBuffer.h"

#include "core/AppError.h"
#include "core/WholeFile.h"
#include "store/Query.h"

#include <QDir>
#include <QSet>
#include <cstring>

namespace {

const char kHead[] = "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\r\n"
                     "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\r\n"
                     "\txmlns:rs='urn:schemas-microsoft-com:rowset'\r\n"
                     "\txmlns:z='#RowsetSchema'>\r\n"
                     "<s:Schema id='RowsetSchema'>\r\n"
                     "\t<s:ElementType name='row' content='eltOnly' rs:updatable='true'>\r\n";

// Plain names go into the document as they are; anything else is renamed, which every loader of
// the format reads back through rs:name.
bool isPlainName(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

bool fitsXml(char32_t c)
{
    if (c < 0x20)
        return c == 0x9 || c == 0xA || c == 0xD;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// The table and column each result column comes from, as the query read them.
QVector<AdoXml::Column> columnsOf(const Query& q)
{
    QVector<AdoXml::Column> cols;
    const QStringList names = q.fieldNames();
    for (int i = 0; i < names.size(); ++i) {
        const QString table = q.columnTable(i);
        const QString origin = q.columnOrigin(i);
        if (table.isEmpty() || origin.isEmpty())
            cols.append({names.at(i), QString(), QString()});
        else
            cols.append({names.at(i), table, origin});
    }
    return cols;
}

} // namespace

namespace AdoXml {

QStringList attributeNames(const QStringList& columnNames)
{
    QStringList out;
    QSet<QString> seen;
    for (qsizetype i = 0; i < columnNames.size(); ++i) {
        const QString& n = columnNames.at(i);
        const QString folded = n.toCaseFolded();
        const bool repeated = seen.contains(folded);
        seen.insert(folded);
        out << ((repeated || !isPlainName(n)) ? QStringLiteral("c%1").arg(i) : QString());
    }
    // A plain name equal to a generated one ("c1" beside a renamed second column) would write the
    // attribute twice; it is renamed in turn, until no name repeats. Generated names are unique, so
    // this ends.
    for (bool again = true; again;) {
        again = false;
        QSet<QString> generated;
        for (const QString& g : std::as_const(out))
            if (!g.isEmpty())
                generated.insert(g.toCaseFolded());
        for (qsizetype i = 0; i < columnNames.size(); ++i) {
            if (out.at(i).isEmpty() && generated.contains(columnNames.at(i).toCaseFolded())) {
                out[i] = QStringLiteral("c%1").arg(i);
                again = true;
            }
        }
    }
    return out;
}

QByteArray escape(const QString& value)
{
    QByteArray out;
    out.reserve(value.size() + 8);
    const char16_t* p = reinterpret_cast<const char16_t*>(value.constData());
    const qsizetype n = value.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), p[i + 1]);
            ++i;
        }
        switch (c) {
        case '\'':
            out += "&#x27;";
            continue;
        case '"':
            out += "&#x22;";
            continue;
        case '&':
            out += "&#x26;";
            continue;
        case '<':
            out += "&#x3c;";
            continue;
        case '>':
            out += "&#x3e;";
            continue;
        case '\t':
            out += "&#x9;";
            continue;
        case '\r':
            out += "&#xD;";
            continue;
        case '\n':
            out += "&#xA;";
            continue;
        default:
            break;
        }
        if (!fitsXml(c)) {
            out += ' ';
        } else if (c < 0x80) {
            out += char(c);
        } else {
            const char32_t one[1] = {c};
            out += QString::fromUcs4(one, 1).toUtf8();
        }
    }
    return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at p (RFC 3629 ranges: no overlong forms, no surrogates,
// nothing above U+10FFFF), 0 when it is not one.
int sequenceLength(const unsigned char* p, const unsigned char* end)
{
    const auto cont = [&](int i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return p + i < end && p[i] >= lo && p[i] <= hi;
    };
    const unsigned char c = p[0];
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// The longest escape of one byte ("&#x27;").
constexpr qsizetype kMaxEscape = 6;

// Writes the escaped bytes from w on and answers where they end; nullptr when the text holds a
// sequence that is not well-formed UTF-8 or a character XML cannot hold above ASCII (U+FFFE,
// U+FFFF). Room for kMaxEscape bytes per input byte must be there: the rows of a remittance are
// written here, value by value, so nothing is appended piece by piece.
char* escapeWellFormed(char* w, const char* utf8, qsizetype size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    const auto* end = p + size;
    const auto put = [&w](const auto& text) {
        std::memcpy(w, text, sizeof text - 1);
        w += sizeof text - 1;
    };
    while (p < end) {
        // A run of characters written as they are goes in at once.
        const auto* run = p;
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != '\'' && *p != '"' && *p != '&' && *p != '<' &&
               *p != '>')
            ++p;
        if (p > run) {
            std::memcpy(w, run, size_t(p - run));
            w += p - run;
        }
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int n = sequenceLength(p, end);
            if (n == 0 || (n == 3 && c == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)))
                return nullptr;
            std::memcpy(w, p, size_t(n));
            w += n;
            p += n;
            continue;
        }
        switch (c) {
        case '\'':
            put("&#x27;");
            break;
        case '"':
            put("&#x22;");
            break;
        case '&':
            put("&#x26;");
            break;
        case '<':
            put("&#x3c;");
            break;
        case '>':
            put("&#x3e;");
            break;
        case '\t':
            put("&#x9;");
            break;
        case '\r':
            put("&#xD;");
            break;
        case '\n':
            put("&#xA;");
            break;
        default:
            *w++ = c < 0x20 ? ' ' : char(c);
        }
        ++p;
    }
    return w;
}

} // namespace

void appendEscapedUtf8(QByteArray& out, const char* utf8, qsizetype size)
{
    // Well-formed text, the usual case, is escaped as it is; anything else takes the decoding path,
    // so broken sequences come out exactly as escape() writes them.
    const qsizetype start = out.size();
    char* end = escapeWellFormed(OutputBuffer::extend(out, size * kMaxEscape), utf8, size);
    if (end) {
        out.truncate(end - out.constData());
    } else {
        out.truncate(start);
        out += escape(QString::fromUtf8(utf8, size));
    }
}

QByteArray head(const QVector<Column>& columns, QVector<QByteArray>& attributes)
{
    QStringList names;
    for (const Column& c : columns)
        names << c.name;
    const QStringList renamed = attributeNames(names);
    attributes.clear();
    attributes.reserve(columns.size());

    QByteArray out(kHead);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const Column& c = columns.at(i);
        const QByteArray shown = renamed.at(i).isEmpty() ? c.name.toUtf8() : renamed.at(i).toUtf8();
        attributes.append(' ' + shown + "='");
        out += "\t\t<s:AttributeType name='" + shown + '\'';
        if (!renamed.at(i).isEmpty())
            out += " rs:name='" + escape(c.name) + '\'';
        out += " rs:number='" + QByteArray::number(i + 1) +
               "' rs:nullable='true' rs:maydefer='true' rs:write='true'";
        if (!c.baseTable.isEmpty())
            out +=
                " rs:basetable='" + escape(c.baseTable) + "' rs:basecolumn='" + escape(c.baseColumn) + '\'';
        out += ">\r\n"
               "\t\t\t<s:datatype dt:type='string' dt:maxLength='255'/>\r\n"
               "\t\t</s:AttributeType>\r\n";
    }
    out += "\t\t<s:extends type='rs:rowbase'/>\r\n"
           "\t</s:ElementType>\r\n"
           "</s:Schema>\r\n"
           "<rs:data>\r\n";
    return out;
}

void appendRowStart(QByteArray& out)
{
    out += "\t<z:row";
}

void appendValue(QByteArray& out, const QByteArray& attribute, const char* utf8, qsizetype size)
{
    const qsizetype start = out.size();
    char* w = OutputBuffer::extend(out, attribute.size() + size * kMaxEscape + 1);
    std::memcpy(w, attribute.constData(), size_t(attribute.size()));
    w = escapeWellFormed(w + attribute.size(), utf8, size);
    if (!w) {
        out.truncate(start);
        out += attribute;
        out += escape(QString::fromUtf8(utf8, size));
        out += '\'';
        return;
    }
    *w++ = '\'';
    out.truncate(w - out.constData());
}

void appendRowEnd(QByteArray& out)
{
    out += "/>\r\n";
}

QByteArray tail()
{
    return QByteArrayLiteral("</rs:data>\r\n"
                             "</xml>");
}

QByteArray document(const QVector<Column>& columns, const QVector<QVector<QString>>& rows)
{
    QVector<QByteArray> attr; // the name each row attribute is written under, with its " ='" prefix
    QByteArray out = head(columns, attr);
    for (const QVector<QString>& row : rows) {
        appendRowStart(out);
        for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i) {
            const QString& v = row.at(i);
            if (v.isNull())
                continue; // NULL: the attribute is absent; an empty text is written X=''
            out += attr.at(i);
            out += escape(v);
            out += '\'';
        }
        appendRowEnd(out);
    }
    out += tail();
    return out;
}

QByteArray document(const Query& q)
{
    const QVector<Column> cols = columnsOf(q);
    QVector<QVector<QString>> rows;
    const int n = q.recordCount();
    rows.reserve(n);
    for (int r = 0; r < n; ++r) {
        QVector<QString> row(cols.size());
        for (int c = 0; c < cols.size(); ++c)
            row[c] = q.value(r, c);
        rows.append(std::move(row));
    }
    return document(cols, rows);
}

} // namespace AdoXml

void saveQueryResult(Query& q, const QString& path)
{
    if (!q.isOpen())
        throw AppError(QStringLiteral("A consulta não está aberta."));
    if (!path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        throw AppError(
            QStringLiteral("Formato de arquivo não suportado: %1").arg(QDir::toNativeSeparators(path)));
    WholeFile::write(path, AdoXml::document(q));
}
