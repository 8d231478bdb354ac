#pragma once

#include "transfer/FileTransfer.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QLabel;

namespace Ui {
class TransferWindow;
}

// "Enviar Arquivos": sends every file waiting in Pendentes to the server of the [FTP] settings,
// one session per file, and moves each file the server holds whole into Enviados. The transfer runs
// on a worker thread with a progress bar of its bytes while the window keeps painting; "Cancelar"
// stops it within a second, the other buttons and the close box wait until it ends. One transfer at
// a time across processes (TransferLock). Enter and Space press the focused button only.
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
    void cancel();           // "Cancelar", while a transfer runs

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void setBusy(bool busy);
    void setStatus(const QString& text);
    // One run over these files of Pendentes with these settings, on a worker thread.
    FileTransfer::Result transfer(const QStringList& names, const FtpSettings& settings);

    std::unique_ptr<Ui::TransferWindow> ui;
    QLabel* m_panels[2];
    bool m_busy = false;
    std::atomic<bool> m_cancel{false};
};
