/*
 * Builds the application's main window: a fixed-size frame with a toolbar, a reports menu, a
 * status bar with a ticking clock and a picture behind its MDI area. The windows it opens are not
 * built here but through factories registered with setFactory. Most of them open modally over the
 * main window, reports open as MDI sub-windows, and the remittance selection opens once as its own
 * top-level window. The store is opened while the window is constructed and closed when it is
 * destroyed. Closing asks for confirmation and takes the other windows along.
 */
#include "gui/MainWindow.h"
#include "gui/ToolbarIcons.h"

#include "remittance/Remittance.h"

#include "core/Locale.h"
#include "core/Paths.h"
#include "core/Picture.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "gui/WindowPlacement.h"
#include "remittance/Remittance.h"
#include "store/DataModule.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

namespace {
// The registry that setFactory fills, shared by every main window; a window kind with no entry
// simply does not open.
QHash<MainWindow::Window, MainWindow::Factory>& factories()
{
    static QHash<MainWindow::Window, MainWindow::Factory> f;
    return f;
}
} // namespace

// mkpath also creates any missing parent folders.
void EnsureFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        QDir().mkpath(path);
}

void MainWindow::setFactory(Window w, Factory f)
{
    factories()[w] = std::move(f);
}

static void initBackgroundResource()
{
    Q_INIT_RESOURCE(background);
}

MainWindow::MainWindow(DataModule& data, QWidget* parent)
    : QMainWindow(parent), m_data(data), ui(std::make_unique<Ui::MainWindow>())
{
    // Must come before the background picture is read from the bundled resource further down.
    initBackgroundResource();
    ui->setupUi(this);
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quelvaris"));
    // Wide enough for the widest window it opens (the drawee list shows every column), where the
    // screen allows it.
    if (const QScreen* s = screen())
        resize(std::min(kWidth, s->availableGeometry().width()), height());
    // The size is frozen after the width is chosen; together with the removed maximize button,
    // this keeps the window at that size.
    setFixedSize(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);

    setupToolbar();
    setupReportsMenu();
    setupStatusBar();
    setupClock();
    // The picture is painted behind the child windows, stretched over the client area.
    m_background = QPixmap::fromImage(Picture::loadBundled(QStringLiteral(":/background/fundo.jpg"), "jpg"));
    // The window is centred on the screen's available area only after its size is fixed.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    // Comes after every part of the window is set up, since a store that fails to open is only
    // reported and construction goes on.
    openStore();
}

MainWindow::~MainWindow()
{
    m_data.parameters->close();
    m_data.connection.close();
}

void MainWindow::setupToolbar()
{
    ui->btnDrawees->setIcon(ToolbarIcons::icon(ToolbarIcon::Drawees));
    ui->btnBills->setIcon(ToolbarIcons::icon(ToolbarIcon::Bills));
    ui->btnGenerateFile->setIcon(ToolbarIcons::icon(ToolbarIcon::GenerateFile));
    ui->btnImportNfe->setIcon(ToolbarIcons::icon(ToolbarIcon::ImportNfe));
    ui->btnReports->setIcon(ToolbarIcons::icon(ToolbarIcon::Reports));
    ui->btnSettings->setIcon(ToolbarIcons::icon(ToolbarIcon::Settings));
    ui->btnExit->setIcon(ToolbarIcons::icon(ToolbarIcon::Exit));
    ui->btnSendFiles->setIcon(ToolbarIcons::icon(ToolbarIcon::SendFiles));
    // Each slot is wrapped by ErrorReport::guard, so an exception while opening a window is shown
    // as a message instead of crossing Qt's signal dispatch.
    connect(ui->btnDrawees, &QToolButton::clicked, this, ErrorReport::guard([this] { openDrawees(); }));
    connect(ui->btnBills, &QToolButton::clicked, this, ErrorReport::guard([this] { openBills(); }));
    connect(ui->btnImportNfe, &QToolButton::clicked, this, ErrorReport::guard([this] { openNfeImport(); }));
    connect(ui->btnGenerateFile, &QToolButton::clicked, this,
            ErrorReport::guard([this] { openRemittanceSelection(); }));
    connect(ui->btnSendFiles, &QToolButton::clicked, this, ErrorReport::guard([this] { openTransfer(); }));
    connect(ui->btnSettings, &QToolButton::clicked, this, ErrorReport::guard([this] { openSettings(); }));
    connect(ui->btnExit, &QToolButton::clicked, this, ErrorReport::guard([this] { quit(); }));
}

void MainWindow::setupReportsMenu()
{
    m_reportsMenu = new QMenu(this);
    m_reportsMenu->setObjectName(QStringLiteral("reportsMenu"));
    m_draweeStatusAction = m_reportsMenu->addAction(QStringLiteral("Status do Sacado"));
    m_draweeStatusAction->setObjectName(QStringLiteral("actDraweeStatusReport"));
    m_billsAction = m_reportsMenu->addAction(QStringLiteral("Títulos"));
    m_billsAction->setObjectName(QStringLiteral("actBillsReport"));
    // The reports button opens this menu rather than acting by itself.
    ui->btnReports->setMenu(m_reportsMenu);
    connect(m_draweeStatusAction, &QAction::triggered, this,
            ErrorReport::guard([this] { openDraweeStatusReport(); }));
    connect(m_billsAction, &QAction::triggered, this, ErrorReport::guard([this] { openBillsReport(); }));
}

void MainWindow::setupStatusBar()
{
    // Time, date, version, maker. The panels keep their classic widths but grow when the screen
    // font needs more room, so the date and the maker's name are never cut.
    static const int widths[4] = {60, 70, 70, 50};
    static const QString samples[4] = {QStringLiteral("00:00:00"), QStringLiteral("00/00/0000"),
                                       QStringLiteral("Versão: 2.4"), QStringLiteral("Brenvaldica")};
    static const Qt::Alignment aligns[4] = {Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                            Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter};
    static const char* const names[4] = {"lblTime", "lblDate", "lblVersion", "lblMaker"};
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QLatin1String(names[i]));
        // Each panel takes the larger of its classic width and its sample text's width plus 12: a
        // date sample measuring 64 pixels gives 76 instead of 70.
        m_panels[i]->setFixedWidth(
            qMax(widths[i], m_panels[i]->fontMetrics().horizontalAdvance(samples[i]) + 12));
        m_panels[i]->setAlignment(aligns[i]);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        ui->statusBar->addWidget(m_panels[i]);
    }
    // Only the version is fixed here; the time, the date and the maker are written by showClock at
    // each one-second tick.
    m_panels[2]->setText(QStringLiteral("Versão: 2.4"));
}

void MainWindow::setupClock()
{
    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("clock"));
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &MainWindow::showClock);
    m_clock->start();
}

QMdiArea* MainWindow::clientArea() const
{
    return ui->mdiArea;
}

void MainWindow::openStore()
{
    // A store that cannot be opened is reported; the window opens all the same.
    ErrorReport::run([this] {
        // recoverStagedFiles runs only when the store opened, since an exception ends the lambda;
        // the report has no parent window.
        m_data.openStore(Paths::storeFile());
        // What a killed generation left is finished or undone before any window lists the folders.
        Remittance::recoverStagedFiles(&m_data.connection);
    });
}

void MainWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // The background is scaled to the viewport's size when the window is shown, as well as on each
    // resize.
    updateBackground();
    // The three working folders under the application's folder are created on every show when they
    // are missing.
    for (const QString& name :
         {QStringLiteral("Pendentes"), QStringLiteral("Enviados"), QStringLiteral("Remessa")}) {
        const QString path = Paths::appFile(name);
        if (!QFileInfo(path).isDir())
            EnsureFolder(path);
    }
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    updateBackground();
}

void MainWindow::updateBackground()
{
    const QSize area = ui->mdiArea->viewport()->size();
    // Skipped when the picture failed to load or the viewport has no area; otherwise the picture
    // is stretched to fill the viewport, its proportions ignored.
    if (!m_background.isNull() && !area.isEmpty())
        ui->mdiArea->setBackground(
            QBrush(m_background.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void MainWindow::showClock()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_panels[0]->setText(Locale::formatTime(now.time()));
    m_panels[1]->setText(Locale::formatDate(now.date()));
    m_panels[3]->setText(QStringLiteral("Brenvaldica"));
}

void MainWindow::openModal(Window w)
{
    // value() gives an empty Factory for a kind with no registration, and then nothing opens.
    const Factory f = factories().value(w);
    if (!f)
        return;
    // A QPointer, so the window's deletion during exec or during the local loop is noticed.
    QPointer<QWidget> win = f(m_data, this);
    if (!win)
        return;
    WindowPlacement::fitOnShow(win, this, WindowPlacement::Vertical::Centre);
    // A dialog runs its own modal loop; any other widget gets a local loop that ends when the
    // widget is destroyed.
    if (auto* dlg = qobject_cast<QDialog*>(win.data())) {
        dlg->exec();
    } else {
        // Built with the main window as its parent, a plain widget would otherwise open inside it.
        win->setWindowFlag(Qt::Window, true);
        win->setWindowModality(Qt::ApplicationModal);
        win->show();
        QEventLoop loop;
        connect(win.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        // Set after the connection, so closing the window deletes it, which emits destroyed and
        // ends the loop; only then does the call return.
        win->setAttribute(Qt::WA_DeleteOnClose);
        loop.exec();
    }
    delete win.data(); // a window that destroyed itself on closing is already gone
}

void MainWindow::openReport(Window w)
{
    const Factory f = factories().value(w);
    if (!f)
        return;
    // Built without a parent because addSubWindow takes it in; closing deletes both the sub-window
    // and the report, and several reports may be open at once.
    QWidget* win = f(m_data, nullptr);
    if (!win)
        return;
    win->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = ui->mdiArea->addSubWindow(win);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
}

void MainWindow::openDrawees()
{
    openModal(Window::Drawee);
}

void MainWindow::openBills()
{
    openModal(Window::Bill);
}

void MainWindow::openNfeImport()
{
    openModal(Window::NfeImport);
}

void MainWindow::openSettings()
{
    openModal(Window::Settings);
}

void MainWindow::openTransfer()
{
    openModal(Window::Transfer);
}

void MainWindow::openRemittanceSelection()
{
    // When a selection window is recorded, it is restored, raised and activated instead of a
    // second one being built.
    if (m_remittanceSelection) {
        m_remittanceSelection->showNormal();
        m_remittanceSelection->raise();
        m_remittanceSelection->activateWindow();
        return;
    }
    const Factory f = factories().value(Window::RemittanceSelection);
    if (!f)
        return;
    QWidget* win = f(m_data, this);
    if (!win)
        return;
    // Owned by this window, as its own top-level window: it stays above it and goes with it.
    win->setWindowFlag(Qt::Window, true);
    win->setAttribute(Qt::WA_DeleteOnClose);
    // Recorded so that a later click and closeEvent can reach this window.
    m_remittanceSelection = win;
    WindowPlacement::fitOnShow(win, this, WindowPlacement::Vertical::Top);
    win->show();
}

void MainWindow::quit()
{
    // Goes through closeEvent, so the Exit button asks the same question as closing the frame.
    close();
}

void MainWindow::openDraweeStatusReport()
{
    openReport(Window::DraweeStatusReport);
}

void MainWindow::openBillsReport()
{
    openReport(Window::BillsReport);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    const Dialogs::Button answer = Dialogs::instance().message(
        this, QStringLiteral("Confirmação de Saida"), QStringLiteral("Deseja Sair do Sistema"),
        Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No, Dialogs::Yes);
    // Any answer but Yes keeps the window open.
    if (answer != Dialogs::Yes) {
        e->ignore();
        return;
    }
    // Every other window goes with the main window.
    ui->mdiArea->closeAllSubWindows();
    // The selection window is a top-level window, not a sub-window, so it has to be closed
    // separately.
    if (m_remittanceSelection)
        m_remittanceSelection->close();
    e->accept();
}
