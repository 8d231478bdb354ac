#pragma once

#include <QString>

// CPF and CNPJ check digits.
namespace DocumentNumber {

// Check digits of a CPF / CNPJ; separators "/", "-", "." are skipped. The length is the caller's
// business. In a CPF any other non-digit before the last two characters throws ConversionError; a
// CNPJ may hold capital letters (lower case is taken as upper) before its two check digits, and any
// other character makes it invalid.
bool isValidCpf(const QString& text);
bool isValidCnpj(const QString& text);
// The warning for a CPF / CNPJ, told apart by length (11 a CPF, 14 a CNPJ): "CPF Inválido",
// "CNPJ Inválido", "CNPJ ou CPF Inválido" for any other length, empty when the number is valid or
// empty. A letter in an 11-character number makes it a bad CPF. Throws ConversionError as the
// validators do for other characters.
QString warning(const QString& number);

} // namespace DocumentNumber
