#pragma once

#include "core/AppError.h"
#include "store/QueryRow.h"
#include "store/SqlShape.h"

#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

class Connection;
class Query;
class RowFilter;

// A column of the current row of a Query, read and written as text like the stored tables.
class Field
{
public:
    Field(Query* q, int column) : m_q(q), m_col(column) {}
    QString name() const;
    int index() const { return m_col; }
    bool isNull() const;
    QString asString() const;
    // Conversions use the pt_BR rules; a text that does not convert throws ConversionError.
    qint64 asInteger() const;
    double asFloat() const;
    QDate asDate() const;
    void setValue(const QString& text);
    void setValue(qint64 v);
    void setValue(int v) { setValue(qint64(v)); }
    void setValue(double v);
    void clear();

private:
    Query* m_q;
    int m_col;
};

// Our dataset: SQL held as lines, named parameters, and once open a static in-memory result with a
// current row that can be edited and posted back to its table (addressed by rowid).
class Query : public QObject
{
    Q_OBJECT
public:
    enum class State
    {
        Inactive,
        Browse,
        Edit,
        Insert
    };

    explicit Query(Connection* connection, QObject* parent = nullptr);
    ~Query() override;

    // Null once the connection is destroyed.
    Connection* connection() const { return m_conn; }

    // SQL text as lines.
    QStringList& sql() { return m_sql; }
    const QStringList& sql() const { return m_sql; }
    void setSql(const QString& text);
    void clearSql() { m_sql.clear(); }
    void addLine(const QString& line) { m_sql.append(line); }
    void setLine(int i, const QString& line);
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }

    // Named parameters (":NAME" in the text), matched in any case. Unset parameters bind NULL.
    void setParam(const QString& name, const QString& value);
    void setParamNull(const QString& name);
    void clearParams() { m_params.clear(); }

    // Rows in the order the table holds them (their rowid), whatever index the store reads them
    // through; for an editable result of a statement without ORDER BY. Off by default.
    void setTableOrder(bool on) { m_tableOrder = on; }
    // Columns the program itself keeps changing (upper case): a save does not count another
    // program's change of them as a change of the row, and writes them only when they were edited.
    void setOwnWrites(const QStringList& columns) { m_ownWrites = columns; }

    void open();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    int recordCount() const { return m_visible.size(); }
    bool isEmpty() const { return m_visible.isEmpty(); }
    int recNo() const { return m_pos; } // position among visible rows, -1 when none
    void first();
    void next();
    void prior();
    void last();
    void moveTo(int visibleIndex);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    // Finds the first visible row whose column equals value; moves there and answers true.
    bool locate(const QString& column, const QString& value);

    // Columns of the result; names of a column two joined tables share come back as TABLE.COLUMN.
    int fieldCount() const { return m_columns.size(); }
    QStringList fieldNames() const;
    int fieldIndex(const QString& name) const; // any case; -1 when missing
    // Where a column comes from: its table and its name there, both empty for an expression.
    QString columnTable(int column) const;
    QString columnOrigin(int column) const;
    Field field(const QString& name); // throws when missing
    Field field(int index) { return Field(this, index); }
    QString value(int column) const; // current row; empty when none
    QString value(int visibleRow, int column) const;
    void setValue(int column, const QString& text); // needs Edit or Insert state
    // Replaces a cached value of the current row that the store already holds (a counter advanced
    // by another statement), without changing the state.
    void refreshValue(int column, const QString& text);
    qint64 rowId() const;      // rowid of the current row in its table, 0 when none
    QString tableName() const; // the one table an editable result comes from, empty otherwise

    // Append/insert begin a new empty row; the after-insert hook runs at once, and when it throws
    // the row is dropped again and the error goes on. Edit on an empty result inserts instead.
    void append();
    void insert();
    void edit();
    // Writes the pending row. check, when given, runs first in the same unit as the write, so what
    // it reads of the store is what the write finds (a number another clerk registers at that
    // moment waits for the unit, then meets this row); false stops the post with nothing written
    // and the row still pending.
    void post(const std::function<bool()>& check = {});
    void cancel();
    void remove(); // "Delete": removes the current row from its table

    // What post() says of a row another user changed, or removed, since this result read it; the
    // row is then left as the other user left it, and this one stays in Edit.
    static QString changedByAnotherUser();
    static QString deletedByAnotherUser();

    // Row filter such as "STATUS = 'A'OR STATUS = 'I'"; applied while filtered is on.
    void setFilter(const QString& text);
    QString filter() const { return m_filterText; }
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }

    // Hooks in the style of the original datasets, plain calls so that what they throw reaches the
    // caller of append(), insert() or post(). afterInsert: see append(). beforePost runs first in
    // post(), before anything is written; when it throws the row stays in Edit or Insert.
    std::function<void()> afterInsert;
    std::function<void()> afterPost;
    std::function<void()> beforePost;

Q_SIGNALS:
    // The current row, the state or the whole result changed: bound controls show the row again.
    void recordChanged();
    // One column of the current row was set through the dataset.
    void fieldChanged(int column);
    // Rows were added, removed or the whole result was read again (grids reset).
    void rowsChanged();

private:
    friend class Field;
    friend class Connection;
    using Row = QueryRow;

    void refilter(bool keepCurrent);
    void applyFilter(const QString& text, bool on);
    bool rowMatches(const Row& r) const;
    void setCurrent(int visibleIndex);
    void scrolled();
    void requireBrowse(const char* what) const;
    void beginNewRow(bool atEnd);
    // Takes the current row out of the result, not out of its table.
    void dropCurrentRow();
    Row& currentRow();
    const Row* currentRowPtr() const;
    QString writableTable() const;
    Connection& database() const;

    Connection* m_conn;
    QStringList m_sql;
    QVector<QPair<QString, QString>> m_params; // name, value (null QString binds NULL)

    QVector<ResultColumn> m_columns;
    QVector<Row> m_rows;
    QVector<qint64> m_rowids; // 0 for a row not yet posted
    bool m_tableOrder = false;
    bool m_hasRowid = false;
    QVector<int> m_visible; // indices into m_rows
    int m_pos = -1;
    bool m_eof = true;
    bool m_bof = true;

    State m_state = State::Inactive;
    Row m_saved; // the row before Edit, for cancel
    QStringList m_ownWrites;
    int m_insertRow = -1; // index into m_rows of the row being inserted

    QString m_filterText;
    bool m_filtered = false;
    std::unique_ptr<RowFilter> m_filter;
};
