#pragma once

#include "gui/reports/ReportWindow.h"

#include <memory>

class DataModule;
class QButtonGroup;

namespace Ui {
class DraweeStatusReportWindow;
}

// Drawees by status: all drawees, or the active or inactive ones, with their count.
class DraweeStatusReportWindow : public ReportWindow
{
    Q_OBJECT
    DataModule& m_data; // the store and the PARAMETROS row the window works on

public:
    explicit DraweeStatusReportWindow(DataModule& data, QWidget* parent = nullptr);
    ~DraweeStatusReportWindow() override;

    // The status chosen: 0 Ativo, 1 Inativo, 2 Todos, -1 nothing chosen.
    int checkedStatus() const;

public Q_SLOTS:
    void print() override;

private:
    std::unique_ptr<Ui::DraweeStatusReportWindow> ui;
    QButtonGroup* m_status;
};
