// quelvaris-cli: the remittance generation without a window, on the store of the working directory
// and the folders beside the executable. It runs the selection window's search and generation
// itself; the sending of the pending files (enviar) and the PDF reports (relatorio) are handed to
// quelvaris-cli-extra beside it, so a generation loads neither the FTP and password-store libraries
// nor the drawing ones.
#include "app/CliSupport.h"
#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "remittance/Remittance.h"
#include "store/DataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <vector>

#ifdef Q_OS_WIN
#include <QProcess>
#else
#include <QFile>
#include <cerrno>
#include <unistd.h>
#endif

using namespace Cli;

namespace {

struct GenerationOptions
{
    SearchCriteria criteria;
    RemittanceModel model = RemittanceModel::Padrao;
};

// Answers an error text, empty when the options are good.
QString parse(const QStringList& args, GenerationOptions& o)
{
    try {
        const ParsedOptions p(args,
                              {QStringLiteral("--de"), QStringLiteral("--ate"), QStringLiteral("--sacado"),
                               QStringLiteral("--modelo")},
                              {});
        if (!p.has(QStringLiteral("--de")))
            return QStringLiteral("informe a data inicial (--de)");
        if (!p.has(QStringLiteral("--ate")))
            return QStringLiteral("informe a data final (--ate)");
        const QString from = p.value(QStringLiteral("--de"));
        const QString to = p.value(QStringLiteral("--ate"));
        if (!Locale::isValidDate(from))
            return QStringLiteral("data inicial inválida: %1").arg(from);
        if (!Locale::isValidDate(to))
            return QStringLiteral("data final inválida: %1").arg(to);
        o.criteria.first = Locale::parseDate(from);
        o.criteria.last = Locale::parseDate(to);
        if (p.has(QStringLiteral("--sacado"))) {
            // Given, it names one drawee: an empty value is no drawee, not every one.
            const QString drawee = p.value(QStringLiteral("--sacado"));
            if (drawee.trimmed().isEmpty())
                return QStringLiteral("informe o CPF ou CNPJ do sacado (--sacado)");
            o.criteria.drawee = drawee.toUpper(); // letters of a CNPJ are stored in capitals
        }
        const QString model = p.has(QStringLiteral("--modelo")) ? p.value(QStringLiteral("--modelo"))
                                                                : QStringLiteral("padrao");
        if (model.compare(QLatin1String("padrao"), Qt::CaseInsensitive) == 0)
            o.model = RemittanceModel::Padrao;
        else if (model.compare(QLatin1String("cnab"), Qt::CaseInsensitive) == 0)
            o.model = RemittanceModel::Cnab;
        else
            return QStringLiteral("modelo desconhecido: %1 (use padrao ou cnab)").arg(model);
    } catch (const ArgumentError& e) {
        return e.message;
    }
    try {
        const QString warning = Remittance::checkDraweeKey(o.criteria.drawee);
        if (!warning.isEmpty())
            return warning + QStringLiteral(": ") + o.criteria.drawee;
    } catch (const ConversionError&) {
        return QStringLiteral("CNPJ ou CPF Inválido: %1").arg(o.criteria.drawee);
    }
    return {};
}

int generate(const GenerationOptions& o)
{
    importWorkbookIfNeeded();
    DataModule dm;
    dm.openStore(Paths::storeFile());
    // The folders the main window makes at start-up.
    QDir().mkpath(Paths::pendentesDir());
    QDir().mkpath(Paths::remessaDir());
    // What a killed generation left is finished or undone before anything else.
    Remittance::recoverStagedFiles(&dm.Conexao);

    Remittance remittance(&dm.Conexao);
    // Every bill found is sent: the list keeps only what finds them.
    QVector<qint64> bills;
    remittance.searchIds(o.criteria, bills);
    if (bills.isEmpty()) {
        out() << "Não Existe Títulos com os Dados Informados!\n";
        return NothingToDo;
    }
    const GenerationResult r = remittance.generateBills(bills, o.model);
    if (!r.withoutDrawee.isEmpty())
        out() << "Títulos sem Sacado cadastrado não foram incluídos: "
              << r.withoutDrawee.join(QStringLiteral(", ")) << '\n';
    if (r.number.isEmpty()) {
        out() << "Não Existe Títulos para Gerar Arquivo!\n";
        return NothingToDo;
    }
    out() << r.summary() << '\n';
    return Done;
}

// Runs the same command line in quelvaris-cli-extra, the executable beside this one. On Unix the
// process becomes it (same arguments, environment and standard streams, so its output and exit code
// are the command's); Windows has no such exec, so it runs as a child on the same console.
int handOver(const std::vector<char*>& argv)
{
#ifdef Q_OS_WIN
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/quelvaris-cli-extra.exe");
#else
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/quelvaris-cli-extra");
#endif
    // What this process wrote must come out before the other one's lines.
    out().flush();
    err().flush();
    std::fflush(stdout);
    std::fflush(stderr);
    QString reason;
#ifdef Q_OS_WIN
    QProcess child;
    child.setProgram(program);
    child.setArguments(QCoreApplication::arguments().mid(1));
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.setInputChannelMode(QProcess::ForwardedInputChannel);
    child.start();
    if (child.waitForStarted(-1)) {
        child.waitForFinished(-1);
        // A crash has no exit code of its own.
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : int(Failed);
    }
    reason = child.errorString();
    Q_UNUSED(argv);
#else
    const QByteArray file = QFile::encodeName(program);
    std::vector<char*> args(argv);
    args.front() = const_cast<char*>(file.constData());
    args.push_back(nullptr);
    ::execv(file.constData(), args.data());
    reason = qt_error_string(errno);
#endif
    err() << "quelvaris-cli: não foi possível executar " << QDir::toNativeSeparators(program) << ": "
          << reason << '\n';
    err().flush();
    return Failed;
}

} // namespace

int main(int argc, char* argv[])
{
    // The arguments as given, before Qt reads its own out of them, for the hand-over.
    const std::vector<char*> given(argv, argv + argc);
    QCoreApplication app(argc, argv);

    QStringList args;
    if (const std::optional<int> answered = begin(args))
        return *answered;
    const QString command = args.first();
    if (command == QLatin1String("enviar") || command == QLatin1String("relatorio"))
        return handOver(given);
    if (command != QLatin1String("gerar-remessa"))
        return usageError(QStringLiteral("comando desconhecido: %1").arg(command));

    GenerationOptions options;
    const QString problem = parse(args.mid(1), options);
    if (!problem.isEmpty())
        return usageError(problem);

    return runReported([&] { return generate(options); });
}
