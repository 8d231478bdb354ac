/*
 * Builds the program's icon from two bundled PNG sizes and sets it as the application's default
 * window icon.
 */
#include "gui/AppIcon.h"

#include "core/Picture.h"

#include <QApplication>
#include <QPixmap>

static void initAppIconResource()
{
    Q_INIT_RESOURCE(appicon);
}

namespace AppIcon {

QIcon icon()
{
    // Registers the bundled resource before any path under :/appicon/ is read.
    initAppIconResource();
    QIcon icon;
    for (const int size : {48, 256})
        icon.addPixmap(QPixmap::fromImage(
            Picture::loadBundled(QStringLiteral(":/appicon/quelvaris-%1.png").arg(size), "png")));
    return icon;
}

void install()
{
    QApplication::setWindowIcon(icon());
}

} // namespace AppIcon
