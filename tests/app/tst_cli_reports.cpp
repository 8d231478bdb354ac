// quelvaris-cli relatorio: the listings written to PDF by the built executable, run from a copy
// beside a temporary set of folders.
#include "TestSupport.h"
#include "core/Locale.h"
#include "reports/ListingFixture.h"
#include "reports/PdfText.h"
#include "store/Connection.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QtTest>

using namespace ListingFixture;

namespace {
// Usage line that ends every refusal on stderr; it is also appended to the exit-2 messages of
// duplicatasThatCannotBeWritten.
const QString kReportUsage = QStringLiteral(
    "Uso: quelvaris-cli relatorio sacados|titulos|duplicatas --pdf ARQUIVO [opções] (veja --help)");
}

// Each test slot gets a new Workspace. Tests that need data call fill or write bills themselves
// before running the CLI.
class TestCliReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;

    using Result = TestSupport::CliResult;

    // Runs the installed copy with the environment TestSupport::environmentWithoutDisplay builds
    // for this workspace.
    Result run(const QStringList& args)
    {
        return TestSupport::runCommandLine(*ws, args, TestSupport::environmentWithoutDisplay(*ws));
    }

    // Sets the company name and an alphanumeric CNPJ for the page header, which prints it as
    // 12.ABC.345/01DE-35. Ana keeps the default status and Bia gets "I", the only one --status
    // inativo lists. A1 is a cheque, A2, A4 and A5 are duplicatas and A3 is a promissory note; all
    // but A2 are drawn on Ana.
    void fill()
    {
        Connection c;
        TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
        c.exec(QStringLiteral(
            "UPDATE PARAMETROS SET NOME_EMPRESA = 'Empresa Teste', CNPJ_EMPRESA = '12ABC34501DE35'"));
        drawee(c, "1", "Ana", "12345678909");
        drawee(c, "2", "Bia", "11222333000181", "I");
        bill(c, "1", "A1", "CH", "01/06/2024", "14/06/2024", "100,10", "12345678909");
        bill(c, "2", "A2", "DP", "10/06/2024", "15/06/2024", "200", "11222333000181");
        bill(c, "3", "A3", "NP", "20/06/2024", "30/06/2024", "0,05", "12345678909");
        // Far in the past and the future, so "--vencidos" does not depend on today's date.
        bill(c, "4", "A4", "DP", "01/01/2000", "01/02/2000", "1", "12345678909");
        bill(c, "5", "A5", "DP", "01/01/2000", "01/02/2999", "2", "12345678909");
    }

    // Bill numbers / drawee codes printed at the left of the detail rows.
    static QStringList firstColumn(const QVector<PdfText::Page>& pages)
    {
        // Keeps lines whose top lies below 42.4 (the sum in the condition) and whose left edge is
        // within 0.5 of 7.1, skipping the "Total" label. The result keeps the page and line order
        // PdfText returns.
        QStringList out;
        for (const PdfText::Page& p : pages)
            for (const PdfText::Line& l : p.lines)
                if (l.yMin() > 3 + 28 + 5.8 + 6.1 - 0.5 && qAbs(l.xMin() - 7.1) < 0.5 && l.text() != "Total")
                    out << l.text();
        return out;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        // Checks that the executable at the build-time path QUELVARIS_CLI exists, naming the path
        // on failure, before a copy is installed in the workspace.
        const QString built = QStringLiteral(QUELVARIS_CLI);
        QVERIFY2(QFile::exists(built), qPrintable(built));
        QVERIFY(TestSupport::installCommandLine(*ws));
    }
    void cleanup() { ws.reset(); }

    // The top-level --help and a subcommand's --help or -h must each list every report option.
    void helpListsTheReports_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("relatorio titulos --help") << QStringList{"relatorio", "titulos", "--help"};
        QTest::newRow("relatorio sacados -h") << QStringList{"relatorio", "sacados", "-h"};
    }
    void helpListsTheReports()
    {
        QFETCH(QStringList, args);
        const Result r = run(args);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        for (const char* option :
             {"relatorio sacados --pdf ARQUIVO [--status ativo|inativo|todos]",
              "relatorio titulos --pdf ARQUIVO [--tipo cheque|duplicata|promissoria|todos]",
              "[--entrada-de DD/MM/AAAA --entrada-ate DD/MM/AAAA]",
              "[--venc-de DD/MM/AAAA --venc-ate DD/MM/AAAA] [--vencidos]",
              "relatorio duplicatas --pdf ARQUIVO [--titulo CÓDIGO]..."})
            QVERIFY2(r.out.contains(QString::fromUtf8(option)), option);
    }

    // Both "--opt value" and "--opt=value" forms appear. 31/02/2024 is no date, a range needs both
    // bounds and a start after its end is refused. --vencidos belongs to titulos only and --tipo
    // to the listings only, and "--titulo=" counts as a missing value.
    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no report") << QStringList{"relatorio"} << "informe o relatório";
        QTest::newRow("unknown report")
            << QStringList{"relatorio", "boletos", "--pdf", "a.pdf"} << "relatório desconhecido: boletos";
        QTest::newRow("no pdf") << QStringList{"relatorio", "sacados"} << "informe --pdf";
        QTest::newRow("unknown status")
            << QStringList{"relatorio", "sacados", "--pdf", "a.pdf", "--status", "e"}
            << "valor desconhecido de --status: e (use ativo|inativo|todos)";
        QTest::newRow("unknown type")
            << QStringList{"relatorio", "titulos", "--pdf", "a.pdf", "--tipo", "boleto"}
            << "valor desconhecido de --tipo: boleto (use cheque|duplicata|promissoria|todos)";
        QTest::newRow("bad date") << QStringList{"relatorio",  "titulos",    "--pdf=a.pdf", "--venc-de",
                                                 "31/02/2024", "--venc-ate", "01/03/2024"}
                                  << "data inválida em --venc-de: 31/02/2024";
        QTest::newRow("one bound only")
            << QStringList{"relatorio", "titulos", "--pdf", "a.pdf", "--entrada-de", "01/03/2024"}
            << "informe --entrada-de e --entrada-ate juntas";
        QTest::newRow("entry range reversed")
            << QStringList{"relatorio",    "titulos",    "--pdf",         "a.pdf",
                           "--entrada-de", "02/01/2024", "--entrada-ate", "01/01/2024"}
            << "a data inicial (02/01/2024) é posterior à final (01/01/2024)";
        QTest::newRow("due range reversed") << QStringList{"relatorio",
                                                           "titulos",
                                                           "--pdf",
                                                           "a.pdf",
                                                           "--venc-de=01/01/2025",
                                                           "--venc-ate=31/12/2024"}
                                            << "a data inicial (01/01/2025) é posterior à final (31/12/2024)";
        QTest::newRow("option of the other report")
            << QStringList{"relatorio", "sacados", "--pdf", "a.pdf", "--vencidos"}
            << "opção desconhecida: --vencidos";
        QTest::newRow("value missing")
            << QStringList{"relatorio", "titulos", "--pdf"} << "falta o valor de --pdf";
        QTest::newRow("duplicatas without pdf")
            << QStringList{"relatorio", "duplicatas", "--titulo", "2"} << "informe --pdf";
        QTest::newRow("duplicatas with an empty code")
            << QStringList{"relatorio", "duplicatas", "--pdf", "a.pdf", "--titulo="}
            << "falta o valor de --titulo";
        QTest::newRow("option of a listing for duplicatas")
            << QStringList{"relatorio", "duplicatas", "--pdf", "a.pdf", "--tipo", "cheque"}
            << "opção desconhecida: --tipo";
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = run(args);
        // Every refusal exits 2 with exactly the message and usage on stderr, before any store is
        // created and without writing a.pdf.
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, "quelvaris-cli: " + message + "\n" + kReportUsage + "\n");
        QVERIFY(!ws->storeExists());
        QVERIFY(!QFile::exists(ws->workFile("a.pdf")));
    }

    // Expected detail rows for each filter, with both range bounds counted: entry 01/06 to 10/06
    // keeps A1 and A2, and due 14/06 to 15/06 keeps A1 (due 14/06) and A2 (due 15/06). --vencidos
    // with DUPLICATA, accepted in capitals, keeps A2 and A4, which are past due, and drops A5, due
    // in 2999.
    void writesTheBillsReport_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("all") << QStringList{} << QStringList{"A1", "A2", "A3", "A4", "A5"};
        QTest::newRow("duplicatas") << QStringList{"--tipo", "duplicata"} << QStringList{"A2", "A4", "A5"};
        QTest::newRow("entry range") << QStringList{"--entrada-de", "01/06/2024", "--entrada-ate",
                                                    "10/06/2024"}
                                     << QStringList{"A1", "A2"};
        QTest::newRow("due range") << QStringList{"--venc-de=14/06/2024", "--venc-ate=15/06/2024"}
                                   << QStringList{"A1", "A2"};
        QTest::newRow("nothing in the range")
            << QStringList{"--tipo", "cheque", "--entrada-de", "01/01/2030", "--entrada-ate", "31/12/2030"}
            << QStringList{};
        QTest::newRow("overdue duplicatas")
            << QStringList{"--vencidos", "--tipo", "DUPLICATA"} << QStringList{"A2", "A4"};
    }
    void writesTheBillsReport()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, numbers);
        fill();
        const QString pdf = ws->workFile("titulos.pdf");
        const Result r = run(QStringList{"relatorio", "titulos", "--pdf", pdf} + options);
        // An empty expectation means the filter matches nothing: exit 1, the notice on stdout and
        // no PDF.
        if (numbers.isEmpty()) {
            QCOMPARE(r.code, 1);
            QCOMPARE(r.out, QStringLiteral("Não há registro para Visualização!\n"));
            QVERIFY(!QFile::exists(pdf));
            return;
        }
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        // Every non-empty case fits on one page, and the header must show the company name with
        // the CNPJ formatted.
        QCOMPARE(r.out, "Relatório gravado em " + QDir::toNativeSeparators(pdf) + " (1 página)\n");
        const auto pages = PdfText::read(pdf);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(firstColumn(pages), numbers);
        const QStringList t = pages[0].texts();
        QVERIFY(t.contains("Títulos"));
        QVERIFY2(t.contains("Empresa Teste - 12.ABC.345/01DE-35"), qPrintable(t.join('|')));
    }

    // --status inativo lists only Bia, code 2, under the title "Sacados por Status".
    void writesTheDraweesReport()
    {
        fill();
        const QString pdf = ws->workFile("sacados.pdf");
        const Result r = run({"relatorio", "sacados", "--pdf", pdf, "--status", "inativo"});
        QCOMPARE(r.code, 0);
        const auto pages = PdfText::read(pdf);
        QCOMPARE(firstColumn(pages), QStringList{"2"});
        QVERIFY(pages[0].texts().contains("Sacados por Status"));
        QVERIFY(pages[0].texts().contains("Bia"));
    }

    // An amount of "abc" makes the listing fail with exit 3, with a message naming the value, the
    // bill number and its code, and no PDF is left.
    void amountThatIsNoNumberFails()
    {
        fill();
        {
            Connection c;
            TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
            bill(c, "9", "Z9", "DP", "01/06/2024", "01/07/2024", "abc", "12345678909");
        }
        const QString pdf = ws->workFile("titulos.pdf");
        const Result r = run({"relatorio", "titulos", "--pdf", pdf});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err,
                 QStringLiteral("quelvaris-cli: O valor \"abc\" do título Z9 (código 9) não é um número.\n"));
        QVERIFY(!QFile::exists(pdf));
    }

    // What went wrong in Portuguese first, the system's text after it.
    void unwritableFileFails_data()
    {
        QTest::addColumn<QString>("pdf");
        QTest::addColumn<QString>("reason");
        // %1: the working folder.
        QTest::newRow("no such folder")
            << "nao/existe.pdf"
            << "a pasta %1" + QDir::separator() + "nao não existe.\nNo such file or directory";
        QTest::newRow("a folder") << "."
                                  << "o caminho é uma pasta; informe o nome de um arquivo.\n"
                                     "Filename refers to a directory";
    }
    void unwritableFileFails()
    {
        QFETCH(QString, pdf);
        QFETCH(QString, reason);
        fill();
        // "." stands for the work folder itself, so the PDF path names a directory.
        const QString path = pdf == "." ? ws->workDir() : ws->workFile(pdf);
        const Result r = run({"relatorio", "sacados", "--pdf", path});
        QCOMPARE(r.code, 3);
        // The reason's %1 is filled with the native work folder, giving "a pasta <work
        // folder><separator>nao não existe." with the system's text on the next line.
        QCOMPARE(r.err, "quelvaris-cli: Não foi possível gravar o PDF em " + QDir::toNativeSeparators(path) +
                            ": " + reason.arg(QDir::toNativeSeparators(ws->workDir())) + "\n");
    }

    // The warning in Portuguese and the reader's text as its detail, and nothing else: the lines
    // the image plugins write (libpng's, libjpeg's) stay off the console.
    void unreadableLogoWarnsAndWrites_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        // Encodes a valid 64×64 blue image in the given format in memory. The rows cut its bytes
        // to 80 (PNG) or 300 (JPEG) to get truncated files.
        const auto encoded = [](const char* format) {
            QImage image(64, 64, QImage::Format_RGB32);
            image.fill(Qt::blue);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, format);
            return bytes;
        };
        const QString damaged =
            QStringLiteral("o arquivo está danificado ou não é uma imagem. Use uma imagem JPEG, PNG ou BMP.");
        // Files that are no image at all and cut-short images expect the damaged-file text; text
        // saved under a .jpg name expects the unknown-format text.
        QTest::newRow("no image at all") << "logo.bmp" << QByteArray("BM nada") << damaged;
        QTest::newRow("text named as a picture")
            << "logo.jpg" << QByteArray("isto não é uma imagem")
            << "o formato do arquivo não é de uma imagem conhecida. Use uma imagem JPEG, PNG ou BMP.";
        QTest::newRow("PNG cut short") << "logo.png" << encoded("PNG").left(80) << damaged;
        QTest::newRow("JPEG cut short") << "logo.jpg" << encoded("JPEG").left(300) << damaged;
    }
    void unreadableLogoWarnsAndWrites()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        fill();
        // The logo goes in the application folder and is named in its Quelvaris.ini through
        // logoSetting, so the CLI tries to load it.
        const QString logo = ws->appFile(name);
        QFile f(logo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        logoSetting(ws->appFile("Quelvaris.ini"), logo);
        // A reader in the test process confirms the file is unreadable and supplies the
        // errorString the CLI must print as the warning's second line.
        QImageReader reader(logo);
        QVERIFY(reader.read().isNull());
        const QString pdf = ws->workFile("sacados.pdf");
        const Result r = run({"relatorio", "sacados", "--pdf", pdf});
        // The warning does not stop the report: the run exits 0 and writes a one-page PDF.
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, "quelvaris-cli: aviso: Não foi possível carregar a imagem '" +
                            QDir::toNativeSeparators(logo) + "': " + why + "\n" + reader.errorString() +
                            "\n");
        QCOMPARE(PdfText::read(pdf).size(), 1);
    }

    // Duplicata forms: those of the active duplicatas in the list's order, the cheque and the
    // promissory note left out, two to a page.
    void writesTheDuplicatas()
    {
        fill();
        const QString pdf = ws->workFile("duplicatas.pdf");
        const Result r = run({"relatorio", "duplicatas", "--pdf", pdf});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 "Relatório gravado em " + QDir::toNativeSeparators(pdf) + " (3 duplicatas, 2 páginas)\n");
        const auto pages = PdfText::read(pdf);
        // Three duplicatas at two per page give two pages. Words of two characters starting with
        // 'A' pick out the bill numbers in page order. Page one must carry today's date, the 200
        // of A2 in words and the company CNPJ as formatted.
        QCOMPARE(pages.size(), 2);
        QStringList numbers;
        for (const PdfText::Page& p : pages)
            for (const PdfText::Word& w : p.words())
                if (w.text.size() == 2 && w.text.startsWith('A'))
                    numbers << w.text;
        QCOMPARE(numbers, (QStringList{"A2", "A4", "A5"}));
        QVERIFY(pages[0].word(Locale::formatDate(QDate::currentDate())));
        QVERIFY(pages[0].texts().join(' ').contains("duzentos Reais"));
        QVERIFY(pages[0].word("12.ABC.345/01DE-35"));
    }

    void writesTheDuplicatasOfTheCodesGiven()
    {
        fill();
        const QString pdf = ws->workFile("escolhidas.pdf");
        // The codes are given as 5 then 2, in both option forms. A2 still sits above A5, so the
        // forms follow the list order rather than the argument order, and A4, which was not asked
        // for, is absent.
        const Result r = run({"relatorio", "duplicatas", "--titulo", "5", "--pdf=" + pdf, "--titulo=2"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 "Relatório gravado em " + QDir::toNativeSeparators(pdf) + " (2 duplicatas, 1 página)\n");
        const auto pages = PdfText::read(pdf);
        QCOMPARE(pages.size(), 1);
        const PdfText::Word* a2 = pages[0].word("A2");
        const PdfText::Word* a5 = pages[0].word("A5");
        QVERIFY(a2 && a5);
        QVERIFY(a2->yMin < a5->yMin);
        QVERIFY(!pages[0].word("A4"));
    }

    // A code that names no active duplicata is a bad argument (exit 2, with the usage line); an
    // amount without words or a due date that is no date stops the run (exit 3). No file either way.
    void duplicatasThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Only the exit-2 rows carry the usage line after their message.
        const QString usage = QStringLiteral("\n") + kReportUsage;
        QTest::newRow("a cheque") << "1" << 2 << "o título A1 (código 1) não é uma Duplicata" + usage;
        // Code 9 names no bill and code 7 a bill written with "I"; both are reported alike as no
        // active bill.
        QTest::newRow("no such bill") << "9" << 2 << "não há título ativo com o código 9" + usage;
        QTest::newRow("deleted bill") << "7" << 2 << "não há título ativo com o código 7" + usage;
        QTest::newRow("amount not a number")
            << "6" << 3 << "O valor \"1,2,3\" do título A6 (código 6) não é um número.";
        QTest::newRow("due date not a date")
            << "8" << 3 << "Título A8 (código 8): '31/02/2024' não é uma data válida";
        // An empty due date gets the same invalid-date message, with '' as the value.
        QTest::newRow("no due date") << "10" << 3 << "Título A10 (código 10): '' não é uma data válida";
    }
    void duplicatasThatCannotBeWritten()
    {
        QFETCH(QString, code);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        fill();
        {
            Connection c;
            TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
            // Extra bills for the rows: A6 with an amount of "1,2,3", A7 given "I", A8 due
            // 31/02/2024 and A10 with no due date.
            bill(c, "6", "A6", "DP", "01/06/2024", "01/07/2024", "1,2,3", "12345678909");
            bill(c, "7", "A7", "DP", "01/06/2024", "01/07/2024", "7", "12345678909", "I");
            bill(c, "8", "A8", "DP", "01/06/2024", "31/02/2024", "8", "12345678909");
            bill(c, "10", "A10", "DP", "01/06/2024", "", "10", "12345678909");
        }
        const QString pdf = ws->workFile("duplicatas.pdf");
        const Result r = run({"relatorio", "duplicatas", "--pdf", pdf, "--titulo", code});
        // Stdout stays empty for every row. Stderr is the prefixed message alone, and the usage
        // line is already part of the message where it is expected.
        QCOMPARE(r.code, exitCode);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, "quelvaris-cli: " + message + "\n");
        QVERIFY(!QFile::exists(pdf));
    }

    // Without fill, the store holds one promissory note and no duplicata. The run must exit 1 with
    // the notice on stdout, nothing on stderr and no PDF.
    void noDuplicataToPrint()
    {
        {
            Connection c;
            TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
            bill(c, "1", "A1", "NP", "01/06/2024", "01/07/2024", "10", "12345678909");
        }
        const QString pdf = ws->workFile("duplicatas.pdf");
        const Result r = run({"relatorio", "duplicatas", "--pdf", pdf});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString("Não há registro para Visualização!\n"));
        QCOMPARE(r.err, QString());
        QVERIFY(!QFile::exists(pdf));
    }
};

QTEST_GUILESS_MAIN(TestCliReports)
#include "tst_cli_reports.moc"
