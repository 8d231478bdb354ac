#pragma once

#include "remittance/Remittance.h"

#include <QDate>
#include <QWidget>
#include <memory>

class DataModule;
class QLabel;
class QLineEdit;
class Query;
class SearchSortModel;
class SelectionTable;

namespace Ui {
class RemittanceSelectionWindow;
}

// The remittance selection window: the bills of an entry-date range (and a drawee), each with a
// tick, the file model, and the generation of the remittance. One non-modal instance, kept by the
// main window.
class RemittanceSelectionWindow : public QWidget
{
    Q_OBJECT
    DataModule& m_data; // the store and the PARAMETROS row the window works on

public:
    explicit RemittanceSelectionWindow(DataModule& data, QWidget* parent = nullptr);
    ~RemittanceSelectionWindow() override;

    SelectionTable* selection; // the selection table behind the grid
    Query* drawees;            // every drawee, for the drawee box
    Remittance* remittance() const { return m_remittance; }

    // Up only while a generation runs; the search reads it to choose its message.
    bool generating() const { return m_generating; }
    // The drawee box's value: the chosen drawee's CPF_CNPJ, or a typed number no drawee has.
    QString draweeKey() const { return m_draweeKey; }

    // What a generation says it did: "Remessa N gerada com M títulos:" and, below, the file written.
    static QString generatedText(const GenerationResult& result);

public Q_SLOTS:
    void search();         // "Pesquisar": the bills of the period (and drawee) into the grid
    void generateTicked(); // the generation of the ticked rows, its messages and a new search
    void generateFile();   // "Gerar Arquivo": asks which model, then generates
    // The typed CPF/CNPJ is checked when the edit is left and chooses the drawee it belongs to.
    void checkCpfCnpj();
    void cpfCnpjChanged(const QString& text);
    void draweeChanged();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void prepareQueries();
    void readDrawees();
    void setupEdits();
    void setupGrid();
    void setupFooter();
    void setupCommands();
    void fillDrawees();
    void setDraweeKey(const QString& key);
    void showDraweeKey();
    void showCalendar(QLineEdit* edit);
    // The date an edit holds; null when it is blank. A text that is no date throws ConversionError.
    QDate dateOf(QLineEdit* edit) const;
    RemittanceModel model() const;
    // The generation of the ticked rows on a worker thread, so that the windows keep painting;
    // rethrows its error here.
    GenerationResult generateOffThread();
    void placeTotal();
    // The rows the grid shows (searched and sorted), in its order: what the total adds and the
    // generation sends.
    QVector<SelectionRow> shownRows() const;
    void showTotal();

    std::unique_ptr<Ui::RemittanceSelectionWindow> ui;
    Remittance* m_remittance;
    QLabel* m_total;
    SearchSortModel* m_found = nullptr;
    QString m_draweeKey;
    bool m_generating = false;
    bool m_inExit = false;
};
