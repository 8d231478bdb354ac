/*
 * Reads stored d/m/yyyy dates straight from UTF-8 bytes and writes them out by a simple pattern,
 * offered to SQLite as format() and isdate() and to the program as formatStoredDate() and
 * storedDayNumber(). format() and formatStoredDate() allow blanks around the date; isdate() and
 * storedDayNumber() do not. A value that does not parse comes back unchanged from both formatters.
 */
#include "store/StoreFunctions.h"

#include <QDate>
#include <sqlite3.h>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a run of ASCII digits of minDigits..maxDigits at p; answers its value, -1 when the run does
// not fit.
int readNumber(const char*& p, const char* end, int minDigits, int maxDigits)
{
    int v = 0;
    int n = 0;
    // The loop reads at most maxDigits + 1 digits so that a longer run is seen and refused:
    // "20245" as a year reads five digits and answers -1.
    while (p < end && isDigit(*p) && n <= maxDigits) {
        v = v * 10 + (*p - '0');
        ++p;
        ++n;
    }
    return (n < minDigits || n > maxDigits) ? -1 : v;
}

// d/m/yyyy with one or two digits for the day and the month; blanks around it are allowed when
// trimBlanks is set. Works on the stored bytes: it runs once per row of a search.
QDate parseStored(const char* p, const char* end, bool trimBlanks)
{
    if (trimBlanks) {
        while (p < end && isBlank(*p))
            ++p;
        while (end > p && isBlank(end[-1]))
            --end;
    }
    const int day = readNumber(p, end, 1, 2);
    // Day and month must each be followed directly by '/'.
    if (day < 0 || p >= end || *p++ != '/')
        return {};
    const int month = readNumber(p, end, 1, 2);
    if (month < 0 || p >= end || *p++ != '/')
        return {};
    const int year = readNumber(p, end, 4, 4);
    // The year must end the text, so "1/2/2024x" is refused.
    if (year < 0 || p != end)
        return {};
    // Ranges are left to QDate: "31/2/2024" parses but gives an invalid date, which every caller
    // treats as not a date.
    return QDate(year, month, day);
}

QDate parseStored(const QString& value)
{
    const QByteArray b = value.toUtf8();
    return parseStored(b.constData(), b.constData() + b.size(), true);
}

void appendPadded(QByteArray& out, int v, int width)
{
    char buf[12];
    int n = 0;
    // The do-while writes one digit even for zero; digits are gathered backwards, then written
    // after the zeros, so v = 7 with width 2 gives "07".
    do {
        buf[n++] = char('0' + v % 10);
        v /= 10;
    } while (v > 0);
    for (int i = n; i < width; ++i)
        out += '0';
    while (n > 0)
        out += buf[--n];
}

// The pattern is compared in lower case, the other characters copied as they are.
QByteArray formatDate(const QDate& d, const char* p, const char* end)
{
    QByteArray out;
    out.reserve(int(end - p) + 4);
    const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
    const auto at = [&](const char* q, const char* word) {
        for (; *word; ++word, ++q)
            if (q >= end || lower(*q) != *word)
                return false;
        return true;
    };
    while (p < end) {
        // Longer tokens are tried first so "yyyy" is not read as two "yy"; a lone 'y' is copied as
        // it is. Pattern "d/mm/yy" on 5 March 2024 gives "5/03/24".
        if (at(p, "yyyy")) {
            appendPadded(out, d.year(), 4);
            p += 4;
        } else if (at(p, "yy")) {
            appendPadded(out, d.year() % 100, 2);
            p += 2;
        } else if (at(p, "mm")) {
            appendPadded(out, d.month(), 2);
            p += 2;
        } else if (at(p, "dd")) {
            appendPadded(out, d.day(), 2);
            p += 2;
        } else if (lower(*p) == 'm') {
            appendPadded(out, d.month(), 1);
            ++p;
        } else if (lower(*p) == 'd') {
            appendPadded(out, d.day(), 1);
            ++p;
        } else {
            out += *p++;
        }
    }
    return out;
}

const char* textOf(sqlite3_value* v, int& size)
{
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    size = sqlite3_value_bytes(v);
    // With a null pointer the parsers are handed an empty text instead, so they always get a
    // readable range.
    return p ? p : "";
}

void formatFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // A wrong argument count or a NULL value yields NULL.
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    int n = 0;
    const char* value = textOf(argv[0], n);
    const QDate d = parseStored(value, value + n, true);
    if (!d.isValid()) {
        sqlite3_result_text(ctx, value, n, SQLITE_TRANSIENT); // as text, like every stored value
        return;
    }
    int pn = 0;
    const char* pattern = textOf(argv[1], pn);
    const QByteArray out = formatDate(d, pattern, pattern + pn);
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void isDateFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    int n = 0;
    const char* value = textOf(argv[0], n);
    sqlite3_result_int(ctx, parseStored(value, value + n, false).isValid() ? 1 : 0);
}

} // namespace

QString formatStoredDate(const QString& value, const QString& pattern)
{
    const QDate d = parseStored(value);
    if (!d.isValid())
        return value;
    const QByteArray p = pattern.toUtf8();
    return QString::fromUtf8(formatDate(d, p.constData(), p.constData() + p.size()));
}

int storedDayNumber(QByteArrayView utf8)
{
    const QDate d = parseStored(utf8.data(), utf8.data() + utf8.size(), false);
    // "5/3/2024" gives 20240305, so the numbers compare in date order.
    return d.isValid() ? d.year() * 10000 + d.month() * 100 + d.day() : 0;
}

void registerStoreFunctions(sqlite3* db)
{
    // SQLITE_DETERMINISTIC tells SQLite the same arguments always give the same result, which lets
    // it reuse a result and allow the functions in index expressions.
    sqlite3_create_function_v2(db, "format", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, formatFunction,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "isdate", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, isDateFunction,
                               nullptr, nullptr, nullptr);
}
