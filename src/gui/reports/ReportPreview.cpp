#include "gui/reports/ReportPreview.h"

#include "core/AppError.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "reports/Report.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>

ReportPreview::ReportPreview(Reports::Report* report, QWidget* parent)
    : QPrintPreviewDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::NonModal);
    if (!report->title.isEmpty())
        setWindowTitle(report->title);
    QPrinter* p = printer();
    p->setResolution(600);
    p->setCopyCount(1);
    p->setDuplex(QPrinter::DuplexNone);
    p->setDocName(report->title);
    m_widget = findChild<QPrintPreviewWidget*>();
    connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) { paint(pr); });

    m_savePdf =
        new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Salvar PDF"), this);
    m_savePdf->setObjectName(QStringLiteral("actSavePdf"));
    m_savePdf->setToolTip(QStringLiteral("Salvar PDF"));
    connect(m_savePdf, &QAction::triggered, this, &ReportPreview::savePdf);
    if (auto* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        bar->addAction(m_savePdf);
    } else {
        addAction(m_savePdf);
    }
}

ReportPreview::~ReportPreview() = default;

ReportPreview* ReportPreview::open(Reports::Report* report, QWidget* parent, std::function<void()> onClosed)
{
    auto* dlg = new ReportPreview(report, parent);
    if (onClosed)
        connect(dlg, &QDialog::finished, dlg, [onClosed](int) { onClosed(); });
    dlg->showMaximized();
    dlg->actualSize();
    return dlg;
}

void ReportPreview::actualSize()
{
    if (!m_widget)
        return;
    // The dialog's fit buttons would otherwise show as chosen, and its zoom box would keep the
    // fitted factor.
    for (const char* name : {"fitWidthAction", "fitPageAction"})
        if (auto* a = findChild<QAction*>(QLatin1String(name)))
            a->setChecked(false);
    m_widget->setZoomFactor(1.0);
    Q_EMIT m_widget->previewChanged();
    // At this size the page is taller than the window: show its top, where the header is.
    m_widget->setCurrentPage(1);
    if (auto* view = m_widget->findChild<QAbstractScrollArea*>())
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->minimum());
}

void ReportPreview::paint(QPrinter* printer)
{
    try {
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
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    try {
        Reports::WritePdf(*m_report, path);
    } catch (const AppError& e) {
        Dialogs::warning(QStringLiteral("Salvar PDF"), e.message(), this);
    }
}
