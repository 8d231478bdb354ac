#include "store/DataModule.h"

#include <QPointer>

namespace {
QPointer<DataModule> g_instance;
} // namespace

DataModule::DataModule(QObject* parent) : QObject(parent), qyParametros(new Query(&Conexao, this))
{
    qyParametros->setSql(QStringLiteral("SELECT * FROM PARAMETROS"));
    g_instance = this;
}

DataModule::~DataModule()
{
    delete qyParametros;
    qyParametros = nullptr;
    Conexao.close();
}

DataModule* DTM()
{
    return g_instance.data();
}

const QStringList& DataModule::parametrosColumns()
{
    static const QStringList cols = Connection::tableColumns(QStringLiteral("PARAMETROS"));
    return cols;
}

Field DataModule::parametro(const QString& column)
{
    return qyParametros->field(column);
}

void DataModule::openStore(const QString& path)
{
    qyParametros->close();
    if (!m_blocked.isEmpty())
        throw StoreError(m_blocked);
    Conexao.open(path);
    qyParametros->open();
}
