#pragma once

#include <QString>

namespace BillType {

// The name of a bill type code: "CH" Cheque, "DP" Duplicata, "NP" Nota Promissória; another code
// is answered as it is.
QString name(const QString& code);

} // namespace BillType
