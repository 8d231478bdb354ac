/*
 * Checks a CPF or CNPJ as it is typed. Each digit and each ASCII letter fills one position, and
 * letters are allowed only in the first twelve, where they are upper-cased in place. Separators
 * are skipped or refused as the constructor chose, and the length is never checked.
 */
#include "gui/DocumentNumberValidator.h"

namespace {

constexpr int kLetterPositions = 12; // the root and the branch of a CNPJ

bool isSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('/') || c == QLatin1Char('-');
}

} // namespace

DocumentNumberValidator::DocumentNumberValidator(QObject* parent, Separators separators)
    : QValidator(parent), m_separators(separators)
{}

QValidator::State DocumentNumberValidator::validate(QString& input, int& pos) const
{
    Q_UNUSED(pos);
    QString upper = input;
    int position = 0;
    for (qsizetype i = 0; i < upper.size(); ++i) {
        const QChar c = upper.at(i);
        if (m_separators == Separators::Accepted && isSeparator(c))
            continue;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++position;
            continue;
        }
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        // Traced with separators accepted: in "12.345.678/ABCD-12" the digits fill positions 0 to
        // 7 and A to D take positions 8 to 11; an E after them would be at 12 and make the whole
        // text Invalid.
        if (!letter || position >= kLetterPositions)
            return Invalid;
        upper[i] = c.toUpper();
        ++position;
    }
    input = upper;
    return Acceptable;
}
