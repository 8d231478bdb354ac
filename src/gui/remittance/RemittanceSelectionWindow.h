#pragma once

#include "remittance/Remittance.h"

#include <QDate>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class Query;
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
public:
    explicit RemittanceSelectionWindow(QWidget* parent = nullptr);
    ~RemittanceSelectionWindow() override;

    SelectionTable* qyMemo; // the selection table behind the grid
    Query* qySacado;        // every drawee, for the drawee box
    Remittance* remittance() const { return m_remittance; }

    // Up only while a generation runs; the search reads it to choose its message.
    bool generating() const { return m_gerando; }
    // The drawee box's value: the chosen drawee's CPF_CNPJ, or a typed number no drawee has.
    QString sacadoKey() const { return m_sacadoKey; }

    // What a generation says it did: "Remessa N gerada com M títulos:" and, below, the file written.
    static QString generatedText(const GenerationResult& result);

public Q_SLOTS:
    void Pesquisar();
    void GerarArquivo();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void edtCodExit();
    void edtCodChange(const QString& text);
    void edtSacadoChange();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCreate();
    void FormShow();
    void setupEdits();
    void setupGrid();
    void setupFooter();
    void setupCommands();
    void fillSacados();
    void setSacadoKey(const QString& key);
    void showSacadoKey();
    void showCalendar(QLineEdit* edit);
    // The date an edit holds; null when it is blank. A text that is no date throws ConversionError.
    QDate dateOf(QLineEdit* edit) const;
    RemittanceModel model() const;
    // The generation of the ticked rows on a worker thread, so that the windows keep painting;
    // rethrows its error here.
    GenerationResult generateOffThread();
    void placeTotal();
    void showTotal();

    std::unique_ptr<Ui::RemittanceSelectionWindow> ui;
    Remittance* m_remittance;
    QLabel* m_total;
    QString m_sacadoKey;
    bool m_gerando = false;
    bool m_inExit = false;
};
