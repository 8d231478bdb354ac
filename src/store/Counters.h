#pragma once

#include <QString>

class Connection;
class Query;

// The shared routines that read or write the store: existence tests and code counters.

// True when table has a row whose column equals value. table and column are the program's own
// names (never user text); value is bound. Throws StoreError when the store cannot answer.
bool rowExists(const QString& table, const QString& column, const QString& value);

// Advances the PARAMETROS counter "COD_" + counter in the store in one immediate transaction and
// answers the new code. Throws ConversionError (and advances nothing) when there is no PARAMETROS
// row or the counter is not a decimal integer.
qint64 advanceCounter(Connection& connection, const QString& counter);
// Takes the next code of the counter for a record being begun: advances the store's counter, keeps
// the data module's PARAMETROS row in step and writes the code into dataset's "COD_" + counter.
void takeNextCode(const QString& counter, Query& dataset);
