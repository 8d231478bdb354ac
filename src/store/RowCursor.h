#pragma once

#include "store/Statement.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

class Connection;

// A prepared statement read row by row, without keeping the rows: for results too large to hold
// in a Query (the bills of a search, the rows a remittance file is written from).
class RowCursor
{
public:
    // params bind in order to the statement's first parameters, as texts.
    RowCursor(Connection& connection, const QString& sql, const QStringList& params = {});

    // Binds a ":NAME" the statement holds; a name it does not hold is left alone.
    void bindNamed(const QString& name, const QString& value);
    // Position of a result column by its name in any case; -1 when missing.
    int columnIndex(const char* name) const;
    bool next() { return m_st.step(); }
    // The UTF-8 text of a cell, read once; a null view is NULL.
    QByteArrayView utf8(int column) const { return m_st.columnUtf8(column); }
    // As Query reads a value: NULL is a null text.
    QString text(int column) const { return m_st.columnText(column); }
    const Statement& statement() const { return m_st; }

private:
    Statement m_st;
};
