// Import of a legacy workbook of 65 000 bills into a new store, in the two forms such a workbook
// comes in: every cell text, as earlier versions of the program wrote it, and typed by hand in a
// spreadsheet (date cells, numbers). The workbooks are made once by bench/make_bench_workbook.py
// (LibreOffice); the benchmark reads them from $QUELVARIS_BENCH_DIR or /tmp/quelvaris-bench.
// When LibreOffice is installed, its conversion of the same workbook to CSV is measured beside each
// import, as the yardstick: Time is wall time for both; soffice_cpu_ms is the CPU time soffice and
// its children used per run (the CPU column of the import is its own).
#include "core/AppError.h"
#include "core/Locale.h"
#include "import/XlsImport.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <chrono>
#include <sys/resource.h>

namespace {

QString workbookPath(const char* name)
{
    const QByteArray env = qgetenv("QUELVARIS_BENCH_DIR");
    const QString dir = env.isEmpty() ? QStringLiteral("/tmp/quelvaris-bench") : QString::fromLocal8Bit(env);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

void BM_ImportWorkbook(benchmark::State& state, const char* workbook)
{
    Locale::installDefault();
    const QString xls = workbookPath(workbook);
    if (!QFile::exists(xls)) {
        state.SkipWithError(
            qPrintable(QStringLiteral("%1 is missing: run python3 bench/make_bench_workbook.py").arg(xls)));
        return;
    }
    XlsImportResult last;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("Quelvaris.db"));
        state.ResumeTiming();
        try {
            last = XlsImport::importWorkbook(xls, db);
        } catch (const AppError& e) {
            state.SkipWithError(qPrintable(e.message()));
            return;
        }
        state.PauseTiming();
        dir.remove();
        state.ResumeTiming();
    }
    state.counters["titulos"] = last.titulos;
    state.counters["sacados"] = last.sacados;
    state.counters["bills/s"] =
        benchmark::Counter(double(last.titulos), benchmark::Counter::kIsIterationInvariantRate);
}

double childrenCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// soffice --headless --convert-to csv of the same workbook, in a profile of its own that the first
// run (not measured) lays out.
void BM_SofficeToCsv(benchmark::State& state, const char* workbook)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString xls = workbookPath(workbook);
    if (soffice.isEmpty()) {
        state.SkipWithError("soffice (LibreOffice) is not installed");
        return;
    }
    if (!QFile::exists(xls)) {
        state.SkipWithError(qPrintable(QStringLiteral("%1 is missing").arg(xls)));
        return;
    }
    static QTemporaryDir work;
    static bool profileReady = false;
    const auto convert = [&] {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(soffice, {QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                          QStringLiteral("--outdir"), work.path(), xls});
        return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    if (!profileReady && !(profileReady = convert())) {
        state.SkipWithError("soffice failed");
        return;
    }
    const double cpuBefore = childrenCpuMs();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!convert()) {
            state.SkipWithError("soffice failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["soffice_cpu_ms"] =
        benchmark::Counter(childrenCpuMs() - cpuBefore, benchmark::Counter::kAvgIterations);
}

} // namespace

// Each workbook: the import, then LibreOffice on the same file; medians of five runs.
BENCHMARK_CAPTURE(BM_ImportWorkbook, text_cells, "Quelvaris.xls")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_SofficeToCsv, text_cells, "Quelvaris.xls")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ImportWorkbook, typed_cells, "Quelvaris-typed.xls")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_SofficeToCsv, typed_cells, "Quelvaris-typed.xls")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
