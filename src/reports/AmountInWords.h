#pragma once

#include <QString>
#include <QtGlobal>

// An amount of Brazilian currency written out in words, from integer centavos: "mil duzentos e
// trinta e quatro Reais e cinquenta e seis Centavos". The number words are lower case; the currency
// words are printed as configured (the duplicata form uses "Real", "Reais", "Centavo", "Centavos").
class AmountInWords
{
public:
    // 999 999 999 999,99: the largest amount the words reach (short scale, up to the bilhões).
    static constexpr qint64 MaxCentavos = 99'999'999'999'999;

    AmountInWords() = default;
    AmountInWords(QString moeda, QString moedas, QString centavo, QString centavos);

    void setCurrency(const QString& s) { m_moeda = s; }
    void setCurrencyPlural(const QString& s) { m_moedas = s; }
    void setCent(const QString& s) { m_centavo = s; }
    void setCentsPlural(const QString& s) { m_centavos = s; }

    static bool inRange(qint64 centavos) { return centavos >= 0 && centavos <= MaxCentavos; }

    // The amount in words; throws AppError for an amount outside 0 .. MaxCentavos, which has no
    // words here.
    QString text(qint64 centavos) const;

private:
    QString m_moeda = QStringLiteral("Real");
    QString m_moedas = QStringLiteral("Reais");
    QString m_centavo = QStringLiteral("Centavo");
    QString m_centavos = QStringLiteral("Centavos");
};
