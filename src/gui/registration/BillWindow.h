#pragma once

#include "records/Record.h"

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QString>
#include <memory>

class DataModule;
class DataBinder;
class Query;
class QAction;
class QButtonGroup;
class QKeyEvent;
class QueryGridModel;
class SearchSortModel;
class RecordCommands;

namespace Ui {
class BillWindow;
}

// The bill registration window: toolbar, the form of one bill and the grid of the active bills.
// Bills are tied to their drawee by CPF_CNPJ; the drawee's code is copied into the bill when it is
// stored.
class BillWindow : public QDialog
{
    Q_OBJECT
    DataModule& m_data; // the store and the PARAMETROS row the window works on

public:
    explicit BillWindow(DataModule& data, QWidget* parent = nullptr);
    ~BillWindow() override;

    // The active bills, dataset of the grid and of the form (the duplicata print reads it too).
    Query* bills;
    // The active drawees: the name drop-down and the code copied into a stored bill.
    Query* drawees;

public Q_SLOTS:
    void saveToList();
    void removeFromList();
    // "Duplicatas": the forms of the duplicatas of the list, when the current bill is one.
    void printDuplicatas();
    // "Importar NF-e": the NF-e import window; the lists are read again when it registered any.
    void importNfe();
    // Title-bar close and Sair end here: the pending bill goes with the window.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The commands, each reached through its key or its toolbar button while its layout is shown.
    void include();
    void edit();
    void remove();
    void save();
    void cancel();
    void exit();

    void setupCommands();
    void setupQueries();
    void setupBinding();
    void setupGrid();
    void setupEvents();
    void openListings();
    void discardPending();
    void onTypeChanged();
    // False after a warning, with the edit emptied and focused.
    bool onDraweeNumberLeft();
    void onDraweePicked(int index);
    void onChequeNumberLeft();
    void onEntryDateEntered();
    void onBillInserted();
    void onBillPosted();
    void onGridRowChanged();

    void setEditingLayout(bool editing); // the commands of editing a bill, or of browsing the list
    // Back to browsing with the form closed, as after Salvar and Cancelar.
    void closeGroups();
    void closeForm();
    // Runs the save tests and stores the bill; false when a test stopped it.
    bool storeBill();
    // Shows why the bill may not be stored and puts the focus on the control of the field at fault.
    void refuse(const Refusal& refusal);
    void refuseDrawee(const QString& message);
    QString chosenType() const;
    void fillDraweeList();
    void showDrawee();
    void sizeGridColumns();
    int widestDraweeName(const QFont& font);
    void focusTypeGroup();
    void setTypeTabStop();

    std::unique_ptr<Ui::BillWindow> ui;
    RecordCommands* m_commands = nullptr;
    DataBinder* m_binder;
    QueryGridModel* m_grid;
    SearchSortModel* m_found = nullptr; // the rows the grid shows: searched and sorted
    QButtonGroup* m_types;
    QHash<QString, QString> m_draweeNames; // active drawees' CPF_CNPJ -> name as shown (40 characters)
    // The width of the widest of m_draweeNames in a font, kept until the names change.
    QFont m_widestFont;
    int m_widestWidth = -1;
};
