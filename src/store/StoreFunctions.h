#pragma once

#include <QByteArrayView>
#include <QString>

struct sqlite3;

// SQL functions the program's statements use. format(value, pattern) turns a stored dd/mm/yyyy
// text into the pattern's form (yyyy, yy, mm, dd, m, d); other values come back unchanged, and the
// two-argument form replaces SQLite's own format(). isdate(value) is 1 when the value is a date as
// the program reads stored dates (d/m/yyyy, no blanks), 0 otherwise and for NULL.
void registerStoreFunctions(sqlite3* db);
QString formatStoredDate(const QString& value, const QString& pattern);

// The day of a stored date as the number yyyymmdd when isdate() holds for the value, 0 otherwise
// (NULL included). The search tests its period with it in the program, on either engine.
int storedDayNumber(QByteArrayView utf8);
