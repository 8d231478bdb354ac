/*
 * Fixed-width helpers for remittance lines, each padding routine trimming with trimAll() first,
 * plus decode() for bytes of unknown encoding.
 */
#include "core/Text.h"

#include <QStringDecoder>

namespace {

bool isBlank(QChar c)
{
    // Space and every control code up to 32; other spaces, such as U+00A0, are kept.
    return c.unicode() <= 32;
}

} // namespace

namespace Text {

QString trimAll(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString replicate(const QString& text, int count)
{
    return count <= 0 ? QString() : text.repeated(count);
}

QString padRight(const QString& text, int width)
{
    const QString t = trimAll(text);
    // A negative shortfall gives no spaces, so text wider than width comes back whole.
    return t + replicate(QStringLiteral(" "), width - int(t.size()));
}

QString padLeft(const QString& text, int width)
{
    const QString t = trimAll(text);
    return replicate(QStringLiteral(" "), width - int(t.size())) + t;
}

QString zeroFill(const QString& text, int width)
{
    const QString t = trimAll(text);
    const int missing = width - int(t.size());
    // Never more zeros than the run of fifty the routine has always used.
    return (missing > 0 ? replicate(QStringLiteral("0"), 50).left(missing) : QString()) + t;
}

QString stripPunctuation(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c != QLatin1Char('.') && c != QLatin1Char(',') && c != QLatin1Char('-') &&
            c != QLatin1Char('/') && c != QLatin1Char(':'))
            out += c;
    }
    return out;
}

QString layIntoPattern(const QString& value, const QString& pattern)
{
    QString out;
    out.reserve(pattern.size());
    qsizetype next = 0;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('0'))
            out += next < value.size() ? value.at(next++) : QLatin1Char(' ');
        else
            out += c;
    }
    return out;
}

QString decode(const QByteArray& bytes, bool* wasUtf8)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One invalid sequence rejects the whole UTF-8 reading; the bytes are then read one to one as
    // Latin-1, which always yields a text.
    const bool ok = !utf8.hasError();
    if (wasUtf8)
        *wasUtf8 = ok;
    return ok ? text : QString::fromLatin1(bytes);
}

} // namespace Text
