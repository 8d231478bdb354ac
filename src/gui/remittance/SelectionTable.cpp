/*
 * Keeps the bills of the last search as a flat Qt table model, where only the tick column can
 * change and only through the check-state role. setRows swaps in a whole new set of rows under a
 * model reset. setRows and every real tick change both emit contentChanged, so listeners can
 * recount and re-add. Views read text, alignment and tick state through data, while the remittance
 * window reads rows, tickedCount and totalCents directly.
 */
#include "gui/remittance/SelectionTable.h"

#include "core/BillType.h"
#include "core/Locale.h"

SelectionTable::SelectionTable(QObject* parent) : QAbstractTableModel(parent)
{}

void SelectionTable::setRows(const QVector<SelectionRow>& rows)
{
    // The reset brackets the swap so views drop indexes into the old vector, and contentChanged
    // comes only after endResetModel, when the new rows are in place.
    beginResetModel();
    m_rows = rows;
    endResetModel();
    Q_EMIT contentChanged();
}

void SelectionTable::clear()
{
    setRows({});
}

void SelectionTable::setTicked(int row, bool on)
{
    // Going through setData makes a tick set in code emit the same signals as a click; a row past
    // the end gives an invalid index, so nothing changes.
    setData(index(row, GERAR), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

int SelectionTable::tickedCount() const
{
    int n = 0;
    for (const SelectionRow& r : m_rows)
        n += r.gerar ? 1 : 0;
    return n;
}

qint64 SelectionTable::totalCents() const
{
    qint64 sum = 0;
    for (const SelectionRow& r : m_rows)
        sum += r.valorCents;
    return sum;
}

int SelectionTable::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a child level, which this flat table never has.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SelectionTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SelectionTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SelectionRow& r = m_rows.at(index.row());
    // The tick cell answers only the check-state role, so it shows no text and takes no alignment.
    if (index.column() == GERAR)
        return role == Qt::CheckStateRole ? QVariant(r.gerar ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role == Qt::TextAlignmentRole)
        return index.column() == VALOR_TITULO ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                              : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case NUM_TITULO:
        return r.numTitulo;
    case TIPO_TITULO:
        return BillType::name(r.tipoTitulo);
    case DATA_ENTRADA:
        return Locale::formatDate(r.dataEntrada);
    case VENCIMENTO:
        return Locale::formatDate(r.vencimento);
    case VALOR_TITULO:
        return Locale::plainAmount(r.valorCents);
    case COD_SACADO:
        return r.codSacado;
    case NOTA_FISCAL:
        return r.notaFiscal;
    case BANCO:
        return r.banco;
    case AGENCIA:
        return r.agencia;
    case CONTA:
        return r.conta;
    case COMP:
        return r.comp;
    case CHEQUE:
        return r.cheque;
    case C3:
        return r.c3;
    case STATUS:
        return r.status;
    default:
        return {};
    }
}

bool SelectionTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != GERAR || role != Qt::CheckStateRole ||
        index.row() >= m_rows.size())
        return false;
    // Any state other than Checked, PartiallyChecked included, turns the tick off.
    const bool on = value.value<Qt::CheckState>() == Qt::Checked;
    SelectionRow& r = m_rows[index.row()];
    // Signals go out only on a real change, so ticking an already ticked row repaints and recounts
    // nothing.
    if (r.gerar != on) {
        r.gerar = on;
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        Q_EMIT contentChanged();
    }
    return true;
}

Qt::ItemFlags SelectionTable::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // No cell gets ItemIsEditable, so the grid opens no editor; ticking is the only change a user
    // can make.
    if (index.column() == GERAR)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant SelectionTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const captions[ColumnCount] = {
        "Gerar Arquivo", "Número Título", "Tipo",        "Data Entrada", "Vencimento",
        "Valor",         "Sacado",        "Nota Fiscal", "Banco",        "Agência",
        "Conta",         "Comp",          "Cheque",      "C3",           "Status",
    };
    // The captions array holds exactly ColumnCount entries, so any other section gets an empty
    // value instead of a read past its end.
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(captions[section]);
}
