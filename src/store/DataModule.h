#pragma once

#include "store/Connection.h"
#include "store/Query.h"

#include <QObject>
#include <QStringList>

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

    // Opens the connection on the store file and then parameters.
    void openStore(const QString& path);
    // Makes openStore fail with this text, without touching the store file (a failed workbook import).
    void blockStore(const QString& reason) { m_blocked = reason; }

private:
    QString m_blocked;
};
