// quelvaris-cli-extra: the commands of quelvaris-cli that need the libraries a generation does not:
// enviar (the transfer window's sending of the pending files, over FTP with the system's password
// store) and relatorio (the printed forms written to PDF files through the same layouts as the
// preview). quelvaris-cli hands these commands over to it; it speaks as quelvaris-cli.
#include "app/CliSupport.h"
#include "core/AppError.h"
#include "core/Paths.h"
#include "reports/DuplicataForm.h"
#include "reports/Listings.h"
#include "reports/Report.h"
#include "store/DataModule.h"
#include "store/Query.h"
#include "transfer/FileTransfer.h"
#include "transfer/FtpPassword.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSet>
#include <functional>
#include <memory>

using namespace Cli;

namespace {

// The transfer window's sending, with a line per file instead of messages.
int send()
{
    // The folder the main window makes at start-up.
    QDir().mkpath(Paths::enviadosDir());
    const QStringList names = FileTransfer::pendingFiles(Paths::pendentesDir());
    if (names.isEmpty()) {
        out() << "Nenhum arquivo em Pendentes.\n";
        return NothingToDo;
    }
    FtpSettings settings = FtpSettings::read(Paths::iniFile());
    if (!settings.complete()) {
        err() << "quelvaris-cli: informe Servidor e Usuario na seção [FTP] de "
              << QDir::toNativeSeparators(Paths::iniFile()) << '\n';
        return Failed;
    }
    const FtpPassword::Resolution password = FtpPassword::resolve(settings);
    if (!password.found()) {
        err() << "quelvaris-cli: " << password.missing << '\n';
        return Failed;
    }

    QSet<QString> reported;
    FileTransfer::Events events;
    events.fileDone = [&](const QString& name, FileTransfer::Outcome outcome, const QString& detail) {
        reported.insert(name);
        switch (outcome) {
        case FileTransfer::Outcome::Sent:
            out() << "Enviado: " << name << '\n';
            break;
        case FileTransfer::Outcome::SentNotMoved:
            out() << "Enviado, mas não movido para Enviados: " << name << " (" << detail << ")\n";
            break;
        case FileTransfer::Outcome::Failed:
            out() << "Não enviado: " << name << ": "
                  << QString(detail).replace(QLatin1Char('\r'), QLatin1Char(' ')) << '\n';
            break;
        }
        out().flush();
    };
    const FtpClient client(settings);
    const FileTransfer::Result result =
        FileTransfer(client, Paths::pendentesDir(), Paths::enviadosDir()).run(names, events);
    for (const QString& name : names)
        if (!reported.contains(name))
            out() << "Não enviado: " << name << ": a transferência parou antes dele\n";
    return result.left == 0 ? Done : Failed;
}

// ---- relatorio: the listings and the duplicatas written to a PDF file through the windows' code ----

// The store as the program opens it at start-up: a workbook of an earlier installation is imported
// first.
void openStore(DataModule& dm)
{
    importWorkbookIfNeeded();
    dm.openStore(Paths::storeFile());
}

// What a window shows in a message before printing (a logo that cannot be read) goes to the error
// output; the report is written all the same.
void warn(const QString& warning)
{
    if (!warning.isEmpty()) {
        err() << "quelvaris-cli: aviso: " << warning << '\n';
        err().flush();
    }
}

// The run of the windows' "Imprimir", with a PDF file in place of the preview.
int writeListing(Reports::ListingReport& listing, const QString& caption, const QString& pdf)
{
    listing.setTitle(caption);
    listing.open();
    if (listing.isEmpty()) {
        listing.close();
        out() << "Não há registro para Visualização!\n";
        return NothingToDo;
    }
    listing.check();
    warn(listing.prepare());
    const int pages = Reports::WritePdf(listing.report, pdf);
    listing.close();
    out() << "Relatório gravado em " << QDir::toNativeSeparators(pdf) << " (" << pages
          << (pages == 1 ? " página)\n" : " páginas)\n");
    return Done;
}

// The duplicata forms of the active bills (or of the codes given), as the bill window prints them.
int writeDuplicatas(DataModule& dm, const QString& pdf, const QStringList& codes)
{
    Query bills(&dm.Conexao);
    bills.setSql(QStringLiteral("SELECT * FROM TITULO"));
    bills.setFilter(QStringLiteral("STATUS = 'A'"));
    bills.setFiltered(true);
    bills.open();

    // A code asked for by name must be an active duplicata: leaving it out silently would hide a typo.
    const int codeColumn = bills.fieldIndex(QStringLiteral("COD_TITULO"));
    const int typeColumn = bills.fieldIndex(QStringLiteral("TIPO_TITULO"));
    const int numberColumn = bills.fieldIndex(QStringLiteral("NUM_TITULO"));
    for (const QString& code : codes) {
        int row = -1;
        for (int r = 0; r < bills.recordCount() && row < 0; ++r)
            if (bills.value(r, codeColumn).trimmed() == code)
                row = r;
        if (row < 0)
            throw AppError(QStringLiteral("não há título ativo com o código %1").arg(code));
        if (bills.value(row, typeColumn) != QLatin1String("DP"))
            throw AppError(QStringLiteral("o título %1 (código %2) não é uma Duplicata")
                               .arg(bills.value(row, numberColumn).trimmed(), code));
    }

    DuplicataForm form(&dm, &bills, codes);
    if (form.formCount() == 0) {
        out() << "Não há registro para Visualização!\n";
        return NothingToDo;
    }
    form.checkAmounts();
    warn(form.prepare());
    const int pages = Reports::WritePdf(form.report(), pdf);
    out() << "Relatório gravado em " << QDir::toNativeSeparators(pdf) << " (" << form.formCount()
          << (form.formCount() == 1 ? " duplicata, " : " duplicatas, ") << pages
          << (pages == 1 ? " página)\n" : " páginas)\n");
    return Done;
}

struct ReportCommand
{
    QString name;
    QStringList valued;     // options that take a value
    QStringList flags;      // options without a value
    QStringList repeatable; // options that may be given more than once
    // Checks the options (throwing ArgumentError) and answers the work to do with the open store.
    std::function<std::function<int(DataModule&)>(const ParsedOptions&)> prepare;
};

// The reports the command line writes; a new report is one more entry.
const QList<ReportCommand>& reportCommands()
{
    static const QList<ReportCommand> commands = {
        {QStringLiteral("sacados"),
         {QStringLiteral("--pdf"), QStringLiteral("--status")},
         {},
         {},
         [](const ParsedOptions& o) -> std::function<int(DataModule&)> {
             const QString pdf = o.required(QStringLiteral("--pdf"));
             const int status =
                 o.choice(QStringLiteral("--status"),
                          {QStringLiteral("ativo"), QStringLiteral("inativo"), QStringLiteral("todos")},
                          Reports::StatusSacadoListing::Todos);
             return [pdf, status](DataModule& dm) {
                 Reports::StatusSacadoListing listing(&dm.Conexao, dm.qyParametros);
                 listing.status = Reports::StatusSacadoListing::Status(status);
                 return writeListing(listing, QStringLiteral("Sacados por Status"), pdf);
             };
         }},
        {QStringLiteral("titulos"),
         {QStringLiteral("--pdf"), QStringLiteral("--tipo"), QStringLiteral("--entrada-de"),
          QStringLiteral("--entrada-ate"), QStringLiteral("--venc-de"), QStringLiteral("--venc-ate")},
         {QStringLiteral("--vencidos")},
         {},
         [](const ParsedOptions& o) -> std::function<int(DataModule&)> {
             const QString pdf = o.required(QStringLiteral("--pdf"));
             Reports::TitulosListing::Filters f;
             f.tipo = Reports::TitulosListing::Tipo(
                 o.choice(QStringLiteral("--tipo"),
                          {QStringLiteral("cheque"), QStringLiteral("duplicata"),
                           QStringLiteral("promissoria"), QStringLiteral("todos")},
                          Reports::TitulosListing::TodosTipos));
             o.range(QStringLiteral("--entrada-de"), QStringLiteral("--entrada-ate"), f.entradaDe,
                     f.entradaAte);
             o.range(QStringLiteral("--venc-de"), QStringLiteral("--venc-ate"), f.vencimentoDe,
                     f.vencimentoAte);
             f.vencidos = o.has(QStringLiteral("--vencidos"));
             return [pdf, f](DataModule& dm) {
                 Reports::TitulosListing listing(&dm.Conexao, dm.qyParametros);
                 listing.filters = f;
                 return writeListing(listing, QStringLiteral("Títulos"), pdf);
             };
         }},
        {QStringLiteral("duplicatas"),
         {QStringLiteral("--pdf"), QStringLiteral("--titulo")},
         {},
         {QStringLiteral("--titulo")},
         [](const ParsedOptions& o) -> std::function<int(DataModule&)> {
             const QString pdf = o.required(QStringLiteral("--pdf"));
             QStringList codes;
             for (const QString& code : o.values(QStringLiteral("--titulo"))) {
                 if (code.trimmed().isEmpty())
                     throw ArgumentError{QStringLiteral("falta o valor de --titulo")};
                 codes << code.trimmed();
             }
             return [pdf, codes](DataModule& dm) { return writeDuplicatas(dm, pdf, codes); };
         }},
    };
    return commands;
}

int runReport(const QStringList& args)
{
    if (args.isEmpty())
        return usageError(QStringLiteral("informe o relatório"), kReportUsage);
    const ReportCommand* command = nullptr;
    for (const ReportCommand& c : reportCommands())
        if (c.name == args.first())
            command = &c;
    if (!command)
        return usageError(QStringLiteral("relatório desconhecido: %1").arg(args.first()), kReportUsage);
    std::function<int(DataModule&)> work;
    try {
        work = command->prepare(
            ParsedOptions(args.mid(1), command->valued, command->flags, command->repeatable));
    } catch (const ArgumentError& e) {
        return usageError(e.message, kReportUsage);
    }
    DataModule dm;
    openStore(dm);
    return work(dm);
}

QtMessageHandler previousHandler = nullptr;

// Without a desktop session Qt notes that it picks its own runtime folder; that says nothing about
// the command's work, so it stays out of the tool's error output.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

int main(int argc, char* argv[])
{
    // Reports draw text, which needs the font system of a GUI application; without a display the
    // offscreen platform serves.
    const bool drawing = argc > 1 && qstrcmp(argv[1], "relatorio") == 0;
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (drawing) {
        previousHandler = qInstallMessageHandler(quietHandler);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }

    QStringList args;
    if (const std::optional<int> answered = begin(args))
        return *answered;
    const QString command = args.first();
    if (command == QLatin1String("enviar"))
        return runReported(send);
    if (command == QLatin1String("relatorio"))
        return runReported([&] { return runReport(args.mid(1)); });
    return usageError(QStringLiteral("comando desconhecido: %1").arg(command));
}
