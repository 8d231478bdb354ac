/*
 * Specialises Qt's print preview dialog for one report. The constructor sets the printer to 600
 * dpi, one copy and no duplex, re-renders the report on every paint request, adds a PDF action,
 * and replaces the zoom box's handlers with ones that read and write pt_BR numbers. The first
 * showing fills the available screen and then goes to 100 % at the top of page 1. open() builds
 * the dialog, wires the close callback and shows it maximised; the dialog deletes itself on close.
 */
#include "gui/reports/ReportPreview.h"

#include "core/AppError.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "reports/Report.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>

namespace {
// The zooms the list offers, in per cent.
const double kZooms[] = {12.5, 25, 50, 100, 125, 150, 200, 400, 800};
} // namespace

ReportPreview::ReportPreview(Reports::Report* report, QWidget* parent)
    : QPrintPreviewDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("ReportPreview"));
    // Because the dialog deletes itself, anything that holds it should hold it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    if (!report->title.isEmpty())
        setWindowTitle(report->title);
    QPrinter* p = printer();
    p->setResolution(600);
    p->setCopyCount(1);
    p->setDuplex(QPrinter::DuplexNone);
    p->setDocName(report->title);
    // This is the preview widget the Qt dialog builds for itself; it may be null, and the zoom
    // code checks for that.
    m_widget = findChild<QPrintPreviewWidget*>();
    // Each repaint renders the report again onto the printer Qt passes in, so the preview and the
    // print come from one render.
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) { paint(pr); });

    m_savePdf =
        new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Salvar PDF"), this);
    m_savePdf->setObjectName(QStringLiteral("actSavePdf"));
    m_savePdf->setToolTip(QStringLiteral("Salvar PDF"));
    connect(m_savePdf, &QAction::triggered, this, &ReportPreview::savePdf);
    // The action goes on the dialog's toolbar when one is found; otherwise it is only added to the
    // dialog itself.
    if (auto* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        bar->addAction(m_savePdf);
    } else {
        addAction(m_savePdf);
    }
    setUpZoomBox();
}

QString ReportPreview::zoomText(double factor)
{
    QLocale pt(QLocale::Portuguese, QLocale::Brazil);
    pt.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounded to a tenth of a percent: 0.125 gives 12.5, then "12,5 %"; 0.5324 gives qRound(532.4)
    // = 532, then "53,2 %"; 1.0 gives 100, which is whole, so "100 %".
    const double percent = qRound(factor * 1000.0) / 10.0;
    const bool whole = qFuzzyCompare(percent, double(qRound(percent)));
    return pt.toString(percent, 'f', whole ? 0 : 1) + QStringLiteral(" %");
}

void ReportPreview::setUpZoomBox()
{
    m_zoomBox = findChild<QComboBox*>();
    if (!m_zoomBox || !m_zoomBox->lineEdit() || !m_widget)
        return;
    m_zoomBox->setObjectName(QStringLiteral("zoomBox"));
    QLineEdit* edit = m_zoomBox->lineEdit();
    // Qt's own handlers read the box with a decimal point ("12.5%"); these read it in pt_BR.
    disconnect(m_zoomBox, nullptr, this, nullptr);
    disconnect(edit, nullptr, this, nullptr);
    m_zoomBox->clear();
    for (const double percent : kZooms)
        m_zoomBox->addItem(zoomText(percent / 100.0));
    // Accepts up to four digits, an optional comma or point with at most one decimal, an optional
    // space and an optional percent sign, e.g. "12,5 %" or "200".
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,4}([,.]\\d?)?\\s?%?")), edit));
    connect(m_zoomBox, &QComboBox::activated, this, [this] { zoomToBox(); });
    connect(edit, &QLineEdit::editingFinished, this, [this] { zoomToBox(); });
    // After a fit or a zoom button Qt writes the zoom its own way ("53.2%"): said again in pt_BR.
    static const QRegularExpression qtZoom(QStringLiteral("^\\d+\\.\\d%$"));
    // Only text in Qt's form is rewritten, so the "53,2 %" that showZoom writes does not match and
    // cannot set off another round.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (qtZoom.match(text).hasMatch())
            showZoom();
    });
}

void ReportPreview::zoomToBox()
{
    QString text = m_zoomBox->lineEdit()->text();
    // "12,5 %" becomes "12.5 ", which trims and parses to 12.5.
    text.remove(QLatin1Char('%')).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double percent = text.trimmed().toDouble(&ok);
    if (ok && percent > 0) {
        // Held between 1 % and 1000 %: "5000" zooms to a factor of 10.0, and "0" fails the test
        // above.
        m_widget->setZoomFactor(qBound(1.0, percent, 1000.0) / 100.0);
        stopFitting();
    }
    // This runs in every case, so text that is no zoom (",") is replaced by the current one.
    showZoom();
}

void ReportPreview::showZoom()
{
    if (m_zoomBox && m_widget)
        m_zoomBox->lineEdit()->setText(zoomText(m_widget->zoomFactor()));
}

void ReportPreview::stopFitting()
{
    // As the dialog does when a zoom is typed: its fit buttons no longer exclusive, neither checked.
    for (const char* name : {"fitWidthAction", "fitPageAction"}) {
        // The actions are looked up by their object names in Qt's dialog; if a name is not found,
        // nothing changes.
        if (auto* a = findChild<QAction*>(QLatin1String(name))) {
            // With the group no longer exclusive, both fit actions can be unchecked at the same
            // time.
            if (QActionGroup* group = a->actionGroup())
                group->setExclusive(false);
            a->setChecked(false);
        }
    }
}

void ReportPreview::setVisible(bool visible)
{
    // Where no window manager maximises it, the preview still takes the whole screen.
    if (visible && !m_shown) {
        if (const QScreen* s = screen()) {
            const Qt::WindowStates state = windowState();
            // The window state read before setGeometry is put back, so a maximised request stays
            // maximised.
            setGeometry(s->availableGeometry());
            setWindowState(state);
        }
    }
    // The dialog draws the pages on its first showing, fitted to its size at that moment.
    QPrintPreviewDialog::setVisible(visible);
    // m_shown limits the reset to 100 % to the first showing; later showings keep the user's zoom.
    if (visible && !m_shown) {
        m_shown = true;
        actualSize();
    }
}

ReportPreview::~ReportPreview() = default;

ReportPreview* ReportPreview::open(Reports::Report* report, QWidget* parent, std::function<void()> onClosed)
{
    auto* dlg = new ReportPreview(report, parent);
    // finished is emitted when the dialog closes; the connection's context is the dialog, so the
    // callback goes with it.
    if (onClosed)
        connect(dlg, &QDialog::finished, dlg, [onClosed](int) { onClosed(); });
    dlg->showMaximized();
    return dlg;
}

void ReportPreview::actualSize()
{
    if (!m_widget)
        return;
    stopFitting();
    m_widget->setZoomFactor(1.0);
    showZoom();
    // At this size the page is taller than the window: show the top of page 1, where the header is.
    m_widget->setCurrentPage(1);
    if (auto* view = m_widget->findChild<QAbstractScrollArea*>()) {
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->minimum());
    }
}

void ReportPreview::paint(QPrinter* printer)
{
    try {
        // On failure m_pages keeps its earlier count, and the error is shown rather than thrown
        // out of Qt's paint signal.
        m_pages = m_report->render(printer);
    } catch (const std::exception& e) {
        ErrorReport::show(e, this);
    }
}

void ReportPreview::savePdf()
{
    QString path = Dialogs::instance().saveFileName(this, QStringLiteral("Salvar PDF"), QDir::homePath(),
                                                    QStringLiteral("Arquivos PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // A suffix is added only when there is none: "relatorio" becomes "relatorio.pdf".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    try {
        // Only AppError is turned into a warning; other exceptions leave this slot.
        Reports::WritePdf(*m_report, path);
    } catch (const AppError& e) {
        Dialogs::warning(QStringLiteral("Salvar PDF"), e.message(), this);
    }
}
