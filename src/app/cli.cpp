// quelvaris-cli: the remittance generation (gerar-remessa), the sending of the pending files
// (enviar) and the printed forms written to PDF files (relatorio), without a window, on the store of
// the working directory and the folders beside the executable. Each command runs the code of the
// window that does the same work, and speaks in lines of text and an exit code.
#include "app/CommandLineOptions.h"
#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "core/StoreMessages.h"
#include "core/WholeFile.h"
#include "import/XlsImport.h"
#include "remittance/Remittance.h"
#include "reports/DuplicataForm.h"
#include "reports/Listings.h"
#include "reports/Report.h"
#include "store/DataModule.h"
#include "store/Query.h"
#include "store/ServerSettings.h"
#include "store/StoreCopy.h"
#include "transfer/FileTransfer.h"
#include "transfer/FtpPassword.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QTextStream>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

using namespace Cli;

namespace {

// The exit codes of every command.
enum ExitCode
{
    Done = 0,
    NothingToDo = 1,
    BadArguments = 2,
    Failed = 3
};

const char kUsage[] = "Uso: quelvaris-cli gerar-remessa --de DD/MM/AAAA --ate DD/MM/AAAA "
                      "[--sacado CPF_OU_CNPJ] [--modelo padrao|cnab]";

const char kSendUsage[] = "Uso: quelvaris-cli enviar";
const char kReportUsage[] =
    "Uso: quelvaris-cli relatorio sacados|titulos|duplicatas --pdf ARQUIVO [opções] (veja --help)";

const char kHelp[] =
    "Comandos:\n"
    "  gerar-remessa   gera uma remessa com todos os títulos ativos do período de entrada\n"
    "  enviar          envia ao servidor FTP os arquivos de Pendentes e os move para Enviados\n"
    "  relatorio       grava em PDF um relatório (sacados, titulos) ou as duplicatas\n"
    "  copiar-banco    copia o Quelvaris.db da pasta de trabalho para o banco vazio do servidor de\n"
    "                  [Banco]; com --para-arquivo ARQUIVO.db, o banco do servidor para um arquivo novo\n"
    "\n"
    "Opções de gerar-remessa:\n"
    "  --de DD/MM/AAAA          primeira data de entrada (obrigatória)\n"
    "  --ate DD/MM/AAAA         última data de entrada (obrigatória)\n"
    "  --sacado CPF_OU_CNPJ     somente os títulos deste CPF (11 dígitos) ou CNPJ (14 caracteres)\n"
    "  --modelo padrao|cnab     padrao: exportação XML em Pendentes (padrão); cnab: arquivo em Remessa\n"
    "\n"
    "Saída: 0 remessa gerada, 1 nenhum título para enviar, 2 argumentos inválidos, 3 outra falha.\n"
    "\n"
    "Uso: quelvaris-cli relatorio sacados --pdf ARQUIVO [--status ativo|inativo|todos]\n"
    "     quelvaris-cli relatorio titulos --pdf ARQUIVO [--tipo cheque|duplicata|promissoria|todos]\n"
    "                   [--entrada-de DD/MM/AAAA --entrada-ate DD/MM/AAAA]\n"
    "                   [--venc-de DD/MM/AAAA --venc-ate DD/MM/AAAA] [--vencidos]\n"
    "     quelvaris-cli relatorio duplicatas --pdf ARQUIVO [--titulo CÓDIGO]...\n"
    "  --pdf ARQUIVO            o arquivo PDF a gravar (obrigatório)\n"
    "  --status                 sacados ativos, inativos ou todos (padrão: todos)\n"
    "  --tipo                   tipo dos títulos (padrão: todos)\n"
    "  --entrada-de/--entrada-ate   período de entrada, as duas datas inclusive\n"
    "  --venc-de/--venc-ate     período de vencimento, as duas datas inclusive\n"
    "  --vencidos               somente os títulos vencidos antes de hoje\n"
    "  --titulo CÓDIGO          somente a duplicata deste código (COD_TITULO); pode ser repetida;\n"
    "                           sem ela, as duplicatas de todos os títulos ativos, duas por página\n"
    "\n"
    "Saída de relatorio: 0 PDF gravado, 1 \"Não há registro para Visualização!\", 2 argumentos\n"
    "inválidos, 3 outra falha.\n"
    "\n"
    "enviar usa a seção [FTP] de Quelvaris.ini (Servidor, Porta, Usuario, Pasta, Passivo) e a senha\n"
    "guardada no cofre de senhas do sistema (\"Lembrar senha\" no programa) ou, se definida, a da\n"
    "variável de ambiente QUELVARIS_FTP_SENHA. Escreve uma linha por arquivo.\n"
    "Saída: 0 todos enviados, 1 nada em Pendentes, 2 argumentos inválidos, 3 algum arquivo não foi\n"
    "enviado ou faltam as configurações.\n";

QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

// "quelvaris-cli: message" and the usage line on the error output; answers BadArguments.
int usageError(const QString& message, const char* usage = kUsage)
{
    err() << "quelvaris-cli: " << message << '\n' << usage << '\n';
    err().flush();
    return BadArguments;
}

std::optional<int> answerWithoutRunning(const QStringList& args)
{
    if (args.isEmpty())
        return usageError(QStringLiteral("informe um comando"));
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    const bool help = rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"));
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help") ||
        ((command == QLatin1String("gerar-remessa") || command == QLatin1String("relatorio")) && help)) {
        out() << kUsage << '\n' << kSendUsage << '\n' << kReportUsage << "\n\n" << kHelp;
        out().flush();
        return Done;
    }
    if (command == QLatin1String("enviar")) {
        if (help) {
            out() << kSendUsage << "\n\n" << kHelp;
            out().flush();
            return Done;
        }
        if (!rest.isEmpty()) {
            err() << "quelvaris-cli: opção desconhecida: " << rest.first() << '\n' << kSendUsage << '\n';
            err().flush();
            return BadArguments;
        }
    }
    return std::nullopt;
}

// Once the application object exists: names the application quelvaris-cli, installs the locale,
// reads the arguments (without the program) into args and answers what needs no command to run: no
// command, the help, and the arguments of enviar (it takes none). Empty when args.first() is a
// command to run.
std::optional<int> begin(QStringList& args)
{
    QCoreApplication::setApplicationName(QStringLiteral("quelvaris-cli"));
    Locale::installDefault();
    args = QCoreApplication::arguments().mid(1);
    return answerWithoutRunning(args);
}

// A workbook of an earlier installation becomes the store first, as when the program starts.
void importWorkbookIfNeeded()
{
    if (XlsImport::needed()) {
        const XlsImportResult r = XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
        out() << XlsImport::summary(r) << '\n';
        out().flush();
    }
}

// Runs one command; its failures are reported the same way.
int runReported(const std::function<int()>& command)
{
    try {
        const int rc = command();
        out().flush();
        return rc;
    } catch (const std::exception& e) {
        out().flush();
        err() << "quelvaris-cli: " << StoreMessages::userErrorText(e, Paths::storeFile()) << '\n';
    }
    err().flush();
    return Failed;
}

// ---- gerar-remessa: the selection window's search and generation ----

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
    Remittance::recoverStagedFiles(&dm.connection);

    Remittance remittance(&dm.connection);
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

// ---- enviar ----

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
    Query bills(&dm.connection);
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
                          Reports::DraweeStatusListing::All);
             return [pdf, status](DataModule& dm) {
                 Reports::DraweeStatusListing listing(&dm.connection, dm.parameters);
                 listing.status = Reports::DraweeStatusListing::Status(status);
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
             Reports::BillsListing::Filters f;
             f.type = Reports::BillsListing::Type(
                 o.choice(QStringLiteral("--tipo"),
                          {QStringLiteral("cheque"), QStringLiteral("duplicata"),
                           QStringLiteral("promissoria"), QStringLiteral("todos")},
                          Reports::BillsListing::AllTypes));
             o.range(QStringLiteral("--entrada-de"), QStringLiteral("--entrada-ate"), f.entryFrom, f.entryTo);
             o.range(QStringLiteral("--venc-de"), QStringLiteral("--venc-ate"), f.dueFrom, f.dueTo);
             f.overdueOnly = o.has(QStringLiteral("--vencidos"));
             return [pdf, f](DataModule& dm) {
                 Reports::BillsListing listing(&dm.connection, dm.parameters);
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

// ---- copiar-banco: the register of the file onto the server, or the server's into a new file ----

const char kCopyUsage[] = "Uso: quelvaris-cli copiar-banco [--para-arquivo ARQUIVO.db]";

int copyStore(const QStringList& args)
{
    QString file;
    if (args.size() == 2 && args.first() == QLatin1String("--para-arquivo"))
        file = args.at(1);
    else if (!args.isEmpty())
        return usageError(QStringLiteral("opção inválida: %1").arg(args.join(QLatin1Char(' '))), kCopyUsage);
    ServerSettings server = ServerSettings::read();
    if (!server.isServer())
        return usageError(
            QStringLiteral("o Quelvaris.ini não indica um servidor em [Banco] (Tipo=postgresql)"),
            kCopyUsage);
    server.password = qEnvironmentVariable(ServerSettings::kPasswordVariable);
    return runReported([&] {
        Connection serverStore;
        serverStore.openServer(server);
        Connection fileStore;
        StoreCopy::Totals totals;
        if (file.isEmpty()) {
            if (!QFileInfo::exists(Paths::storeFile()))
                throw AppError(QStringLiteral("O arquivo %1 não existe.")
                                   .arg(QDir::toNativeSeparators(Paths::storeFile())));
            fileStore.open(Paths::storeFile());
            totals = StoreCopy::copy(fileStore, serverStore);
        } else {
            const QString path = QFileInfo(file).absoluteFilePath();
            // Built beside its place and put there only when the copy is complete.
            const QString side = path + QStringLiteral(".copiando");
            QFile::remove(side);
            Connection::createStore(side);
            try {
                fileStore.open(side);
                totals = StoreCopy::copy(serverStore, fileStore);
                fileStore.close();
            } catch (...) {
                fileStore.close();
                QFile::remove(side);
                throw;
            }
            if (!WholeFile::placeNew(side, path)) {
                QFile::remove(side);
                throw AppError(QStringLiteral("O arquivo %1 já existe.").arg(QDir::toNativeSeparators(path)));
            }
        }
        out() << StoreCopy::describe(totals) << '\n';
        return 0;
    });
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
    if (command == QLatin1String("gerar-remessa")) {
        GenerationOptions options;
        const QString problem = parse(args.mid(1), options);
        if (!problem.isEmpty())
            return usageError(problem);
        return runReported([&] { return generate(options); });
    }
    if (command == QLatin1String("enviar"))
        return runReported(send);
    if (command == QLatin1String("relatorio"))
        return runReported([&] { return runReport(args.mid(1)); });
    if (command == QLatin1String("copiar-banco"))
        return copyStore(args.mid(1));
    return usageError(QStringLiteral("comando desconhecido: %1").arg(command));
}
