#include "store/Counters.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "store/Connection.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QRegularExpression>

namespace {

QString counterColumn(const QString& counter)
{
    // The name goes into the SQL text, so it must be a plain identifier.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!identifier.match(counter).hasMatch())
        throw AppError(QStringLiteral("Contador inválido: '%1'").arg(counter));
    return QStringLiteral("COD_") + counter;
}

} // namespace

qint64 advanceCounter(Connection& connection, const QString& counter)
{
    const QString column = counterColumn(counter);
    // Read, add and write under one write lock, so two programs on the same store never hand out
    // the same code. The table has one row; the first one is the one the program uses.
    Transaction transaction(connection);
    const QString current = connection.scalar(QStringLiteral("SELECT ") + column +
                                              QStringLiteral(" FROM PARAMETROS ORDER BY rowid LIMIT 1"));
    const qint64 next = Locale::toInteger(current) + 1;
    connection.exec(
        QStringLiteral("UPDATE PARAMETROS SET ") + column +
            QStringLiteral(" = ? WHERE rowid = (SELECT rowid FROM PARAMETROS ORDER BY rowid LIMIT 1)"),
        {QString::number(next)});
    transaction.commit();
    return next;
}

void takeNextCode(DataModule& data, const QString& counter, Query& dataset)
{
    DataModule* dm = &data;
    const QString column = counterColumn(counter);
    const QString code = QString::number(advanceCounter(dm->connection, counter));

    // The shared PARAMETROS row keeps showing what the store holds; its state is left alone.
    Query* parametros = dm->parameters;
    if (parametros && parametros->isOpen() && parametros->state() != Query::State::Insert &&
        parametros->recNo() >= 0) {
        const int index = parametros->fieldIndex(column);
        if (index >= 0)
            parametros->refreshValue(index, code);
    }
    dataset.field(column).setValue(code);
}
