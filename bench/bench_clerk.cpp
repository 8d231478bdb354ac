// One clerk of an office sharing one register on a server: registers bills through the bills' rules
// (what the bill window and the NF-e import call) and, every so often, generates a remittance of
// every active bill (what gerar-remessa and the selection window call), for a bounded time, in one
// process. bench/clerks_on_server.py runs several at once and checks the store and the files after.
//
//   bench_clerk setup APPDIR DRAWEES              the company's CNPJ and DRAWEES active drawees
//   bench_clerk work APPDIR CLERK SECONDS EVERY   prints "clerk=… bills=… remittances=… busy=…"
//
// APPDIR is the clerk's program folder: its Quelvaris.ini names the server in [Banco], and its
// Pendentes folder receives the files this clerk generates. Bills are numbered "C<CLERK>-<n>".
#include "BenchData.h"
#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "records/BillRecord.h"
#include "records/DraweeRecord.h"
#include "remittance/Remittance.h"
#include "store/DataModule.h"
#include "store/PgEngine.h"
#include "store/Query.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>
#include <cstdio>

namespace {

const QDate kFirst(2024, 3, 1);
const QDate kLast(2024, 3, 31);

void openOffice(DataModule& dm, const QString& appDir)
{
    Paths::setAppDir(appDir);
    dm.openStore(Paths::storeFile());
    QDir().mkpath(Paths::pendentesDir());
    QDir().mkpath(Paths::remessaDir());
}

int setup(const QString& appDir, int drawees)
{
    DataModule dm;
    openOffice(dm, appDir);
    dm.connection.exec(QStringLiteral("UPDATE PARAMETROS SET CNPJ_EMPRESA = '11222333000181'"));
    for (int i = 1; i <= drawees; ++i) {
        const Record drawee{{QStringLiteral("NOME_SACADO"), QStringLiteral("SACADO %1 COMÉRCIO LTDA").arg(i)},
                            {QStringLiteral("CPF_CNPJ"), BenchData::cpf(200000 + i * 7)},
                            {QStringLiteral("CIDADE"), QStringLiteral("SÃO PAULO")},
                            {QStringLiteral("ESTADO"), QStringLiteral("SP")}};
        if (const CheckResult refused = DraweeRecord::add(dm, drawee)) {
            std::fprintf(stderr, "drawee %d refused: %s\n", i, qPrintable(refused->message));
            return 1;
        }
    }
    std::printf("drawees=%d\n", drawees);
    return 0;
}

// A lock another clerk held past the wait: the clerk tries again, as the user would.
bool isBusy(const StoreError& e)
{
    return e.message() == PgEngine::busyText();
}

int work(const QString& appDir, int clerk, int seconds, int every)
{
    DataModule dm;
    openOffice(dm, appDir);
    QStringList cpfs;
    {
        Query drawees(&dm.connection);
        drawees.setSql(QStringLiteral("SELECT CPF_CNPJ FROM SACADO WHERE STATUS = 'A'"));
        drawees.open();
        for (drawees.first(); !drawees.eof(); drawees.next())
            cpfs << drawees.field(QStringLiteral("CPF_CNPJ")).asString();
    }
    if (cpfs.isEmpty()) {
        std::fprintf(stderr, "no drawees: run setup first\n");
        return 1;
    }
    Remittance remittance(&dm.connection);
    int bills = 0, remittances = 0, busy = 0, sinceLast = 0;
    qint64 registerNs = 0, generateNs = 0;
    QStringList numbers;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < seconds * 1000LL) {
        QElapsedTimer step;
        step.start();
        try {
            if (sinceLast >= every) {
                QVector<qint64> ids;
                remittance.searchIds(SearchCriteria{kFirst, kLast, {}}, ids);
                if (!ids.isEmpty()) {
                    const GenerationResult r = remittance.generateBills(ids, RemittanceModel::Padrao);
                    if (!r.number.isEmpty()) {
                        ++remittances;
                        numbers << r.number;
                    }
                }
                sinceLast = 0;
                generateNs += step.nsecsElapsed();
                continue;
            }
            const int n = bills + 1;
            const Record bill{{QStringLiteral("CPF_CNPJ"), cpfs.at((clerk * 7919 + n) % cpfs.size())},
                              {QStringLiteral("TIPO_TITULO"), QStringLiteral("DP")},
                              {QStringLiteral("NUM_TITULO"), QStringLiteral("C%1-%2").arg(clerk).arg(n)},
                              {QStringLiteral("DATA_ENTRADA"), Locale::formatDate(kFirst.addDays(n % 28))},
                              {QStringLiteral("VENCIMENTO"), QStringLiteral("15/05/2024")},
                              {QStringLiteral("VALOR_TITULO"), QStringLiteral("%1,%2").arg(n).arg(n % 100)},
                              {QStringLiteral("NOTA_FISCAL"), QString::number(n)}};
            if (const CheckResult refused = BillRecord::add(dm, bill)) {
                std::fprintf(stderr, "clerk %d: bill %d refused: %s\n", clerk, n,
                             qPrintable(refused->message));
                return 1;
            }
            ++bills;
            ++sinceLast;
            registerNs += step.nsecsElapsed();
        } catch (const StoreError& e) {
            if (!isBusy(e))
                throw;
            ++busy;
        }
    }
    const double elapsed = clock.nsecsElapsed() / 1e9;
    QTextStream out(stdout);
    out << "clerk=" << clerk << " seconds=" << elapsed << " bills=" << bills << " remittances=" << remittances
        << " busy=" << busy << " register_ms=" << (bills ? registerNs / 1e6 / bills : 0.0)
        << " generate_ms=" << (remittances ? generateNs / 1e6 / remittances : 0.0)
        << " numbers=" << numbers.join(QLatin1Char(',')) << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Locale::installDefault();
    const QStringList args = app.arguments().mid(1);
    try {
        if (args.size() == 3 && args.at(0) == QLatin1String("setup"))
            return setup(args.at(1), args.at(2).toInt());
        if (args.size() == 5 && args.at(0) == QLatin1String("work"))
            return work(args.at(1), args.at(2).toInt(), args.at(3).toInt(), qMax(1, args.at(4).toInt()));
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 3;
    }
    std::fprintf(stderr, "usage: bench_clerk setup APPDIR DRAWEES | work APPDIR CLERK SECONDS EVERY\n");
    return 2;
}
