/*
 * Keeps the program's one store connection with a PARAMETROS query, reached through DTM(), which
 * answers null once the object is destroyed.
 */
#include "store/UDM.h"

#include <QPointer>

namespace {
QPointer<TDTM> g_instance;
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

void TDTM::openStore(const QString& path)
{
    // Closed first, so after a refusal or a failed open the query holds no rows from the previous
    // store.
    qyParametros->close();
    if (!m_blocked.isEmpty())
        throw StoreError(m_blocked);
    Conexao.open(path);
    qyParametros->open();
}
