#include "gui/remittance/TransferWindow.h"

#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "gui/remittance/FtpSettingsDialog.h"
#include "net/PasswordStore.h"
#include "transfer/TransferLock.h"
#include "ui_TransferWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>

#include <exception>

namespace {

constexpr int kSteps = 1000; // progress steps of the whole transfer

// Puts the window back as it was when the transfer ends, however it ends.
class BusyScope
{
public:
    explicit BusyScope(std::function<void(bool)> set) : m_set(std::move(set)) { m_set(true); }
    ~BusyScope() { m_set(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::function<void(bool)> m_set;
};

} // namespace

TransferWindow::TransferWindow(QWidget* parent) : QDialog(parent), ui(new Ui::TransferWindow)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("TransferWindow"));
    setWindowTitle(QStringLiteral("Enviar Arquivos"));
    // The panel, the bar and "Cancelar" keep their room while hidden, so the fixed window never jumps.
    for (QWidget* w : {static_cast<QWidget*>(ui->lblSending), static_cast<QWidget*>(ui->barProgress),
                       static_cast<QWidget*>(ui->btnCancel)}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
        w->hide();
    }
    // Enter presses the focused button (each is auto-default), "Enviar" when none has the focus.
    for (QPushButton* b : {ui->btnSend, ui->btnConfigure, ui->btnCancel, ui->btnExit})
        b->setAutoDefault(true);
    ui->btnSend->setDefault(true);
    for (int i = 0; i < 2; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        ui->statusBar->addWidget(m_panels[i], i == 0 ? 0 : 1);
    }
    m_panels[0]->setMinimumWidth(50);
    // Room for the longest status text with a usual file name, so the window never grows.
    m_panels[1]->setMinimumWidth(fontMetrics().horizontalAdvance(
        FileTransfer::kTransferring + QStringLiteral("11222333000181_000000.xml")));
    connect(ui->btnSend, &QPushButton::clicked, this, ErrorReport::guard([this] { sendPendingFiles(); }));
    connect(ui->btnExit, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->btnConfigure, &QPushButton::clicked, this, ErrorReport::guard([this] { configure(); }));
    connect(ui->btnCancel, &QPushButton::clicked, this, [this] { cancel(); });
    setFixedSize(sizeHint());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

TransferWindow::~TransferWindow() = default;

QString TransferWindow::statusText(int panel) const
{
    return m_panels[panel]->text();
}

void TransferWindow::configure()
{
    FtpSettingsDialog dialog(this);
    dialog.exec();
}

void TransferWindow::cancel()
{
    if (!m_busy)
        return;
    m_cancel = true;
    ui->btnCancel->setEnabled(false);
    setStatus(QStringLiteral("Cancelando…"));
}

void TransferWindow::closeEvent(QCloseEvent* e)
{
    if (m_busy)
        e->ignore();
    else
        QDialog::closeEvent(e);
}

void TransferWindow::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void TransferWindow::setStatus(const QString& text)
{
    m_panels[1]->setText(text);
}

void TransferWindow::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton* b : {ui->btnSend, ui->btnConfigure, ui->btnExit})
        b->setEnabled(!busy);
    ui->btnCancel->setVisible(busy);
    ui->btnCancel->setEnabled(busy);
    if (busy) {
        m_cancel = false;
        ui->btnCancel->setFocus();
        ui->lblSending->setText(QStringLiteral("Enviando Arquivos"));
        ui->lblSending->show();
        ui->lblSending->repaint();
    } else {
        ui->lblSending->hide();
        ui->barProgress->hide();
    }
}

void TransferWindow::sendPendingFiles()
{
    // Taken before the files are listed: those of a transfer in progress are not this one's.
    TransferLock lock;
    if (!lock.tryLock()) {
        Dialogs::showMessage(lock.error().isEmpty()
                                 ? TransferLock::kBusy
                                 : QStringLiteral("Não foi possível usar a trava de transferência: ") +
                                       lock.error(),
                             this);
        return;
    }
    QStringList names = FileTransfer::pendingFiles(Paths::pendentesDir());
    if (names.isEmpty())
        return;

    FtpSettings settings = FtpSettings::read(Paths::iniFile());
    if (!settings.complete()) {
        configure();
        return;
    }
    const FtpPassword::Source password = FtpPasswordDialog::obtain(this, settings);
    if (password == FtpPassword::Source::None)
        return;

    for (;;) {
        const FileTransfer::Result result = transfer(names, settings);
        // A refused stored password would be refused again: the next transfer asks for it.
        if (result.loginRefused && password == FtpPassword::Source::Store)
            PasswordStore::instance().remove(PasswordStore::accountFor(settings));
        if (result.cancelled)
            setStatus(QStringLiteral("Transferência cancelada."));
        if (result.untrustedFingerprint.isEmpty())
            break;
        if (!result.trustedBefore.isEmpty()) {
            // A changed certificate or key is never taken here: it may be someone in between.
            Dialogs::warning(QStringLiteral("ATENÇÃO"), result.trustSentence, this);
            break;
        }
        const bool key = settings.protocol == FtpProtocol::Sftp;
        const QString question =
            result.trustSentence +
            QStringLiteral("\n\nConfira a impressão digital com o responsável pelo servidor. ") +
            (key ? QStringLiteral("Aceitar esta chave e continuar?")
                 : QStringLiteral("Aceitar este certificado e continuar?"));
        if (!Dialogs::question(key ? QStringLiteral("Chave do servidor")
                                   : QStringLiteral("Certificado do servidor"),
                               question, this, Dialogs::No))
            break;
        FtpSettings::writeCertificate(Paths::iniFile(), result.untrustedFingerprint);
        settings.certificate = result.untrustedFingerprint;
        names = FileTransfer::pendingFiles(Paths::pendentesDir());
        if (names.isEmpty())
            break;
    }
    ui->btnSend->setFocus();
}

FileTransfer::Result TransferWindow::transfer(const QStringList& names, const FtpSettings& settings)
{
    const BusyScope scope([this](bool b) { setBusy(b); });
    QProgressBar* bar = ui->barProgress;
    bar->setRange(0, kSteps);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("Arquivo 1 de %1").arg(names.size()));
    bar->show();

    // The events come from the worker thread: the window's own changes are queued to it, and the
    // messages wait for the user's OK as they do when the transfer stops for them.
    QPointer<TransferWindow> self(this);
    std::atomic<int> lastStep{-1};
    FileTransfer::Events events;
    events.status = [self](const QString& text) {
        QMetaObject::invokeMethod(self, [self, text] {
            if (self && !(self->m_cancel && text.startsWith(FileTransfer::kTransferring)))
                self->setStatus(text);
        });
    };
    events.fileStarted = [self, bar](int index, int count, const QString&) {
        QMetaObject::invokeMethod(self, [self, bar, index, count] {
            if (self)
                bar->setFormat(QStringLiteral("Arquivo %1 de %2").arg(index + 1).arg(count));
        });
    };
    events.progress = [self, bar, &lastStep](qint64 sent, qint64 total) {
        const int step = total > 0 ? int(std::min<qint64>(sent, total) * kSteps / total) : kSteps;
        if (step == lastStep.exchange(step))
            return;
        QMetaObject::invokeMethod(self, [self, bar, step] {
            if (self)
                bar->setValue(step);
        });
    };
    events.message = [self](const QString& text) {
        QMetaObject::invokeMethod(
            self, [self, text] { Dialogs::showMessage(text, self); }, Qt::BlockingQueuedConnection);
    };
    events.warning = [self](const QString& text) {
        QMetaObject::invokeMethod(
            self, [self, text] { Dialogs::warning(QStringLiteral("ATENÇÃO"), text, self); },
            Qt::BlockingQueuedConnection);
    };

    const FtpClient client(settings, FtpWindowLimits::get());
    FileTransfer work(client, Paths::pendentesDir(), Paths::enviadosDir());
    work.setCancel(&m_cancel);
    FileTransfer::Result result;
    std::exception_ptr failure;
    // Not BackgroundWork: "Cancelar" must take clicks and keys while the work runs.
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            result = work.run(names, events);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    worker->start();
    loop.exec();
    worker->wait();
    QApplication::restoreOverrideCursor();
    // The queued changes of the worker land before the window is put back.
    QCoreApplication::sendPostedEvents(this);
    if (failure)
        std::rethrow_exception(failure);
    if (result.left == 0 && result.listed > 0)
        bar->setValue(kSteps);
    return result;
}
