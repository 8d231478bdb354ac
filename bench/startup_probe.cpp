// Loaded into a program with LD_PRELOAD by bench/startup_vs_hello.py: once the application object
// exists it watches for the first paint event, lets that paint finish, says "painted" and ends the
// process. The program measured is the real executable, started as a user starts it; the
// hello-world gets the same probe, so both carry its cost.
#include <QCoreApplication>
#include <QEvent>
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
            // Queued: the paint in progress (every widget of the window) is handled first.
            QTimer::singleShot(0, [] {
                std::puts("painted");
                std::fflush(stdout);
                // Work started after the paint (the store's copy) is not part of the measure.
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

void installProbe()
{
    QCoreApplication::instance()->installEventFilter(new FirstPaint);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
