#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVector>
#include <functional>

class Query;
class QTableView;

// A read-only table over the visible rows of a Query, for the windows' grids. Each column shows one
// field, optionally through a display function (type names, masks, amounts).
class QueryGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    using Display = std::function<QString(const QString& value)>;
    struct Column
    {
        QString field;
        QString header;
        Display display; // null: the stored text as it is
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };

    explicit QueryGridModel(Query* query, QObject* parent = nullptr);

    void addColumn(const QString& field, const QString& header, Display display = {},
                   Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    const QVector<Column>& columns() const { return m_columns; }
    Query* query() const { return m_query; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Keeps a view's current row and the query's current row together, both ways.
    static void attach(QTableView* view, QueryGridModel* model);

private:
    void reset();
    void currentRowChanged();
    void fieldChanged(int column);

    Query* m_query;
    QVector<Column> m_columns;
    QVector<int> m_fieldIndex; // per column, the query's field index (-1 when missing)
};
