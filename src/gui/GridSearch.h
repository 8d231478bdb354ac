#pragma once

#include "export/TableExport.h"

class QAbstractItemModel;
class QTableView;
class QueryGridModel;
class QWidget;
class SearchSortModel;

// The windows' grids with a search and a sort between the model and the view: attach() replaces
// setModel (and QueryGridModel::attach), and the returned model is what a LocateBar drives.
namespace GridSearch {

// A grid over a query: the view's current row and the query's current row stay together through
// the found rows, a search that hides the current row moves the query to the first row found, and
// the record just saved or being written stays shown until the search changes.
SearchSortModel* attach(QTableView* view, QueryGridModel* model);
// A grid over any flat model (the remittance selection); ticks and edits pass through.
SearchSortModel* attach(QTableView* view, QAbstractItemModel* model);

// The rows a grid shows, searched and sorted, as a table to export: each column's caption and its
// text as shown; a tick column reads "Sim" or "Não".
class ShownRows : public Export::Table
{
public:
    explicit ShownRows(const SearchSortModel* model) : m_model(model) {}
    QVector<Export::Column> columns() const override;
    int rowCount() const override;
    QString cell(int row, int column) const override;

private:
    const SearchSortModel* m_model;
};

// "Exportar…": asks for a .xlsx or .csv file and writes the table there, with a busy cursor.
// False when the user gave up.
bool exportTable(QWidget* parent, const Export::Table& table, const QString& suggestedName);

} // namespace GridSearch
