// The program's start as main() runs it, up to the main window's first paint: the store opened by
// the main window, then the store's check and the day's copy started beside it (StoreChecks).
// Says "painted" once the first paint is handled and leaves without waiting for the copy.
// bench/startup_vs_hello.py runs it beside bench_startup_hello on a large store.
#include "core/Locale.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "gui/MainWindow.h"
#include "gui/QtTranslation.h"
#include "gui/StoreChecks.h"
#include "store/DataModule.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, [] {
                std::puts("painted");
                std::fflush(stdout);
                // The copy may still be running: the measurement ends at the paint.
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char* argv[])
{
    GuardedApplication app(argc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    QApplication::setApplicationName(QStringLiteral("Quelvaris"));
    Locale::installDefault();
    InstallQtTranslation(&app);
    RealDialogs dialogs;
    Dialogs::setInstance(&dialogs);
    DataModule dm;
    MainWindow mainWindow(dm);
    mainWindow.show();
    StoreChecks storeChecks(dm, &mainWindow);
    storeChecks.startAfterFirstPaint();
    return app.exec();
}
