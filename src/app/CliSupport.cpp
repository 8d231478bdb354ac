/*
 * Implements the parts both command-line programs share: the usage and help texts, output and
 * error streams made once and reused, the option reader, and the wrappers around a command. A
 * caller runs begin() once the application object exists; when it answers a code the program ends
 * with it, otherwise args.first() names the command to run. The command runs inside runReported,
 * which turns any std::exception into one "quelvaris-cli:" line and the Failed code. ParsedOptions
 * throws ArgumentError, which the command's caller turns into a usage error.
 */
#include "app/CliSupport.h"

#include "core/Locale.h"
#include "core/Paths.h"
#include "core/StoreMessages.h"
#include "import/XlsImport.h"

#include <QCoreApplication>
#include <exception>

namespace Cli {

// The default usage line usageError prints.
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

namespace {

// Answers an exit code when the arguments need no command run, and nothing otherwise. "relatorio
// titulos -h" prints every usage line and the help and answers Done; "enviar x" answers
// BadArguments; "gerar-remessa --de 01/01/2026" answers nothing.
std::optional<int> answerWithoutRunning(const QStringList& args)
{
    if (args.isEmpty())
        return usageError(QStringLiteral("informe um comando"));
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    // The help option is looked for anywhere after the command, not only right after it.
    const bool help = rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"));
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help") ||
        ((command == QLatin1String("gerar-remessa") || command == QLatin1String("relatorio")) && help)) {
        out() << kUsage << '\n' << kSendUsage << '\n' << kReportUsage << "\n\n" << kHelp;
        out().flush();
        return Done;
    }
    // enviar takes no option, so any argument after it is refused here before anything is opened.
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
    // Unknown commands are left to the caller as well.
    return std::nullopt;
}

} // namespace

QTextStream& out()
{
    // A function-local static: made on the first call and shared by every caller, so pieces
    // written from different places stay in one buffered stream that needs the flushes seen
    // elsewhere.
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

int usageError(const QString& message, const char* usage)
{
    err() << "quelvaris-cli: " << message << '\n' << usage << '\n';
    err().flush();
    return BadArguments;
}

// Walks args once: "--de=01/01/2026" splits at the first '=', while "--de 01/01/2026" takes the
// next argument as the value.
ParsedOptions::ParsedOptions(const QStringList& args, const QStringList& valued, const QStringList& flags,
                             const QStringList& repeatable)
{
    // A following argument counts as an option only when its part before any '=' is a known name,
    // so a value such as "-5" is taken as a value.
    const auto isOption = [&](const QString& arg) {
        const QString name = arg.section(QLatin1Char('='), 0, 0);
        return valued.contains(name) || flags.contains(name);
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args.at(i);
        QString value;
        bool inlineValue = false;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        // An '=' counts only after a leading "--", so "-x=1" stays one unknown name.
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            inlineValue = true;
        }
        // A flag written with "=value" is refused as unknown unless the same name also takes a
        // value.
        if (!(flags.contains(name) && !inlineValue) && !valued.contains(name))
            throw ArgumentError{QStringLiteral("opção desconhecida: %1").arg(args.at(i))};
        // m_values also holds flags, so a flag given twice is refused as well unless it is
        // repeatable.
        if (m_values.contains(name) && !repeatable.contains(name))
            throw ArgumentError{QStringLiteral("opção repetida: %1").arg(name)};
        if (flags.contains(name) && !inlineValue) {
            // A flag goes into m_values only, with an empty value, so values() stays empty for it.
            m_values.insert(name, QString());
            continue;
        }
        if (!inlineValue) {
            // "--de --ate 31/01/2026": the next option is no value.
            if (i + 1 >= args.size() || isOption(args.at(i + 1)))
                throw ArgumentError{QStringLiteral("falta o valor de %1").arg(name)};
            value = args.at(++i);
        }
        // m_values keeps the last value; m_all keeps every one, in order.
        m_values.insert(name, value);
        m_all[name] << value;
    }
}

// An option given with an empty value, as "--pdf=", is refused like an absent one.
QString ParsedOptions::required(const QString& name) const
{
    if (!has(name) || value(name).isEmpty())
        throw ArgumentError{QStringLiteral("informe %1").arg(name)};
    return value(name);
}

int ParsedOptions::choice(const QString& name, const QStringList& choices, int byDefault) const
{
    if (!has(name))
        return byDefault;
    for (qsizetype i = 0; i < choices.size(); ++i)
        if (value(name).compare(choices.at(i), Qt::CaseInsensitive) == 0)
            return int(i);
    throw ArgumentError{QStringLiteral("valor desconhecido de %1: %2 (use %3)")
                            .arg(name, value(name), choices.join(QLatin1Char('|')))};
}

// An absent option gives an invalid QDate, which range() reads as "not given".
QDate ParsedOptions::date(const QString& name) const
{
    if (!has(name))
        return {};
    if (!Locale::isValidDate(value(name)))
        throw ArgumentError{QStringLiteral("data inválida em %1: %2").arg(name, value(name))};
    return Locale::parseDate(value(name));
}

// Both dates absent passes, leaving both invalid; the order of the two dates is not checked here.
void ParsedOptions::range(const QString& from, const QString& to, QDate& first, QDate& last) const
{
    first = date(from);
    last = date(to);
    if (first.isValid() != last.isValid())
        throw ArgumentError{QStringLiteral("informe %1 e %2 juntas").arg(from, to)};
}

// QCoreApplication::arguments() needs the application object, hence the rule that it exist first;
// mid(1) drops the program's own path.
std::optional<int> begin(QStringList& args)
{
    QCoreApplication::setApplicationName(QStringLiteral("quelvaris-cli"));
    Locale::installDefault();
    args = QCoreApplication::arguments().mid(1);
    return answerWithoutRunning(args);
}

void importWorkbookIfNeeded()
{
    if (XlsImport::needed()) {
        const XlsImportResult r = XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
        out() << XlsImport::summary(r) << '\n';
        out().flush();
    }
}

// Only std::exception is caught; output already written is flushed first so the error line comes
// after it.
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

} // namespace Cli
