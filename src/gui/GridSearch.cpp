#include "gui/GridSearch.h"

#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "gui/QueryGridModel.h"
#include "gui/SearchSortModel.h"
#include "store/Query.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardPaths>
#include <QTableView>
#include <memory>

namespace {

void prepareView(QTableView* view, SearchSortModel* found)
{
    view->setModel(found);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    // The rows come in their own order until a caption is clicked.
    QHeaderView* header = view->horizontalHeader();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    view->setSortingEnabled(true);
}

// The folder the last export went to, for the next one in this session.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

SearchSortModel* GridSearch::attach(QTableView* view, QueryGridModel* model)
{
    auto* found = new SearchSortModel(view);
    Query* q = model->query();
    // Whether the query was writing a record when the rows changed: a post changes the state
    // before it tells the grid, so the state is followed as it was last shown.
    auto writing = std::make_shared<bool>(q->isEditing());
    auto editing = std::make_shared<bool>(q->state() == Query::State::Edit);
    QObject::connect(q, &Query::recordChanged, found, [q, writing, editing] {
        *writing = q->isEditing();
        *editing = q->state() == Query::State::Edit;
    });
    found->keptRow = [q, writing] { return *writing || q->isEditing() ? q->recNo() : -1; };
    // An edited record posted in place changes that row only; an insertion or a row leaving the
    // list changes the count, which the model checks too.
    found->onlyKeptRowChanged = [q, editing] { return *editing && q->state() == Query::State::Browse; };
    found->setSourceModel(model);
    prepareView(view, found);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto syncView = [view, q, found] {
        const int shown = found->shownRow(q->recNo());
        if (shown < 0 || !q->isOpen())
            return;
        if (view->currentIndex().row() != shown)
            view->setCurrentIndex(found->index(shown, qMax(0, view->currentIndex().column())));
    };
    // A search that hides the current record moves to the first record found, so that the
    // commands never reach a record the grid does not show.
    auto followSearch = [view, q, found, syncView] {
        if (q->isOpen() && !q->isEditing() && found->shownRow(q->recNo()) < 0 && found->rowCount() > 0)
            ErrorReport::run([&] { q->moveTo(found->sourceRow(0)); }, view);
        syncView();
    };
    QObject::connect(q, &Query::recordChanged, view, syncView);
    QObject::connect(found, &QAbstractItemModel::modelReset, view, followSearch);
    QObject::connect(found, &QAbstractItemModel::layoutChanged, view, syncView);
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [q, found](const QModelIndex& current) {
                         const int row = found->sourceRow(current.row());
                         if (current.isValid() && q->isOpen() && row >= 0 && row != q->recNo())
                             ErrorReport::run([&] { q->moveTo(row); });
                     });
    syncView();
    return found;
}

SearchSortModel* GridSearch::attach(QTableView* view, QAbstractItemModel* model)
{
    auto* found = new SearchSortModel(view);
    found->setSourceModel(model);
    prepareView(view, found);
    return found;
}

QVector<Export::Column> GridSearch::ShownRows::columns() const
{
    QVector<Export::Column> out;
    for (int c = 0; c < m_model->columnCount(); ++c)
        out.append({m_model->headerData(c, Qt::Horizontal).toString(), m_model->columnKind(c)});
    return out;
}

int GridSearch::ShownRows::rowCount() const
{
    return m_model->rowCount();
}

QString GridSearch::ShownRows::cell(int row, int column) const
{
    const QModelIndex i = m_model->index(row, column);
    const QVariant shown = i.data(Qt::DisplayRole);
    if (!shown.isValid()) {
        const QVariant tick = i.data(Qt::CheckStateRole);
        if (tick.isValid())
            return tick.toInt() == Qt::Checked ? QStringLiteral("Sim") : QStringLiteral("Não");
    }
    return shown.toString();
}

bool GridSearch::exportTable(QWidget* parent, const Export::Table& table, const QString& suggestedName)
{
    QString folder = lastFolder();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString xlsx = QStringLiteral("Pasta de trabalho do Excel (*.xlsx)");
    const QString csv = QStringLiteral("CSV separado por ponto e vírgula (*.csv)");
    QString path = Dialogs::instance().saveFileName(
        parent, QStringLiteral("Exportar"), QDir(folder).filePath(suggestedName + QStringLiteral(".xlsx")),
        xlsx + QStringLiteral(";;") + csv);
    if (path.isEmpty())
        return false;
    std::optional<Export::Format> format = Export::formatOf(path);
    if (!format) {
        path += QStringLiteral(".xlsx");
        format = Export::Format::Xlsx;
    }
    lastFolder() = QFileInfo(path).absolutePath();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        Export::write(path, table, *format);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    return true;
}
