/*
 * Runs a statement of text lines and named parameters, and holds its whole result in memory as
 * text rows. When the result comes from one table it also reads each row's rowid, so that an
 * edited or new row can be written back to that row. Navigation works over m_visible, a list of
 * indices into m_rows chosen by the filter. m_pos indexes m_visible, not m_rows, and m_rowids runs
 * parallel to m_rows. Edits change only the cached row until post() turns it into an INSERT or
 * UPDATE from RowWriteBack inside a Transaction; remove() deletes by rowid. Field is a view of one
 * column of the current row.
 */
#include "store/Query.h"

#include "core/Locale.h"
#include "store/Connection.h"
#include "store/RowFilter.h"
#include "store/RowWriteBack.h"
#include "store/SqlShape.h"
#include "store/Statement.h"

#include <QVarLengthArray>
#include <algorithm>
#include <numeric>
#include <optional>

namespace {

// The rowid variant of the statement reads this alias in column 0, ahead of the shown columns;
// open() reads it with columnInt64(0) and shifts every other column by one.
const QString kRowidAlias = QStringLiteral("__quelvaris_rowid");

} // namespace

// ---- Field -----------------------------------------------------------------------------------

QString Field::name() const
{
    return m_q->m_columns.at(m_col).name;
}

bool Field::isNull() const
{
    // With no current row (closed, empty, or no position) every field counts as null.
    const auto* r = m_q->currentRowPtr();
    return !r || r->isNull(m_col);
}

QString Field::asString() const
{
    return m_q->value(m_col);
}

qint64 Field::asInteger() const
{
    return Locale::toInteger(asString());
}

double Field::asFloat() const
{
    const QString t = asString().trimmed();
    bool ok = false;
    QLocale l = Locale::ptBR();
    // RejectGroupSeparator makes a text such as "1.234,5" fail instead of being read as 1234.5, so
    // a misplaced point is reported rather than silently changing the number.
    l.setNumberOptions(QLocale::RejectGroupSeparator);
    const double v = t.isEmpty() ? 0.0 : l.toDouble(t, &ok);
    if (!ok)
        throw ConversionError(QStringLiteral("'%1' não é um valor numérico válido").arg(asString()));
    return v;
}

QDate Field::asDate() const
{
    return Locale::parseDate(asString());
}

void Field::setValue(const QString& text)
{
    m_q->setValue(m_col, text);
}

void Field::setValue(qint64 v)
{
    m_q->setValue(m_col, QString::number(v));
}

void Field::setValue(double v)
{
    // The value is written with 15 significant digits and a comma for the decimal point, so it
    // reads back through asFloat's pt_BR parsing. For example, 1234.5 becomes "1234,5".
    m_q->setValue(m_col, QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')));
}

void Field::clear()
{
    // A null QString, which setValue tells apart from an empty one, so clearing an empty but
    // non-null cell still counts as a change.
    m_q->setValue(m_col, QString());
}

// ---- Query -----------------------------------------------------------------------------------

QString Query::changedByAnotherUser()
{
    return QStringLiteral(
        "Este registro foi alterado por outro usuário. Feche e abra a janela para ver a versão atual.");
}

QString Query::deletedByAnotherUser()
{
    return QStringLiteral(
        "Este registro foi excluído por outro usuário. Feche e abra a janela para ver a versão atual.");
}

Query::Query(Connection* connection, QObject* parent) : QObject(parent), m_conn(connection)
{
    // Every live Query is listed in its Connection; the destructor takes it out again, so the list
    // never keeps a destroyed query.
    if (m_conn)
        m_conn->m_queries.append(this);
}

Query::~Query()
{
    if (m_conn)
        m_conn->m_queries.removeOne(this);
}

Connection& Query::database() const
{
    if (!m_conn || !m_conn->isOpen())
        throw StoreError(QStringLiteral("A conexão com o banco de dados não está aberta."));
    return *m_conn;
}

void Query::setSql(const QString& text)
{
    m_sql = text.split(QLatin1Char('\n'));
}

void Query::setLine(int i, const QString& line)
{
    while (m_sql.size() <= i)
        m_sql.append(QString());
    m_sql[i] = line;
}

void Query::setParam(const QString& name, const QString& value)
{
    QString key = name;
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    for (auto& p : m_params) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            // A null value is stored as an empty string, so setParam never binds NULL. Only
            // setParamNull stores the null QString that binds NULL.
            p.second = value.isNull() ? QLatin1String("") : value;
            return;
        }
    }
    m_params.append({key, value.isNull() ? QString(QLatin1String("")) : value});
}

void Query::setParamNull(const QString& name)
{
    QString key = name;
    if (key.startsWith(QLatin1Char(':')))
        key.remove(0, 1);
    for (auto& p : m_params) {
        if (p.first.compare(key, Qt::CaseInsensitive) == 0) {
            p.second = QString();
            return;
        }
    }
    m_params.append({key, QString()});
}

void Query::open()
{
    // Reopening drops the old result, including a pending edit, without posting it.
    if (isOpen())
        close();
    Connection& db = database();
    const QString text = sqlText();

    // The plain statement is prepared first to learn the column count and shapes. A statement with
    // no columns, such as an UPDATE, is refused here.
    Statement plain(db, text);
    const int n = plain.columnCount();
    if (n == 0)
        throw StoreError(QStringLiteral("A instrução não retorna registros."));

    const QVector<ResultColumn> cols = SqlShape::resultColumns(plain);
    const QString table = SqlShape::singleTable(cols);

    // An editable result reads each row's rowid too, so a post addresses exactly that row.
    std::optional<Statement> withId;
    // Only a single-table result whose rows are table rows gets the rowid variant. If the rewrite
    // is empty, fails to prepare, or does not give exactly one extra column, the plain statement
    // reads the rows and the result stays read-only.
    if (!table.isEmpty() && SqlShape::rowsAreTableRows(text)) {
        const QString sql2 = SqlShape::withRowid(text, kRowidAlias);
        if (!sql2.isEmpty()) {
            try {
                withId.emplace(db, sql2);
                if (withId->columnCount() != n + 1)
                    withId.reset();
            } catch (const StoreError&) {
                withId.reset(); // the plain statement still reads the rows, read-only
            }
        }
    }
    const bool hasRowid = withId.has_value();
    if (hasRowid)
        plain.finalize();
    Statement& st = hasRowid ? *withId : plain;
    const int offset = hasRowid ? 1 : 0;

    // Unset parameters bind NULL.
    const int pc = st.parameterCount();
    // Parameters are numbered from 1. The inner loop has no break, so with duplicate names the
    // last match wins. A name never set leaves v null, which binds NULL.
    for (int i = 1; i <= pc; ++i) {
        const QString pname = st.parameterName(i);
        QString v;
        for (const auto& p : m_params)
            if (p.first.compare(pname, Qt::CaseInsensitive) == 0)
                v = p.second;
        st.bind(i, v);
    }

    QVector<Row> rows;
    QVector<qint64> ids;
    QVarLengthArray<QByteArrayView, 32> cells(n);
    while (st.step()) {
        for (int i = 0; i < n; ++i)
            cells[i] = st.columnUtf8(i + offset);
        rows.append(Row::fromUtf8(cells));
        // A plain result stores 0 for each row, so m_rowids always has one entry per row.
        ids.append(hasRowid ? st.columnInt64(0) : 0);
    }

    // Rows and ids are reordered through one index permutation, keeping each row with its id. For
    // ids 7, 3, 5 the order is 1, 2, 0, giving ids 3, 5, 7. stable_sort keeps equal ids in the
    // order they were read.
    if (m_tableOrder && hasRowid && !std::is_sorted(ids.cbegin(), ids.cend())) {
        QVector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&ids](int a, int b) { return ids.at(a) < ids.at(b); });
        QVector<Row> sortedRows;
        QVector<qint64> sortedIds;
        sortedRows.reserve(rows.size());
        sortedIds.reserve(ids.size());
        for (const int i : std::as_const(order)) {
            sortedRows.append(std::move(rows[i]));
            sortedIds.append(ids.at(i));
        }
        rows = std::move(sortedRows);
        ids = std::move(sortedIds);
    }

    // The filter is read before anything changes, so a filter that does not parse leaves it closed.
    std::unique_ptr<RowFilter> filter;
    if (m_filtered && !m_filterText.trimmed().isEmpty()) {
        QStringList names;
        // The names follow column order, so a column the filter names maps to the same index
        // rowMatches reads with r.at(c).
        for (const ResultColumn& c : cols)
            names << c.name;
        filter = std::make_unique<RowFilter>(m_filterText, names);
    }

    m_columns = cols;
    m_rows = std::move(rows);
    m_rowids = std::move(ids);
    m_hasRowid = hasRowid;
    m_state = State::Browse;
    m_insertRow = -1;
    m_filter = std::move(filter);
    // refilter(false) builds m_visible and puts the first visible row current.
    refilter(false);
    Q_EMIT rowsChanged();
    scrolled();
}

void Query::close()
{
    // Signals go out only when something was open, so closing a closed query is silent.
    const bool wasOpen = isOpen();
    m_state = State::Inactive;
    m_columns.clear();
    m_rows.clear();
    m_rowids.clear();
    m_visible.clear();
    m_filter.reset();
    m_pos = -1;
    m_eof = m_bof = true;
    m_insertRow = -1;
    if (wasOpen) {
        Q_EMIT rowsChanged();
        Q_EMIT recordChanged();
    }
}

QStringList Query::fieldNames() const
{
    QStringList out;
    for (const ResultColumn& c : m_columns)
        out << c.name;
    return out;
}

int Query::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString Query::columnTable(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).table : QString();
}

QString Query::columnOrigin(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).origin : QString();
}

Field Query::field(const QString& name)
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw AppError(QStringLiteral("Campo '%1' não encontrado").arg(name));
    return Field(this, i);
}

const Query::Row* Query::currentRowPtr() const
{
    // m_pos counts visible rows, so it is translated through m_visible to an index into m_rows.
    if (m_pos < 0 || m_pos >= m_visible.size())
        return nullptr;
    return &m_rows.at(m_visible.at(m_pos));
}

Query::Row& Query::currentRow()
{
    // This method has no bounds check; callers must already have a valid m_pos, as the editing
    // states have.
    return m_rows[m_visible.at(m_pos)];
}

QString Query::value(int column) const
{
    const Row* r = currentRowPtr();
    if (!r || column < 0 || column >= r->size())
        return QString();
    return r->at(column);
}

QString Query::value(int visibleRow, int column) const
{
    if (visibleRow < 0 || visibleRow >= m_visible.size() || column < 0 || column >= m_columns.size())
        return QString();
    return m_rows.at(m_visible.at(visibleRow)).at(column);
}

qint64 Query::rowId() const
{
    if (m_pos < 0 || m_pos >= m_visible.size())
        return 0;
    return m_rowids.at(m_visible.at(m_pos));
}

QString Query::tableName() const
{
    return writableTable();
}

void Query::setValue(int column, const QString& text)
{
    if (!isEditing())
        throw AppError(QStringLiteral("A consulta não está em modo de edição ou inclusão."));
    if (column < 0 || column >= m_columns.size())
        throw AppError(QStringLiteral("Campo inexistente."));
    const QString cell = currentRow().at(column);
    // Equal text with equal nullness is no change and sends no signal. A null cell and an empty
    // text differ, so setting "" over NULL is a change.
    if (cell == text && cell.isNull() == text.isNull())
        return;
    currentRow().set(column, text);
    Q_EMIT fieldChanged(column);
}

void Query::refreshValue(int column, const QString& text)
{
    if (m_pos < 0 || column < 0 || column >= m_columns.size())
        return;
    currentRow().set(column, text);
    // In Edit the saved copy is updated too, so cancel() keeps the value the store already holds
    // instead of restoring the stale one.
    if (m_state == State::Edit && column < m_saved.size())
        m_saved.set(column, text);
    Q_EMIT fieldChanged(column);
}

void Query::requireBrowse(const char* what) const
{
    if (!isOpen())
        throw AppError(
            QStringLiteral("Operação não permitida em uma consulta fechada (%1).").arg(QLatin1String(what)));
}

void Query::setCurrent(int visibleIndex)
{
    // The index is clamped: with 5 visible rows, 9 becomes 4 and -3 becomes 0. With none visible,
    // m_pos becomes -1.
    m_pos = m_visible.isEmpty() ? -1 : qBound(0, visibleIndex, int(m_visible.size()) - 1);
}

void Query::scrolled()
{
    Q_EMIT recordChanged();
}

// Moving off a row that is being edited posts it first, as the original datasets did.
static void postIfEditing(Query* q)
{
    if (q->isEditing())
        q->post();
}

void Query::first()
{
    requireBrowse("first");
    postIfEditing(this);
    setCurrent(0);
    m_bof = true;
    m_eof = m_visible.isEmpty();
    scrolled();
}

void Query::next()
{
    requireBrowse("next");
    postIfEditing(this);
    // At the last row next() leaves the row current, only sets eof, and sends no recordChanged.
    if (m_pos + 1 < m_visible.size()) {
        ++m_pos;
        m_bof = false;
        m_eof = false;
        scrolled();
    } else {
        m_eof = true;
    }
}

void Query::prior()
{
    requireBrowse("prior");
    postIfEditing(this);
    if (m_pos > 0) {
        --m_pos;
        m_bof = false;
        m_eof = false;
        scrolled();
    } else {
        m_bof = true;
    }
}

void Query::last()
{
    requireBrowse("last");
    postIfEditing(this);
    setCurrent(int(m_visible.size()) - 1);
    m_eof = true;
    m_bof = m_visible.isEmpty();
    scrolled();
}

void Query::moveTo(int visibleIndex)
{
    requireBrowse("moveTo");
    // Moving to the current position does nothing, not even posting a pending edit.
    if (visibleIndex == m_pos)
        return;
    postIfEditing(this);
    setCurrent(visibleIndex);
    m_bof = m_pos <= 0;
    m_eof = m_visible.isEmpty();
    scrolled();
}

bool Query::locate(const QString& column, const QString& value)
{
    requireBrowse("locate");
    const int c = fieldIndex(column);
    if (c < 0)
        throw AppError(QStringLiteral("Campo '%1' não encontrado").arg(column));
    for (int i = 0; i < m_visible.size(); ++i) {
        // This is an exact, case-sensitive text match. A pending edit is posted only once a match
        // is found, so a failed locate leaves it pending.
        if (m_rows.at(m_visible.at(i)).at(c) == value) {
            postIfEditing(this);
            setCurrent(i);
            m_bof = i == 0;
            m_eof = false;
            scrolled();
            return true;
        }
    }
    return false;
}

void Query::beginNewRow(bool atEnd)
{
    requireBrowse("append");
    postIfEditing(this);
    // The new row always goes at the end of m_rows; only its visible place differs. With visible
    // [0,1,2], m_pos 1, insert() adds row 3 and makes visible [0,3,1,2] with m_pos 1. append()
    // would give [0,1,2,3] with m_pos 3.
    m_rows.append(Row(m_columns.size()));
    m_rowids.append(0);
    const int idx = int(m_rows.size()) - 1;
    const int at = (atEnd || m_pos < 0) ? int(m_visible.size()) : m_pos;
    m_visible.insert(at, idx);
    m_pos = at;
    m_insertRow = idx;
    m_state = State::Insert;
    m_eof = m_bof = false;
    Q_EMIT rowsChanged();
    Q_EMIT recordChanged();
    // The hook runs after the signals, with the new row already current and in Insert, so it can
    // set fields through setValue.
    if (afterInsert) {
        try {
            afterInsert();
        } catch (...) {
            // A record whose hook failed (a counter that could not advance) is never begun.
            cancel();
            throw;
        }
    }
}

void Query::append()
{
    beginNewRow(true);
}

void Query::insert()
{
    beginNewRow(false);
}

void Query::edit()
{
    requireBrowse("edit");
    if (isEditing())
        return;
    // Editing an empty result starts an insert, so the state becomes Insert, not Edit.
    if (m_visible.isEmpty()) {
        append();
        return;
    }
    // The saved copy serves cancel() and lets updateRow compare old and new values.
    m_saved = currentRow();
    m_state = State::Edit;
    Q_EMIT recordChanged();
}

QString Query::writableTable() const
{
    // Without the rowid column nothing can be addressed. Otherwise the first column with a table
    // names the table.
    if (!m_hasRowid)
        return QString();
    for (const ResultColumn& c : m_columns)
        if (!c.table.isEmpty())
            return c.table;
    return QString();
}

void Query::post(const std::function<bool()>& check)
{
    if (!isEditing())
        throw AppError(QStringLiteral("A consulta não está em modo de edição ou inclusão."));
    if (beforePost)
        beforePost();
    const QString table = writableTable();
    if (table.isEmpty())
        throw StoreError(QStringLiteral("Esta consulta não pode ser alterada."));
    Connection& db = database();

    // The check, the test of what the row holds and the write are one unit: no other program
    // writes between. A post with neither check nor anything to write takes no lock.
    std::optional<Transaction> unit;
    // The unit opens before check runs, so what check reads and the write share one transaction. A
    // false answer returns without commit, and the row stays pending.
    if (check) {
        unit.emplace(db);
        if (!check())
            return;
    }
    Row& row = currentRow();
    const RowWriteBack::Write write =
        m_state == State::Insert
            ? RowWriteBack::insertRow(table, m_columns, row)
            : RowWriteBack::updateRow(table, m_columns, m_saved, row, rowId(), m_ownWrites);
    // An empty text means nothing to write; without a check no unit is opened at all.
    if (!write.sql.isEmpty()) {
        if (!unit)
            unit.emplace(db);
        Statement st(db, write.sql);
        st.bindAll(write.values);
        st.run();
        if (m_state == State::Insert) {
            // The new row keeps its store rowid, so a later edit or remove addresses it.
            m_rowids[m_visible.at(m_pos)] = st.lastInsertRowId();
        } else if (st.changes() == 0) {
            Statement exists(db, RowWriteBack::existsStatement(table));
            exists.bind(1, QString::number(rowId()));
            throw StoreError(exists.step() ? changedByAnotherUser() : deletedByAnotherUser());
        }
    }
    if (unit)
        unit->commit();

    m_state = State::Browse;
    m_insertRow = -1;
    m_saved.clear();
    // A posted row that no longer passes the filter leaves the result at once.
    refilter(true);
    Q_EMIT rowsChanged();
    Q_EMIT recordChanged();
    if (afterPost)
        afterPost();
}

void Query::cancel()
{
    if (m_state == State::Insert) {
        // The placeholder row was never written, so dropping it from the result is all an insert
        // cancel needs.
        dropCurrentRow();
        m_state = State::Browse;
        m_insertRow = -1;
        m_eof = m_bof = m_visible.isEmpty();
        Q_EMIT rowsChanged();
        Q_EMIT recordChanged();
    } else if (m_state == State::Edit) {
        currentRow() = m_saved;
        m_saved.clear();
        m_state = State::Browse;
        Q_EMIT recordChanged();
    }
}

void Query::remove()
{
    requireBrowse("delete");
    // A row still being inserted is not in its table yet, so removing it only cancels.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (m_state == State::Edit)
        cancel();
    if (m_visible.isEmpty())
        throw AppError(QStringLiteral("Não há registro para excluir."));
    const QString table = writableTable();
    if (table.isEmpty())
        throw StoreError(QStringLiteral("Esta consulta não pode ser alterada."));
    Statement st(database(), RowWriteBack::deleteStatement(table));
    st.bind(1, QString::number(rowId()));
    st.run();
    // A delete that touched no row means another user removed it first. The row stays in this
    // result and the error goes on.
    if (st.changes() == 0)
        throw StoreError(deletedByAnotherUser());
    dropCurrentRow();
    m_eof = m_visible.isEmpty();
    m_bof = m_pos <= 0;
    Q_EMIT rowsChanged();
    scrolled();
}

void Query::dropCurrentRow()
{
    // Removing from m_rows shifts later indices down. For visible [3,0,2] at m_pos 1, row 0 goes,
    // visible becomes [3,2], and then [2,1]. setCurrent(1) keeps the same position, now on the
    // next row.
    const int idx = m_visible.at(m_pos);
    m_visible.removeAt(m_pos);
    m_rows.removeAt(idx);
    m_rowids.removeAt(idx);
    for (int& v : m_visible)
        if (v > idx)
            --v;
    setCurrent(m_pos);
}

bool Query::rowMatches(const Row& r) const
{
    if (!m_filter)
        return true;
    return m_filter->matches([&r](int c) { return r.at(c); });
}

void Query::refilter(bool keepCurrent)
{
    int currentRowIndex = -1;
    if (keepCurrent && m_pos >= 0 && m_pos < m_visible.size())
        currentRowIndex = m_visible.at(m_pos);
    const int oldPos = m_pos;
    m_visible.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        if (i == m_insertRow || rowMatches(m_rows.at(i)))
            m_visible.append(i);
    int pos = currentRowIndex >= 0 ? int(m_visible.indexOf(currentRowIndex)) : -1;
    // When the kept row no longer passes, keepCurrent keeps the old position number, clamped by
    // setCurrent; otherwise the first row becomes current.
    if (pos < 0)
        pos = keepCurrent ? oldPos : 0;
    setCurrent(pos);
    m_bof = m_pos <= 0;
    m_eof = m_visible.isEmpty();
}

// A filter that does not parse throws before anything changes: the result stays as it was.
void Query::applyFilter(const QString& text, bool on)
{
    if (!isOpen()) {
        m_filterText = text;
        m_filtered = on;
        return;
    }
    std::unique_ptr<RowFilter> filter;
    // The filter is parsed before the pending edit is posted. A text that does not parse throws
    // with the edit and the old filter untouched.
    if (on && !text.trimmed().isEmpty())
        filter = std::make_unique<RowFilter>(text, fieldNames());
    postIfEditing(this);
    m_filterText = text;
    m_filtered = on;
    m_filter = std::move(filter);
    refilter(false);
    Q_EMIT rowsChanged();
    scrolled();
}

void Query::setFilter(const QString& text)
{
    // While filtering is off, only the text is stored; setFiltered(true) applies it later.
    if (m_filtered)
        applyFilter(text, true);
    else
        m_filterText = text;
}

void Query::setFiltered(bool on)
{
    if (m_filtered != on)
        applyFilter(m_filterText, on);
}
