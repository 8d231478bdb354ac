#pragma once

#include "gui/reports/ModeloRel.h"

class QButtonGroup;

namespace Ui {
class TFRelTitulos;
}

// Bills by type, entry date, due date and overdue state, with the sum of their amounts.
class TFRelTitulos : public TFrmModeloRel
{
    Q_OBJECT
public:
    explicit TFRelTitulos(QWidget* parent = nullptr);
    ~TFRelTitulos() override;

    // rgTipo: 0 Cheque, 1 Duplicata, 2 Nota Promissória, 3 Todos.
    int itemIndex() const;

public Q_SLOTS:
    void BitBtn1Click() override;

private:
    Ui::TFRelTitulos* ui;
    QButtonGroup* m_tipo;
};
