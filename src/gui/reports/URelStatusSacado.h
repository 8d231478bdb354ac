#pragma once

#include "gui/reports/ModeloRel.h"

class QButtonGroup;

namespace Ui {
class TFRelStatusSacado;
}

// Drawees by status: all drawees, or the active or inactive ones, with their count.
class TFRelStatusSacado : public TFrmModeloRel
{
    Q_OBJECT
public:
    explicit TFRelStatusSacado(QWidget* parent = nullptr);
    ~TFRelStatusSacado() override;

    // rgStatus: 0 Ativo, 1 Inativo, 2 Todos, -1 nothing chosen.
    int itemIndex() const;

public Q_SLOTS:
    void BitBtn1Click() override;

private:
    Ui::TFRelStatusSacado* ui;
    QButtonGroup* m_status;
};
