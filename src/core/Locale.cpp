/*
 * Converts between pt-BR text and values: dates as dd/mm/yyyy, amounts as integer cents, and plain
 * decimal integers. Parsing runs through a few templates (parseDateIn, parsePlainAmount,
 * addDigits). They work alike on a QStringView of typed text or a QLatin1StringView over stored
 * ASCII bytes, so both paths accept and refuse the same inputs. Non-ASCII stored bytes are decoded
 * and sent down the QString path instead. Failed parses throw a ConversionError that quotes the
 * text, and formatting works on the unsigned magnitude of the cents with the sign written
 * separately.
 */
#include "core/Locale.h"

#include "core/AppError.h"

#include <QTime>
#include <limits>

namespace {

ConversionError integerError(const QString& text)
{
    return ConversionError(QStringLiteral("'%1' não é um valor inteiro válido").arg(text));
}

ConversionError dateError(const QString& text)
{
    return ConversionError(QStringLiteral("'%1' não é uma data válida").arg(text));
}

ConversionError amountError(const QString& text)
{
    return ConversionError(QStringLiteral("'%1' não é um valor numérico válido").arg(text));
}

// The parsers below read QStringView (typed and stored texts) and QLatin1StringView (stored UTF-8 that
// is plain ASCII, read without building a QString): one set of rules for both.

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Digits only, at least one, ASCII: QString::toInt would also take other scripts' digits.
template <typename View> bool allDigits(View s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

// Accumulates decimal digits into a magnitude; false on overflow.
template <typename View> bool addDigits(View digits, quint64& value, quint64 limit)
{
    for (QChar c : digits) {
        const quint64 d = quint64(c.unicode() - '0');
        // Refuses before multiplying, so value*10+d never passes limit and the unsigned arithmetic
        // never wraps; with limit 99, "99" fits but a third digit fails because 99 > 9.
        if (value > (limit - d) / 10)
            return false;
        value = value * 10 + d;
    }
    return true;
}

// Cents from a sign-less "digits[,digits]" text; false when it is not one.
template <typename View> bool parsePlainAmount(View text, qint64& cents)
{
    // A single leading sign is taken off and applied after rounding, so rounding is away from
    // zero.
    bool negative = false;
    if (!text.isEmpty() && (text.front() == QLatin1Char('-') || text.front() == QLatin1Char('+'))) {
        negative = text.front() == QLatin1Char('-');
        text = text.mid(1);
    }
    // Only the first comma splits; a second comma lands in the fraction and fails allDigits there.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    const View whole = comma < 0 ? text : text.left(comma);
    const View fraction = comma < 0 ? View() : text.mid(comma + 1);
    // Either side may be empty (",5" is 50 cents, "3," is 300) but not both, so "" and "," are
    // refused.
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    if ((!whole.isEmpty() && !allDigits(whole)) || (!fraction.isEmpty() && !allDigits(fraction)))
        return false;

    const quint64 limit = quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    // Whole units are capped at limit/100 so that the multiplication by 100 below cannot overflow.
    if (!addDigits(whole, magnitude, limit / 100))
        return false;
    magnitude *= 100;
    quint64 cent = 0;
    if (!fraction.isEmpty())
        addDigits(fraction.left(2), cent, 99);
    // A lone decimal is tenths: "0,5" reads cent 5, scaled to 50.
    if (fraction.size() == 1)
        cent *= 10;
    // Only the third decimal decides: the rest of the fraction is below half a cent either way.
    if (fraction.size() > 2 && fraction[2] >= QLatin1Char('5'))
        ++cent;
    // Rounding can push cent to 100 ("0,995"), so the sum is checked once more against the qint64
    // maximum; "-1,235" gives 100 + 24, then -124.
    if (magnitude > limit - cent)
        return false;
    magnitude += cent;
    cents = negative ? -qint64(magnitude) : qint64(magnitude);
    return true;
}

// Day and month of one or two digits, a year of four, split by two slashes; an invalid QDate when the
// text is not one.
template <typename View> QDate parseDateIn(View t)
{
    // Anything after the second slash belongs to the year, so "1/2/3/2024" fails the four-digit
    // test.
    const qsizetype first = t.indexOf(QLatin1Char('/'));
    const qsizetype second = first < 0 ? -1 : t.indexOf(QLatin1Char('/'), first + 1);
    if (second < 0)
        return {};
    const View day = t.first(first);
    const View month = t.sliced(first + 1, second - first - 1);
    const View year = t.sliced(second + 1);
    // allDigits also refuses empty parts, so "/1/2024" fails.
    if (day.size() > 2 || month.size() > 2 || year.size() != 4 || !allDigits(day) || !allDigits(month) ||
        !allDigits(year))
        return {};
    const auto number = [](View digits) {
        int n = 0;
        for (const QChar c : digits)
            n = n * 10 + (c.unicode() - u'0');
        return n;
    };
    // QDate refuses impossible days, so "31/02/2024" gives an invalid date rather than rolling
    // over; "5/3/2024" gives 5 March 2024.
    return QDate(number(year), number(month), number(day));
}

// Stored UTF-8 read as Latin-1 when it is plain ASCII (the usual case); other text is decoded.
bool isAscii(QByteArrayView utf8)
{
    // Bytes below 0x80 mean the same in UTF-8 and Latin-1, which lets callers view them as Latin-1
    // without decoding.
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

quint64 magnitudeOf(qint64 v)
{
    // Negating in unsigned arithmetic keeps the qint64 minimum representable: -9223372036854775808
    // gives 9223372036854775808.
    return v < 0 ? quint64(0) - quint64(v) : quint64(v);
}

QString centsPart(quint64 magnitude)
{
    // Always two zero-padded digits: 1205 cents gives "05".
    return QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace Locale {

QLocale ptBR()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

void installDefault()
{
    QLocale::setDefault(ptBR());
}

QString formatDate(const QDate& d)
{
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

QString reversedRangeError(const QDate& first, const QDate& last)
{
    // An invalid date on either side counts as no error, as do equal dates.
    if (!first.isValid() || !last.isValid() || first <= last)
        return {};
    return QStringLiteral("a data inicial (%1) é posterior à final (%2)")
        .arg(formatDate(first), formatDate(last));
}

QDate parseDate(const QString& text)
{
    const QDate d = parseDateIn(QStringView(text));
    if (!d.isValid())
        throw dateError(text);
    return d;
}

QDate parseStoredDate(QByteArrayView utf8)
{
    if (!isAscii(utf8))
        return parseDate(QString::fromUtf8(utf8));
    const QDate d = parseDateIn(QLatin1StringView(utf8.data(), utf8.size()));
    if (!d.isValid())
        throw dateError(QString::fromLatin1(utf8));
    return d;
}

bool isValidDate(const QString& text)
{
    // Stricter than parseDate: the fixed length and slash positions demand a two-digit day and
    // month, so "5/3/2024" is refused here.
    if (text.size() != 10 || text[2] != QLatin1Char('/') || text[5] != QLatin1Char('/'))
        return false;
    try {
        parseDate(text);
        return true;
    } catch (const ConversionError&) {
        return false;
    }
}

QString formatTime(const QTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

qint64 parseAmount(const QString& text)
{
    qint64 cents = 0;
    // Surrounding whitespace is trimmed before parsing, but the error quotes the text as given.
    if (!parsePlainAmount(QStringView(text).trimmed(), cents))
        throw amountError(text);
    return cents;
}

qint64 parseStoredAmount(QByteArrayView utf8)
{
    if (!isAscii(utf8))
        return parseAmount(QString::fromUtf8(utf8));
    qint64 cents = 0;
    if (!parsePlainAmount(QLatin1StringView(utf8.data(), utf8.size()).trimmed(), cents))
        throw amountError(QString::fromLatin1(utf8));
    return cents;
}

QString storedAmount(qint64 cents)
{
    const quint64 m = magnitudeOf(cents);
    QString s = cents < 0 ? QStringLiteral("-") : QString();
    s += QString::number(m / 100);
    // Whole amounts get no comma. 123450 cents give "1234" and "50", whose trailing zero is
    // dropped to give "1234,5", while 1005 keeps "10,05".
    if (m % 100 != 0) {
        QString fraction = centsPart(m);
        if (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        s += QLatin1Char(',') + fraction;
    }
    return s;
}

QString displayAmount(qint64 cents)
{
    const quint64 m = magnitudeOf(cents);
    const QString whole = QString::number(m / 100);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A dot goes before each digit whose count of remaining digits is a multiple of three:
        // "1234567" becomes "1.234.567".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char('.');
        grouped += whole[i];
    }
    // 0 gives "0,00" and -100 gives "-1,00".
    return (cents < 0 ? QStringLiteral("-") : QString()) + grouped + QLatin1Char(',') + centsPart(m);
}

QString plainAmount(qint64 cents)
{
    const quint64 m = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
    return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(m / 100) + QLatin1Char(',') +
           centsPart(m);
}

qint64 parseDisplayAmount(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty())
        return 0;
    // Thousands separators belong to the whole part only, in groups of three.
    const qsizetype comma = t.indexOf(QLatin1Char(','));
    QStringView whole = comma < 0 ? t : t.left(comma);
    QString plain;
    // Only a whole part with dots is regrouped; without them the text goes straight to
    // parsePlainAmount, so "1234,5" is accepted too.
    if (whole.contains(QLatin1Char('.'))) {
        QStringView sign;
        // The sign is taken off before splitting, so "-1.234" yields the groups "1" and "234".
        if (whole.startsWith(QLatin1Char('-')) || whole.startsWith(QLatin1Char('+'))) {
            sign = whole.left(1);
            whole = whole.mid(1);
        }
        const QList<QStringView> groups = whole.split(QLatin1Char('.'));
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const qsizetype n = groups[i].size();
            // The first group has one to three characters and the rest exactly three, so "12.34"
            // throws; digits are checked later by parsePlainAmount.
            if ((i == 0 && (n < 1 || n > 3)) || (i > 0 && n != 3))
                throw amountError(text);
        }
        plain = sign.toString() + whole.toString().remove(QLatin1Char('.'));
        // The comma and everything after it are appended unchanged.
        if (comma >= 0)
            plain += t.mid(comma).toString();
    } else {
        plain = t.toString();
    }
    qint64 cents = 0;
    if (!parsePlainAmount(QStringView(plain), cents))
        throw amountError(text);
    return cents;
}

qint64 toInteger(const QString& text)
{
    QStringView t(text);
    bool negative = false;
    // No trimming: a blank fails allDigits, as do "" and a lone sign.
    if (!t.isEmpty() && (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t = t.mid(1);
    }
    if (!allDigits(t))
        throw integerError(text);
    // A negative number may reach one past the qint64 maximum, so "-9223372036854775808" fits and
    // the final negation turns it into the qint64 minimum.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0);
    quint64 magnitude = 0;
    if (!addDigits(t, magnitude, limit))
        throw integerError(text);
    return negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
}

} // namespace Locale
