#include "store/DataModule.h"

#include <QPointer>

namespace {
QPointer<DataModule> g_instance;
} // namespace

DataModule::DataModule(QObject* parent) : QObject(parent), parameters(new Query(&connection, this))
{
    parameters->setSql(QStringLiteral("SELECT * FROM PARAMETROS"));
    g_instance = this;
}

DataModule::~DataModule()
{
    delete parameters;
    parameters = nullptr;
    connection.close();
}

DataModule* DTM()
{
    return g_instance.data();
}

const QStringList& DataModule::parameterColumns()
{
    static const QStringList cols = Connection::tableColumns(QStringLiteral("PARAMETROS"));
    return cols;
}

Field DataModule::parameter(const QString& column)
{
    return parameters->field(column);
}

void DataModule::openStore(const QString& path)
{
    parameters->close();
    if (!m_blocked.isEmpty())
        throw StoreError(m_blocked);
    connection.open(path);
    parameters->open();
}
