#pragma once

#include "store/ServerSettings.h"

#include <QByteArray>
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
    QByteArray digest;          // of every value of every row, in row order; not shown
    bool operator==(const Totals& o) const
    {
        return rows == o.rows && amountCents == o.amountCents && digest == o.digest;
    }
};

using PasswordSource = ServerPasswordSource;

Totals totals(Connection& store);
// Copies every row of the four tables of from into to, in their order, NULL and empty texts as
// they are, in one unit of to. to must hold no drawee, bill or remittance (a new store: its first
// PARAMETROS row gives way to from's). Compares the totals of from, read first, with those of to
// after the copy and throws, undoing it, when they differ (a text changed on the way included).
// Answers the totals.
Totals copy(Connection& from, Connection& to);
// The store file at file onto the server's store, which must hold no drawee, bill or remittance.
// A file that does not exist is refused (opening it would make an empty store).
Totals fileToServer(const QString& file, const ServerSettings& server, const PasswordSource& ask = {});
// The server's store into a new store file at file. A file already there is refused and left as it
// is; the copy is built beside it and put in its place only when complete.
Totals serverToFile(const ServerSettings& server, const QString& file, const PasswordSource& ask = {});
// "SACADO: 12 linhas" ... and the sum of the amounts, one per line.
QString describe(const Totals& totals);

} // namespace StoreCopy
