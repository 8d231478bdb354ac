#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <memory>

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
public:
    enum class Window
    {
        CadSacado,
        CadTitulo,
        Consulta,
        Configuracao,
        Arquivo,
        RelStatusSacado,
        RelTitulos
    };
    using Factory = std::function<QWidget*(QWidget* parent)>;

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static void setFactory(Window w, Factory f);

    QMdiArea* clientArea() const;
    QWidget* consulta() const { return m_consulta; } // the one remittance selection window, if open
    QMenu* popupMenu() const { return PopupMenu; }

public Q_SLOTS:
    void ToolButton1Click(); // Sacado
    void ToolButton7Click(); // Títulos
    void ToolButton2Click(); // Gerar Arquivo
    void ToolButton6Click(); // Configurações
    void ToolButton5Click(); // Sair
    void ToolButton3Click(); // Enviar Arquivos
    void StatusdoSacado1Click();
    void tulos1Click();
    void Timer1Timer();

protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FormCreate();
    void setupToolbar();
    void setupReportsMenu();
    void setupStatusBar();
    void setupClock();
    // Puts the selection window below the toolbar, centred on this window, inside the screen.
    void placeBelowToolbar(QWidget* window);
    void updateBackground();
    void openModal(Window w);
    void openReport(Window w);

    std::unique_ptr<Ui::MainWindow> ui;
    QMenu* PopupMenu;
    QAction* StatusdoSacado1;
    QAction* tulos1;
    QTimer* Timer1;
    QLabel* m_panels[4];
    QPixmap m_background;
    QPointer<QWidget> m_consulta;
};
