#include "gui/WindowShape.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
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
        // The header's own hint counts the sort arrow of a sortable grid too.
        const int forCaption =
            std::max(captionMetrics.horizontalAdvance(caption) + headerPad, header->sectionSizeHint(c));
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
    WidenColumnTo(grid, column, QFontMetrics(grid->font()).horizontalAdvance(text));
}

void WidenColumnTo(QTableView* grid, int column, int textWidth)
{
    const int needed = textWidth + cellPadding(grid);
    if (grid->columnWidth(column) < needed)
        grid->setColumnWidth(column, needed);
}

void LimitPopupRows(QComboBox* combo, int rows)
{
    combo->setMaxVisibleItems(rows);
    // Asks every style for the list-view pop-up, which honours maxVisibleItems and drops below the
    // box. A menu-like pop-up (Fusion's) would also lay out every item on each opening to learn its
    // width.
    combo->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    if (auto* list = qobject_cast<QListView*>(combo->view()))
        list->setUniformItemSizes(true);
}

void WidenPopupFor(QComboBox* combo, const QList<QString>& texts)
{
    WidenPopupTo(combo, WidestText(combo->view()->font(), texts));
}

void WidenPopupTo(QComboBox* combo, int textWidth)
{
    QAbstractItemView* list = combo->view();
    const int frame = 2 * list->frameWidth() + list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    list->setMinimumWidth(textWidth + frame);
}

// Laying out each text costs far more than adding up the exact advances of its characters (cached per
// character), which differs from the laid out width only by kerning; so only the texts whose sum
// comes within a few pixels of the widest laid out are laid out.
int WidestText(const QFont& font, const QList<QString>& texts)
{
    const QFontMetrics fm(font);
    const QFontMetricsF fmf(font);
    QHash<char16_t, qreal> advance;
    QVector<QPair<qreal, const QString*>> estimates;
    estimates.reserve(texts.size());
    for (const QString& t : texts) {
        qreal sum = 0;
        for (const QChar c : t) {
            auto it = advance.constFind(c.unicode());
            if (it == advance.cend())
                it = advance.insert(c.unicode(), fmf.horizontalAdvance(c));
            sum += *it;
        }
        estimates.append({sum, &t});
    }
    std::sort(estimates.begin(), estimates.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    const qreal slack = 0.25 * fmf.horizontalAdvance(QLatin1Char('M')) + 1;
    int widest = 0;
    for (const auto& e : std::as_const(estimates)) {
        if (e.first + slack < widest)
            break;
        widest = std::max(widest, fm.horizontalAdvance(*e.second));
    }
    return widest;
}

bool SwallowEscape(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier)
        return false;
    event->accept();
    return true;
}
