// quelvaris-cli: the remittance generation (gerar-remessa), the sending of the pending files
// (enviar) and the printed forms written to PDF files (relatorio), without a window, on the files the
// window program uses (Paths). Each command runs the code of the window that does the same work, and
// speaks in lines of text and an exit code.
#include "app/CommandLineOptions.h"
#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "core/StoreMessages.h"
#include "export/ListingTable.h"
#include "import/XlsImport.h"
#include "nfe/NfeImport.h"
#include "remittance/Remittance.h"
#include "reports/DuplicataForm.h"
#include "reports/Listings.h"
#include "reports/Report.h"
#include "store/Backup.h"
#include "store/DataModule.h"
#include "store/Query.h"
#include "store/ServerSettings.h"
#include "store/StoreCopy.h"
#include "transfer/FileTransfer.h"
#include "transfer/FtpPassword.h"
#include "transfer/TransferLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSet>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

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

const char kSendUsage[] = "Uso: quelvaris-cli enviar [--aceitar-fingerprint FP]";
const char kBackupUsage[] = "Uso: quelvaris-cli backup\n     quelvaris-cli restaurar ARQUIVO";
const char kReportUsage[] =
    "Uso: quelvaris-cli relatorio sacados|titulos|duplicatas --pdf ARQUIVO [opções] (veja --help)";

const char kNfeUsage[] = "Uso: quelvaris-cli importar-nfe [--simular] [--reativar] CAMINHO...";
const char kExportUsage[] =
    "Uso: quelvaris-cli exportar sacados|titulos --xlsx ARQUIVO|--csv ARQUIVO [opções] "
    "(as de relatorio sacados|titulos)";

const char kHelp[] =
    "Comandos:\n"
    "  gerar-remessa   gera uma remessa com todos os títulos ativos do período de entrada\n"
    "  enviar          envia ao servidor FTP os arquivos de Pendentes e os move para Enviados\n"
    "  relatorio       grava em PDF um relatório (sacados, titulos) ou as duplicatas\n"
    "  importar-nfe    cadastra sacados e duplicatas a partir dos XML de NF-e autorizadas\n"
    "  exportar        grava em planilha (.xlsx) ou CSV a lista de sacados ou de títulos\n"
    "  backup          grava agora a cópia de segurança do dia em Backup, ao lado do banco de dados\n"
    "  restaurar ARQUIVO   põe a cópia ARQUIVO no lugar do banco de dados; o banco atual é guardado\n"
    "                  em Backup como Quelvaris-antes-da-restauracao-AAAA-MM-DD-HHMMSS.db\n"
    "                  (saída: 0 feito, 2 argumentos inválidos, 3 outra falha)\n"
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
    "Uso: quelvaris-cli exportar sacados|titulos --xlsx ARQUIVO|--csv ARQUIVO [opções de relatorio]\n"
    "  grava em planilha (.xlsx) ou CSV (ponto e vírgula, UTF-8) as linhas do relatório com seus filtros.\n"
    "Saída de exportar: 0 arquivo gravado, 1 \"Não há registro para Visualização!\", 2 argumentos\n"
    "inválidos, 3 outra falha.\n"
    "\n"
    "enviar usa a seção [FTP] de Quelvaris.ini (Servidor, Porta, Usuario, Pasta, Passivo) e a senha\n"
    "guardada no cofre de senhas do sistema (\"Lembrar senha\" no programa) ou, se definida, a da\n"
    "variável de ambiente QUELVARIS_FTP_SENHA. Escreve uma linha por arquivo e o total.\n"
    "Um certificado (ftps) ou chave de servidor (sftp) ainda não aceito nunca é aceito sozinho:\n"
    "  --aceitar-fingerprint FP  aceita e guarda a impressão digital FP, como ela foi mostrada\n"
    "Saída: 0 todos enviados e movidos para Enviados, 1 nada em Pendentes, 2 argumentos inválidos,\n"
    "3 algum arquivo não foi enviado, outra transferência em andamento ou faltam as configurações.\n"
    "\n"
    "Uso: quelvaris-cli importar-nfe [--simular] [--reativar] CAMINHO...\n"
    "  CAMINHO                  arquivos XML, pastas (lidas com as subpastas) ou arquivos .zip\n"
    "  --simular                somente lista o que seria importado\n"
    "  --reativar               reativa os sacados inativos das NF-e (sem ela, essas NF-e ficam fora)\n"
    "Lista cada arquivo com o resultado e importa, numa só transação, todas as NF-e sem aviso.\n"
    "Saída: 0 NF-e importadas, 1 nenhuma NF-e a importar, 2 argumentos inválidos, 3 outra falha.\n";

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
        ((command == QLatin1String("gerar-remessa") || command == QLatin1String("relatorio") ||
          command == QLatin1String("importar-nfe") || command == QLatin1String("exportar")) &&
         help)) {
        out() << kUsage << '\n'
              << kSendUsage << '\n'
              << kReportUsage << '\n'
              << kNfeUsage << '\n'
              << kExportUsage << '\n'
              << kBackupUsage << "\n\n"
              << kHelp;
        out().flush();
        return Done;
    }
    if (command == QLatin1String("enviar")) {
        if (help) {
            out() << kSendUsage << "\n\n" << kHelp;
            out().flush();
            return Done;
        }
        const bool accepting = rest.value(0) == QLatin1String("--aceitar-fingerprint");
        if (accepting && (rest.size() < 2 || rest.at(1).trimmed().isEmpty()))
            return usageError(QStringLiteral("informe a impressão digital depois de --aceitar-fingerprint"),
                              kSendUsage);
        if (!rest.isEmpty() && (!accepting || rest.size() > 2)) {
            err() << "quelvaris-cli: opção desconhecida: " << rest.value(accepting ? 2 : 0) << '\n'
                  << kSendUsage << '\n';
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
        if (const QString reversed = Locale::reversedRangeError(o.criteria.first, o.criteria.last);
            !reversed.isEmpty())
            return reversed;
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

// The transfer window's sending, with a line per file and the total instead of messages.
// acceptedFingerprint: the certificate or host key the user accepts on this run ("" for none).
int send(const QString& acceptedFingerprint)
{
    // Before anything is listed: the files of a transfer in progress are not this one's.
    TransferLock lock;
    if (!lock.tryLock()) {
        err() << "quelvaris-cli: "
              << (lock.error().isEmpty()
                      ? TransferLock::kBusy
                      : QStringLiteral("não foi possível usar a trava de transferência: ") + lock.error())
              << '\n';
        return Failed;
    }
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
    if (!acceptedFingerprint.isEmpty())
        settings.certificate = acceptedFingerprint.trimmed();
    const FtpPassword::Resolution password = FtpPassword::resolve(settings);
    if (!password.found()) {
        err() << "quelvaris-cli: " << password.missing << '\n';
        return Failed;
    }

    QSet<QString> reported;
    int sent = 0;
    FileTransfer::Events events;
    events.fileDone = [&](const QString& name, FileTransfer::Outcome outcome, const QString& detail) {
        reported.insert(name);
        const QString line = QString(detail).replace(QLatin1Char('\n'), QLatin1Char(' '));
        switch (outcome) {
        case FileTransfer::Outcome::Sent:
            ++sent;
            out() << "Enviado: " << name << '\n';
            break;
        case FileTransfer::Outcome::SentNotMoved:
            out() << "Enviado, mas não movido para Enviados: " << name << " (" << line << ")\n";
            break;
        case FileTransfer::Outcome::Failed:
            out() << "Não enviado: " << name << ": " << line << '\n';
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
    out() << "Total: " << sent << " de " << names.size()
          << " arquivo(s) enviado(s) e movido(s) para Enviados";
    if (result.left > 0)
        out() << "; " << result.left << " continua(m) em Pendentes";
    out() << ".\n";
    out().flush();
    if (!result.untrustedFingerprint.isEmpty()) {
        err() << "quelvaris-cli: " << result.trustSentence << '\n'
              << "Para aceitar, confirme em \"Enviar Arquivos\" no programa ou execute: quelvaris-cli enviar "
                 "--aceitar-fingerprint "
              << result.untrustedFingerprint << '\n';
    } else if (!acceptedFingerprint.isEmpty() && result.connected) {
        // The server showed the fingerprint the user gave: it is kept for the next runs.
        FtpSettings::writeCertificate(Paths::iniFile(), settings.certificate);
    }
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

// Set by exportar: the listing goes to a spreadsheet of this format instead of a PDF.
std::optional<Export::Format> sheetFormat;

// Reading the logo: an image library (libpng) writes its complaint about a damaged file straight to
// the error output, past Qt's message handler. It goes nowhere meanwhile; the command says what
// happened in its own Portuguese line.
QString readingTheLogo(const std::function<QString()>& prepare)
{
#ifdef Q_OS_UNIX
    err().flush();
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0)
        ::dup2(null, STDERR_FILENO);
    if (null >= 0)
        ::close(null);
    const auto restore = qScopeGuard([saved] {
        std::fflush(stderr);
        if (saved >= 0) {
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    });
#endif
    return prepare();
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
    if (sheetFormat) {
        const Export::ListingTable table(listing);
        Export::write(pdf, table, *sheetFormat);
        listing.close();
        out() << "Arquivo gravado em " << QDir::toNativeSeparators(pdf) << " (" << table.rowCount()
              << (table.rowCount() == 1 ? " linha)\n" : " linhas)\n");
        return Done;
    }
    warn(readingTheLogo([&] { return listing.prepare(); }));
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
        // A code that names no active duplicata is a bad argument, like a mistyped option.
        if (row < 0)
            return usageError(QStringLiteral("não há título ativo com o código %1").arg(code), kReportUsage);
        if (bills.value(row, typeColumn) != QLatin1String("DP"))
            return usageError(QStringLiteral("o título %1 (código %2) não é uma Duplicata")
                                  .arg(bills.value(row, numberColumn).trimmed(), code),
                              kReportUsage);
    }

    DuplicataForm form(&dm, &bills, codes);
    if (form.formCount() == 0) {
        out() << "Não há registro para Visualização!\n";
        return NothingToDo;
    }
    form.check();
    warn(readingTheLogo([&] { return form.prepare(); }));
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

// ---- backup, restaurar ----

int backupNow()
{
    if (!QFileInfo(Paths::storeFile()).isFile()) {
        err() << "quelvaris-cli: não há banco de dados em " << QDir::toNativeSeparators(Paths::storeFile())
              << '\n';
        return Failed;
    }
    const QString copy = Backup::take(Paths::storeFile());
    for (const Backup::Copy& c : Backup::list(Paths::storeFile()))
        if (c.path == copy)
            out() << "Cópia de segurança gravada em " << QDir::toNativeSeparators(copy) << " (" << c.drawees
                  << " sacados, " << c.bills << " títulos)\n";
    return Done;
}

// The command itself is the confirmation the window asks for.
int restoreCopy(const QString& copy)
{
    const QString kept = Backup::restore(Paths::storeFile(), QFileInfo(copy).absoluteFilePath());
    out() << "Cópia " << QDir::toNativeSeparators(copy) << " restaurada em "
          << QDir::toNativeSeparators(Paths::storeFile()) << ".\n";
    if (!kept.isEmpty())
        out() << "O banco de dados anterior foi guardado em " << QDir::toNativeSeparators(kept) << ".\n";
    return Done;
}

// backup and restaurar copy the store file: with the register on a server they would copy or
// replace a file nobody reads, so they say where the register is and how to copy it instead.
std::optional<int> refuseOnServer(const QString& how)
{
    const ServerSettings server = ServerSettings::read();
    if (!server.isServer())
        return std::nullopt;
    err() << "quelvaris-cli: o banco de dados está no servidor " << server.describe()
          << " ([Banco] do Quelvaris.ini): " << how << '\n';
    err().flush();
    return Failed;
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
        StoreCopy::Totals totals;
        if (file.isEmpty()) {
            if (QFileInfo(Paths::storeFile()).isFile()) {
                try {
                    Backup::take(Paths::storeFile());
                } catch (const std::exception& e) {
                    warn(errorText(e));
                }
            }
            totals = StoreCopy::fileToServer(Paths::storeFile(), server);
        } else {
            totals = StoreCopy::serverToFile(server, file);
        }
        out() << StoreCopy::describe(totals) << '\n';
        return 0;
    });
}

QtMessageHandler previousHandler = nullptr;

// Qt's own notes (the runtime folder it picks without a desktop session, an image plugin's complaint
// about a damaged logo) are in English and say nothing the command does not say itself in its
// Portuguese lines, so they stay out of the tool's error output.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

// The copy of the store file taken before an import or a copy of the register; a copy that fails
// is said and the work goes on, as in the window.
void backupBeforeChange(const DataModule& dm)
{
    if (dm.connection.isServer() || !QFileInfo(Paths::storeFile()).isFile())
        return;
    try {
        Backup::take(Paths::storeFile());
    } catch (const std::exception& e) {
        warn(errorText(e));
    }
}

// ---- importar-nfe: the window's list and import, every NF-e without a warning ticked ----

int importInvoices(const QStringList& paths, bool simulate, bool reactivate)
{
    DataModule dm;
    openStore(dm);
    NfeImport::Plan plan = NfeImport::build(dm, paths);
    for (NfeImport::Entry& e : plan.entries)
        if (reactivate && e.result == NfeImport::Entry::Result::Import &&
            e.draweeState == NfeImport::DraweeState::Reactivate && e.warning.isEmpty())
            e.ticked = true;
    out() << NfeImport::columnCaptions().join(QStringLiteral(" | ")) << '\n';
    bool anyTicked = false;
    for (const NfeImport::Entry& e : std::as_const(plan.entries)) {
        out() << NfeImport::columns(e).join(QStringLiteral(" | ")) << '\n';
        anyTicked = anyTicked || (e.result == NfeImport::Entry::Result::Import && e.ticked);
    }
    out() << plan.totals() << '\n';
    if (!anyTicked) {
        out() << "Nenhuma NF-e a importar.\n";
        return NothingToDo;
    }
    if (simulate) {
        out() << "Simulação: nada foi gravado.\n";
        return Done;
    }
    backupBeforeChange(dm);
    out() << NfeImport::registerTicked(dm, plan).text() << '\n';
    return Done;
}

int runNfeImport(const QStringList& args)
{
    bool simulate = false;
    bool reactivate = false;
    QStringList paths;
    for (const QString& a : args) {
        if (a == QLatin1String("--simular"))
            simulate = true;
        else if (a == QLatin1String("--reativar"))
            reactivate = true;
        else if (a.startsWith(QLatin1String("--")))
            return usageError(QStringLiteral("opção desconhecida: %1").arg(a), kNfeUsage);
        else if (!QFileInfo::exists(a))
            return usageError(QStringLiteral("arquivo ou pasta não encontrado: %1").arg(a), kNfeUsage);
        else
            paths << a;
    }
    if (paths.isEmpty())
        return usageError(QStringLiteral("informe os arquivos, pastas ou .zip das NF-e"), kNfeUsage);
    return runReported([&] { return importInvoices(paths, simulate, reactivate); });
}

// exportar: the listings of relatorio sacados|titulos, with their options, to .xlsx or .csv.
int runExport(const QStringList& args)
{
    if (args.isEmpty() ||
        (args.first() != QLatin1String("sacados") && args.first() != QLatin1String("titulos")))
        return usageError(args.isEmpty() ? QStringLiteral("informe a lista (sacados ou titulos)")
                                         : QStringLiteral("lista desconhecida: %1").arg(args.first()),
                          kExportUsage);
    // The file option stands where relatorio takes --pdf; relatorio's own reading checks the rest.
    QStringList rest;
    QString file;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool xlsx = a == QLatin1String("--xlsx");
        if (xlsx || a == QLatin1String("--csv")) {
            if (sheetFormat)
                return usageError(QStringLiteral("informe só um arquivo (--xlsx ou --csv)"), kExportUsage);
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty() ||
                args.at(i + 1).startsWith(QLatin1String("--")))
                return usageError(QStringLiteral("falta o valor de %1").arg(a), kExportUsage);
            sheetFormat = xlsx ? Export::Format::Xlsx : Export::Format::Csv;
            file = args.at(++i);
            rest << QStringLiteral("--pdf") << file;
        } else if (a == QLatin1String("--pdf")) {
            return usageError(QStringLiteral("opção desconhecida: %1").arg(a), kExportUsage);
        } else {
            rest << a;
        }
    }
    if (!sheetFormat)
        return usageError(QStringLiteral("informe o arquivo (--xlsx ou --csv)"), kExportUsage);
    const ReportCommand* command = nullptr;
    for (const ReportCommand& c : reportCommands())
        if (c.name == args.first())
            command = &c;
    std::function<int(DataModule&)> work;
    try {
        work = command->prepare(ParsedOptions(rest, command->valued, command->flags, command->repeatable));
    } catch (const ArgumentError& e) {
        return usageError(e.message, kExportUsage);
    }
    DataModule dm;
    openStore(dm);
    return work(dm);
}

} // namespace

int main(int argc, char* argv[])
{
    // Reports draw text, which needs the font system of a GUI application; without a display the
    // offscreen platform serves.
    const bool drawing =
        argc > 1 && (qstrcmp(argv[1], "relatorio") == 0 || qstrcmp(argv[1], "exportar") == 0);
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
    // An installed copy keeps its data in the user's folder, made on the first run.
    if (const QString problem = Paths::prepare(); !problem.isEmpty()) {
        err() << "quelvaris-cli: " << problem << '\n';
        err().flush();
        return Failed;
    }
    const QString command = args.first();
    if (command == QLatin1String("gerar-remessa")) {
        GenerationOptions options;
        const QString problem = parse(args.mid(1), options);
        if (!problem.isEmpty())
            return usageError(problem);
        return runReported([&] { return generate(options); });
    }
    if (command == QLatin1String("enviar"))
        return runReported([&] { return send(args.value(2)); });
    if (command == QLatin1String("relatorio"))
        return runReported([&] { return runReport(args.mid(1)); });
    if (command == QLatin1String("importar-nfe"))
        return runNfeImport(args.mid(1));
    if (command == QLatin1String("exportar"))
        return runReported([&] { return runExport(args.mid(1)); });
    if (command == QLatin1String("backup")) {
        if (args.size() > 1)
            return usageError(QStringLiteral("opção desconhecida: %1").arg(args.at(1)), kBackupUsage);
        if (const auto refused =
                refuseOnServer(QStringLiteral("copie-o com quelvaris-cli copiar-banco --para-arquivo "
                                              "ARQUIVO.db ou com o pg_dump do servidor")))
            return *refused;
        return runReported(backupNow);
    }
    if (command == QLatin1String("restaurar")) {
        if (args.size() != 2 || args.at(1).startsWith(QLatin1String("--")))
            return usageError(QStringLiteral("informe o arquivo da cópia a restaurar"), kBackupUsage);
        if (!QFileInfo(args.at(1)).isFile())
            return usageError(QStringLiteral("o arquivo %1 não existe").arg(args.at(1)), kBackupUsage);
        if (const auto refused =
                refuseOnServer(QStringLiteral("para levar a cópia a ele, ponha-a como Quelvaris.db na pasta "
                                              "de trabalho e use quelvaris-cli "
                                              "copiar-banco com um banco vazio em [Banco]")))
            return *refused;
        return runReported([&] { return restoreCopy(args.at(1)); });
    }
    if (command == QLatin1String("copiar-banco"))
        return copyStore(args.mid(1));
    return usageError(QStringLiteral("comando desconhecido: %1").arg(command));
}
