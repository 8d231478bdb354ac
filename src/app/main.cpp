#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/AppIcon.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "gui/MainWindow.h"
#include "gui/QtTranslation.h"
#include "gui/ServerPasswordDialog.h"
#include "gui/SettingsWindow.h"
#include "gui/StoreChecks.h"
#include "gui/registration/BillWindow.h"
#include "gui/registration/DraweeWindow.h"
#include "gui/registration/NfeImportWindow.h"
#include "gui/remittance/RemittanceSelectionWindow.h"
#include "gui/remittance/TransferWindow.h"
#include "gui/reports/BillsReportWindow.h"
#include "gui/reports/DraweeStatusReportWindow.h"
#include "import/XlsImport.h"
#include "store/DataModule.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

namespace {
const char kNoDisplay[] =
    "quelvaris: nenhuma tela disponível; execute com \"xvfb-run -a build/bin/quelvaris\" ou "
    "defina QT_QPA_PLATFORM (por exemplo QT_QPA_PLATFORM=offscreen).\n";

// Without a display Qt aborts deep inside its platform plugin; say how to run instead.
bool displayAvailable()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_UNIX)
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// A display variable that names no running display still ends in Qt's fatal message while the
// application is being built; turn that into the same one-line hint.
QtMessageHandler g_previousHandler = nullptr;
void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        std::fputs(kNoDisplay, stderr);
        std::_Exit(2);
    }
    // The platform plugin's own lines about the missing display would only repeat the hint.
    if (context.category && QByteArray(context.category).startsWith("qt.qpa."))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void registerWindows()
{
    MainWindow::setFactory(MainWindow::Window::Drawee,
                           [](DataModule& data, QWidget* p) { return new DraweeWindow(data, p); });
    MainWindow::setFactory(MainWindow::Window::Bill,
                           [](DataModule& data, QWidget* p) { return new BillWindow(data, p); });
    MainWindow::setFactory(MainWindow::Window::NfeImport,
                           [](DataModule& data, QWidget* p) { return new NfeImportWindow(data, p); });
    MainWindow::setFactory(MainWindow::Window::RemittanceSelection, [](DataModule& data, QWidget* p) {
        return new RemittanceSelectionWindow(data, p);
    });
    MainWindow::setFactory(MainWindow::Window::Settings,
                           [](DataModule& data, QWidget* p) { return new SettingsWindow(data, p); });
    MainWindow::setFactory(MainWindow::Window::Transfer,
                           [](DataModule&, QWidget* p) { return new TransferWindow(p); });
    MainWindow::setFactory(MainWindow::Window::DraweeStatusReport, [](DataModule& data, QWidget* p) {
        return new DraweeStatusReportWindow(data, p);
    });
    MainWindow::setFactory(MainWindow::Window::BillsReport,
                           [](DataModule& data, QWidget* p) { return new BillsReportWindow(data, p); });
}
} // namespace

int main(int argc, char* argv[])
{
    if (!displayAvailable()) {
        std::fputs(kNoDisplay, stderr);
        return 2;
    }
    g_previousHandler = qInstallMessageHandler(startupMessages);
    GuardedApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    QApplication::setApplicationName(QStringLiteral("Quelvaris"));
    // The menu entry this program starts from, so the desktop shows its icon and name for it.
    QApplication::setDesktopFileName(QStringLiteral("br.com.brenvaldica.Quelvaris"));
    AppIcon::install();
    Locale::installDefault();
    InstallQtTranslation(&app);
    RealDialogs dialogs;
    Dialogs::setInstance(&dialogs);

    // An installed copy keeps its data in the user's folder, made on the first start.
    if (const QString problem = Paths::prepare(); !problem.isEmpty())
        Dialogs::warning(QStringLiteral("Aviso"), problem);

    DataModule dm;
    // A workbook of an earlier installation becomes the store before anything reads it. When that
    // fails no store is created, so the main window reports the error as for an unreadable store.
    if (XlsImport::needed()) {
        try {
            const XlsImportResult r = XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
            Dialogs::showMessage(XlsImport::summary(r));
        } catch (const std::exception& e) {
            dm.blockStore(errorText(e));
        }
    }

    // A server that wants a password gets the stored one, or the user's (QUELVARIS_BANCO_SENHA wins).
    dm.serverPassword = [](const ServerSettings& s, const QString& refusal) {
        return ServerPasswordDialog::obtain(nullptr, s, refusal);
    };

    registerWindows();
    MainWindow mainWindow(dm);
    mainWindow.show();
    // The store's check and the day's copy run beside the window, never before it paints.
    StoreChecks storeChecks(dm, &mainWindow);
    storeChecks.startAfterFirstPaint();
    const int rc = app.exec();
    Dialogs::setInstance(nullptr);
    return rc;
}
