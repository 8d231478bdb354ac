#include "store/DataModule.h"

DataModule::DataModule(QObject* parent) : QObject(parent), parameters(new Query(&connection, this))
{
    parameters->setSql(QStringLiteral("SELECT * FROM PARAMETROS"));
}

DataModule::~DataModule()
{
    delete parameters;
    parameters = nullptr;
    connection.close();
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
    ServerSettings server = ServerSettings::read();
    if (server.isServer()) {
        server.password = qEnvironmentVariable(ServerSettings::kPasswordVariable);
        connection.openServer(server, serverPassword);
    } else {
        connection.open(path);
    }
    parameters->open();
}
