#pragma once

#include <QString>
#include <exception>

namespace StoreMessages {

// The store engine answers in English. For the failures a user can act on (the file locked by
// another program, a read-only file, a file that is no store, a disk error) a Portuguese sentence
// naming the store file and what to do comes first, then the engine's own text on its own line.
// Any other text is answered as it is.
QString storeErrorText(const QString& engineText, const QString& storeFile);

// The text of any exception for the user: errorText(e), passed through storeErrorText when it is a
// StoreError.
QString userErrorText(const std::exception& e, const QString& storeFile);

} // namespace StoreMessages
