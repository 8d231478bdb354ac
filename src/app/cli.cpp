// quelvaris-cli: the remittance generation without a window, on the store of the working directory
// and the folders beside the executable. It runs the selection window's search and generation.
#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "core/StoreMessages.h"
#include "import/XlsImport.h"
#include "remittance/Remittance.h"
#include "store/UDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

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

const char kHelp[] =
    "Comandos:\n"
    "  gerar-remessa   gera uma remessa com todos os títulos ativos do período de entrada\n"
    "\n"
    "Opções de gerar-remessa:\n"
    "  --de DD/MM/AAAA          primeira data de entrada (obrigatória)\n"
    "  --ate DD/MM/AAAA         última data de entrada (obrigatória)\n"
    "  --sacado CPF_OU_CNPJ     somente os títulos deste CPF (11 dígitos) ou CNPJ (14 caracteres)\n"
    "  --modelo padrao|cnab     padrao: exportação XML em Pendentes (padrão); cnab: arquivo em Remessa\n"
    "\n"
    "Saída: 0 remessa gerada, 1 nenhum título para enviar, 2 argumentos inválidos, 3 outra falha.\n";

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

int usageError(const QString& message)
{
    err() << "quelvaris-cli: " << message << '\n' << kUsage << '\n';
    err().flush();
    return BadArguments;
}

struct Options
{
    SearchCriteria criteria;
    RemittanceModel model = RemittanceModel::Padrao;
};

// Reads "--name value" and "--name=value"; answers an error text, empty when the options are good.
QString parse(const QStringList& args, Options& o)
{
    QString de;
    QString ate;
    QString modelo = QStringLiteral("padrao");
    bool haveDe = false;
    bool haveAte = false;
    QStringList seen;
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
        const QStringList known = {QStringLiteral("--de"), QStringLiteral("--ate"),
                                   QStringLiteral("--sacado"), QStringLiteral("--modelo")};
        if (!known.contains(name))
            return QStringLiteral("opção desconhecida: %1").arg(args.at(i));
        if (seen.contains(name))
            return QStringLiteral("opção repetida: %1").arg(name);
        seen << name;
        if (!inlineValue) {
            // "--de --ate 31/01/2026": the next option is no value.
            if (i + 1 >= args.size() || known.contains(args.at(i + 1).section(QLatin1Char('='), 0, 0)))
                return QStringLiteral("falta o valor de %1").arg(name);
            value = args.at(++i);
        }
        if (name == QLatin1String("--de")) {
            de = value;
            haveDe = true;
        } else if (name == QLatin1String("--ate")) {
            ate = value;
            haveAte = true;
        } else if (name == QLatin1String("--sacado")) {
            // Given, it names one drawee: an empty value is no drawee, not every one.
            if (value.trimmed().isEmpty())
                return QStringLiteral("informe o CPF ou CNPJ do sacado (--sacado)");
            o.criteria.drawee = value.toUpper(); // letters of a CNPJ are stored in capitals
        } else {
            modelo = value;
        }
    }
    if (!haveDe)
        return QStringLiteral("informe a data inicial (--de)");
    if (!haveAte)
        return QStringLiteral("informe a data final (--ate)");
    if (!Locale::isValidDate(de))
        return QStringLiteral("data inicial inválida: %1").arg(de);
    if (!Locale::isValidDate(ate))
        return QStringLiteral("data final inválida: %1").arg(ate);
    o.criteria.first = Locale::parseDate(de);
    o.criteria.last = Locale::parseDate(ate);
    if (modelo.compare(QLatin1String("padrao"), Qt::CaseInsensitive) == 0)
        o.model = RemittanceModel::Padrao;
    else if (modelo.compare(QLatin1String("cnab"), Qt::CaseInsensitive) == 0)
        o.model = RemittanceModel::Cnab;
    else
        return QStringLiteral("modelo desconhecido: %1 (use padrao ou cnab)").arg(modelo);
    try {
        const QString warning = Remittance::checkDraweeKey(o.criteria.drawee);
        if (!warning.isEmpty())
            return warning + QStringLiteral(": ") + o.criteria.drawee;
    } catch (const ConversionError&) {
        return QStringLiteral("CNPJ ou CPF Inválido: %1").arg(o.criteria.drawee);
    }
    return {};
}

int generate(const Options& o)
{
    // A workbook of an earlier installation becomes the store first, as when the program starts.
    if (XlsImport::needed()) {
        const XlsImportResult r = XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
        out() << XlsImport::summary(r) << '\n';
        out().flush();
    }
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

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quelvaris-cli"));
    Locale::installDefault();

    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usageError(QStringLiteral("informe um comando"));
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help") ||
        (command == QLatin1String("gerar-remessa") &&
         (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))))) {
        out() << kUsage << "\n\n" << kHelp;
        return Generated;
    }
    if (command != QLatin1String("gerar-remessa"))
        return usageError(QStringLiteral("comando desconhecido: %1").arg(command));

    Options options;
    const QString problem = parse(rest, options);
    if (!problem.isEmpty())
        return usageError(problem);

    try {
        const int rc = generate(options);
        out().flush();
        return rc;
    } catch (const std::exception& e) {
        out().flush();
        err() << "quelvaris-cli: " << UserErrorText(e, Paths::storeFile()) << '\n';
    }
    err().flush();
    return Failed;
}
