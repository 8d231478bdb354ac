#pragma once

#include <QString>
#include <QtGlobal>

// An amount of Brazilian currency written out in words, from integer cents: "mil duzentos e
// trinta e quatro Reais e cinquenta e seis Centavos". The number words are lower case; the currency
// words are printed as configured (the duplicata form uses "Real", "Reais", "Centavo", "Centavos").
class AmountInWords
{
public:
    // 999 999 999 999,99: the largest amount the words reach (short scale, up to the bilhões).
    static constexpr qint64 MaxCents = 99'999'999'999'999;

    AmountInWords() = default;
    AmountInWords(QString currency, QString currencyPlural, QString cent, QString centsPlural);

    void setCurrency(const QString& s) { m_currency = s; }
    void setCurrencyPlural(const QString& s) { m_currencyPlural = s; }
    void setCent(const QString& s) { m_cent = s; }
    void setCentsPlural(const QString& s) { m_centsPlural = s; }

    static bool inRange(qint64 cents) { return cents >= 0 && cents <= MaxCents; }

    // The amount in words; throws AppError for an amount outside 0 .. MaxCents, which has no
    // words here.
    QString text(qint64 cents) const;

private:
    QString m_currency = QStringLiteral("Real");
    QString m_currencyPlural = QStringLiteral("Reais");
    QString m_cent = QStringLiteral("Centavo");
    QString m_centsPlural = QStringLiteral("Centavos");
};
