#include "reports/AmountInWords.h"

#include "core/AppError.h"

#include <QStringList>
#include <array>
#include <utility>

namespace {

const std::array<const char*, 20> kUnits = {
    "",    "um",   "dois", "três",  "quatro",   "cinco",  "seis",      "sete",      "oito",    "nove",
    "dez", "onze", "doze", "treze", "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
const std::array<const char*, 10> kTens = {"",          "",         "vinte",   "trinta",  "quarenta",
                                           "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
const std::array<const char*, 10> kHundreds = {
    "",           "cento",      "duzentos",   "trezentos",  "quatrocentos",
    "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};

QString word(const char* w)
{
    return QString::fromUtf8(w);
}

// 1 .. 999, the parts joined by "e": "trezentos e vinte e três"; exactly 100 is "cem".
QString group(int n)
{
    if (n == 100)
        return QStringLiteral("cem");
    QStringList parts;
    if (n >= 100)
        parts << word(kHundreds[n / 100]);
    const int rest = n % 100;
    if (rest >= 20) {
        parts << word(kTens[rest / 10]);
        if (rest % 10)
            parts << word(kUnits[rest % 10]);
    } else if (rest > 0) {
        parts << word(kUnits[rest]);
    }
    return parts.join(QStringLiteral(" e "));
}

// The class name after a group: "mil" alone for one thousand, never "um mil".
QString withClass(int n, int classIndex)
{
    switch (classIndex) {
    case 3:
        return group(n) + (n == 1 ? QStringLiteral(" bilhão") : QStringLiteral(" bilhões"));
    case 2:
        return group(n) + (n == 1 ? QStringLiteral(" milhão") : QStringLiteral(" milhões"));
    case 1:
        return n == 1 ? QStringLiteral("mil") : group(n) + QStringLiteral(" mil");
    default:
        return group(n);
    }
}

// The whole part without the currency word. Between classes only a space, except one "e" before
// the last group when that group is below 100 or a round hundred ("mil e cem", "mil e dezenove").
QString whole(qint64 n)
{
    std::array<int, 4> groups{}; // units, mil, milhões, bilhões
    for (int& g : groups) {
        g = int(n % 1000);
        n /= 1000;
    }
    int lowest = 0;
    while (groups[lowest] == 0)
        ++lowest;
    QStringList parts;
    for (int i = 3; i >= 0; --i) {
        if (groups[i] == 0)
            continue;
        if (!parts.isEmpty() && i == lowest && (groups[i] < 100 || groups[i] % 100 == 0))
            parts << QStringLiteral("e");
        parts << withClass(groups[i], i);
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

AmountInWords::AmountInWords(QString currency, QString currencyPlural, QString cent, QString centsPlural)
    : m_currency(std::move(currency)), m_currencyPlural(std::move(currencyPlural)), m_cent(std::move(cent)),
      m_centsPlural(std::move(centsPlural))
{}

QString AmountInWords::text(qint64 amountCents) const
{
    if (!inRange(amountCents))
        throw AppError(QStringLiteral("Valor fora do limite do extenso: %1").arg(amountCents));
    const qint64 units = amountCents / 100;
    const int cents = int(amountCents % 100);
    if (units == 0 && cents == 0)
        return QStringLiteral("zero ") + m_currencyPlural;

    QString text;
    if (units > 0) {
        text = whole(units) + QLatin1Char(' ');
        // "de" only after a round milhão or bilhão: "um milhão de reais", "um milhão e um reais".
        if (units >= 1'000'000 && units % 1'000'000 == 0)
            text += QStringLiteral("de ");
        text += units == 1 ? m_currency : m_currencyPlural;
    }
    if (cents > 0) {
        if (!text.isEmpty())
            text += QStringLiteral(" e ");
        text += group(cents) + QLatin1Char(' ') + (cents == 1 ? m_cent : m_centsPlural);
    }
    return text;
}
