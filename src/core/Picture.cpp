#include "core/Picture.h"

#include "core/AppError.h"
#include "core/Settings.h"

#include <QDir>
#include <QImageReader>

namespace Picture {

QImage load(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        throw AppError(QStringLiteral("Não foi possível carregar a imagem '%1': %2")
                           .arg(QDir::toNativeSeparators(path), reader.errorString()));
    return image;
}

void loadReportLogo(QImage& image)
{
    const QString path = Settings::logoFile(QStringLiteral("LOGO"));
    image = path.isEmpty() ? QImage() : load(path);
}

QString loadReportLogoOrWarning(QImage& image)
{
    try {
        loadReportLogo(image);
    } catch (const AppError& e) {
        image = QImage();
        return e.message();
    }
    return {};
}

} // namespace Picture
