#pragma once

#include "export/TableExport.h"

#include <QAbstractProxyModel>
#include <QByteArray>
#include <QVector>
#include <functional>
#include <unordered_map>
#include <vector>

// The rows of a flat table model a "Localizar" search keeps, in the order a click on a caption
// asks for. A row is kept when every typed word is found in one of its shown columns, without
// regard to case or accents; a word of digits and punctuation only is looked for by its digits,
// so "12.345" and "12345" both find a CNPJ or an amount. The searched texts are folded once per
// row and kept, so that each key over a large list is one pass of byte searches; the sort keeps the
// order of every row, so a new search never sorts again.
class SearchSortModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    explicit SearchSortModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    // How a column sorts (and exports): dates as dates, amounts and codes as numbers, names in
    // Portuguese collation. Columns are Text unless told.
    void setColumnKind(int column, Export::Kind kind);
    Export::Kind columnKind(int column) const;

    void setSearch(const QString& text);
    QString search() const { return m_search; }
    // The source row that stays shown through a reset of the source whatever it holds (the record
    // just saved or being written), until the search changes; -1 for none.
    std::function<int()> keptRow;
    // True when a reset of the source changed the kept row only (a record saved in place): the
    // other rows keep their folded texts and their places, so saving in a long list stays quick.
    std::function<bool()> onlyKeptRowChanged;

    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int sourceRowCount() const { return m_sourceRows; }
    int sourceRow(int row) const { return row >= 0 && row < m_shown.size() ? m_shown.at(row) : -1; }
    // The row that shows a source row; -1 when the search hides it.
    int shownRow(int sourceRow) const;

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A text as the search compares it: lower case, accents dropped, UTF-8.
    static QByteArray fold(QStringView text);
    // The words of a typed search as they are looked for; a word of digits and punctuation only
    // becomes its digits.
    static QList<QByteArray> searchWords(const QString& text);
    // The text one row is searched in: each column folded, then the digits of each, apart.
    static QByteArray rowText(const QStringList& columns);

Q_SIGNALS:
    // The rows shown or their number changed: the count beside the search is to be shown again.
    void shownChanged();

private:
    void sourceAboutToReset();
    void sourceReset();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);
    void rebuild();
    void ensureTexts();
    // Folds the next rows while the program is idle, so that the first key finds them ready.
    void buildSomeTexts(int generation);
    bool textsBuilt() const { return int(m_starts.size()) == m_sourceRows + 1; }
    QByteArray textOf(int sourceRow) const;
    QByteArrayView storedText(int sourceRow) const;
    bool matches(int sourceRow) const;
    void searchAll();
    void computeOrder();
    void applySearch(bool narrowing);
    void fillShown();

    QVector<Export::Kind> m_kinds;
    QString m_search;
    QList<QByteArray> m_words;
    int m_sourceRows = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_kept = -1;           // source row kept shown until the search changes
    std::vector<int> m_order;  // every source row, in the sort's order
    std::vector<char> m_match; // per source row: found by the search
    // The folded texts of every source row one after another, each ending in a column end, with
    // where each row starts (and one past the last): a search of the whole list is one pass of a
    // byte search over one block. Rows changed since they were folded are held apart.
    QByteArray m_texts;
    std::vector<int> m_starts;
    std::unordered_map<int, QByteArray> m_changed;
    int m_buildGeneration = 0;
    QVector<int> m_shown;        // the source rows shown, in order
    std::vector<int> m_position; // per source row, its row here or -1
};
