/*
 * Builds the toolbar and button icons from pictures bundled as Qt resources. icon() registers the
 * resources on its first call, turns the enum value into a file stem, and loads that stem's 16-
 * and 32-pixel PNGs into one QIcon.
 */
#include "gui/ToolbarIcons.h"

#include "core/Picture.h"

#include <QPixmap>

static void initIconResources()
{
    // The pictures live in this static library; its resources are not registered by themselves.
    Q_INIT_RESOURCE(icons);
}

namespace {

QString fileStem(ToolbarIcon which)
{
    switch (which) {
    case ToolbarIcon::Drawees:
        return QStringLiteral("sacado");
    case ToolbarIcon::Bills:
        return QStringLiteral("titulos");
    case ToolbarIcon::GenerateFile:
        return QStringLiteral("gerar");
    case ToolbarIcon::SendFiles:
        return QStringLiteral("enviar");
    case ToolbarIcon::Reports:
        return QStringLiteral("relatorios");
    case ToolbarIcon::Settings:
        return QStringLiteral("configuracoes");
    case ToolbarIcon::Exit:
        return QStringLiteral("sair");
    case ToolbarIcon::Include:
        return QStringLiteral("incluir");
    case ToolbarIcon::Edit:
        return QStringLiteral("editar");
    case ToolbarIcon::Delete:
        return QStringLiteral("excluir");
    case ToolbarIcon::Save:
        return QStringLiteral("salvar");
    case ToolbarIcon::Cancel:
        return QStringLiteral("cancelar");
    case ToolbarIcon::ImportNfe:
        return QStringLiteral("importar-nfe");
    }
    // Reached only for a value that matches none of the cases; the stem is then empty.
    return {};
}

} // namespace

namespace ToolbarIcons {

QIcon icon(ToolbarIcon which)
{
    // A function-local static is initialised once, and C++11 makes that thread-safe, so the
    // resources are registered on the first call only.
    static const bool registered = (initIconResources(), true);
    Q_UNUSED(registered);
    const QString stem = fileStem(which);
    QIcon icon;
    // Both sizes go into one icon so Qt can pick the one that suits the size drawn. For example,
    // Save loads ":/icons/salvar-16.png" and ":/icons/salvar-32.png".
    for (const int size : {16, 32})
        icon.addPixmap(QPixmap::fromImage(
            Picture::loadBundled(QStringLiteral(":/icons/%1-%2.png").arg(stem).arg(size), "png")));
    return icon;
}

} // namespace ToolbarIcons
