/*
 * Shows a Query's rows as a read-only grid whose columns are added one by one, each naming a field
 * of the query. Field names are resolved to the query's field indexes when a column is added and
 * again each time the query's rows change. The query's record and field signals become dataChanged
 * on its current row only. attach ties a QTableView to the model so that moving in either the view
 * or the query moves the other.
 */
#include "gui/QueryGridModel.h"

#include "gui/ErrorReport.h"
#include "store/Query.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

QueryGridModel::QueryGridModel(Query* query, QObject* parent) : QAbstractTableModel(parent), m_query(query)
{
    connect(query, &Query::rowsChanged, this, &QueryGridModel::reset);
    connect(query, &Query::recordChanged, this, &QueryGridModel::currentRowChanged);
    connect(query, &Query::fieldChanged, this, &QueryGridModel::fieldChanged);
}

void QueryGridModel::addColumn(const QString& field, const QString& header, Display display,
                               Qt::Alignment alignment)
{
    // The column count changes, so views must drop everything they know of the model.
    beginResetModel();
    m_columns.append({field, header, std::move(display), alignment});
    m_fieldIndex.append(m_query->fieldIndex(field));
    endResetModel();
}

void QueryGridModel::reset()
{
    beginResetModel();
    for (int i = 0; i < m_columns.size(); ++i)
        m_fieldIndex[i] = m_query->fieldIndex(m_columns.at(i).field);
    endResetModel();
}

void QueryGridModel::currentRowChanged()
{
    const int row = m_query->recNo();
    // Only the query's current record can have changed, so only its row is refreshed, across every
    // column.
    if (row >= 0 && row < rowCount() && !m_columns.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

void QueryGridModel::fieldChanged(int column)
{
    const int row = m_query->recNo();
    // Several grid columns can show the same field; each of them is refreshed.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_fieldIndex.at(i) == column && row >= 0 && row < rowCount())
            Q_EMIT dataChanged(index(row, i), index(row, i));
}

int QueryGridModel::rowCount(const QModelIndex& parent) const
{
    // A closed query shows no rows, whatever its record count.
    return parent.isValid() || !m_query->isOpen() ? 0 : m_query->recordCount();
}

int QueryGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns.size())
        return {};
    const Column& c = m_columns.at(index.column());
    if (role == Qt::TextAlignmentRole)
        return int(c.alignment);
    if (role != Qt::DisplayRole)
        return {};
    // The text is read by the query's field index for this column, then passed through the
    // column's display function when it has one.
    const QString v = m_query->value(index.row(), m_fieldIndex.at(index.column()));
    return c.display ? c.display(v) : v;
}

QVariant QueryGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns.at(section).header;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void QueryGridModel::attach(QTableView* view, QueryGridModel* model)
{
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    Query* q = model->query();
    auto syncView = [view, q, model] {
        const int row = q->recNo();
        // Skips a record number outside the rows, such as while the query is closed or has none.
        if (row < 0 || row >= model->rowCount())
            return;
        // The index is set only when the rows differ, keeping the column the view was on (or the
        // first), so following the query does not feed back into it.
        if (view->currentIndex().row() != row)
            view->setCurrentIndex(model->index(row, qMax(0, view->currentIndex().column())));
    };
    QObject::connect(q, &Query::recordChanged, view, syncView);
    // A reset clears the view's current index, so it is put back on the query's record.
    QObject::connect(model, &QAbstractItemModel::modelReset, view, syncView);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [q](const QModelIndex& current) {
                         // The query is moved only when the view's new row differs from its
                         // record, so a move the view made to follow the query is not sent back to
                         // it.
                         if (current.isValid() && q->isOpen() && current.row() != q->recNo())
                             ErrorReport::run([&] { q->moveTo(current.row()); });
                     });
    // The selection model is replaced with each setModel: keep it alive with the view.
    syncView();
}
