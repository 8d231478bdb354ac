// Reads of the bill table through the query engine, and code counters.
// Run: build/bin/bench_store --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Compare with: bench/sqlite_shell_read.sh (the sqlite3 shell reading the same rows to /dev/null).
#include "core/Locale.h"
#include "core/Text.h"
#include "store/Connection.h"
#include "store/Counters.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Bill statuses cycle with i % 3: 33 333 rows get E, 33 334 get A and 33 333 get I.
constexpr int kRows = 100000;

QString storeWithBills(QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Quelvaris.db"));
    Connection c;
    c.open(path);
    // A single transaction commits all 100 000 inserts at once.
    Transaction t(c);
    for (int i = 1; i <= kRows; ++i) {
        c.exec(QStringLiteral(
                   "INSERT INTO TITULO (COD_TITULO, NUM_TITULO, TIPO_TITULO, DATA_ENTRADA, VENCIMENTO, "
                   "VALOR_TITULO, NOTA_FISCAL, STATUS, CPF_CNPJ, COD_SACADO) "
                   "VALUES (?,?,?,?,?,?,?,?,?,?)"),
               {QString::number(i), QStringLiteral("NF%1").arg(i), QStringLiteral("DP"),
                QStringLiteral("%1/01/2026").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("15/03/2026"),
                QStringLiteral("%1,%2").arg(i % 5000).arg(i % 100, 2, 10, QLatin1Char('0')),
                QString::number(i),
                i % 3 == 0 ? QStringLiteral("E") : (i % 3 == 1 ? QStringLiteral("A") : QStringLiteral("I")),
                QStringLiteral("12345678909"), QString::number(i % 500 + 1)});
    }
    t.commit();
    // The copy lets the shell script read the same rows. An existing file at that path is left
    // alone, since QFile::copy does not overwrite.
    if (const char* out = std::getenv("QUELVARIS_BENCH_DB"))
        QFile::copy(path, QString::fromLocal8Bit(out));
    return path;
}

// Static, so the directory and the store in it outlive each benchmark.
QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Built on first use and then shared by both reading benchmarks.
const QString& benchStore()
{
    static const QString path = storeWithBills(benchDir());
    return path;
}

void BM_OpenAllBills(benchmark::State& state)
{
    Connection c;
    c.open(benchStore());
    Query q(&c);
    q.setSql(QStringLiteral("SELECT * FROM TITULO"));
    // Each iteration opens and closes the same query, so the time counts one full read of the
    // table.
    for (auto _ : state) {
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
        q.close();
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_OpenAllBills)->Unit(benchmark::kMillisecond);

void BM_OpenAllBillsFiltered(benchmark::State& state)
{
    Connection c;
    c.open(benchStore());
    Query q(&c);
    q.setSql(QStringLiteral("SELECT * FROM TITULO"));
    q.setFilter(QStringLiteral("STATUS = 'A'OR STATUS = 'I'"));
    q.setFiltered(true);
    for (auto _ : state) {
        q.open();
        benchmark::DoNotOptimize(q.recordCount());
        q.close();
    }
}
BENCHMARK(BM_OpenAllBillsFiltered)->Unit(benchmark::kMillisecond);

void BM_TakeNextCode1000(benchmark::State& state)
{
    QTemporaryDir dir;
    DataModule dm;
    // An empty new store, so the codes are taken in a table with no bills.
    dm.openStore(dir.filePath(QStringLiteral("Quelvaris.db")));
    Query q(&dm.connection);
    q.setSql(QStringLiteral("SELECT * FROM TITULO"));
    q.open();
    for (auto _ : state) {
        // The 1000 calls run while q holds a new record, and cancel drops that record at the end
        // of each iteration.
        q.append();
        for (int i = 0; i < 1000; ++i)
            takeNextCode(dm, QStringLiteral("TITULO"), q);
        q.cancel();
    }
}
BENCHMARK(BM_TakeNextCode1000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The application object and the default locale are set up before any benchmark runs.
    QCoreApplication app(argc, argv);
    Locale::installDefault();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
