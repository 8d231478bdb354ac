#pragma once

#include <QImage>
#include <QString>

class QImageReader;

namespace Picture {

// Picture files: the logo of the reports and the pictures the windows show. Kept apart from the
// text routines of core/Text.h because reading a picture needs Qt Gui, which the command line's
// generation does not load.

// The logo (Hambiente/LOGO) for a report, or a null image when the setting names no file.
// A file that is no readable picture throws AppError.
void loadReportLogo(QImage& image);
// The same for a printout that goes on without its logo: an unreadable file gives a null image and
// the warning to show, an empty text otherwise.
QString loadReportLogoOrWarning(QImage& image);
// Reads a picture file; throws AppError with the loader's error text.
QImage load(const QString& path);
// A picture that comes with the program (a resource), read by the reader of its own format only,
// or a null image. Left to find the format, Qt asks every installed image plugin first, loading
// each one and its libraries, which kept the main window from showing for several milliseconds.
QImage loadBundled(const QString& path, const char* format);
// "Não foi possível carregar a imagem 'PATH': " what went wrong and what to do, in Portuguese, then
// the reader's own text on its own line.
QString failureText(const QString& path, const QImageReader& reader);

} // namespace Picture
