/*
 * Holds the store connection and one shared PARAMETROS query on it. openStore closes that query
 * before it opens the server or the file, and reopens it afterwards, so the query's row comes from
 * the store that is now open.
 */
#include "store/DataModule.h"

DataModule::DataModule(QObject* parent) : QObject(parent), parameters(new Query(&connection, this))
{
    parameters->setSql(QStringLiteral("SELECT * FROM PARAMETROS"));
    // The code counters move with every drawee or bill any clerk registers.
    parameters->setOwnWrites({QStringLiteral("COD_SACADO"), QStringLiteral("COD_TITULO")});
}

DataModule::~DataModule()
{
    // The query is deleted before the connection closes, so close() finds none of this module's
    // queries left.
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
