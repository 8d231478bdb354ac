#include "gui/MainWindow.h"

#include "remittance/Remittance.h"

#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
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
QHash<MainWindow::Window, MainWindow::Factory>& factories()
{
    static QHash<MainWindow::Window, MainWindow::Factory> f;
    return f;
}
} // namespace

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
    Q_INIT_RESOURCE(enviar);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::MainWindow>())
{
    initBackgroundResource();
    ui->setupUi(this);
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Quelvaris"));
    setFixedSize(size());
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);

    setupToolbar();
    setupReportsMenu();
    setupStatusBar();
    setupClock();
    // The picture is painted behind the child windows, stretched over the client area.
    m_background.load(QStringLiteral(":/background/fundo.jpg"));
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());

    FormCreate();
}

MainWindow::~MainWindow()
{
    if (DataModule* dm = DTM()) {
        dm->qyParametros->close();
        dm->Conexao.close();
    }
}

void MainWindow::setupToolbar()
{
    if (DataModule* dm = DTM()) {
        ui->ToolButton1->setIcon(dm->icon(DataModule::IconSacado));
        ui->ToolButton7->setIcon(dm->icon(DataModule::IconTitulos));
        ui->ToolButton2->setIcon(dm->icon(DataModule::IconGerarArquivo));
        ui->ToolButton4->setIcon(dm->icon(DataModule::IconRelatorios));
        ui->ToolButton6->setIcon(dm->icon(DataModule::IconConfiguracoes));
        ui->ToolButton5->setIcon(dm->icon(DataModule::IconSairMenu));
    }
    QIcon enviar;
    enviar.addFile(QStringLiteral(":/icons/enviar-16.png"), QSize(16, 16));
    enviar.addFile(QStringLiteral(":/icons/enviar-32.png"), QSize(32, 32));
    ui->ToolButton3->setIcon(enviar);
    connect(ui->ToolButton1, &QToolButton::clicked, this, ErrorReport::guard([this] { ToolButton1Click(); }));
    connect(ui->ToolButton7, &QToolButton::clicked, this, ErrorReport::guard([this] { ToolButton7Click(); }));
    connect(ui->ToolButton2, &QToolButton::clicked, this, ErrorReport::guard([this] { ToolButton2Click(); }));
    connect(ui->ToolButton3, &QToolButton::clicked, this, ErrorReport::guard([this] { ToolButton3Click(); }));
    connect(ui->ToolButton6, &QToolButton::clicked, this, ErrorReport::guard([this] { ToolButton6Click(); }));
    connect(ui->ToolButton5, &QToolButton::clicked, this, ErrorReport::guard([this] { ToolButton5Click(); }));
}

void MainWindow::setupReportsMenu()
{
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    StatusdoSacado1 = PopupMenu->addAction(QStringLiteral("Status do Sacado"));
    StatusdoSacado1->setObjectName(QStringLiteral("StatusdoSacado1"));
    tulos1 = PopupMenu->addAction(QStringLiteral("Títulos"));
    tulos1->setObjectName(QStringLiteral("tulos1"));
    ui->ToolButton4->setMenu(PopupMenu);
    connect(StatusdoSacado1, &QAction::triggered, this,
            ErrorReport::guard([this] { StatusdoSacado1Click(); }));
    connect(tulos1, &QAction::triggered, this, ErrorReport::guard([this] { tulos1Click(); }));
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
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        m_panels[i]->setFixedWidth(
            qMax(widths[i], m_panels[i]->fontMetrics().horizontalAdvance(samples[i]) + 12));
        m_panels[i]->setAlignment(aligns[i]);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        ui->StatusBar1->addWidget(m_panels[i]);
    }
    m_panels[2]->setText(QStringLiteral("Versão: 2.4"));
}

void MainWindow::setupClock()
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1Timer);
    Timer1->start();
}

QMdiArea* MainWindow::clientArea() const
{
    return ui->mdiArea;
}

void MainWindow::FormCreate()
{
    // A store that cannot be opened is reported; the window opens all the same.
    ErrorReport::run([] {
        if (DataModule* dm = DTM()) {
            dm->openStore(Paths::storeFile());
            // What a killed generation left is finished or undone before any window lists the folders.
            Remittance::recoverStagedFiles(&dm->Conexao);
        }
    });
}

void MainWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    updateBackground();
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
    if (!m_background.isNull() && !area.isEmpty())
        ui->mdiArea->setBackground(
            QBrush(m_background.scaled(area, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void MainWindow::Timer1Timer()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_panels[0]->setText(Locale::formatTime(now.time()));
    m_panels[1]->setText(Locale::formatDate(now.date()));
    m_panels[3]->setText(QStringLiteral("Brenvaldica"));
}

void MainWindow::openModal(Window w)
{
    const Factory f = factories().value(w);
    if (!f)
        return;
    QPointer<QWidget> win = f(this);
    if (!win)
        return;
    if (auto* dlg = qobject_cast<QDialog*>(win.data())) {
        dlg->exec();
    } else {
        // Built with the main window as its parent, a plain widget would otherwise open inside it.
        win->setWindowFlag(Qt::Window, true);
        win->setWindowModality(Qt::ApplicationModal);
        win->show();
        QEventLoop loop;
        connect(win.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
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
    QWidget* win = f(nullptr);
    if (!win)
        return;
    win->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* sub = ui->mdiArea->addSubWindow(win);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
}

void MainWindow::ToolButton1Click()
{
    openModal(Window::CadSacado);
}

void MainWindow::ToolButton7Click()
{
    openModal(Window::CadTitulo);
}

void MainWindow::ToolButton6Click()
{
    openModal(Window::Configuracao);
}

void MainWindow::ToolButton3Click()
{
    openModal(Window::Arquivo);
}

void MainWindow::ToolButton2Click()
{
    if (m_consulta) {
        m_consulta->showNormal();
        m_consulta->raise();
        m_consulta->activateWindow();
        return;
    }
    const Factory f = factories().value(Window::Consulta);
    if (!f)
        return;
    QWidget* win = f(this);
    if (!win)
        return;
    // Owned by this window, as its own top-level window: it stays above it and goes with it.
    win->setWindowFlag(Qt::Window, true);
    win->setAttribute(Qt::WA_DeleteOnClose);
    m_consulta = win;
    win->show();
    placeBelowToolbar(win);
}

void MainWindow::placeBelowToolbar(QWidget* window)
{
    const QScreen* s = screen();
    const QRect available = s ? s->availableGeometry() : QRect();
    const QRect frame = window->frameGeometry();
    const QSize decoration = frame.size() - window->size();
    int top = ui->ToolBar1->mapToGlobal(QPoint(0, ui->ToolBar1->height())).y() + 2;
    int left = frameGeometry().center().x() - frame.width() / 2;
    if (available.isValid()) {
        // Shorter rather than over the toolbar; as high as the toolbar allows when even that fails.
        const int room = available.bottom() + 1 - top;
        if (frame.height() > room) {
            const int height = std::max(window->minimumSizeHint().height(), room - decoration.height());
            window->resize(window->width(), height);
            top = std::min(top, available.bottom() + 1 - (height + decoration.height()));
        }
        left = std::clamp(left, available.left(),
                          std::max(available.left(), available.right() + 1 - frame.width()));
        top = std::max(top, available.top());
    }
    window->move(left, top);
}

void MainWindow::ToolButton5Click()
{
    close();
}

void MainWindow::StatusdoSacado1Click()
{
    openReport(Window::RelStatusSacado);
}

void MainWindow::tulos1Click()
{
    openReport(Window::RelTitulos);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    const Dialogs::Button answer = Dialogs::instance().message(
        this, QStringLiteral("Confirmação de Saida"), QStringLiteral("Deseja Sair do Sistema"),
        Dialogs::Icon::Question, Dialogs::Yes | Dialogs::No, Dialogs::Yes);
    if (answer != Dialogs::Yes) {
        e->ignore();
        return;
    }
    // Every other window goes with the main window.
    ui->mdiArea->closeAllSubWindows();
    if (m_consulta)
        m_consulta->close();
    e->accept();
}
