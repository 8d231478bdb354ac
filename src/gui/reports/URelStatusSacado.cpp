/*
 * Builds the drawee-status filter window on the TFrmModeloRel frame: three radio buttons grouped
 * with ids 0 to 2, and a StatusSacadoListing built from DTM()'s connection and parameters.
 * BitBtn1Click runs the frame's step, maps the checked id to a status, then runs the report.
 */
#include "gui/reports/URelStatusSacado.h"

#include "reports/Listings.h"
#include "store/UDM.h"
#include "ui_URelStatusSacado.h"

#include <QButtonGroup>

TFRelStatusSacado::TFRelStatusSacado(QWidget* parent) : TFrmModeloRel(parent), ui(new Ui::TFRelStatusSacado)
{
    auto* filters = new QWidget(filterArea());
    ui->setupUi(filters);
    filters->setObjectName(QStringLiteral("filtrosStatusSacado"));
    filterArea()->layout()->addWidget(filters);
    setObjectName(QStringLiteral("TFRelStatusSacado"));
    setWindowTitle(QStringLiteral("Sacados por Status"));
    m_status = new QButtonGroup(this);
    m_status->addButton(ui->rbAtivo, 0);
    m_status->addButton(ui->rbInativo, 1);
    m_status->addButton(ui->rbTodos, 2);
    // BitBtn1Click static_casts listing() to StatusSacadoListing, so it relies on this type.
    setListing(std::make_unique<Reports::StatusSacadoListing>(&DTM()->Conexao, DTM()->qyParametros));
    setClientSize(347, 132);
}

TFRelStatusSacado::~TFRelStatusSacado()
{
    // ui was allocated with new in the constructor and is owned here as a raw pointer.
    delete ui;
}

int TFRelStatusSacado::itemIndex() const
{
    return m_status->checkedId();
}

void TFRelStatusSacado::BitBtn1Click()
{
    TFrmModeloRel::BitBtn1Click();
    auto* l = static_cast<Reports::StatusSacadoListing*>(listing());
    const int i = itemIndex();
    l->status = i == 0 ? Reports::StatusSacadoListing::Ativo
                : i == 1
                    ? Reports::StatusSacadoListing::Inativo
                    : (i == 2 ? Reports::StatusSacadoListing::Todos : Reports::StatusSacadoListing::NoStatus);
    runReport();
}
