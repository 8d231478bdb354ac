#include "gui/reports/BillsReportWindow.h"

#include "reports/Listings.h"
#include "store/DataModule.h"
#include "ui_BillsReportWindow.h"

#include <QButtonGroup>

BillsReportWindow::BillsReportWindow(QWidget* parent) : ReportWindow(parent), ui(new Ui::BillsReportWindow)
{
    auto* filters = new QWidget(filterArea());
    ui->setupUi(filters);
    filters->setObjectName(QStringLiteral("filtrosTitulos"));
    filterArea()->layout()->addWidget(filters);
    setObjectName(QStringLiteral("BillsReportWindow"));
    setWindowTitle(QStringLiteral("Títulos"));
    m_tipo = new QButtonGroup(this);
    m_tipo->addButton(ui->rbCheque, 0);
    m_tipo->addButton(ui->rbDuplicata, 1);
    m_tipo->addButton(ui->rbNotaPromissoria, 2);
    m_tipo->addButton(ui->rbTodos, 3);
    attachCalendar(ui->btnDTEntradaIni, ui->edtDTEntradaIni);
    attachCalendar(ui->btnDTEntradaFin, ui->edtDTEntradaFin);
    attachCalendar(ui->btnVencimentoIni, ui->edtVencimentoIni);
    attachCalendar(ui->btnVencimentoFin, ui->edtVencimentoFin);
    setListing(std::make_unique<Reports::TitulosListing>(&DTM()->Conexao, DTM()->qyParametros));
    setClientSize(360, 258);
}

BillsReportWindow::~BillsReportWindow()
{
    delete ui;
}

int BillsReportWindow::itemIndex() const
{
    return m_tipo->checkedId();
}

void BillsReportWindow::BitBtn1Click()
{
    ReportWindow::BitBtn1Click();
    auto* l = static_cast<Reports::TitulosListing*>(listing());
    Reports::TitulosListing::Filters f;
    const int tipo = itemIndex();
    f.tipo =
        tipo >= 0 && tipo <= 3 ? Reports::TitulosListing::Tipo(tipo) : Reports::TitulosListing::TodosTipos;
    f.entradaDe = dateOf(ui->edtDTEntradaIni);
    f.entradaAte = dateOf(ui->edtDTEntradaFin);
    f.vencimentoDe = dateOf(ui->edtVencimentoIni);
    f.vencimentoAte = dateOf(ui->edtVencimentoFin);
    f.vencidos = ui->cbVencidos->isChecked();
    l->filters = f;
    runReport();
}
