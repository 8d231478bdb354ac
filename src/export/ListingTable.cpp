/*
 * Builds an export table over a listing report's query. The constructor decides once, by the
 * report's dynamic type, which query fields become columns and which query rows are kept. It keeps
 * each column's field index and an optional text formatter beside it. cell() then maps an export
 * row to its query row, reads the value at that field index and formats it, so no value is copied
 * ahead of time.
 */
#include "export/ListingTable.h"

#include "core/BillType.h"
#include "reports/Listings.h"
#include "store/Query.h"

// Only the query pointer is kept, not the listing; every cell is read from that query.
Export::ListingTable::ListingTable(Reports::ListingReport& listing) : m_query(listing.query())
{
    // Each field name is looked up once here, so cell() reads by index instead of searching by
    // name.
    const auto add = [this](const QString& field, const QString& caption, Kind kind,
                            std::function<QString(const QString&)> format = {}) {
        m_fields.append({{caption, kind}, m_query->fieldIndex(field), std::move(format)});
    };
    // Any listing other than the drawees one gets the bills columns.
    const bool drawees = dynamic_cast<Reports::DraweeStatusListing*>(&listing) != nullptr;
    if (drawees) {
        add(QStringLiteral("COD_SACADO"), QStringLiteral("Código"), Kind::Code);
        add(QStringLiteral("NOME_SACADO"), QStringLiteral("Nome"), Kind::Text);
        add(QStringLiteral("CPF_CNPJ"), QStringLiteral("Cpf/Cnpj"), Kind::Document);
    } else {
        add(QStringLiteral("NUM_TITULO"), QStringLiteral("Número"), Kind::Document);
        add(QStringLiteral("TIPO_TITULO"), QStringLiteral("Tipo"), Kind::Text,
            [](const QString& code) { return BillType::name(code); });
        add(QStringLiteral("DATA_ENTRADA"), QStringLiteral("Data Entrada"), Kind::Date);
        add(QStringLiteral("VENCIMENTO"), QStringLiteral("Vencimento"), Kind::Date);
        add(QStringLiteral("NOME_SACADO"), QStringLiteral("Sacado"), Kind::Text);
        add(QStringLiteral("VALOR_TITULO"), QStringLiteral("Valor"), Kind::Amount);
    }
    // The drawees report leaves out the rows without a code; the bills report prints every row.
    const int code = m_query->fieldIndex(QStringLiteral("COD_SACADO"));
    // The kept rows are counted once, here; rowCount() is their number at construction.
    for (int r = 0; r < m_query->recordCount(); ++r)
        if (!drawees || !m_query->value(r, code).isEmpty())
            m_rows.append(r);
}

QVector<Export::Column> Export::ListingTable::columns() const
{
    QVector<Column> out;
    for (const Field& f : m_fields)
        out.append(f.column);
    return out;
}

QString Export::ListingTable::cell(int row, int column) const
{
    const Field& f = m_fields.at(column);
    const QString v = m_query->value(m_rows.at(row), f.index);
    return f.format ? f.format(v) : v;
}
