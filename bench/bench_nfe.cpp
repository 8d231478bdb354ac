// The NF-e import of a year of sales: 5 000 authorised NF-e files (two duplicatas each, 500 buyers)
// in a folder of month folders, listed as the import window lists them, then imported into a new
// store; and `xmllint --noout` over the same files, the floor of reading them at all. The files are
// made once from the tests' fixture into $QUELVARIS_BENCH_DIR/nfe (or /tmp/quelvaris-bench/nfe).
// rss_growth_kb is how much the resident memory grew while listing: with 1 000 and with 5 000
// files it tells whether memory follows the files read or only the list kept.
#include "NfeBenchFiles.h"
#include "core/AppError.h"
#include "core/Locale.h"
#include "nfe/NfeImport.h"
#include "nfe/NfeReader.h"
#include "nfe/NfeSources.h"
#include "store/DataModule.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// A new store of the company that issued the files.
void openStore(DataModule& dm, const QTemporaryDir& dir)
{
    dm.openStore(dir.filePath(QStringLiteral("Quelvaris.db")));
    dm.connection.exec(QStringLiteral("UPDATE PARAMETROS SET CNPJ_EMPRESA = '11222333000181'"));
    dm.parameters->close();
    dm.parameters->open();
}

void BM_ListInvoices(benchmark::State& state)
{
    Locale::installDefault();
    const QString folder = NfeBenchFiles::folderOf(int(state.range(0)));
    QTemporaryDir dir;
    DataModule dm;
    openStore(dm, dir);
    long growth = 0;
    int importable = 0;
    for (auto _ : state) {
        const long before = residentKb();
        NfeImport::Plan plan = NfeImport::build(dm, {folder});
        growth = residentKb() - before;
        importable = plan.importable();
        benchmark::DoNotOptimize(plan);
    }
    state.counters["nfe"] = importable;
    state.counters["rss_growth_kb"] = double(growth);
}

// The reading and checking alone, without the store: what compares with xmllint.
void BM_ReadFiles(benchmark::State& state)
{
    Locale::installDefault();
    const QString folder = NfeBenchFiles::folderOf(int(state.range(0)));
    int invoices = 0;
    for (auto _ : state) {
        invoices = 0;
        NfeSources::read({folder}, [&](const NfeSources::Item& item) {
            invoices += NfeReader::read(item.bytes, QStringLiteral("11222333000181")).kind ==
                        NfeReader::Result::Kind::Invoice;
        });
    }
    state.counters["nfe"] = invoices;
}

// Only the files read into memory, one after the other.
void BM_ReadBytes(benchmark::State& state)
{
    const QString folder = NfeBenchFiles::folderOf(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        NfeSources::read({folder}, [&](const NfeSources::Item& item) { bytes += item.bytes.size(); });
    }
    state.counters["bytes"] = double(bytes);
}

void BM_ImportInvoices(benchmark::State& state)
{
    Locale::installDefault();
    const QString folder = NfeBenchFiles::folderOf(int(state.range(0)));
    int bills = 0, drawees = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        DataModule dm;
        openStore(dm, dir);
        const NfeImport::Plan plan = NfeImport::build(dm, {folder});
        state.ResumeTiming();
        try {
            const NfeImport::Summary s = NfeImport::registerTicked(dm, plan);
            bills = s.bills;
            drawees = s.newDrawees;
        } catch (const AppError& e) {
            state.SkipWithError(qPrintable(e.message()));
            return;
        }
        state.PauseTiming();
        dm.connection.close();
        state.ResumeTiming();
    }
    state.counters["titulos"] = bills;
    state.counters["sacados"] = drawees;
}

// The floor: libxml2 parsing every file and doing nothing else.
void BM_XmllintNoout(benchmark::State& state)
{
    const QString folder = NfeBenchFiles::folderOf(int(state.range(0)));
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    for (auto _ : state) {
        QProcess p;
        p.start(QStringLiteral("xmllint"), QStringList{QStringLiteral("--noout")} + files);
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            state.SkipWithError("xmllint failed (libxml2-utils installed?)");
            return;
        }
    }
    state.counters["files"] = double(files.size());
}

} // namespace

BENCHMARK(BM_ListInvoices)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadBytes)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFiles)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportInvoices)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_XmllintNoout)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
