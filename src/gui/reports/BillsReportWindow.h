#pragma once

#include "gui/reports/ReportWindow.h"

#include <memory>

class DataModule;
class QButtonGroup;

namespace Ui {
class BillsReportWindow;
}

// Bills by type, entry date, due date and overdue state, with the sum of their amounts.
class BillsReportWindow : public ReportWindow
{
    Q_OBJECT
    DataModule& m_data; // the store and the PARAMETROS row the window works on

public:
    explicit BillsReportWindow(DataModule& data, QWidget* parent = nullptr);
    ~BillsReportWindow() override;

    // The type chosen: 0 Cheque, 1 Duplicata, 2 Nota Promissória, 3 Todos.
    int checkedType() const;

public Q_SLOTS:
    void print() override;

private:
    std::unique_ptr<Ui::BillsReportWindow> ui;
    QButtonGroup* m_type;
};
