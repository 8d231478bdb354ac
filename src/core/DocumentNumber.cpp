#include "core/DocumentNumber.h"

#include "core/Locale.h"

#include <algorithm>

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

int checkDigit(int sum)
{
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

// The walk both validators share: digits before the last two characters, separators skipped, each
// digit weighted by its rank k (from 1) among the digits; then the two check digits compared.
template <class Weight1, class Weight2> bool checkDigitsMatch(const QString& text, Weight1 w1, Weight2 w2)
{
    const qsizetype n = text.size() - 2;
    int sum1 = 0;
    int sum2 = 0;
    int k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (isSeparator(c))
            continue;
        const int digit = int(Locale::toInteger(QString(c)));
        ++k;
        sum1 += digit * w1(k);
        sum2 += digit * w2(k);
    }
    const int check1 = checkDigit(sum1);
    sum2 += 2 * check1;
    const int check2 = checkDigit(sum2);
    return QString::number(check1) + QString::number(check2) == text.right(2);
}

} // namespace

namespace DocumentNumber {

bool isValidCpf(const QString& text)
{
    return checkDigitsMatch(
        text, [](int k) { return 11 - k; }, [](int k) { return 12 - k; });
}

bool isValidCnpj(const QString& text)
{
    // Since 2026 the root and branch may hold capital letters; each character counts as its code
    // minus 48 ("0" is 0, "A" 17), which leaves the rule for all-digit numbers as it always was.
    // The check digits stay digits. Any other character makes the number invalid, not an error.
    const QString upper = text.toUpper();
    const qsizetype n = upper.size() - 2;
    if (n < 0)
        return false;
    int sum1 = 0;
    int sum2 = 0;
    int k = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = upper[i];
        if (isSeparator(c))
            continue;
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        if (!digit && !letter)
            return false;
        const int value = c.unicode() - '0';
        ++k;
        sum1 += value * (k < 5 ? 6 - k : 14 - k);
        sum2 += value * (k < 6 ? 7 - k : 15 - k);
    }
    const int check1 = checkDigit(sum1);
    sum2 += 2 * check1;
    const int check2 = checkDigit(sum2);
    return QString::number(check1) + QString::number(check2) == upper.right(2);
}

QString warning(const QString& number)
{
    if (number.isEmpty())
        return {};
    if (number.size() == 11) {
        // Letters belong to a CNPJ only: in a CPF they are an invalid number, not a conversion error.
        if (std::any_of(number.begin(), number.end(), [](QChar c) { return c.isLetter(); }))
            return QStringLiteral("CPF Inválido");
        return isValidCpf(number) ? QString() : QStringLiteral("CPF Inválido");
    }
    if (number.size() == 14)
        return isValidCnpj(number) ? QString() : QStringLiteral("CNPJ Inválido");
    return QStringLiteral("CNPJ ou CPF Inválido");
}

} // namespace DocumentNumber
