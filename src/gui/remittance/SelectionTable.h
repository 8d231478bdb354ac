#pragma once

#include "remittance/Remittance.h"

#include <QAbstractTableModel>
#include <QVector>

// The selection table of the remittance window: one row per bill the last search found, in the
// grid's column order. Only the tick column can be changed.
class SelectionTable : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        GERAR,
        NUM_TITULO,
        TIPO_TITULO,
        DATA_ENTRADA,
        VENCIMENTO,
        VALOR_TITULO,
        COD_SACADO,
        NOTA_FISCAL,
        BANCO,
        AGENCIA,
        CONTA,
        COMP,
        CHEQUE,
        C3,
        STATUS,
        ColumnCount
    };

    explicit SelectionTable(QObject* parent = nullptr);

    const QVector<SelectionRow>& rows() const { return m_rows; }
    void setRows(const QVector<SelectionRow>& rows);
    void clear();
    void setTicked(int row, bool on);
    int tickedCount() const;
    // Sum of the amounts of every row, ticked or not.
    qint64 totalCents() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // The rows or a tick changed: the footer sum and counts are to be shown again.
    void contentChanged();

private:
    QVector<SelectionRow> m_rows;
};
