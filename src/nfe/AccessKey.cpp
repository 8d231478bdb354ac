/*
 * Checks and splits the 44-character NF-e access key: checkDigit computes the modulo-11 digit,
 * isValid checks the length, the characters allowed at each position and that digit, and split
 * cuts a key at fixed offsets.
 */
#include "nfe/AccessKey.h"

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isCapital(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

} // namespace

namespace AccessKey {

int checkDigit(QStringView first43)
{
    if (first43.size() != kLength - 1)
        return -1;
    int sum = 0;
    int weight = 2;
    for (qsizetype i = first43.size() - 1; i >= 0; --i) {
        const QChar c = first43[i];
        if (!isDigit(c) && !isCapital(c))
            return -1;
        sum += (c.unicode() - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    // For example, a weighted sum of 65 leaves 65 % 11 = 10, giving digit 1; a rest of 0 or 1
    // gives 0.
    return rest < 2 ? 0 : 11 - rest;
}

bool isValid(const QString& key)
{
    if (key.size() != kLength)
        return false;
    // Letters may stand only in the root and branch of a CNPJ (positions 7 to 18); its check
    // digits and every other field stay digits.
    for (qsizetype i = 0; i < key.size(); ++i) {
        const bool letterAllowed = i >= 6 && i < 18;
        if (!isDigit(key[i]) && !(letterAllowed && isCapital(key[i])))
            return false;
    }
    return checkDigit(QStringView(key).left(kLength - 1)) == key.back().unicode() - '0';
}

Parts split(const QString& key)
{
    // A short key is padded with spaces and a long one is cut to 44, so every mid() below stays in
    // range.
    const QString k = key.leftJustified(kLength, QLatin1Char(' '), true);
    return {k.mid(0, 2),  k.mid(2, 4),  k.mid(6, 14), k.mid(20, 2), k.mid(22, 3),
            k.mid(25, 9), k.mid(34, 1), k.mid(35, 8), k.mid(43, 1)};
}

} // namespace AccessKey
