/*
 * Builds the search bar that sits above a grid. Typing sets the search of a SearchSortModel, and
 * the model's shownChanged keeps the count of found rows current. The export button writes the
 * shown rows unless onExport replaces that. install() puts a new box holding the bar and the view
 * in the view's place in its layout, and the bar filters the view's events so that it follows the
 * view's enabled state.
 */
#include "gui/LocateBar.h"

#include "core/Locale.h"
#include "gui/ErrorReport.h"
#include "gui/GridSearch.h"
#include "gui/SearchSortModel.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

LocateBar::LocateBar(SearchSortModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("locateBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("Localizar"), this);
    caption->setObjectName(QStringLiteral("lblLocate"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edtLocate"));
    m_edit->setClearButtonEnabled(true);
    m_edit->setToolTip(QStringLiteral("Ctrl+F"));
    m_edit->setAccessibleName(caption->text());
    caption->setBuddy(m_edit);
    // The bar watches the edit's keys so that eventFilter can turn Escape into clearing the
    // search.
    m_edit->installEventFilter(this);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblFound"));
    m_export = new QPushButton(QStringLiteral("Exportar…"), this);
    m_export->setObjectName(QStringLiteral("btnExport"));
    // Not auto-default, so inside a dialog the button does not become the default one when it has
    // the focus and does not take Enter.
    m_export->setAutoDefault(false);
    layout->addWidget(caption);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_count);
    layout->addWidget(m_export);

    // Every change of text, each keystroke included, runs the search again; a search that throws
    // is reported over the bar, and the typed text stays as it is.
    connect(m_edit, &QLineEdit::textChanged, this,
            [this](const QString& text) { ErrorReport::run([&] { m_model->setSearch(text); }, this); });
    connect(m_model, &SearchSortModel::shownChanged, this, &LocateBar::showCount);
    connect(m_export, &QPushButton::clicked, this, ErrorReport::guard([this] {
                if (onExport)
                    onExport();
                else
                    exportShown();
            }));
    if (parent) {
        // The shortcut belongs to the top-level window, so Ctrl+F works from any control there,
        // but it only moves the focus while the field is enabled and visible.
        auto* find = new QShortcut(QKeySequence::Find, parent->window());
        find->setContext(Qt::WindowShortcut);
        connect(find, &QShortcut::activated, this, [this] {
            if (m_edit->isEnabled() && m_edit->isVisible()) {
                m_edit->setFocus(Qt::ShortcutFocusReason);
                m_edit->selectAll();
            }
        });
    }
    showCount();
}

LocateBar* LocateBar::install(QTableView* view, SearchSortModel* model, const QString& exportName)
{
    QWidget* holder = view->parentWidget();
    auto* box = new QWidget(holder);
    box->setObjectName(view->objectName() + QStringLiteral("Box"));
    auto* bar = new LocateBar(model, box);
    bar->setExportName(exportName);
    if (holder && holder->layout())
        delete holder->layout()->replaceWidget(view, box);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    layout->addWidget(view, 1);
    // A grid that follows the window's size keeps doing so inside the box.
    box->setSizePolicy(view->sizePolicy());
    // A grid turned off while a record is written turns its search off too.
    bar->setEnabled(view->isEnabled());
    // Through eventFilter, the bar turns itself on and off whenever the view is enabled or
    // disabled later.
    view->installEventFilter(bar);
    bar->m_view = view;
    return bar;
}

QString LocateBar::countText(int shown, int total)
{
    const QLocale pt = Locale::ptBR();
    return QStringLiteral("%1 de %2").arg(pt.toString(shown), pt.toString(total));
}

void LocateBar::showCount()
{
    // Rows shown against the rows of the unsearched source: a search that matches 2 of 12 rows
    // reads "2 de 12".
    m_count->setText(countText(m_model->rowCount(), m_model->sourceRowCount()));
}

void LocateBar::exportShown()
{
    const GridSearch::ShownRows rows(m_model);
    GridSearch::exportTable(window(), rows, m_exportName);
}

bool LocateBar::eventFilter(QObject* watched, QEvent* event)
{
    // The view's event is only observed, not eaten, so it still reaches the view.
    if (watched == m_view && event->type() == QEvent::EnabledChange)
        setEnabled(m_view->isEnabled());
    if (watched == m_edit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Clearing emits textChanged, which clears the search too; returning true keeps the key
        // from going any further.
        m_edit->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
