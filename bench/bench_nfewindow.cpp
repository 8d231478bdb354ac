// The NF-e import window on a folder of 5 000 NF-e files, offscreen: from "Pasta..." to the list
// filled (every file read and checked, the store asked, a row per file with its tick), and
// "Importar" on every ticked one. The files are those of bench_nfe (NfeBenchFiles.h).
#include "NfeBenchFiles.h"
#include "core/Locale.h"
#include "gui/Dialogs.h"
#include "gui/registration/NfeImportWindow.h"
#include "store/DataModule.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

namespace {

void openStore(DataModule& dm, const QTemporaryDir& dir)
{
    dm.openStore(dir.filePath(QStringLiteral("Quelvaris.db")));
    dm.connection.exec(QStringLiteral("UPDATE PARAMETROS SET CNPJ_EMPRESA = '11222333000181'"));
    dm.parameters->close();
    dm.parameters->open();
}

void BM_WindowList(benchmark::State& state)
{
    const QString folder = NfeBenchFiles::folderOf(int(state.range(0)));
    QTemporaryDir dir;
    DataModule dm;
    openStore(dm, dir);
    int rows = 0;
    for (auto _ : state) {
        NfeImportWindow window(dm);
        window.show();
        window.addPaths({folder});
        QApplication::processEvents();
        rows = window.findChild<QTreeWidget*>(QStringLiteral("lstInvoices"))->topLevelItemCount();
    }
    state.counters["rows"] = rows;
}

void BM_WindowImport(benchmark::State& state)
{
    const QString folder = NfeBenchFiles::folderOf(int(state.range(0)));
    int imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        DataModule dm;
        openStore(dm, dir);
        NfeImportWindow window(dm);
        window.show();
        window.addPaths({folder});
        state.ResumeTiming();
        window.importTicked(); // registers, then lists the files again
        state.PauseTiming();
        imported = window.importedCount();
        state.ResumeTiming();
    }
    state.counters["nfe"] = imported;
}

} // namespace

BENCHMARK(BM_WindowList)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_WindowImport)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Locale::installDefault();
    ScriptedDialogs dialogs; // the closing message of Importar answers itself
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
