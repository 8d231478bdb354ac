#include "gui/AppIcon.h"

#include <QApplication>

static void initAppIconResource()
{
    Q_INIT_RESOURCE(appicon);
}

namespace AppIcon {

QIcon icon()
{
    initAppIconResource();
    QIcon icon;
    icon.addFile(QStringLiteral(":/appicon/quelvaris-48.png"), QSize(48, 48));
    icon.addFile(QStringLiteral(":/appicon/quelvaris-256.png"), QSize(256, 256));
    return icon;
}

void install()
{
    QApplication::setWindowIcon(icon());
}

} // namespace AppIcon
