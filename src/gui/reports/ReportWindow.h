#pragma once

#include "gui/reports/ReportPreview.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLineEdit;
class QToolButton;

namespace Reports {
class ListingReport;
}

namespace Ui {
class ReportWindow;
}

// The frame of the listing windows: a small filter window inside the main window with "Imprimir"
// and "Cancelar", the report run (title, query, emptiness check, preview) and the listing it prints.
// A derived window puts its filter controls into filterArea(), gives the frame its listing and
// overrides print(), calling the frame's step first and runReport() after its filters.
class ReportWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ReportWindow(QWidget* parent = nullptr);
    ~ReportWindow() override;

    Reports::ListingReport* listing() const { return m_listing.get(); }
    ReportPreview* preview() const { return m_preview; }

public Q_SLOTS:
    virtual void print(); // "Imprimir": the frame's step puts the caption into the title band
    void cancel();        // "Cancelar"
    // "Exportar…": the rows the report would print, with its filters, to a .xlsx or .csv file.
    void exportRows();

protected:
    QWidget* filterArea() const;
    void setListing(std::unique_ptr<Reports::ListingReport> listing);
    // Fixes the client area's size, as the window has a fixed border.
    void setClientSize(int width, int height);
    // Steps 2 to 7 of the run: the filters written by the listing, the query opened, the empty
    // message or the preview; the query is closed when the preview closes.
    void runReport();
    // A date typed into edit; invalid when empty or not a date.
    static QDate dateOf(const QLineEdit* edit);
    // The button drops a calendar under edit that writes the picked date into it. The edit says
    // "Data inválida" when left holding no real date, and a run does not start while it does.
    void attachCalendar(QToolButton* button, QLineEdit* edit);

    void showEvent(QShowEvent* e) override;

    std::unique_ptr<Ui::ReportWindow> frameUi;

private:
    void previewClosed();
    void fitIntoArea();

    std::unique_ptr<Reports::ListingReport> m_listing;
    QPointer<ReportPreview> m_preview;
    QList<QLineEdit*> m_dateEdits;
    bool m_placed = false;
    bool m_exporting = false; // the run goes to a spreadsheet instead of the preview
};
