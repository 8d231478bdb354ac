#pragma once

#include "store/Connection.h"
#include "store/Query.h"
#include "store/ServerSettings.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

// The data module: the store and the PARAMETROS row that more than one window shares. main() creates
// it first and hands it to the main window, which hands it to each window it opens.
class DataModule : public QObject
{
    Q_OBJECT
public:
    explicit DataModule(QObject* parent = nullptr);
    ~DataModule() override;

    Connection connection;
    Query* parameters; // "SELECT * FROM PARAMETROS"

    // The seventeen PARAMETROS columns, in table order.
    static const QStringList& parameterColumns();
    // The field of a PARAMETROS column in the parameters row.
    Field parameter(const QString& column);

    // Opens the store and then parameters: the server named in [Banco] of Quelvaris.ini when it
    // names one, else the store file at path.
    void openStore(const QString& path);
    // Where the server's password comes from when the server wants one: QUELVARIS_BANCO_SENHA
    // first, then this (the windows ask the user and the credential store; unset gives up).
    ServerPasswordSource serverPassword;
    // Makes openStore fail with this text, without touching the store file (a failed workbook import).
    void blockStore(const QString& reason) { m_blocked = reason; }

private:
    QString m_blocked;
};
