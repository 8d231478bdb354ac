#pragma once

#include "net/CepClient.h"
#include "records/Record.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class DataModule;
class DataBinder;
class Query;
class QueryGridModel;
class SearchSortModel;
class RecordCommands;
class QAction;
class QToolButton;

namespace Ui {
class DraweeWindow;
}

// Drawee registration: a listing page and a form page (no tabs); only the commands move
// between them. Validates CPF/CNPJ numbers, refuses a second drawee with the same number, draws new
// codes from the PARAMETROS counter and fills the address from a CEP look-up. The main window shows
// it modally and deletes it after it closes.
class DraweeWindow : public QDialog
{
    Q_OBJECT
    DataModule& m_data; // the store and the PARAMETROS row the window works on

public:
    // Runs on a worker thread, so it must touch neither widgets nor the store.
    using CepLookup = std::function<QList<CepAddress>(const QString& cep)>;

    explicit DraweeWindow(DataModule& data, QWidget* parent = nullptr);
    ~DraweeWindow() override;

    // Replaces the CepClient configured from Quelvaris.ini; an empty function restores it.
    void setCepLookup(CepLookup lookup) { m_cepLookup = std::move(lookup); }
    // True while a CEP look-up runs and the window takes no input.
    bool isBusy() const { return m_busy; }

    // A stored CPF_CNPJ as the grid and the unfocused edit show it: 14-digit numbers in the CNPJ
    // mask, anything of up to 11 characters in the CPF mask, empty positions as blanks.
    static QString formatDocumentNumber(const QString& stored);

    Query* drawees; // "SELECT * FROM SACADO", filtered to STATUS "A" or "I"

public Q_SLOTS:
    void onDocumentNumberLeft();
    void searchCepClicked();
    // Title-bar close and Sair end here: the pending insertion or edit goes with the window.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The commands, each reached through its key or its button while its page is shown.
    void include();
    void edit();
    void remove();
    void save();
    void cancel();
    void exit();

    void openListing();
    void onDraweeInserted();
    void fillAddress(const QList<CepAddress>& addresses);

    void setupCommands();
    void setupBinding();
    void setupEdits();
    void setupGrid();
    void setupPages();
    // The validity and duplicate tests on the CPF/CNPJ edit; false after a warning or message, with
    // the focus put back into the edit.
    bool checkDocumentNumber();
    // Shows why the row may not be stored and puts the focus on the control of the field at fault.
    void refuse(const Refusal& refusal);
    // The look-up off the user-interface thread; the window takes no input but keeps painting.
    QList<CepAddress> searchCep(const QString& cep);

    std::unique_ptr<Ui::DraweeWindow> ui;
    RecordCommands* m_commands = nullptr;
    DataBinder* m_binder = nullptr;
    QueryGridModel* m_grid = nullptr;
    SearchSortModel* m_found = nullptr; // the rows the grid shows: searched and sorted
    QToolButton* m_cepButton = nullptr;
    CepLookup m_cepLookup;
    bool m_busy = false;
    bool m_testing = false; // a test in progress moves the focus; the exit that causes is no new test
};
