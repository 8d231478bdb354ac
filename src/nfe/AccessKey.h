#pragma once

#include <QString>
#include <QStringView>

// The 44-character access key of an NF-e: cUF (2), year and month of issue (4), the issuer's CNPJ
// or, for a person, "000" and the CPF (14), model (2), series (3), number (9), form of issue (1),
// random code (8) and the check digit (1).
namespace AccessKey {

constexpr int kLength = 44;

// The check digit of the first 43 characters: modulo 11 with weights 2 to 9 from the right, a rest
// of 0 or 1 giving 0. Each character counts as its code minus 48, as in an alphanumeric CNPJ, so a
// key of digits only keeps its usual digit. -1 when a character is neither a digit nor a capital
// letter or the length is not 43.
int checkDigit(QStringView first43);

// 44 characters, only digits and capital letters where the CNPJ sits, digits elsewhere, and the
// last one the check digit of the others.
bool isValid(const QString& key);

// The parts of a key (valid or not), for comparing with the invoice.
struct Parts
{
    QString uf, yearMonth, issuer, model, series, number, issueForm, code, digit;
};
Parts split(const QString& key);

} // namespace AccessKey
