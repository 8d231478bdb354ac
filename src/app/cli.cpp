// quelvaris-cli: the remittance generation without a window, on the store of the working directory
// and the folders beside the executable. It runs the selection window's search and generation, and
// the transfer window's sending of the pending files, and writes the printed forms to PDF files
// through the same layouts as the preview.
#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "core/StoreMessages.h"
#include "import/XlsImport.h"
#include "net/PasswordStore.h"
#include "remittance/FileTransfer.h"
#include "remittance/Remittance.h"
#include "reports/Listings.h"
#include "reports/QrBoleto.h"
#include "reports/Report.h"
#include "store/Query.h"
#include "store/UDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <functional>
#include <memory>

namespace {

enum ExitCode
{
    Generated = 0,
    NothingToSend = 1,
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

int usageError(const QString& message, const char* usage = kUsage)
{
    err() << "quelvaris-cli: " << message << '\n' << usage << '\n';
    err().flush();
    return BadArguments;
}

struct ArgumentError
{
    QString message;
};

// Options of a command: "--name value", "--name=value" and flags without a value.
class ParsedOptions
{
public:
    // Reads args against the names that take a value and the flags; throws ArgumentError. An option
    // given twice is refused unless it is repeatable (each value kept, in order).
    ParsedOptions(const QStringList& args, const QStringList& valued, const QStringList& flags,
                  const QStringList& repeatable = {})
    {
        const auto isOption = [&](const QString& arg) {
            const QString name = arg.section(QLatin1Char('='), 0, 0);
            return valued.contains(name) || flags.contains(name);
        };
        for (qsizetype i = 0; i < args.size(); ++i) {
            QString name = args.at(i);
            QString value;
            bool inlineValue = false;
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (name.startsWith(QLatin1String("--")) && eq > 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
                inlineValue = true;
            }
            if (!(flags.contains(name) && !inlineValue) && !valued.contains(name))
                throw ArgumentError{QStringLiteral("opção desconhecida: %1").arg(args.at(i))};
            if (m_values.contains(name) && !repeatable.contains(name))
                throw ArgumentError{QStringLiteral("opção repetida: %1").arg(name)};
            if (flags.contains(name) && !inlineValue) {
                m_values.insert(name, QString());
                continue;
            }
            if (!inlineValue) {
                // "--de --ate 31/01/2026": the next option is no value.
                if (i + 1 >= args.size() || isOption(args.at(i + 1)))
                    throw ArgumentError{QStringLiteral("falta o valor de %1").arg(name)};
                value = args.at(++i);
            }
            m_values.insert(name, value);
            m_all[name] << value;
        }
    }
    bool has(const QString& name) const { return m_values.contains(name); }
    QString value(const QString& name) const { return m_values.value(name); }
    // Every value of an option given more than once, in order.
    QStringList values(const QString& name) const { return m_all.value(name); }
    QString required(const QString& name) const
    {
        if (!has(name) || value(name).isEmpty())
            throw ArgumentError{QStringLiteral("informe %1").arg(name)};
        return value(name);
    }
    // One of choices (any case), or the default when the option is absent.
    int choice(const QString& name, const QStringList& choices, int byDefault) const
    {
        if (!has(name))
            return byDefault;
        for (qsizetype i = 0; i < choices.size(); ++i)
            if (value(name).compare(choices.at(i), Qt::CaseInsensitive) == 0)
                return int(i);
        throw ArgumentError{QStringLiteral("valor desconhecido de %1: %2 (use %3)")
                                .arg(name, value(name), choices.join(QLatin1Char('|')))};
    }
    QDate date(const QString& name) const
    {
        if (!has(name))
            return {};
        if (!Locale::isValidDate(value(name)))
            throw ArgumentError{QStringLiteral("data inválida em %1: %2").arg(name, value(name))};
        return Locale::parseDate(value(name));
    }
    // Both dates of a range, or neither.
    void range(const QString& from, const QString& to, QDate& first, QDate& last) const
    {
        first = date(from);
        last = date(to);
        if (first.isValid() != last.isValid())
            throw ArgumentError{QStringLiteral("informe %1 e %2 juntas").arg(from, to)};
    }

private:
    QHash<QString, QString> m_values; // the last value of each option
    QHash<QString, QStringList> m_all;
};

struct Options
{
    SearchCriteria criteria;
    RemittanceModel model = RemittanceModel::Padrao;
};

// Answers an error text, empty when the options are good.
QString parse(const QStringList& args, Options& o)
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
        const QString de = p.value(QStringLiteral("--de"));
        const QString ate = p.value(QStringLiteral("--ate"));
        if (!Locale::isValidDate(de))
            return QStringLiteral("data inicial inválida: %1").arg(de);
        if (!Locale::isValidDate(ate))
            return QStringLiteral("data final inválida: %1").arg(ate);
        o.criteria.first = Locale::parseDate(de);
        o.criteria.last = Locale::parseDate(ate);
        if (p.has(QStringLiteral("--sacado"))) {
            // Given, it names one drawee: an empty value is no drawee, not every one.
            const QString sacado = p.value(QStringLiteral("--sacado"));
            if (sacado.trimmed().isEmpty())
                return QStringLiteral("informe o CPF ou CNPJ do sacado (--sacado)");
            o.criteria.drawee = sacado.toUpper(); // letters of a CNPJ are stored in capitals
        }
        const QString modelo = p.has(QStringLiteral("--modelo")) ? p.value(QStringLiteral("--modelo"))
                                                                 : QStringLiteral("padrao");
        if (modelo.compare(QLatin1String("padrao"), Qt::CaseInsensitive) == 0)
            o.model = RemittanceModel::Padrao;
        else if (modelo.compare(QLatin1String("cnab"), Qt::CaseInsensitive) == 0)
            o.model = RemittanceModel::Cnab;
        else
            return QStringLiteral("modelo desconhecido: %1 (use padrao ou cnab)").arg(modelo);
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

// A workbook of an earlier installation becomes the store first, as when the program starts.
void importWorkbookIfNeeded()
{
    if (XlsImport::needed()) {
        const XlsImportResult r = XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
        out() << XlsImport::summary(r) << '\n';
        out().flush();
    }
}

int generate(const Options& o)
{
    importWorkbookIfNeeded();
    TDTM dm;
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
        return NothingToSend;
    }
    const GenerationResult r = remittance.generateBills(bills, o.model);
    if (!r.withoutDrawee.isEmpty())
        out() << "Títulos sem Sacado cadastrado não foram incluídos: "
              << r.withoutDrawee.join(QStringLiteral(", ")) << '\n';
    if (r.number.isEmpty()) {
        out() << "Não Existe Títulos para Gerar Arquivo!\n";
        return NothingToSend;
    }
    out() << r.summary() << '\n';
    return Generated;
}

// The transfer window's sending, with a line per file instead of messages.
int send()
{
    // The folder the main window makes at start-up.
    QDir().mkpath(Paths::enviadosDir());
    const QStringList names = FileTransfer::pendingFiles(Paths::pendentesDir());
    if (names.isEmpty()) {
        out() << "Nenhum arquivo em Pendentes.\n";
        return NothingToSend;
    }
    FtpSettings settings = FtpSettings::read(Paths::iniFile());
    if (!settings.complete()) {
        err() << "quelvaris-cli: informe Servidor e Usuario na seção [FTP] de "
              << QDir::toNativeSeparators(Paths::iniFile()) << '\n';
        return Failed;
    }
    const QByteArray fromEnvironment = qgetenv("QUELVARIS_FTP_SENHA");
    if (!fromEnvironment.isEmpty()) {
        settings.password = QString::fromUtf8(fromEnvironment);
    } else {
        const PasswordStore::Lookup stored =
            PasswordStore::instance().read(PasswordStore::accountFor(settings));
        if (!stored.password) {
            err() << "quelvaris-cli: nenhuma senha do FTP guardada para "
                  << PasswordStore::accountFor(settings)
                  << (stored.available ? QString()
                                       : QStringLiteral(" (") + stored.error + QStringLiteral(")"))
                  << "; marque \"Lembrar senha\" no programa ou defina QUELVARIS_FTP_SENHA\n";
            return Failed;
        }
        settings.password = *stored.password;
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
    return result.left == 0 ? Generated : Failed;
}

// ---- relatorio: the listings and the duplicatas written to a PDF file through the windows' code ----

// The store as the program opens it at start-up: a workbook of an earlier installation is imported
// first.
void openStore(TDTM& dm)
{
    importWorkbookIfNeeded();
    dm.openStore(Paths::storeFile());
}

// The run of the windows' "Imprimir", with a PDF file in place of the preview.
int writeListing(Reports::ListingReport& listing, const QString& caption, const QString& pdf)
{
    listing.setTitle(caption);
    listing.open();
    if (listing.isEmpty()) {
        listing.close();
        out() << "Não há registro para Visualização!\n";
        return NothingToSend;
    }
    listing.check();
    const QString warning = listing.prepare();
    if (!warning.isEmpty()) {
        err() << "quelvaris-cli: aviso: " << warning << '\n';
        err().flush();
    }
    const int pages = Reports::WritePdf(listing.report, pdf);
    listing.close();
    out() << "Relatório gravado em " << QDir::toNativeSeparators(pdf) << " (" << pages
          << (pages == 1 ? " página)\n" : " páginas)\n");
    return Generated;
}

// The duplicata forms of the active bills (or of the codes given), as the bill window prints them.
int writeDuplicatas(TDTM& dm, const QString& pdf, const QStringList& codes)
{
    Query titulos(&dm.Conexao);
    titulos.setSql(QStringLiteral("SELECT * FROM TITULO"));
    titulos.setFilter(QStringLiteral("STATUS = 'A'"));
    titulos.setFiltered(true);
    titulos.open();

    // A code asked for by name must be an active duplicata: leaving it out silently would hide a typo.
    const int cod = titulos.fieldIndex(QStringLiteral("COD_TITULO"));
    const int tipo = titulos.fieldIndex(QStringLiteral("TIPO_TITULO"));
    const int num = titulos.fieldIndex(QStringLiteral("NUM_TITULO"));
    for (const QString& code : codes) {
        int row = -1;
        for (int r = 0; r < titulos.recordCount() && row < 0; ++r)
            if (titulos.value(r, cod).trimmed() == code)
                row = r;
        if (row < 0)
            throw AppError(QStringLiteral("não há título ativo com o código %1").arg(code));
        if (titulos.value(row, tipo) != QLatin1String("DP"))
            throw AppError(QStringLiteral("o título %1 (código %2) não é uma Duplicata")
                               .arg(titulos.value(row, num).trimmed(), code));
    }

    QrBoleto boleto(&dm, &titulos, codes);
    if (boleto.formCount() == 0) {
        out() << "Não há registro para Visualização!\n";
        return NothingToSend;
    }
    boleto.checkAmounts();
    const QString warning = boleto.prepare();
    if (!warning.isEmpty()) {
        err() << "quelvaris-cli: aviso: " << warning << '\n';
        err().flush();
    }
    const int pages = Reports::WritePdf(boleto.report(), pdf);
    out() << "Relatório gravado em " << QDir::toNativeSeparators(pdf) << " (" << boleto.formCount()
          << (boleto.formCount() == 1 ? " duplicata, " : " duplicatas, ") << pages
          << (pages == 1 ? " página)\n" : " páginas)\n");
    return Generated;
}

struct ReportCommand
{
    QString name;
    QStringList valued;     // options that take a value
    QStringList flags;      // options without a value
    QStringList repeatable; // options that may be given more than once
    // Checks the options (throwing ArgumentError) and answers the work to do with the open store.
    std::function<std::function<int(TDTM&)>(const ParsedOptions&)> prepare;
};

// The reports the command line writes; a new report is one more entry.
const QList<ReportCommand>& reportCommands()
{
    static const QList<ReportCommand> commands = {
        {QStringLiteral("sacados"),
         {QStringLiteral("--pdf"), QStringLiteral("--status")},
         {},
         {},
         [](const ParsedOptions& o) -> std::function<int(TDTM&)> {
             const QString pdf = o.required(QStringLiteral("--pdf"));
             const int status =
                 o.choice(QStringLiteral("--status"),
                          {QStringLiteral("ativo"), QStringLiteral("inativo"), QStringLiteral("todos")},
                          Reports::StatusSacadoListing::Todos);
             return [pdf, status](TDTM& dm) {
                 Reports::StatusSacadoListing l(&dm.Conexao, dm.qyParametros);
                 l.status = Reports::StatusSacadoListing::Status(status);
                 return writeListing(l, QStringLiteral("Sacados por Status"), pdf);
             };
         }},
        {QStringLiteral("titulos"),
         {QStringLiteral("--pdf"), QStringLiteral("--tipo"), QStringLiteral("--entrada-de"),
          QStringLiteral("--entrada-ate"), QStringLiteral("--venc-de"), QStringLiteral("--venc-ate")},
         {QStringLiteral("--vencidos")},
         {},
         [](const ParsedOptions& o) -> std::function<int(TDTM&)> {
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
             return [pdf, f](TDTM& dm) {
                 Reports::TitulosListing l(&dm.Conexao, dm.qyParametros);
                 l.filters = f;
                 return writeListing(l, QStringLiteral("Títulos"), pdf);
             };
         }},
        {QStringLiteral("duplicatas"),
         {QStringLiteral("--pdf"), QStringLiteral("--titulo")},
         {},
         {QStringLiteral("--titulo")},
         [](const ParsedOptions& o) -> std::function<int(TDTM&)> {
             const QString pdf = o.required(QStringLiteral("--pdf"));
             QStringList codes;
             for (const QString& code : o.values(QStringLiteral("--titulo"))) {
                 if (code.trimmed().isEmpty())
                     throw ArgumentError{QStringLiteral("falta o valor de --titulo")};
                 codes << code.trimmed();
             }
             return [pdf, codes](TDTM& dm) { return writeDuplicatas(dm, pdf, codes); };
         }},
    };
    return commands;
}

int reportUsageError(const QString& message)
{
    err() << "quelvaris-cli: " << message << '\n' << kReportUsage << '\n';
    err().flush();
    return BadArguments;
}

int runReport(const QStringList& args)
{
    if (args.isEmpty())
        return reportUsageError(QStringLiteral("informe o relatório"));
    const ReportCommand* command = nullptr;
    for (const ReportCommand& c : reportCommands())
        if (c.name == args.first())
            command = &c;
    if (!command)
        return reportUsageError(QStringLiteral("relatório desconhecido: %1").arg(args.first()));
    std::function<int(TDTM&)> work;
    try {
        work = command->prepare(
            ParsedOptions(args.mid(1), command->valued, command->flags, command->repeatable));
    } catch (const ArgumentError& e) {
        return reportUsageError(e.message);
    }
    TDTM dm;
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

// Runs one command; its failures are reported the same way.
int runReported(const std::function<int()>& command)
{
    try {
        const int rc = command();
        out().flush();
        return rc;
    } catch (const std::exception& e) {
        out().flush();
        err() << "quelvaris-cli: " << UserErrorText(e, Paths::storeFile()) << '\n';
    }
    err().flush();
    return Failed;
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
    QCoreApplication::setApplicationName(QStringLiteral("quelvaris-cli"));
    Locale::installDefault();

    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usageError(QStringLiteral("informe um comando"));
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help") ||
        ((command == QLatin1String("gerar-remessa") || command == QLatin1String("relatorio")) &&
         (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))))) {
        out() << kUsage << '\n' << kSendUsage << '\n' << kReportUsage << "\n\n" << kHelp;
        return Generated;
    }
    if (command == QLatin1String("enviar")) {
        if (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))) {
            out() << kSendUsage << "\n\n" << kHelp;
            return Generated;
        }
        if (!rest.isEmpty()) {
            err() << "quelvaris-cli: opção desconhecida: " << rest.first() << '\n' << kSendUsage << '\n';
            return BadArguments;
        }
        return runReported(send);
    }
    if (command == QLatin1String("relatorio"))
        return runReported([&] { return runReport(rest); });
    if (command != QLatin1String("gerar-remessa"))
        return usageError(QStringLiteral("comando desconhecido: %1").arg(command));

    Options options;
    const QString problem = parse(rest, options);
    if (!problem.isEmpty())
        return usageError(problem);

    return runReported([&] { return generate(options); });
}
