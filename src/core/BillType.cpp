#include "core/BillType.h"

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

} // namespace BillType
