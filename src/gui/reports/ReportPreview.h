#pragma once

#include <QPrintPreviewDialog>
#include <functional>

class QAction;
class QComboBox;
class QPrintPreviewWidget;

namespace Reports {
class Report;
}

// The preview of a report: opens maximised at 100 %, at the top of page 1, pages forward and back,
// zooms, prints through the system's print dialog and saves a PDF ("Salvar PDF"). Every page, on
// screen, on paper and in the file, comes from the same Report::render. The zoom box speaks pt_BR
// ("12,5 %") and always tells the zoom the page is drawn at.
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
    // The dialog's zoom box.
    QComboBox* zoomBox() const { return m_zoomBox; }
    // The zoom as the box writes it: "100 %", "12,5 %".
    static QString zoomText(double factor);

    // However it is shown (show, showMaximized, exec), the first showing is at 100 %.
    void setVisible(bool visible) override;

public Q_SLOTS:
    // Asks for a file name through the dialogs service and writes the report there as PDF.
    void savePdf();
    // Zoom 100 %: the page at its real size on the screen, scrolled to the top of page 1.
    void actualSize();

private:
    void paint(QPrinter* printer);
    void setUpZoomBox();
    // Zooms to what the box holds (typed or picked); a text that is no zoom puts the zoom back.
    void zoomToBox();
    void showZoom();
    // No fit button checked: the zoom is the user's own from now on.
    void stopFitting();

    Reports::Report* m_report;
    QPrintPreviewWidget* m_widget = nullptr;
    QAction* m_savePdf = nullptr;
    QComboBox* m_zoomBox = nullptr;
    int m_pages = 0;
    bool m_shown = false;
};
