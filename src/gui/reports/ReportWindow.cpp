/*
 * Shared frame for the listing filter windows. It builds the button row ("Imprimir", "Cancelar",
 * and "Exportar…" inserted before "Imprimir"), and wraps each click in ErrorReport::guard. A
 * derived print() writes its filters and calls runReport. That reopens the listing's query, stops
 * on an empty result or a failed check, and then either exports the rows or opens a preview that
 * keeps the query open until it closes. The frame owns the listing and follows the preview through
 * a QPointer.
 */
#include "gui/reports/ReportWindow.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "export/ListingTable.h"
#include "gui/DateEditCheck.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "gui/GridSearch.h"
#include "gui/reports/ReportPreview.h"
#include "reports/Listings.h"
#include "ui_ReportWindow.h"

#include <QCalendarWidget>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopedValueRollback>
#include <QStyle>
#include <QToolButton>

ReportWindow::ReportWindow(QWidget* parent) : QWidget(parent), frameUi(std::make_unique<Ui::ReportWindow>())
{
    frameUi->setupUi(this);
    setObjectName(QStringLiteral("ReportWindow"));
    // Closing the window frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    connect(frameUi->btnPrint, &QPushButton::clicked, this, ErrorReport::guard([this] { print(); }));
    connect(frameUi->btnCancel, &QPushButton::clicked, this, ErrorReport::guard([this] { cancel(); }));
    auto* exportButton = new QPushButton(QStringLiteral("Exportar…"), this);
    exportButton->setObjectName(QStringLiteral("btnExport"));
    exportButton->setAutoDefault(false);
    // Inserted at "Imprimir"'s index, so it sits just before that button.
    frameUi->buttonsLayout->insertWidget(frameUi->buttonsLayout->indexOf(frameUi->btnPrint), exportButton);
    connect(exportButton, &QPushButton::clicked, this, ErrorReport::guard([this] { exportRows(); }));
}

void ReportWindow::exportRows()
{
    // The window's own print() writes its filters; the run then ends in a file.
    const QScopedValueRollback<bool> exporting(m_exporting, true);
    print();
}

ReportWindow::~ReportWindow()
{
    // The preview draws from the listing: it goes first.
    delete m_preview.data();
    if (m_listing)
        m_listing->close();
}

QWidget* ReportWindow::filterArea() const
{
    return frameUi->pnlFilters;
}

void ReportWindow::setListing(std::unique_ptr<Reports::ListingReport> listing)
{
    m_listing = std::move(listing);
}

void ReportWindow::setClientSize(int width, int height)
{
    // The designed size, or what the controls need with a larger desktop font.
    const QSize needed = sizeHint().expandedTo(QSize(width, height));
    setFixedSize(needed);
}

void ReportWindow::print()
{
    if (m_listing)
        m_listing->setTitle(windowTitle());
}

void ReportWindow::cancel()
{
    // Inside the main window the frame around the window closes with it.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void ReportWindow::runReport()
{
    // With a preview open the run stops here; the "Imprimir" button is also disabled meanwhile.
    if (!m_listing || m_preview)
        return;
    // A filter date that is no date would list everything.
    if (!DateEditCheck::checkAll(m_dateEdits, this))
        return;
    Reports::ListingReport& l = *m_listing;
    // Closing first makes the query run again with the new filters even if an earlier run left it
    // open.
    l.close();
    l.open();
    if (l.isEmpty()) {
        l.close();
        Dialogs::showMessage(QStringLiteral("Não há registro para Visualização!"), this);
        return;
    }
    try {
        l.check();
    } catch (const AppError& e) {
        l.close();
        Dialogs::showMessage(e.message(), this);
        return;
    }
    // Export path: the listing is closed whether the export succeeds or throws, and the rethrow
    // reaches the click's guard.
    if (m_exporting) {
        try {
            GridSearch::exportTable(this, Export::ListingTable(l), windowTitle());
        } catch (...) {
            l.close();
            throw;
        }
        l.close();
        return;
    }
    // A non-empty warning from prepare is shown, but the preview still opens.
    const QString warning = l.prepare(QDateTime::currentDateTime());
    if (!warning.isEmpty())
        Dialogs::warning(QGuiApplication::applicationDisplayName(), warning, this);
    // One preview per window at a time; the query stays open while it shows.
    frameUi->btnPrint->setEnabled(false);
    // The callback checks self, so it does nothing once the window is gone.
    QPointer<ReportWindow> self(this);
    m_preview = ReportPreview::open(&l.report, this, [self] {
        if (self)
            self->previewClosed();
    });
}

void ReportWindow::previewClosed()
{
    if (m_listing)
        m_listing->close();
    frameUi->btnPrint->setEnabled(true);
}

QDate ReportWindow::dateOf(const QLineEdit* edit)
{
    const QString text = edit->text();
    // Empty or unparsable text gives a null QDate.
    return Locale::isValidDate(text) ? Locale::parseDate(text) : QDate();
}

void ReportWindow::attachCalendar(QToolButton* button, QLineEdit* edit)
{
    DateEditCheck::watch(edit);
    m_dateEdits << edit;
    button->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    connect(button, &QToolButton::clicked, this, [this, edit] {
        // Each click builds a new popup, which frees itself when closed.
        auto* popup = new QCalendarWidget(this);
        popup->setObjectName(QStringLiteral("calendar"));
        popup->setWindowFlags(Qt::Popup);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        popup->setGridVisible(true);
        const QDate current = dateOf(edit);
        // The calendar opens on the edit's date, or on today's date when the edit holds none.
        popup->setSelectedDate(current.isValid() ? current : QDate::currentDate());
        const auto pick = [edit, popup](const QDate& d) {
            edit->setText(Locale::formatDate(d));
            popup->close();
            edit->setFocus(Qt::OtherFocusReason);
        };
        // A click and an activation (Enter or a double click) both pick the date.
        connect(popup, &QCalendarWidget::clicked, popup, pick);
        connect(popup, &QCalendarWidget::activated, popup, pick);
        // Placed just under the edit's bottom-left corner, in global coordinates.
        popup->move(edit->mapToGlobal(QPoint(0, edit->height())));
        popup->show();
    });
}

void ReportWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // m_placed limits the fitting and centring to the first showing, so a window the user moved is
    // not re-centred later.
    if (!m_placed) {
        m_placed = true;
        fitIntoArea();
    }
}

// Inside the main window: fixed border, no maximise button, centred in the client area.
void ReportWindow::fitIntoArea()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!sub)
        return;
    // Changing the flags hides the subwindow, which is why it is shown again at the end.
    sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    sub->setWindowTitle(windowTitle());
    sub->adjustSize();
    sub->setFixedSize(sub->sizeHint());
    if (QMdiArea* area = sub->mdiArea()) {
        const QRect r = area->viewport()->rect();
        // Example: a 1000×700 viewport and a 380×300 subwindow put it at (310, 200); a subwindow
        // larger than the viewport is clamped to 0.
        sub->move(qMax(0, (r.width() - sub->width()) / 2), qMax(0, (r.height() - sub->height()) / 2));
    }
    sub->show();
}
