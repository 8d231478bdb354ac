#include "store/UDM.h"

#include <QHash>
#include <QPointer>

namespace {
QPointer<TDTM> g_instance;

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

static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

TDTM::TDTM(QObject* parent) : QObject(parent), qyParametros(new Query(&Conexao, this))
{
    initIconResources();
    qyParametros->setSql(QStringLiteral("SELECT * FROM PARAMETROS"));
    g_instance = this;
}

TDTM::~TDTM()
{
    delete qyParametros;
    qyParametros = nullptr;
    Conexao.close();
}

TDTM* DTM()
{
    return g_instance.data();
}

const QStringList& TDTM::parametrosColumns()
{
    static const QStringList cols = Connection::tableColumns(QStringLiteral("PARAMETROS"));
    return cols;
}

Field TDTM::parametro(const QString& column)
{
    return qyParametros->field(column);
}

QIcon TDTM::icon(int index) const
{
    const QString name = iconNames().value(index);
    if (name.isEmpty())
        return {};
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/%1-16.png").arg(name), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/%1-32.png").arg(name), QSize(32, 32));
    return icon;
}

void TDTM::openStore(const QString& path)
{
    qyParametros->close();
    if (!m_blocked.isEmpty())
        throw StoreError(m_blocked);
    Conexao.open(path);
    qyParametros->open();
}
