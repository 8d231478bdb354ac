#pragma once

#include <QDate>
#include <QString>

namespace BillType {

// The name of a bill type code: "CH" Cheque, "DP" Duplicata, "NP" Nota Promissória; another code
// is answered as it is.
QString name(const QString& code);

// How messages name a bill: "Título 123 (código 7)", or "Título (código 7)" without a number. The
// remittance and the printed forms name a bad bill the same way.
QString label(const QString& number, const QString& code);

// The stored dd/mm/yyyy date of a bill; throws ConversionError "Título N (código C): 'TEXT' não é
// uma data válida" for anything else, an empty text included.
QDate storedDate(const QString& text, const QString& number, const QString& code);

} // namespace BillType
