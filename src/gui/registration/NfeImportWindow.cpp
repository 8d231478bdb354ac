/*
 * Collects NF-e files, folders and .zip files, shows what importing each one would do, and
 * registers the ticked ones. Each addition appends new paths to m_paths. list() then rebuilds the
 * whole plan from all the paths off the user-interface thread through NfeImport::build, and
 * showPlan() redraws the tree from m_plan. Each row keeps its plan index in the File column's user
 * data, so a tick changed in onItemChanged() is written straight back to m_plan.entries, while
 * m_filling keeps the rebuild from being taken for user ticks. importTicked() registers through
 * NfeImport::registerTicked, adds the count to m_imported and lists the files again.
 */
#include "gui/registration/NfeImportWindow.h"

#include "core/Paths.h"
#include "gui/BackgroundWork.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "gui/StoreChecks.h"
#include "store/DataModule.h"
#include "ui_NfeImportWindow.h"

#include <QDir>
#include <QHeaderView>
#include <QPalette>

namespace {

// Tree columns in display order. Their values index the widths array, the item texts built by
// NfeImport::columns and the per-column calls below.
enum Column
{
    File,
    Result,
    Number,
    Drawee,
    Bills,
    Total,
};

} // namespace

NfeImportWindow::NfeImportWindow(DataModule& data, QWidget* parent)
    : QDialog(parent), m_data(data), ui(std::make_unique<Ui::NfeImportWindow>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("NfeImportWindow"));
    QHeaderView* header = ui->lstInvoices->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // One width per Column value, in the enumeration's order. The loop bound of 6 has to match the
    // enumeration's count.
    const int widths[] = {200, 280, 55, 230, 220, 85};
    for (int c = 0; c < 6; ++c)
        ui->lstInvoices->setColumnWidth(c, widths[c]);
    ui->lstInvoices->headerItem()->setTextAlignment(Total, Qt::AlignRight | Qt::AlignVCenter);

    // ErrorReport::guard wraps each handler, so an error thrown while choosing, listing or
    // importing is reported instead of leaving the slot.
    connect(ui->btnAddFile, &QPushButton::clicked, this, ErrorReport::guard([this] { chooseFile(); }));
    connect(ui->btnAddFolder, &QPushButton::clicked, this, ErrorReport::guard([this] { chooseFolder(); }));
    connect(ui->btnImport, &QPushButton::clicked, this, ErrorReport::guard([this] { importTicked(); }));
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->lstInvoices, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int column) { onItemChanged(item, column); });
    // With no paths yet m_plan is empty, so only the hint in lblTotals shows.
    showPlan();
}

NfeImportWindow::~NfeImportWindow() = default;

void NfeImportWindow::chooseFile()
{
    const QString path = Dialogs::instance().openFileName(this, QStringLiteral("Arquivo de NF-e"), QString(),
                                                          QStringLiteral("NF-e (*.xml *.zip)"));
    if (!path.isEmpty())
        addPaths({path});
}

void NfeImportWindow::chooseFolder()
{
    const QString path = Dialogs::instance().folderName(this, QStringLiteral("Pasta de NF-e"), QString());
    if (!path.isEmpty())
        addPaths({path});
}

void NfeImportWindow::addPaths(const QStringList& paths)
{
    // Exact string comparison drops a path given twice, so it is listed once.
    for (const QString& p : paths)
        if (!m_paths.contains(p))
            m_paths << p;
    list();
}

void NfeImportWindow::list()
{
    // The plan is built into a local and moved in only after build has returned, so m_plan and the
    // tree change together in showPlan().
    NfeImport::Plan plan;
    // Thousands of files take a moment: the window keeps painting meanwhile.
    BackgroundWork::run(this, [&] { plan = NfeImport::build(m_data, m_paths); });
    m_plan = std::move(plan);
    showPlan();
}

void NfeImportWindow::showPlan()
{
    // Keeps onItemChanged from writing back into m_plan while items are created and ticked during
    // the rebuild.
    m_filling = true;
    QTreeWidget* tree = ui->lstInvoices;
    // Updates stay off while every item goes in, so the tree repaints once at the end.
    tree->setUpdatesEnabled(false);
    tree->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_plan.entries.size());
    const QBrush leftOut = palette().brush(QPalette::Disabled, QPalette::Text);
    for (qsizetype i = 0; i < m_plan.entries.size(); ++i) {
        const NfeImport::Entry& e = m_plan.entries.at(i);
        auto* item = new QTreeWidgetItem(NfeImport::columns(e));
        // onItemChanged finds the entry through this stored index, not through the item's row in
        // the tree.
        item->setData(File, Qt::UserRole, int(i));
        item->setTextAlignment(Total, Qt::AlignRight | Qt::AlignVCenter);
        for (int c : {File, Result, Drawee, Bills})
            item->setToolTip(c, item->text(c));
        // Only an NF-e to import has a tick (a new item is checkable by default).
        if (e.result == NfeImport::Entry::Result::Import) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(File, e.ticked ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        }
        // Left-out NF-e are greyed in all six columns with the palette's disabled text colour.
        if (e.result == NfeImport::Entry::Result::LeftOut) {
            for (int c = 0; c < 6; ++c)
                item->setForeground(c, leftOut);
        }
        items << item;
    }
    tree->addTopLevelItems(items);
    tree->setUpdatesEnabled(true);
    m_filling = false;
    // The totals come from m_plan, so they reflect the ticks already stored in the entries.
    ui->lblTotals->setText(m_plan.entries.isEmpty()
                               ? QStringLiteral("Acrescente os arquivos, pastas ou .zip das NF-e.")
                               : m_plan.totals());
}

void NfeImportWindow::onItemChanged(QTreeWidgetItem* item, int column)
{
    // Ticks live only in the File column. Changes to other columns, and any raised during a
    // rebuild, are ignored.
    if (m_filling || column != File)
        return;
    const int i = item->data(File, Qt::UserRole).toInt();
    // An index outside the plan is ignored rather than written.
    if (i < 0 || i >= m_plan.entries.size())
        return;
    m_plan.entries[i].ticked = item->checkState(File) == Qt::Checked;
    ui->lblTotals->setText(m_plan.totals());
}

void NfeImportWindow::importTicked()
{
    // The check reads the plan, not the tree. An entry counts only when its result is Import and
    // it is ticked, so a ticked entry that was left out does not count.
    bool any = false;
    for (const NfeImport::Entry& e : std::as_const(m_plan.entries))
        any = any || (e.result == NfeImport::Entry::Result::Import && e.ticked);
    if (!any) {
        Dialogs::showMessage(QStringLiteral("Nenhuma NF-e marcada para importar."), this);
        return;
    }
    // A copy of the store as it was before the import; a failed copy only warns.
    if (!m_data.connection.isServer())
        StoreChecks::backupBeforeChange(Paths::storeFile(), this);
    NfeImport::Summary summary;
    BackgroundWork::run(this, [&] { summary = NfeImport::registerTicked(m_data, m_plan); });
    // The count accumulates across imports: imports of 3 and then 2 invoices make importedCount()
    // 5.
    m_imported += summary.invoices;
    Dialogs::showMessage(summary.text(), this);
    // Listing the same paths again rebuilds the plan against the store as it is after the import.
    list();
}
