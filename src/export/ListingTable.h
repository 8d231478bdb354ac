#pragma once

#include "export/TableExport.h"

#include <functional>

class Query;

namespace Reports {
class ListingReport;
}

namespace Export {

// The rows a listing prints, in its order and with its filters, as a table to export: the drawees
// listing's code, name and CPF/CNPJ; the bills listing's number, type, dates, drawee and amount.
// The listing must be open (and checked) while the table is read.
class ListingTable : public Table
{
public:
    explicit ListingTable(Reports::ListingReport& listing);

    QVector<Column> columns() const override;
    int rowCount() const override { return int(m_rows.size()); }
    QString cell(int row, int column) const override;

private:
    struct Field
    {
        Column column;
        int index; // in the listing's query
        std::function<QString(const QString&)> format;
    };
    Query* m_query;
    QVector<Field> m_fields;
    QVector<int> m_rows; // the query rows the report prints
};

} // namespace Export
