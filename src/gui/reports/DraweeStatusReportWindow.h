#pragma once

#include "gui/reports/ReportWindow.h"

class QButtonGroup;

namespace Ui {
class DraweeStatusReportWindow;
}

// Drawees by status: all drawees, or the active or inactive ones, with their count.
class DraweeStatusReportWindow : public ReportWindow
{
    Q_OBJECT
public:
    explicit DraweeStatusReportWindow(QWidget* parent = nullptr);
    ~DraweeStatusReportWindow() override;

    // rgStatus: 0 Ativo, 1 Inativo, 2 Todos, -1 nothing chosen.
    int itemIndex() const;

public Q_SLOTS:
    void BitBtn1Click() override;

private:
    Ui::DraweeStatusReportWindow* ui;
    QButtonGroup* m_status;
};
