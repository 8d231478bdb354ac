// Searching, sorting and exporting a large list, as a person meets it.
//
//   bench_gridsearch keys STORE    the bill window on STORE (bench_billwindow make STORE 100000
//                                  100000 5000): each key typed into "Localizar" until the grid has
//                                  painted again, the first search (folding every row), each sort
//                                  by a caption, and the export of the shown rows to .xlsx and .csv
//   bench_gridsearch sheet ROWS F  ROWS bills of made-up cells to the .xlsx F through the export
//                                  module (compare with xlsx_floor ROWS F; peak memory printed)
//
// Run offscreen: QT_QPA_PLATFORM=offscreen. bench/export_vs_floor.sh runs the sheet comparison.
#include "core/Locale.h"
#include "export/TableExport.h"
#include "gui/GridSearch.h"
#include "gui/SearchSortModel.h"
#include "gui/registration/BillWindow.h"
#include "store/DataModule.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace {

long peakKib()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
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
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }
    void wait()
    {
        while (!m_painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }

private:
    QPointer<QWidget> m_w;
    bool m_painted = false;
};

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The processor time the work and the repaint it causes took (on a busy machine the wall time
// counts the other programs too); the wall time goes to wall.
double timed(const std::function<void()>& work, QWidget* painted, double* wall = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = cpuMs();
    PaintWatch watch(painted);
    work();
    painted->update();
    watch.wait();
    if (wall)
        *wall = clock.nsecsElapsed() / 1e6;
    return cpuMs() - cpu;
}

int keys(const QString& store)
{
    DataModule dm;
    dm.openStore(store);
    QWidget main;
    main.resize(1366, 700);
    main.show();
    auto* w = new BillWindow(dm, &main);
    w->show();
    // The rows are folded while the window waits for the first key, as when a person looks at it.
    const double idle = cpuMs();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 8000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const double folding = cpuMs() - idle;
    auto* grid = w->findChild<QTableView*>(QStringLiteral("gridBills"));
    auto* edit = w->findChild<QLineEdit*>(QStringLiteral("edtLocate"));
    auto* found = qobject_cast<SearchSortModel*>(grid->model());
    QTextStream out(stdout);
    out << "rows=" << found->sourceRowCount() << " idle_cpu_ms=" << QString::number(folding, 'f', 0) << "\n";

    // Typed key by key, then taken back key by key; each key ends when the grid has painted.
    const QString typed = QStringLiteral("jose conceicao 12.3");
    QList<double> times;
    QString text;
    const auto key = [&](const QString& next, const char* what) {
        double wall = 0;
        const double ms = timed([&] { edit->setText(next); }, grid->viewport(), &wall);
        times << ms;
        out << what << " '" << next << "' cpu " << QString::number(ms, 'f', 1) << " ms wall "
            << QString::number(wall, 'f', 1) << " ms, " << found->rowCount() << " rows\n";
    };
    for (const QChar c : typed)
        key(text += c, "type");
    while (!text.isEmpty()) {
        text.chop(1);
        key(text, "back");
    }
    // The first key folds every row; the others search the folded texts.
    QList<double> after = times.mid(1);
    std::sort(after.begin(), after.end());
    out << "cpu: first_key_ms=" << QString::number(times.first(), 'f', 1)
        << " median_key_ms=" << QString::number(after.at(after.size() / 2), 'f', 1)
        << " max_key_ms=" << QString::number(after.last(), 'f', 1) << "\n";

    for (const int column : {5, 2, 4, 0}) {
        const double asc = timed([&] { grid->sortByColumn(column, Qt::AscendingOrder); }, grid->viewport());
        const double desc = timed([&] { grid->sortByColumn(column, Qt::DescendingOrder); }, grid->viewport());
        out << "sort (cpu) column " << column << " (" << found->headerData(column, Qt::Horizontal).toString()
            << ") asc_ms=" << QString::number(asc, 'f', 1) << " desc_ms=" << QString::number(desc, 'f', 1)
            << "\n";
    }
    out << "search with sort: ";
    key(QStringLiteral("jose"), "type");

    edit->clear();
    const GridSearch::ShownRows rows(found);
    for (const auto format : {Export::Format::Xlsx, Export::Format::Csv}) {
        const QString path = QDir::temp().filePath(
            format == Export::Format::Xlsx ? QStringLiteral("bench.xlsx") : QStringLiteral("bench.csv"));
        QElapsedTimer clock;
        clock.start();
        const double cpu = cpuMs();
        Export::write(path, rows, format);
        out << (format == Export::Format::Xlsx ? "export_xlsx" : "export_csv")
            << " wall_ms=" << clock.elapsed() << " cpu_ms=" << QString::number(cpuMs() - cpu, 'f', 0)
            << " rows=" << rows.rowCount() << "\n";
        QFile::remove(path);
    }
    out << "peak_kib=" << peakKib() << "\n";
    out.flush();
    w->close();
    return 0;
}

// The cells xlsx_floor writes, made up as they are read.
class MadeUpBills : public Export::Table
{
public:
    explicit MadeUpBills(int rows) : m_rows(rows) {}
    QVector<Export::Column> columns() const override
    {
        using K = Export::Kind;
        return {{QStringLiteral("Número"), K::Document},      {QStringLiteral("Tipo"), K::Text},
                {QStringLiteral("Data Entrada"), K::Date},    {QStringLiteral("Vencimento"), K::Date},
                {QStringLiteral("Valor"), K::Amount},         {QStringLiteral("SACADO"), K::Text},
                {QStringLiteral("Nota Fiscal"), K::Document}, {QStringLiteral("Comp"), K::Document},
                {QStringLiteral("Banco"), K::Document},       {QStringLiteral("Agência"), K::Document},
                {QStringLiteral("Cheque"), K::Document},      {QStringLiteral("C3"), K::Document},
                {QStringLiteral("Conta"), K::Document},       {QStringLiteral("Status"), K::Text}};
    }
    int rowCount() const override { return m_rows; }
    QString cell(int row, int column) const override
    {
        const int r = row + 1;
        switch (column) {
        case 0:
            return QString::number(100000 + r);
        case 1:
            return QStringLiteral("Duplicata");
        case 2:
            return Locale::formatDate(QDate(1899, 12, 30).addDays(45352 + r % 28));
        case 3:
            return Locale::formatDate(QDate(1899, 12, 30).addDays(45413 + r % 28));
        case 4:
            return Locale::displayAmount(qint64(r % 50000 + 10) * 100 + r % 100);
        case 5:
            return QStringLiteral("JOSÉ CONCEIÇÃO %1 COMÉRCIO DE MÁQUINAS LTDA").arg(r % 5000);
        case 6:
            return QString::number(5000 + r);
        case 7:
            return QStringLiteral("018");
        case 8:
            return QStringLiteral("341");
        case 9:
            return QStringLiteral("1234");
        case 10:
            return QString::number(700000 + r);
        case 11:
            return QString::number(r % 10);
        case 12:
            return QStringLiteral("12345-6");
        default:
            return QStringLiteral("A");
        }
    }

private:
    int m_rows;
};

int sheet(int rows, const QString& path)
{
    QElapsedTimer clock;
    clock.start();
    Export::writeXlsx(path, MadeUpBills(rows));
    std::printf("export rows=%d ms=%lld peak_kib=%ld\n", rows, clock.elapsed(), peakKib());
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    Locale::installDefault();
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("keys"))
        return keys(args.at(2));
    if (args.size() == 4 && args.at(1) == QLatin1String("sheet"))
        return sheet(args.at(2).toInt(), args.at(3));
    std::fprintf(stderr, "usage: bench_gridsearch keys STORE | sheet ROWS FILE\n");
    return 2;
}
