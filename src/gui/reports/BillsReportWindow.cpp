/*
 * Builds the bills filter window inside the report frame. The designed filter panel goes into the
 * frame's filter area, the four type buttons form a group with ids 0 to 3, and each of the four
 * date edits gets a calendar button. print() lets the frame set the title first. It then copies
 * the type, both date ranges and the overdue flag into the listing's filters, refuses a reversed
 * range, and only after that runs the report.
 */
#include "gui/reports/BillsReportWindow.h"

#include "core/Locale.h"
#include "gui/Dialogs.h"
#include "reports/Listings.h"
#include "store/DataModule.h"
#include "ui_BillsReportWindow.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <utility>

BillsReportWindow::BillsReportWindow(DataModule& data, QWidget* parent)
    : ReportWindow(parent), m_data(data), ui(std::make_unique<Ui::BillsReportWindow>())
{
    auto* filters = new QWidget(filterArea());
    ui->setupUi(filters);
    filters->setObjectName(QStringLiteral("billsFilters"));
    filterArea()->layout()->addWidget(filters);
    setObjectName(QStringLiteral("BillsReportWindow"));
    setWindowTitle(QStringLiteral("Títulos"));
    m_type = new QButtonGroup(this);
    // These ids are what checkedType() returns; with no button checked QButtonGroup gives -1.
    m_type->addButton(ui->rbCheque, 0);
    m_type->addButton(ui->rbDuplicata, 1);
    m_type->addButton(ui->rbPromissoryNote, 2);
    m_type->addButton(ui->rbAll, 3);
    attachCalendar(ui->btnEntryDateFrom, ui->edtEntryDateFrom);
    attachCalendar(ui->btnEntryDateTo, ui->edtEntryDateTo);
    attachCalendar(ui->btnDueDateFrom, ui->edtDueDateFrom);
    attachCalendar(ui->btnDueDateTo, ui->edtDueDateTo);
    // The frame owns this listing, and print() casts it back to BillsListing, so the two types
    // must match.
    setListing(std::make_unique<Reports::BillsListing>(&m_data.connection, m_data.parameters));
    setClientSize(360, 258);
}

BillsReportWindow::~BillsReportWindow() = default;

int BillsReportWindow::checkedType() const
{
    return m_type->checkedId();
}

void BillsReportWindow::print()
{
    ReportWindow::print();
    auto* l = static_cast<Reports::BillsListing*>(listing());
    Reports::BillsListing::Filters f;
    const int type = checkedType();
    // Any id outside 0 to 3, such as -1 when nothing is checked, becomes AllTypes; an id of 2
    // becomes Type(2).
    f.type = type >= 0 && type <= 3 ? Reports::BillsListing::Type(type) : Reports::BillsListing::AllTypes;
    // dateOf gives an invalid QDate for an empty edit or one that holds no date.
    f.entryFrom = dateOf(ui->edtEntryDateFrom);
    f.entryTo = dateOf(ui->edtEntryDateTo);
    f.dueFrom = dateOf(ui->edtDueDateFrom);
    f.dueTo = dateOf(ui->edtDueDateTo);
    f.overdueOnly = ui->cbOverdue->isChecked();
    // A reversed range would only list nothing: said as the remittance selection says it.
    const std::pair<QDate, QDate> ranges[] = {{f.entryFrom, f.entryTo}, {f.dueFrom, f.dueTo}};
    QLineEdit* const starts[] = {ui->edtEntryDateFrom, ui->edtDueDateFrom};
    for (int i = 0; i < 2; ++i) {
        if (const QString reversed = Locale::reversedRangeError(ranges[i].first, ranges[i].second);
            !reversed.isEmpty()) {
            // The locale's text is made into a sentence: its first letter upper-cased and a full
            // stop added.
            Dialogs::showMessage(reversed.left(1).toUpper() + reversed.mid(1) + QLatin1Char('.'), this);
            // Focus goes to the start edit of the failing range (entry for i 0, due for i 1), and
            // the listing's filters stay as they were.
            starts[i]->setFocus();
            return;
        }
    }
    // The filters are written only after both ranges have passed.
    l->filters = f;
    runReport();
}
