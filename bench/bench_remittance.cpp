// Generating a remittance of 10 000 ticked bills in each model, from the confirmation to the file
// on disk (numbering, marking, the join, the file written under its staged name, the commit, the
// rename). Whole processes beside the sqlite3 shell: bench/gerar_remessa_vs_shell.py.
// Run: build/bin/bench_remittance --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// Compare with: bench/sqlite_shell_remittance.sh (the sqlite3 shell doing the UPDATE of the same
// 10 000 rows and writing the join to a file), on the store this program leaves at
// $QUELVARIS_BENCH_DB when that variable is set.
#include "core/Locale.h"
#include "core/Paths.h"
#include "remittance/Remittance.h"
#include "store/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kBills = 10000;
constexpr int kDrawees = 500;

QTemporaryDir& benchDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Drawees with full addresses and 10 000 active bills of March 2024, every one with a drawee.
QString buildStore()
{
    const QString path = benchDir().filePath(QStringLiteral("Quelvaris.db"));
    Connection c;
    c.open(path);
    Transaction t(c);
    c.exec(QStringLiteral("UPDATE PARAMETROS SET CNPJ_EMPRESA = '11222333000181'"));
    for (int i = 1; i <= kDrawees; ++i) {
        c.exec(QStringLiteral(
                   "INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, ENDERECO, BAIRRO, CEP, CIDADE, "
                   "ESTADO, FONE, STATUS) VALUES (?,?,?,?,?,?,?,?,?,?)"),
               {QString::number(i), QStringLiteral("SACADO NÚMERO %1 COMÉRCIO E REPRESENTAÇÕES LTDA").arg(i),
                QStringLiteral("%1").arg(i, 14, 10, QLatin1Char('0')),
                QStringLiteral("RUA DAS ACÁCIAS, %1 - SALA %2").arg(i).arg(i % 30),
                QStringLiteral("JARDIM AMÉRICA"), QStringLiteral("01310100"), QStringLiteral("SÃO PAULO"),
                QStringLiteral("SP"), QStringLiteral("1133334444"), QStringLiteral("A")});
    }
    for (int i = 1; i <= kBills; ++i) {
        c.exec(QStringLiteral(
                   "INSERT INTO TITULO (COD_TITULO, NUM_TITULO, TIPO_TITULO, DATA_ENTRADA, VENCIMENTO, "
                   "VALOR_TITULO, NOTA_FISCAL, STATUS, CPF_CNPJ, COD_SACADO) VALUES (?,?,?,?,?,?,?,?,?,?)"),
               {QString::number(i), QStringLiteral("NF%1").arg(i), QStringLiteral("DP"),
                QStringLiteral("%1/03/2024").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("15/05/2024"),
                QStringLiteral("%1,%2").arg(i % 5000).arg(i % 100, 2, 10, QLatin1Char('0')),
                QString::number(i), QStringLiteral("A"),
                QStringLiteral("%1").arg(i % kDrawees + 1, 14, 10, QLatin1Char('0')),
                QString::number(i % kDrawees + 1)});
    }
    t.commit();
    c.close();
    if (const char* out = std::getenv("QUELVARIS_BENCH_DB")) {
        QFile::remove(QString::fromLocal8Bit(out));
        QFile::copy(path, QString::fromLocal8Bit(out));
    }
    return path;
}

const QString& benchStore()
{
    static const QString path = buildStore();
    return path;
}

void BM_GenerateRemittance(benchmark::State& state)
{
    const auto model = RemittanceModel(state.range(0));
    Paths::setAppDir(benchDir().path());
    QDir(benchDir().path()).mkpath(QStringLiteral("Pendentes"));
    QDir(benchDir().path()).mkpath(QStringLiteral("Remessa"));
    Connection c;
    c.open(benchStore());
    c.exec(QStringLiteral("UPDATE TITULO SET STATUS = 'A', REMESSA = NULL, DATA_REMESSA = NULL"));
    Remittance r(&c);
    QVector<SelectionRow> rows;
    r.search({QDate(2024, 3, 1), QDate(2024, 3, 31), QString()}, rows);
    if (rows.size() != kBills) {
        state.SkipWithError("the search did not find every bill");
        return;
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        c.exec(QStringLiteral("UPDATE TITULO SET STATUS = 'A', REMESSA = NULL, DATA_REMESSA = NULL"));
        c.exec(QStringLiteral("DELETE FROM REMESSA"));
        state.ResumeTiming();

        const GenerationResult res = r.generate(rows, model);

        state.PauseTiming();
        if (res.billsMarked != kBills)
            state.SkipWithError("not every bill was marked");
        bytes = QFileInfo(res.filePath).size();
        QFile::remove(res.filePath);
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = double(bytes);
}
BENCHMARK(BM_GenerateRemittance)
    ->Arg(int(RemittanceModel::Padrao))
    ->Arg(int(RemittanceModel::Cnab))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The search that lists the same 10 000 bills in the window (and runs again after a generation).
void BM_Search(benchmark::State& state)
{
    Connection c;
    c.open(benchStore());
    c.exec(QStringLiteral("UPDATE TITULO SET STATUS = 'A', REMESSA = NULL, DATA_REMESSA = NULL"));
    Remittance r(&c);
    for (auto _ : state) {
        QVector<SelectionRow> rows;
        r.search({QDate(2024, 3, 1), QDate(2024, 3, 31), QString()}, rows);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Locale::installDefault();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
