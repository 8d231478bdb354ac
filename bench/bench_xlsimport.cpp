// Import of a legacy workbook of 65 000 bills into a new store, in the two forms such a workbook
// comes in: every cell text, as earlier versions of the program wrote it, and typed by hand in a
// spreadsheet (date cells, numbers). The workbooks are made once by bench/make_bench_workbook.py
// (LibreOffice); the benchmark reads them from $QUELVARIS_BENCH_DIR or /tmp/quelvaris-bench.
#include "core/AppError.h"
#include "core/Locale.h"
#include "import/XlsImport.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_CAPTURE(BM_ImportWorkbook, text_cells, "Quelvaris.xls")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// FreeXL turns every date cell into text while it opens the workbook, counting the days from 1900
// one at a time; nearly all of this case's time goes there, and FreeXL offers no way around it.
BENCHMARK_CAPTURE(BM_ImportWorkbook, typed_cells, "Quelvaris-typed.xls")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
