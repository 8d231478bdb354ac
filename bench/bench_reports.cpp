// The bills report over 10 000 bills:
//  1. written to PDF by `quelvaris-cli relatorio titulos --pdf`, the whole process (start-up, store,
//     query, rendering, file), wall time and peak resident memory of the child, 5 runs;
//  2. the preview of the same report opened in this process (query, check, ReportPreview::open,
//     which renders every page), 5 runs.
// Prints each run and the medians. Run: build/bin/bench_reports
#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/reports/ReportPreview.h"
#include "reports/Listings.h"
#include "store/Connection.h"
#include "store/DataModule.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

// Declared for posix_spawn, which passes this process's environment to the child, so the
// QT_QPA_PLATFORM=offscreen that main sets reaches the command line and the floor program too.
extern char** environ;

namespace {

// 10 000 bills share 500 drawees, and each of the three measurements runs kRuns times before its
// median is printed.
constexpr int kBills = 10000;
constexpr int kDrawees = 500;
constexpr int kRuns = 5;

// Everything is inserted in one transaction. Bill i gets drawee i % 500 + 1 padded to 14 digits,
// so bill 1 gets "00000000000002". Its entry day is i % 28 + 1 of March, and its value is "i %
// 5000,i % 100", so bill 1 is "1,01" and bill 5000 is "0,00".
void buildStore(const QString& path)
{
    Connection c;
    c.open(path);
    Transaction t(c);
    c.exec(QStringLiteral(
        "UPDATE PARAMETROS SET NOME_EMPRESA = 'EMPRESA DE TESTE COMÉRCIO LTDA', "
        "CNPJ_EMPRESA = '11222333000181', ENDERECO = 'RUA DAS FLORES, 100', BAIRRO = 'CENTRO', "
        "CEP = '01001000', CIDADE = 'SÃO PAULO', ESTADO = 'SP'"));
    for (int i = 1; i <= kDrawees; ++i)
        c.exec(
            QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) VALUES (?,?,?,?)"),
            {QString::number(i), QStringLiteral("SACADO NÚMERO %1 COMÉRCIO E REPRESENTAÇÕES LTDA").arg(i),
             QStringLiteral("%1").arg(i, 14, 10, QLatin1Char('0')), QStringLiteral("A")});
    // The type cycles with i % 3: bill 1 is CH, bill 2 is NP and bill 3 is DP.
    const char* tipos[] = {"DP", "CH", "NP"};
    for (int i = 1; i <= kBills; ++i)
        c.exec(QStringLiteral(
                   "INSERT INTO TITULO (COD_TITULO, NUM_TITULO, TIPO_TITULO, DATA_ENTRADA, VENCIMENTO, "
                   "VALOR_TITULO, STATUS, CPF_CNPJ) VALUES (?,?,?,?,?,?,?,?)"),
               {QString::number(i), QStringLiteral("NF%1").arg(i), QString::fromLatin1(tipos[i % 3]),
                QStringLiteral("%1/03/2024").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("15/05/2024"),
                QStringLiteral("%1,%2").arg(i % 5000).arg(i % 100, 2, 10, QLatin1Char('0')),
                QStringLiteral("A"), QStringLiteral("%1").arg(i % kDrawees + 1, 14, 10, QLatin1Char('0'))});
    t.commit();
}

// Sorts a copy and takes the element at size / 2. With five runs that is index 2, the true middle;
// with an even count it would be the upper of the two middle values. v must not be empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the command line (or, with floor, the bare QPdfWriter program) in dir; answers false when it
// failed.
bool runCli(const QString& dir, const QString& pdf, double& seconds, double& peakMiB, double& cpu,
            bool floor = false)
{
    const QByteArray exe =
        floor ? QByteArrayLiteral(QUELVARIS_REPORT_FLOOR) : QByteArrayLiteral(QUELVARIS_CLI);
    const QByteArray out = pdf.toLocal8Bit();
    std::vector<char*> argv = {const_cast<char*>(exe.constData()), const_cast<char*>("relatorio"),
                               const_cast<char*>("titulos"),       const_cast<char*>("--pdf"),
                               const_cast<char*>(out.constData()), nullptr};
    // The floor program takes only the output path, so the whole argument list is replaced.
    if (floor)
        argv = {const_cast<char*>(exe.constData()), const_cast<char*>(out.constData()), nullptr};
    // The spawned child inherits the current directory, so the directory is switched to dir only
    // around the spawn and restored right after, whether or not the spawn succeeded.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir);
    // The timer starts before the spawn, so the measured time includes the child's start-up.
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null so it does not mix with the lines printed
    // here; standard error is still shared.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid, exe.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    QDir::setCurrent(previous);
    // On a failed spawn the function returns false and seconds, peakMiB and cpu keep their old
    // values.
    if (rc != 0)
        return false;
    int status = 0;
    rusage usage{};
    // wait4 blocks until this child ends and fills usage with that child's figures alone;
    // ru_maxrss is its peak resident size.
    wait4(pid, &status, 0, &usage);
    seconds = timer.nsecsElapsed() / 1e9;
    peakMiB = usage.ru_maxrss / 1024.0; // kilobytes on Linux
    // User plus system time, e.g. 1 s 200 000 µs of user and 0 s 900 000 µs of system give 1 + 1.1
    // = 2.1 s.
    cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
          (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A child killed by a signal, or one that exits with a non-zero status, counts as a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // This is set unconditionally, so the preview widgets need no display, and the spawned
    // children inherit the setting.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Locale::installDefault();
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("Quelvaris.db"));
    // The store is built once, and every CLI, floor and preview run reads this same file.
    buildStore(store);

    std::vector<double> times;
    std::vector<double> peaks;
    std::vector<double> cpus;
    std::vector<double> floorTimes;
    std::vector<double> floorCpus;
    for (int i = 0; i < kRuns; ++i) {
        double s = 0;
        double m = 0;
        double c = 0;
        // Any failed run ends the program with status 1 before any median is printed.
        if (!runCli(dir.path(), dir.filePath(QStringLiteral("titulos.pdf")), s, m, c)) {
            std::fprintf(stderr, "quelvaris-cli failed\n");
            return 1;
        }
        times.push_back(s);
        peaks.push_back(m);
        cpus.push_back(c);
        std::printf("cli run %d: %.3f s (cpu %.3f s), peak %.1f MiB\n", i + 1, s, c, m);
        // s, m and c are reused here. The floor's peak is printed but not collected.
        if (!runCli(dir.path(), dir.filePath(QStringLiteral("floor.pdf")), s, m, c, true)) {
            std::fprintf(stderr, "bench_report_floor failed\n");
            return 1;
        }
        floorTimes.push_back(s);
        floorCpus.push_back(c);
        std::printf("floor run %d: %.3f s (cpu %.3f s), peak %.1f MiB\n", i + 1, s, c, m);
    }
    // The PDF sizes come from the files left by the last run.
    std::printf(
        "cli relatorio titulos, %d bills: median %.3f s (cpu %.3f s), median peak %.1f MiB, PDF %.1f KiB\n",
        kBills, median(times), median(cpus), median(peaks),
        QFileInfo(dir.filePath(QStringLiteral("titulos.pdf"))).size() / 1024.0);
    std::printf(
        "bare QPdfWriter floor, %d rows: median %.3f s (cpu %.3f s), PDF %.1f KiB; cli / floor %.2f\n",
        kBills, median(floorTimes), median(floorCpus),
        QFileInfo(dir.filePath(QStringLiteral("floor.pdf"))).size() / 1024.0,
        median(times) / median(floorTimes));
    // --cli-only stops before the in-process preview measurement.
    if (argc > 1 && qstrcmp(argv[1], "--cli-only") == 0)
        return 0;

    DataModule dm;
    dm.openStore(store);
    std::vector<double> opens;
    std::vector<double> openCpus;
    for (int i = 0; i < kRuns; ++i) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer timer;
        timer.start();
        // A fresh listing is built on each run. Steps run in the order open, check, prepare, then
        // the preview, and all of them fall inside the timed span.
        Reports::BillsListing l(&dm.connection, dm.parameters);
        l.setTitle(QStringLiteral("Títulos"));
        l.open();
        l.check();
        l.prepare();
        // With a null parent the preview belongs to this loop, which reads its page count and then
        // deletes it.
        ReportPreview* p = ReportPreview::open(&l.report, nullptr);
        const double s = timer.nsecsElapsed() / 1e9;
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // Measures the CPU time of this whole process over the run, taken as the difference of two
        // getrusage readings.
        const auto secs = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
        const double c =
            secs(after.ru_utime) - secs(before.ru_utime) + secs(after.ru_stime) - secs(before.ru_stime);
        opens.push_back(s);
        openCpus.push_back(c);
        std::printf("preview run %d: %.3f s (cpu %.3f s), %d pages\n", i + 1, s, c,
                    p->previewWidget()->pageCount());
        delete p;
        l.close();
    }
    std::printf("preview of the bills report, %d bills: median %.3f s (cpu %.3f s)\n", kBills, median(opens),
                median(openCpus));
    return 0;
}
