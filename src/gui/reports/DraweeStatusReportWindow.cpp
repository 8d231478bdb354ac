/*
 * Builds the drawee-status filter window inside the report frame: three radio buttons grouped with
 * ids 0 to 2, and a status listing built from the data module's connection and parameters. print()
 * lets the frame set the title, maps the checked id to a listing status, then runs the report.
 */
#include "gui/reports/DraweeStatusReportWindow.h"

#include "reports/Listings.h"
#include "store/DataModule.h"
#include "ui_DraweeStatusReportWindow.h"

#include <QButtonGroup>

DraweeStatusReportWindow::DraweeStatusReportWindow(DataModule& data, QWidget* parent)
    : ReportWindow(parent), m_data(data), ui(std::make_unique<Ui::DraweeStatusReportWindow>())
{
    auto* filters = new QWidget(filterArea());
    ui->setupUi(filters);
    filters->setObjectName(QStringLiteral("draweeStatusFilters"));
    filterArea()->layout()->addWidget(filters);
    setObjectName(QStringLiteral("DraweeStatusReportWindow"));
    setWindowTitle(QStringLiteral("Sacados por Status"));
    m_status = new QButtonGroup(this);
    m_status->addButton(ui->rbActive, 0);
    m_status->addButton(ui->rbInactive, 1);
    m_status->addButton(ui->rbAll, 2);
    // print() static_casts listing() back to DraweeStatusListing, so it relies on this exact type.
    setListing(std::make_unique<Reports::DraweeStatusListing>(&m_data.connection, m_data.parameters));
    setClientSize(347, 132);
}

DraweeStatusReportWindow::~DraweeStatusReportWindow() = default;

int DraweeStatusReportWindow::checkedStatus() const
{
    return m_status->checkedId();
}

void DraweeStatusReportWindow::print()
{
    ReportWindow::print();
    auto* l = static_cast<Reports::DraweeStatusListing*>(listing());
    const int i = checkedStatus();
    // Worked mapping: 0 gives Active, 1 Inactive, 2 All, and -1 (no button checked) gives
    // NoStatus.
    l->status = i == 0 ? Reports::DraweeStatusListing::Active
                : i == 1
                    ? Reports::DraweeStatusListing::Inactive
                    : (i == 2 ? Reports::DraweeStatusListing::All : Reports::DraweeStatusListing::NoStatus);
    runReport();
}
