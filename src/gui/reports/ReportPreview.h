#pragma once

#include <QPrintPreviewDialog>
#include <functional>

class QAction;
class QPrintPreviewWidget;

namespace Reports {
class Report;
}

// The preview of a report: opens maximised at 100 %, pages forward and back, zooms, prints through
// the system's print dialog and saves a PDF ("Salvar PDF"). Every page, on screen, on paper and in
// the file, comes from the same Report::render.
//
// Use:  ReportPreview::open(&report, this, [this] { /* preview closed */ });
// The preview is not application-modal: the other windows stay usable while it is open. The report
// must live until the preview closes; the preview frees itself when closed.
class ReportPreview : public QPrintPreviewDialog
{
    Q_OBJECT
public:
    ReportPreview(Reports::Report* report, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Builds the preview, shows it maximised at 100 % and answers it; onClosed runs once when it
    // closes.
    static ReportPreview* open(Reports::Report* report, QWidget* parent, std::function<void()> onClosed = {});

    QPrintPreviewWidget* previewWidget() const { return m_widget; }
    QAction* savePdfAction() const { return m_savePdf; }
    // The pages the last rendering drew.
    int pageCount() const { return m_pages; }

public Q_SLOTS:
    // Asks for a file name through the dialogs service and writes the report there as PDF.
    void savePdf();
    // Zoom 100 %: the page at its real size on the screen.
    void actualSize();

private:
    void paint(QPrinter* printer);

    Reports::Report* m_report;
    QPrintPreviewWidget* m_widget = nullptr;
    QAction* m_savePdf = nullptr;
    int m_pages = 0;
};
