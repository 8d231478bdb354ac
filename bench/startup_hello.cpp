// The floor of bench/startup_vs_hello.py: a Qt Widgets hello-world whose window paints once, then
// the program says "painted" and leaves. Run offscreen or under Xvfb.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

namespace {

// The first paint event of any widget: once it is handled, the window has been drawn.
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
                QCoreApplication::exit(0);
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
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Olá, mundo")));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
