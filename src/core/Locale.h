#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QLocale>
#include <QString>

// Brazilian Portuguese formatting and parsing of dates and amounts, in one place.
// Amounts are integer cents in arithmetic; stored as "1234,56", shown as "1.234,56".
namespace Locale {
QLocale ptBR();
void installDefault(); // sets pt_BR as QLocale's default (main() and tests)

QString formatDate(const QDate& d); // dd/MM/yyyy
// Parses "dd/mm/yyyy" (one-digit day or month accepted); throws ConversionError naming the text.
QDate parseDate(const QString& text);
// The same on stored UTF-8 bytes (a null view is an empty text); plain ASCII is read in place.
QDate parseStoredDate(QByteArrayView utf8);
// True when text is a complete, real dd/mm/yyyy date.
bool isValidDate(const QString& text);
// "a data inicial (02/01/2024) é posterior à final (01/01/2024)" for a range whose first date is
// after its last; empty for a good range (or a date missing).
QString reversedRangeError(const QDate& first, const QDate& last);
QString formatTime(const QTime& t); // hh:mm:ss, 24-hour

// Stored amount text ("1234,56", "-10", "0,5") to cents. Exact, no floating point; a third
// decimal rounds half away from zero. Throws ConversionError naming the text.
qint64 parseAmount(const QString& text);
qint64 parseStoredAmount(QByteArrayView utf8);
// Cents to the stored form: no thousands separator, no trailing zeros ("1234,5", "10").
QString storedAmount(qint64 cents);
// Cents to the display form ",0.00": "1.234,56", "0,00", "-10,00".
QString displayAmount(qint64 cents);
// Cents with two decimals and no thousands separator ("1234,56", "-10,00"): the amount as typed.
QString plainAmount(qint64 cents);
// Display text typed by the user ("1.234,56", "1234,5", "") to cents; empty gives 0.
qint64 parseDisplayAmount(const QString& text);

// Text to integer as the original routines did (decimal, optional sign, surrounding blanks
// refused); throws ConversionError "'x' não é um valor inteiro válido".
qint64 toInteger(const QString& text);
} // namespace Locale
