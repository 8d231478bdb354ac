#pragma once

#include <QByteArray>
#include <QString>

// Files that another system reads are written whole or not at all: the bytes go to a side file that
// replaces the target only when complete, so a failure never leaves half a file behind.
namespace WholeFile {
// Throws AppError "Não foi possível gravar o arquivo <path>: <reason>" when it cannot.
void write(const QString& path, const QByteArray& bytes);

// Gives the complete file at from the name to, only if no file has that name: the check and the
// rename are one step, so a file another program put there meanwhile is never replaced. (QFile::rename
// checks first and, when the rename then fails, copies over the target, truncating it.) False when
// the name is taken or the file system refuses; from is left as it was.
bool placeNew(const QString& from, const QString& to);
} // namespace WholeFile
