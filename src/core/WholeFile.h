#pragma once

#include <QByteArray>
#include <QString>

// Files that another system reads are written whole or not at all: the bytes go to a side file that
// replaces the target only when complete, so a failure never leaves half a file behind.
namespace WholeFile {
// Throws AppError "Não foi possível gravar o arquivo <path>: <reason>" when it cannot.
void write(const QString& path, const QByteArray& bytes);
} // namespace WholeFile
