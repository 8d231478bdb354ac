#pragma once

#include <QString>

class Connection;
class DataModule;
class Query;

// The code counters of PARAMETROS.

// Advances the PARAMETROS counter "COD_" + counter in the store in one immediate transaction and
// answers the new code. Throws ConversionError (and advances nothing) when there is no PARAMETROS
// row or the counter is not a decimal integer.
qint64 advanceCounter(Connection& connection, const QString& counter);
// Takes the next code of the counter for a record being begun: advances the store's counter, keeps
// the data module's PARAMETROS row in step and writes the code into dataset's "COD_" + counter.
void takeNextCode(DataModule& data, const QString& counter, Query& dataset);
