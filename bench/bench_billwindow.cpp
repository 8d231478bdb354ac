// The bill window on a large store, as a person meets it: the time from the click that opens it to
// its grid drawn, the peak memory of the process, each opening of the drawee drop-down, and the
// query engine reading the bills alone. One measurement per process; bench/billwindow_vs_shell.py
// runs it interleaved with the sqlite3 shell (or psql) reading the same rows and gives medians.
//
//   bench_billwindow make STORE BILLS ACTIVE DRAWEES   builds a store (realistic rows)
//   bench_billwindow window STORE [OPENINGS]            prints "window_ms=… peak_kib=… popup_ms=…"
//   bench_billwindow query STORE                        prints "query_cpu_ms=… rows=…"
//
// STORE is a store file, or postgresql://USER@HOST:PORT/DATABASE for a server (an empty database for
// make; no password: the bench's throwaway cluster trusts loopback).
//
// Run offscreen: QT_QPA_PLATFORM=offscreen.
#include "BenchData.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/registration/BillWindow.h"
#include "store/Connection.h"
#include "store/DataModule.h"
#include "store/Query.h"
#include "store/ServerSettings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

// The server a STORE argument names; not a server (type empty) for a file.
ServerSettings serverOf(const QString& store)
{
    ServerSettings s;
    const QUrl url(store);
    if (url.scheme() != QLatin1String("postgresql"))
        return s;
    s.type = QStringLiteral("postgresql");
    s.host = url.host();
    s.port = url.port(5432);
    s.database = url.path().mid(1);
    s.user = url.userName();
    return s;
}

void openStore(Connection& c, const QString& store)
{
    if (const ServerSettings server = serverOf(store); server.isServer())
        c.openServer(server);
    else
        c.open(store);
}

int make(const QString& path, int bills, int active, int drawees)
{
    static const char16_t* first[] = {u"João",   u"Conceição", u"José", u"Luíza",   u"Antônio",
                                      u"Mônica", u"Sérgio",    u"Inês", u"Cláudio", u"Débora"};
    static const char16_t* last[] = {u"Gonçalves", u"Simões",  u"Magalhães",
                                     u"Araújo",    u"Brandão", u"Conceição Pereira",
                                     u"Assunção",  u"Falcão",  u"Lopes da Silva"};
    if (!serverOf(path).isServer())
        QFile::remove(path);
    Connection c;
    openStore(c, path);
    Transaction t(c);
    for (int i = 1; i <= drawees; ++i) {
        const QString name = QStringLiteral("%1 %2 %3 COMÉRCIO DE MÁQUINAS LTDA")
                                 .arg(QString::fromUtf16(first[i % 10]), QString::fromUtf16(last[i % 9]))
                                 .arg(i);
        c.exec(QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, ENDERECO, BAIRRO, CEP, "
                              "CIDADE, ESTADO, FONE, STATUS, EMAIL) VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
               {QString::number(i), name.toUpper(), BenchData::cpf(100000 + i * 7),
                QStringLiteral("RUA DAS ACÁCIAS, %1 - SALA %2").arg(i).arg(i % 30),
                QStringLiteral("JARDIM AMÉRICA"), QStringLiteral("01310100"), QStringLiteral("SÃO PAULO"),
                QStringLiteral("SP"), QStringLiteral("1133334444"), QStringLiteral("A"),
                QStringLiteral("contato%1@exemplo.com.br").arg(i)});
    }
    // The active bills are spread among the others, as they are in a store used for years.
    const int step = active > 0 ? bills / active : 0;
    for (int i = 1; i <= bills; ++i) {
        const int d = i % drawees + 1;
        const bool isActive = step > 0 && i % step == 0 && i / step <= active;
        const bool cheque = i % 3 == 0;
        c.exec(QStringLiteral(
                   "INSERT INTO TITULO (COD_TITULO, NUM_TITULO, TIPO_TITULO, DATA_ENTRADA, VENCIMENTO, "
                   "VALOR_TITULO, NOTA_FISCAL, COMP, BANCO, AGENCIA, CHEQUE, C3, CONTA, STATUS, "
                   "REMESSA, DATA_REMESSA, CPF_CNPJ, COD_SACADO) "
                   "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {QString::number(i), QString::number(100000 + i),
                cheque ? QStringLiteral("CH") : QStringLiteral("DP"),
                QStringLiteral("%1/03/2024").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("%1/05/2024").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("%1,%2").arg(i % 50000 + 10).arg(i % 100, 2, 10, QLatin1Char('0')),
                QString::number(5000 + i), QStringLiteral("018"), QStringLiteral("341"),
                QStringLiteral("1234"), QString::number(700000 + i), QString::number(i % 10),
                QStringLiteral("12345-6"), isActive ? QStringLiteral("A") : QStringLiteral("E"),
                isActive ? QString() : QString::number(i / 500 + 1),
                isActive ? QString() : QStringLiteral("10/04/2024"), BenchData::cpf(100000 + d * 7),
                QString::number(d)});
    }
    t.commit();
    std::printf("store=%s bills=%d active=%d drawees=%d\n", qPrintable(path), bills, active, drawees);
    return 0;
}

long peakKib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Waits until the widget has painted once after this call.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget* w) : m_w(w) { w->installEventFilter(this); }
    ~PaintWatch() override
    {
        if (m_w)
            m_w->removeEventFilter(this);
    }
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
    void wait()
    {
        while (!painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }

private:
    QPointer<QWidget> m_w;
};

int window(const QString& path, int openings)
{
    // A server is named in the settings beside the executable, as the program finds it.
    QTemporaryDir appDir;
    if (const ServerSettings server = serverOf(path); server.isServer()) {
        Paths::setAppDir(appDir.path());
        server.writeTo(Paths::iniFile());
    }
    DataModule dm;
    dm.openStore(path);
    QWidget main; // the main window the bill window opens over
    main.resize(1366, 700);
    main.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    const double cpuStart = cpuMs();
    auto* w = new BillWindow(dm, &main);
    const qint64 built = clock.elapsed();
    auto* grid = w->findChild<QTableView*>(QStringLiteral("gridBills"));
    PaintWatch watch(grid->viewport());
    w->show();
    watch.wait();
    const qint64 ms = clock.elapsed();
    const double cpu = cpuMs() - cpuStart;

    QTextStream out(stdout);
    out << "window_ms=" << ms << " window_cpu_ms=" << cpu << " built_ms=" << built
        << " peak_kib=" << peakKib();
    auto* combo = w->findChild<QComboBox*>(QStringLiteral("cbNomeSacado"));
    out << " items=" << combo->count() << " rows=" << grid->model()->rowCount();
    for (int i = 0; i < openings; ++i) {
        QElapsedTimer t;
        t.start();
        PaintWatch popup(combo->view()->viewport());
        combo->showPopup();
        popup.wait();
        out << (i == 0 ? " popup_ms=" : ",") << t.nsecsElapsed() / 1e6;
        // A look at the window and its open list, when asked for.
        if (const QByteArray shot = qgetenv("QUELVARIS_BENCH_SHOT"); i == 0 && !shot.isEmpty()) {
            w->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("-window.png"));
            combo->view()->window()->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("-list.png"));
        }
        combo->hidePopup();
        QCoreApplication::processEvents();
    }
    out << " peak_after_kib=" << peakKib() << "\n";
    out.flush();
    w->close();
    return 0;
}

int query(const QString& path)
{
    Connection c;
    openStore(c, path);
    Query q(&c);
    q.setSql(QStringLiteral("SELECT * FROM TITULO"));
    const double start = cpuMs();
    q.open();
    const double cpu = cpuMs() - start;
    std::printf("query_cpu_ms=%.1f rows=%d peak_kib=%ld\n", cpu, q.recordCount(), peakKib());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (!serverOf(path).isServer() && !path.isEmpty())
        path = QFileInfo(path).absoluteFilePath();
    if (mode == QLatin1String("make") && argc == 6) {
        QCoreApplication app(argc, argv);
        return make(path, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    }
    if (mode == QLatin1String("query") && argc == 3) {
        QCoreApplication app(argc, argv);
        return query(path);
    }
    if (mode == QLatin1String("window") && argc >= 3) {
        QApplication app(argc, argv);
        Locale::installDefault();
        return window(path, argc > 3 ? std::atoi(argv[3]) : 0);
    }
    std::fprintf(stderr,
                 "usage: bench_billwindow make STORE BILLS ACTIVE DRAWEES | window STORE [OPENINGS] | "
                 "query STORE\n");
    return 2;
}
