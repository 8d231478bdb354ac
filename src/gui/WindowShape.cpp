#include "gui/WindowShape.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace {

// Room a cell takes around its text: the focus frame and the margins of the item.
int cellPadding(const QTableView* grid)
{
    return 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 8;
}

// Room a header section takes around its caption: its margins and a sort arrow.
int headerPadding(const QHeaderView* header)
{
    const QStyle* s = header->style();
    return 2 * s->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
           s->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + 8;
}

} // namespace

void SizeColumnsToFont(QTableView* grid, const QStringList& widest)
{
    QHeaderView* header = grid->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics captionMetrics(bold);
    const QFontMetrics cellMetrics(grid->font());
    const int cellPad = cellPadding(grid);
    const int headerPad = headerPadding(header);
    const QAbstractItemModel* model = grid->model();
    for (int c = 0; c < widest.size() && c < header->count(); ++c) {
        const QString caption = model ? model->headerData(c, Qt::Horizontal).toString() : QString();
        const int forCaption = captionMetrics.horizontalAdvance(caption) + headerPad;
        if (widest.at(c).isEmpty()) {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
            header->setMinimumSectionSize(std::min(header->minimumSectionSize(), forCaption));
            continue;
        }
        header->setSectionResizeMode(c, QHeaderView::Interactive);
        header->resizeSection(c, std::max(forCaption, cellMetrics.horizontalAdvance(widest.at(c)) + cellPad));
    }
}

void WidenColumnFor(QTableView* grid, int column, const QString& text)
{
    const int needed = QFontMetrics(grid->font()).horizontalAdvance(text) + cellPadding(grid);
    if (grid->columnWidth(column) < needed)
        grid->setColumnWidth(column, needed);
}

void LimitPopupRows(QComboBox* combo, int rows)
{
    combo->setMaxVisibleItems(rows);
    // Asks every style for the list-view pop-up, which honours maxVisibleItems.
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}

bool SwallowEscape(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier)
        return false;
    event->accept();
    return true;
}
