// The floor of bench/startup_vs_hello.py: a Qt Widgets hello-world. The script preloads
// bench_startup_probe into it as into the program, which says "painted" after the first paint.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Olá, mundo")));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
