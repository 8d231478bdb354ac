// The toolbar icons of the data module, in a file of their own: QIcon is Qt Gui, and the command
// line's generation, which uses the data module, loads no Qt Gui.
#include "store/DataModule.h"

#include <QHash>

namespace {

// Icon indices the windows use, mapped onto the bundled (public-domain Tango) icons.
const QHash<int, QString>& iconNames()
{
    static const QHash<int, QString> names = {
        {0, QStringLiteral("sacado")},        {1, QStringLiteral("titulos")},
        {2, QStringLiteral("gerar")},         {3, QStringLiteral("relatorios")},
        {4, QStringLiteral("configuracoes")}, {5, QStringLiteral("sair")},
        {91, QStringLiteral("sair")},         {95, QStringLiteral("editar")},
        {99, QStringLiteral("incluir")},      {131, QStringLiteral("salvar")},
        {167, QStringLiteral("cancelar")},    {291, QStringLiteral("excluir")},
    };
    return names;
}
} // namespace

QIcon DataModule::icon(int index) const
{
    const QString name = iconNames().value(index);
    if (name.isEmpty())
        return {};
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1-16.png").arg(name), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/%1-32.png").arg(name), QSize(32, 32));
    return icon;
}
