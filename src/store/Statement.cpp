/*
 * Wraps one engine statement for the program's queries: the constructor has the connection's
 * engine prepare the text, and every call goes through backend(), which throws once finalize() has
 * dropped it. The bind calls turn Qt's null and empty strings into NULL and empty text.
 */
#include "store/Statement.h"

#include "store/Connection.h"
#include "store/StoreEngine.h"

Statement::Statement(Connection& connection, const QString& sql) : m_st(connection.engine().prepare(sql))
{}

Statement::~Statement() = default;
Statement::Statement(Statement&& other) noexcept = default;
Statement& Statement::operator=(Statement&& other) noexcept = default;

void Statement::finalize()
{
    m_st.reset();
}

StatementBackend& Statement::backend() const
{
    if (!m_st)
        throw StoreError(QStringLiteral("A instrução já foi finalizada."));
    return *m_st;
}

int Statement::parameterCount() const
{
    return backend().parameterCount();
}

QString Statement::parameterName(int index) const
{
    return backend().parameterName(index);
}

void Statement::bind(int index, const QString& value)
{
    // A null QString binds NULL; an empty but non-null one binds empty text.
    if (value.isNull())
        bindNull(index);
    else
        bindText(index, value);
}

void Statement::bindNull(int index)
{
    backend().bindNull(index);
}

void Statement::bindText(int index, const QString& value)
{
    // bindText never binds NULL: a null QString becomes an empty one.
    backend().bindText(index, value.isNull() ? QString(QLatin1String("")) : value);
}

bool Statement::bind(const QString& name, const QString& value)
{
    QString key = name;
    // Names come back from the backend without their prefix, so a leading ':' is dropped before
    // comparing.
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    bool found = false;
    const int n = parameterCount();
    // Every matching index is bound, not just the first: ":id" and "@ID" in one text both match
    // "id".
    for (int i = 1; i <= n; ++i) {
        if (parameterName(i).compare(key, Qt::CaseInsensitive) == 0) {
            bind(i, value);
            found = true;
        }
    }
    return found;
}

void Statement::bindAll(const QVariantList& values)
{
    const int n = parameterCount();
    // Extra values are ignored, and parameters past the list keep their current binding: three
    // parameters and two values bind only 1 and 2.
    for (int i = 1; i <= n && i <= values.size(); ++i) {
        const QVariant& v = values.at(i - 1);
        if (v.isNull())
            bindNull(i);
        else
            bindText(i, v.toString());
    }
}

bool Statement::step()
{
    return backend().step();
}

void Statement::run()
{
    while (step()) {
    }
}

void Statement::reset(bool clearBindings)
{
    backend().reset(clearBindings);
}

int Statement::columnCount() const
{
    return backend().columnCount();
}

QString Statement::columnName(int column) const
{
    return backend().columnName(column);
}

bool Statement::columnIsNull(int column) const
{
    // NULL is told by the null view, so an empty text does not count as null.
    return backend().columnUtf8(column).isNull();
}

QString Statement::columnText(int column) const
{
    const QByteArrayView v = backend().columnUtf8(column);
    if (v.isNull())
        return QString();
    return QString::fromUtf8(v);
}

QByteArrayView Statement::columnUtf8(int column) const
{
    return backend().columnUtf8(column);
}

qint64 Statement::columnInt64(int column) const
{
    return backend().columnInt64(column);
}

QString Statement::columnTable(int column) const
{
    return backend().columnTable(column);
}

QString Statement::columnOrigin(int column) const
{
    return backend().columnOrigin(column);
}

qint64 Statement::lastInsertRowId() const
{
    return backend().lastInsertRowId();
}

int Statement::changes() const
{
    return backend().changes();
}
