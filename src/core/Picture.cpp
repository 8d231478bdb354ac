/*
 * Reads picture files and phrases their failures for the user. load() throws AppError with
 * failureText(), loadReportLogo() reads the file named by the logo setting, and
 * loadReportLogoOrWarning() turns that exception into a returned warning.
 */
#include "core/Picture.h"

#include "core/AppError.h"
#include "core/Settings.h"

#include <QDir>
#include <QImageReader>

namespace Picture {

QString failureText(const QString& path, const QImageReader& reader)
{
    QString why;
    // Any error kind not named here, such as a damaged file, gets the damaged-file sentence.
    switch (reader.error()) {
    case QImageReader::FileNotFoundError:
        why = QStringLiteral("o arquivo não existe. Verifique o caminho da imagem nas configurações.");
        break;
    case QImageReader::DeviceError:
        why = QStringLiteral("o arquivo não pode ser lido. Verifique se ele está acessível.");
        break;
    case QImageReader::UnsupportedFormatError:
        why = QStringLiteral("o formato do arquivo não é de uma imagem conhecida. Use uma imagem JPEG, PNG "
                             "ou BMP.");
        break;
    default:
        why =
            QStringLiteral("o arquivo está danificado ou não é uma imagem. Use uma imagem JPEG, PNG ou BMP.");
        break;
    }
    return QStringLiteral("Não foi possível carregar a imagem '%1': %2\n%3")
        .arg(QDir::toNativeSeparators(path), why, reader.errorString());
}

QImage load(const QString& path)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        throw AppError(failureText(path, reader));
    return image;
}

QImage loadBundled(const QString& path, const char* format)
{
    QImageReader reader(path, format);
    // With detection off, only the handler of the given format reads the file; a failure gives a
    // null image, not an exception.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

void loadReportLogo(QImage& image)
{
    const QString path = Settings::logoFile(QStringLiteral("LOGO"));
    // image is assigned only when load returns, so a throw leaves the caller's previous image in
    // place.
    image = path.isEmpty() ? QImage() : load(path);
}

QString loadReportLogoOrWarning(QImage& image)
{
    try {
        loadReportLogo(image);
    } catch (const AppError& e) {
        // Reset so that a failed logo never shows an earlier one.
        image = QImage();
        return e.message();
    }
    return {};
}

} // namespace Picture
