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
#include "reports/QrBoleto.h"
#include "reports/Report.h"
#include "store/Query.h"
#include "store/UDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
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
const char kUsageDuplicatas[] = "Uso: quelvaris-cli relatorio duplicatas --pdf ARQUIVO [--titulo CÓDIGO]...";

const char kHelp[] =
    "Comandos:\n"
    "  gerar-remessa   gera uma remessa com todos os títulos ativos do período de entrada\n"
    "  enviar          envia ao servidor FTP os arquivos de Pendentes e os move para Enviados\n"
    "  relatorio duplicatas\n"
    "                  grava em PDF as duplicatas dos títulos ativos, duas por página\n"
    "\n"
    "Opções de gerar-remessa:\n"
    "  --de DD/MM/AAAA          primeira data de entrada (obrigatória)\n"
    "  --ate DD/MM/AAAA         última data de entrada (obrigatória)\n"
    "  --sacado CPF_OU_CNPJ     somente os títulos deste CPF (11 dígitos) ou CNPJ (14 caracteres)\n"
    "  --modelo padrao|cnab     padrao: exportação XML em Pendentes (padrão); cnab: arquivo em Remessa\n"
    "\n"
    "Opções de relatorio duplicatas:\n"
    "  --pdf ARQUIVO            o arquivo PDF a gravar (obrigatória)\n"
    "  --titulo CÓDIGO          somente a duplicata deste código (COD_TITULO); pode ser repetida\n"
    "\n"
    "Saída: 0 remessa gerada, 1 nenhum título para enviar, 2 argumentos inválidos, 3 outra falha.\n"
    "Em relatorio: 0 arquivo gravado, 1 nenhuma duplicata para imprimir, 2 argumentos inválidos,\n"
    "3 outra falha.\n"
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
    QVector<SelectionRow> rows;
    remittance.search(o.criteria, rows);
    if (rows.isEmpty()) {
        out() << "Não Existe Títulos com os Dados Informados!\n";
        return NothingToSend;
    }
    const GenerationResult r = remittance.generate(rows, o.model);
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

struct DuplicatasOptions
{
    QString pdf;
    QStringList codes;
};

// Reads "--pdf FILE" and any number of "--titulo CODE", also as "--name=value".
QString parseDuplicatas(const QStringList& args, DuplicatasOptions& o)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString name = args.at(i);
        QString value;
        const qsizetype eq = name.indexOf(QLatin1Char('='));
        const bool inlineValue = name.startsWith(QLatin1String("--")) && eq > 0;
        if (inlineValue) {
            value = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (name != QLatin1String("--pdf") && name != QLatin1String("--titulo"))
            return QStringLiteral("opção desconhecida: %1").arg(args.at(i));
        if (!inlineValue) {
            if (i + 1 >= args.size())
                return QStringLiteral("falta o valor de %1").arg(name);
            value = args.at(++i);
        }
        if (name == QLatin1String("--pdf"))
            o.pdf = value;
        else if (!value.trimmed().isEmpty())
            o.codes << value.trimmed();
        else
            return QStringLiteral("falta o valor de --titulo");
    }
    if (o.pdf.isEmpty())
        return QStringLiteral("informe o arquivo PDF (--pdf)");
    return {};
}

// The duplicata forms of the active bills (or of the codes given), as the bill window prints them.
int printDuplicatas(const DuplicatasOptions& o)
{
    importWorkbookIfNeeded();
    TDTM dm;
    dm.openStore(Paths::storeFile());
    Query titulos(&dm.Conexao);
    titulos.setSql(QStringLiteral("SELECT * FROM TITULO"));
    titulos.setFilter(QStringLiteral("STATUS = 'A'"));
    titulos.setFiltered(true);
    titulos.open();

    // A code asked for by name must be an active duplicata: leaving it out silently would hide a typo.
    const int cod = titulos.fieldIndex(QStringLiteral("COD_TITULO"));
    const int tipo = titulos.fieldIndex(QStringLiteral("TIPO_TITULO"));
    const int num = titulos.fieldIndex(QStringLiteral("NUM_TITULO"));
    for (const QString& code : o.codes) {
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

    QrBoleto boleto(&dm, &titulos, o.codes);
    if (boleto.formCount() == 0) {
        out() << "Não há registro para Visualização!\n";
        return NothingToSend;
    }
    boleto.checkAmounts();
    Reports::WritePdf(boleto.report(), o.pdf);
    out() << boleto.formCount()
          << (boleto.formCount() == 1 ? " duplicata gravada em " : " duplicatas gravadas em ")
          << QDir::toNativeSeparators(QFileInfo(o.pdf).absoluteFilePath()) << '\n';
    return Generated;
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
        (command == QLatin1String("gerar-remessa") &&
         (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))))) {
        out() << kUsage << '\n' << kSendUsage << '\n' << kUsageDuplicatas << "\n\n" << kHelp;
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
    if (command == QLatin1String("relatorio")) {
        const QString report = rest.value(0);
        if (report == QLatin1String("duplicatas")) {
            if (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))) {
                out() << kUsageDuplicatas << "\n\n" << kHelp;
                return Generated;
            }
            DuplicatasOptions duplicatas;
            const QString problem = parseDuplicatas(rest.mid(1), duplicatas);
            if (!problem.isEmpty())
                return usageError(problem, kUsageDuplicatas);
            return runReported([&] { return printDuplicatas(duplicatas); });
        }
        return usageError(report.isEmpty() ? QStringLiteral("informe o relatório")
                                           : QStringLiteral("relatório desconhecido: %1").arg(report),
                          kUsageDuplicatas);
    }
    if (command != QLatin1String("gerar-remessa"))
        return usageError(QStringLiteral("comando desconhecido: %1").arg(command));

    Options options;
    const QString problem = parse(rest, options);
    if (!problem.isEmpty())
        return usageError(problem);

    return runReported([&] { return generate(options); });
}
