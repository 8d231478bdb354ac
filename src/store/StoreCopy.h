#pragma once

#include <QMap>
#include <QString>

class Connection;

// Moves a whole register from one store into another (the file onto the server, or the server's
// into a new file), all or nothing.
namespace StoreCopy {

struct Totals
{
    QMap<QString, qint64> rows; // per table
    qint64 amountCents = 0;     // sum of TITULO.VALOR_TITULO
    bool operator==(const Totals& o) const { return rows == o.rows && amountCents == o.amountCents; }
};

Totals totals(Connection& store);
// Copies every row of the four tables of from into to, in their order, NULL and empty texts as
// they are, in one unit of to. to must hold no drawee, bill or remittance (a new store: its first
// PARAMETROS row gives way to from's). Reads both stores' totals after the copy and throws, undoing
// it, when they differ. Answers the totals.
Totals copy(Connection& from, Connection& to);
// "SACADO: 12 linhas" ... and the sum of the amounts, one per line.
QString describe(const Totals& totals);

} // namespace StoreCopy
