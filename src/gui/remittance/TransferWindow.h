#pragma once

#include <QDialog>

#include <memory>

class QLabel;

namespace Ui {
class TransferWindow;
}

// "Enviar Arquivos": sends every file waiting in Pendentes to the server of the [FTP] settings,
// one session per file, and moves each file the server took into Enviados. The transfer runs on a
// worker thread with a progress bar while the window keeps painting; its buttons and close box
// wait until it ends.
class TransferWindow : public QDialog
{
    Q_OBJECT
public:
    explicit TransferWindow(QWidget* parent = nullptr);
    ~TransferWindow() override;

    QString statusText(int panel) const; // statusBar's panel 0 or 1
    bool busy() const { return m_busy; }

public Q_SLOTS:
    void configure();        // "Configurar…": the [FTP] settings
    void sendPendingFiles(); // "Enviar"

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void setBusy(bool busy);
    void setStatus(const QString& text);

    std::unique_ptr<Ui::TransferWindow> ui;
    QLabel* m_panels[2];
    bool m_busy = false;
};
