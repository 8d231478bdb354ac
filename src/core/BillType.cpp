/*
 * Maps bill type codes to names and builds the label messages use for a bill; storedDate parses a
 * date through Locale::parseDate and rethrows any ConversionError with that label in front.
 */
#include "core/BillType.h"

#include "core/AppError.h"
#include "core/Locale.h"

namespace BillType {

QString name(const QString& code)
{
    if (code == QLatin1String("CH"))
        return QStringLiteral("Cheque");
    if (code == QLatin1String("DP"))
        return QStringLiteral("Duplicata");
    if (code == QLatin1String("NP"))
        return QStringLiteral("Nota Promissória");
    return code;
}

QString label(const QString& number, const QString& code)
{
    return number.isEmpty() ? QStringLiteral("Título (código %1)").arg(code)
                            : QStringLiteral("Título %1 (código %2)").arg(number, code);
}

QDate storedDate(const QString& text, const QString& number, const QString& code)
{
    try {
        return Locale::parseDate(text);
    } catch (const ConversionError& e) {
        // The prefix tells the user which bill holds the bad date, e.g. "Título 123 (código 7): "
        // followed by the parser's own text.
        throw ConversionError(label(number, code) + QStringLiteral(": ") + e.message());
    }
}

} // namespace BillType
