#include "core/WholeFile.h"

#include "core/AppError.h"

#include <QDir>
#include <QSaveFile>

void WholeFile::write(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
        const QString why = f.errorString();
        f.cancelWriting();
        throw AppError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                           .arg(QDir::toNativeSeparators(path), why));
    }
}
