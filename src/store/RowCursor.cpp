/*
 * Binds a cursor's parameters by position or by name and finds result columns by name, all through
 * the one Statement the cursor holds.
 */
#include "store/RowCursor.h"

RowCursor::RowCursor(Connection& connection, const QString& sql, const QStringList& params)
    : m_st(connection, sql)
{
    // Statement parameters are numbered from 1, so params.at(0) goes to parameter 1; entries of
    // params beyond the statement's parameter count are ignored.
    for (int i = 0; i < params.size() && i < m_st.parameterCount(); ++i)
        m_st.bindText(i + 1, params.at(i));
}

void RowCursor::bindNamed(const QString& name, const QString& value)
{
    // Only one leading ':' is removed, so ":NAME" and "NAME" reach the same parameter; every
    // parameter of that name is bound, not only the first.
    const QString bare = name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
    for (int i = 1; i <= m_st.parameterCount(); ++i)
        if (m_st.parameterName(i) == bare)
            m_st.bindText(i, value);
}

int RowCursor::columnIndex(const char* name) const
{
    // The first column whose name matches, ignoring case, wins; name is read as Latin-1.
    for (int i = 0; i < m_st.columnCount(); ++i)
        if (m_st.columnName(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
