#pragma once

#include <QString>
#include <exception>

// The store engine answers in English. For the failures a user can act on (the file locked by
// another program, a read-only file, a file that is no store, a disk error) a Portuguese sentence
// naming the store file and what to do comes first, then the engine's own text on its own line.
// Any other text is answered as it is.
QString StoreErrorText(const QString& engineText, const QString& storeFile);

// The text of any exception for the user: errorText(e), passed through StoreErrorText when it is a
// StoreError.
QString UserErrorText(const std::exception& e, const QString& storeFile);
