/*
 * Builds the fixed-width Windows-1252 lines of the CNAB remittance: a header, a P line per bill
 * and a Q line per drawee. Two routes share one layout. The QString functions decode to code
 * points, trim them and map each to exactly one byte. The Utf8 functions read stored UTF-8 bytes
 * directly and fall back to left() when a character needs more than two bytes. appendPLine parses
 * both dates and the amount first, then reserves the line's tail with OutputBuffer::extend and
 * fills it through a pointer.
 */
#include "remittance/CnabWriter.h"
#include "remittance/OutputBuffer.h"

#include "core/Locale.h"

#include <QVector>
#include <cstring>

namespace {

// Windows-1252 bytes 0x80..0x9F; 0 where the code page leaves the byte undefined.
constexpr char32_t kHighBlock[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool isControl(char32_t c)
{
    // C0 controls, DEL and U+0080..U+009F all count as control characters.
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// Blanks and control characters are what the trimming of a field takes away.
bool isTrimmed(char32_t c)
{
    return c <= 0x20 || isControl(c);
}

char toByte(char32_t c)
{
    // This test runs first, so U+0080..U+009F become a space rather than the byte of the same
    // value.
    if (isControl(c))
        return ' ';
    // Remaining code points are looked up in kHighBlock, where index i stands for byte 0x80 + i; a
    // zero entry never matches.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i)
        if (kHighBlock[i] != 0 && kHighBlock[i] == c)
            return char(0x80 + i);
    // Any other character, such as a CJK ideograph, still takes exactly one byte, so field widths
    // hold.
    return '?';
}

QVector<char32_t> trimmedCodePoints(const QString& text)
{
    QVector<char32_t> cps;
    cps.reserve(text.size());
    // toUcs4 joins surrogate pairs, so an emoji is one code point and later one '?' byte.
    for (char32_t c : text.toUcs4())
        cps.append(c);
    qsizetype b = 0;
    qsizetype e = cps.size();
    while (b < e && isTrimmed(cps[b]))
        ++b;
    while (e > b && isTrimmed(cps[e - 1]))
        --e;
    // Input that is all blanks gives an empty vector.
    return cps.mid(b, e - b);
}

QByteArray bytesOf(const QVector<char32_t>& cps)
{
    QByteArray out;
    out.reserve(cps.size());
    for (char32_t c : cps)
        out.append(toByte(c));
    return out;
}

// The P prefix is 8+5+1+48 = 62 bytes and the Q prefix is 8+5+1+5 = 19 bytes.
const QByteArray kPStart = QByteArray("Remessa3") + QByteArray(5, ' ') + 'P' + QByteArray(48, ' ');
const QByteArray kQStart = QByteArray("Remessa3") + QByteArray(5, ' ') + 'Q' + QByteArray(5, ' ');

// ddmmyyyy
char* writeDate(char* w, const QDate& d)
{
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    // For example, 5 March 2024 is written as "05032024". Only the last four digits of the year
    // are kept.
    w[0] = char('0' + day / 10);
    w[1] = char('0' + day % 10);
    w[2] = char('0' + month / 10);
    w[3] = char('0' + month % 10);
    for (int i = 0; i < 4; ++i, year /= 10)
        w[7 - i] = char('0' + year % 10);
    return w + 8;
}

} // namespace

namespace Cnab {

QByteArray encode(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4())
        out.append(toByte(c));
    return out;
}

QByteArray left(const QString& value, int width)
{
    QByteArray b = bytesOf(trimmedCodePoints(value));
    if (b.size() < width)
        b.append(QByteArray(width - b.size(), ' '));
    // For example, "  Ana " at width 5 becomes "Ana  ".
    return b.left(width);
}

QByteArray right(const QString& value, int width)
{
    QByteArray b = bytesOf(trimmedCodePoints(value));
    if (b.size() < width)
        b.prepend(QByteArray(width - b.size(), ' '));
    // Padding goes in front, but an overlong value keeps its first characters: "123456" at width 4
    // gives "1234".
    return b.left(width);
}

void appendLeft(QByteArray& out, const char* utf8, qsizetype size, int width)
{
    // Characters below U+0100 (ASCII and Latin-1, one or two bytes) are their own Windows-1252
    // byte; anything else takes the decoding path.
    char buf[512];
    // Trim flags are recorded per converted byte, so trimming works on the converted output.
    bool ctl[512];
    qsizetype n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    const auto* end = p + size;
    while (p < end) {
        char32_t c = *p;
        if (c < 0x80) {
            ++p;
        } else if ((c == 0xC2 || c == 0xC3) && p + 1 < end && p[1] >= 0x80 && p[1] <= 0xBF) {
            c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
            p += 2;
        } else {
            // Nothing has been appended yet, so the QString route can start over from the whole
            // value.
            out += left(QString::fromUtf8(utf8, size), width);
            return;
        }
        // Values longer than 512 characters take the same fallback.
        if (n == qsizetype(sizeof buf)) {
            out += left(QString::fromUtf8(utf8, size), width);
            return;
        }
        ctl[n] = isTrimmed(c);
        buf[n++] = toByte(c);
    }
    qsizetype b = 0;
    qsizetype e = n;
    while (b < e && ctl[b])
        ++b;
    while (e > b && ctl[e - 1])
        --e;
    // m is at most width, and the remainder of the field is filled with blanks.
    const qsizetype m = qMin<qsizetype>(e - b, width);
    char* w = OutputBuffer::extend(out, width);
    std::memcpy(w, buf + b, size_t(m));
    std::memset(w + m, ' ', size_t(width - m));
}

void appendQLine(QByteArray& out, Utf8 cpfCnpj, Utf8 nome, Utf8 endereco, Utf8 bairro, Utf8 cep, Utf8 cidade,
                 Utf8 estado, const QByteArray& cnpjEmpresaField)
{
    out += kQStart;
    appendLeft(out, cpfCnpj.data, cpfCnpj.size, 14);
    appendLeft(out, nome.data, nome.size, 40);
    appendLeft(out, endereco.data, endereco.size, 40);
    appendLeft(out, bairro.data, bairro.size, 15);
    appendLeft(out, cep.data, cep.size, 8);
    appendLeft(out, cidade.data, cidade.size, 15);
    appendLeft(out, estado.data, estado.size, 2);
    // The company field comes in already cut to 14 by the caller. Total:
    // 19+14+40+40+15+8+15+2+2+14 = 169.
    out += "  ";
    out += cnpjEmpresaField;
}

QByteArray headerLine(const QString& number)
{
    // The number is neither trimmed nor padded, so the header's length follows it.
    return QByteArray("Remessa0") + encode(number);
}

QByteArray pLine(const QString& numTitulo, const QString& vencimento, const QString& valor,
                 const QString& dataEntrada)
{
    // Converting to UTF-8 lets pLine share appendPLine's layout.
    const QByteArray num = numTitulo.toUtf8();
    const QByteArray venc = vencimento.toUtf8();
    const QByteArray amount = valor.toUtf8();
    const QByteArray entrada = dataEntrada.toUtf8();
    QByteArray line;
    line.reserve(117);
    appendPLine(line, {num.constData(), num.size()}, {venc.constData(), venc.size()},
                {amount.constData(), amount.size()}, {entrada.constData(), entrada.size()});
    return line;
}

void appendPLine(QByteArray& out, Utf8 numTitulo, Utf8 vencimento, Utf8 valor, Utf8 dataEntrada)
{
    // Every conversion runs before anything is written, so a bad row adds nothing.
    const QDate venc = Locale::parseStoredDate(QByteArrayView(vencimento.data, vencimento.size));
    const qint64 cents = Locale::parseStoredAmount(QByteArrayView(valor.data, valor.size));
    const QDate entrada = Locale::parseStoredDate(QByteArrayView(dataEntrada.data, dataEntrada.size));
    out += kPStart;
    appendLeft(out, numTitulo.data, numTitulo.size, 9);
    // 6 blanks, due date, 15 for the amount, 9 blanks, entry date: 62 + 9 + 46 = 117.
    char* w = OutputBuffer::extend(out, 6 + 8 + 15 + 9 + 8);
    std::memset(w, ' ', 6);
    w = writeDate(w + 6, venc);
    // The cents right-aligned in 15, cut to the first 15 characters when longer.
    char digits[24];
    int n = 0;
    // Unsigned negation also covers the most negative qint64.
    quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    do {
        digits[n++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (cents < 0)
        digits[n++] = '-';
    for (int i = 0; i < 15; ++i)
        w[i] = i < 15 - n ? ' ' : digits[n - 1 - (i - qMax(0, 15 - n))];
    w += 15;
    std::memset(w, ' ', 9);
    // The line ends exactly here, so the returned pointer is not needed.
    writeDate(w + 9, entrada);
}

QByteArray qLine(const QString& cpfCnpj, const QString& nome, const QString& endereco, const QString& bairro,
                 const QString& cep, const QString& cidade, const QString& estado, const QString& cnpjEmpresa)
{
    QByteArray line;
    line.reserve(169);
    line += kQStart;
    line += left(cpfCnpj, 14);
    line += left(nome, 40);
    line += left(endereco, 40);
    line += left(bairro, 15);
    line += left(cep, 8);
    line += left(cidade, 15);
    line += left(estado, 2);
    line += QByteArray(2, ' ');
    line += left(cnpjEmpresa, 14);
    return line;
}

} // namespace Cnab
