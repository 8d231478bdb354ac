#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>

class DataModule;
class QLabel;
class QMdiArea;
class QMenu;
class QMdiSubWindow;
class QTimer;
class QAction;

namespace Ui {
class MainWindow;
}

// Creates the folder, with any missing parents, when it does not exist; a failure is ignored here
// (whoever writes into the folder reports it).
void EnsureFolder(const QString& path);

// The main window: toolbar, reports menu, the client area where reports open, status bar and clock.
// The windows it opens live in other libraries; start-up registers how to build each one.
class MainWindow : public QMainWindow
{
    Q_OBJECT
    DataModule& m_data; // the store and the PARAMETROS row the window works on

public:
    // The frame's width where the screen has room: the drawee window (1108 px) fits in its area.
    static constexpr int kWidth = 1140;

    enum class Window
    {
        Drawee,
        Bill,
        RemittanceSelection,
        Settings,
        Transfer,
        DraweeStatusReport,
        BillsReport,
        NfeImport
    };
    // A window is built on the data module of the main window that opens it.
    using Factory = std::function<QWidget*(DataModule& data, QWidget* parent)>;

    explicit MainWindow(DataModule& data, QWidget* parent = nullptr);
    ~MainWindow() override;

    static void setFactory(Window w, Factory f);

    QMdiArea* clientArea() const;
    QWidget* remittanceSelection() const
    {
        return m_remittanceSelection;
    } // the one remittance selection window, if open
    QMenu* reportsMenu() const { return m_reportsMenu; }

public Q_SLOTS:
    void openDrawees();             // Sacado
    void openBills();               // Títulos
    void openNfeImport();           // Importar NF-e
    void openRemittanceSelection(); // Gerar Arquivo
    void openSettings();            // Configurações
    void quit();                    // Sair
    void openTransfer();            // Enviar Arquivos
    void openDraweeStatusReport();  // Relatórios > Status do Sacado
    void openBillsReport();         // Relatórios > Títulos
    void showClock();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    // Opens the store and finishes what a killed generation left.
    void openStore();
    void setupToolbar();
    void setupReportsMenu();
    void setupStatusBar();
    void setupClock();
    void updateBackground();
    void openModal(Window w);
    void openReport(Window w);

    std::unique_ptr<Ui::MainWindow> ui;
    QMenu* m_reportsMenu;
    QAction* m_draweeStatusAction;
    QAction* m_billsAction;
    QTimer* m_clock;
    QLabel* m_panels[4]; // time, date, version, maker
    QPixmap m_background;
    QPointer<QWidget> m_remittanceSelection;
};
