#include "gui/remittance/TransferWindow.h"

#include "core/Paths.h"
#include "gui/BackgroundWork.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "gui/remittance/FtpSettingsDialog.h"
#include "net/PasswordStore.h"
#include "transfer/FileTransfer.h"
#include "ui_TransferWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace {

constexpr int kSteps = 1000; // progress steps per file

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
    // The panel and the bar keep their room while hidden, so the fixed window never jumps.
    for (QWidget* w : {static_cast<QWidget*>(ui->lblSending), static_cast<QWidget*>(ui->barProgress)}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
        w->hide();
    }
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
    if (busy) {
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
    const BusyScope scope([this](bool b) { setBusy(b); });
    const QStringList names = FileTransfer::pendingFiles(Paths::pendentesDir());
    if (names.isEmpty())
        return;

    FtpSettings settings = FtpSettings::read(Paths::iniFile());
    if (!settings.complete()) {
        setBusy(false);
        configure();
        return;
    }
    const FtpPassword::Source password = FtpPasswordDialog::obtain(this, settings);
    if (password == FtpPassword::Source::None)
        return;

    QProgressBar* bar = ui->barProgress;
    bar->setRange(0, int(names.size()) * kSteps);
    bar->setValue(0);
    bar->setFormat(QStringLiteral("Arquivo 1 de %1").arg(names.size()));
    bar->show();

    // The events come from the worker thread: the window's own changes are queued to it, and the
    // messages wait for the user's OK as they do when the transfer stops for them.
    QPointer<TransferWindow> self(this);
    int current = 0;
    qint64 lastStep = -1;
    FileTransfer::Events events;
    events.status = [self](const QString& text) {
        QMetaObject::invokeMethod(self, [self, text] {
            if (self)
                self->setStatus(text);
        });
    };
    events.fileStarted = [self, bar, &current, &lastStep](int index, int count, const QString&) {
        current = index;
        lastStep = -1;
        QMetaObject::invokeMethod(self, [self, bar, index, count] {
            if (!self)
                return;
            bar->setValue(index * kSteps);
            bar->setFormat(QStringLiteral("Arquivo %1 de %2").arg(index + 1).arg(count));
        });
    };
    events.progress = [self, bar, &current, &lastStep](qint64 sent, qint64 total) {
        const qint64 step = total > 0 ? sent * kSteps / total : kSteps;
        if (step == lastStep)
            return;
        lastStep = step;
        const int value = current * kSteps + int(step);
        QMetaObject::invokeMethod(self, [self, bar, value] {
            if (self)
                bar->setValue(value);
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
    const FileTransfer transfer(client, Paths::pendentesDir(), Paths::enviadosDir());
    FileTransfer::Result result;
    BackgroundWork::run(this, [&] { result = transfer.run(names, events); });
    // A refused stored password would be refused again: the next transfer asks for it.
    if (result.loginRefused && password == FtpPassword::Source::Store)
        PasswordStore::instance().remove(PasswordStore::accountFor(settings));
}
