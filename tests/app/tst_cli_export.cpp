// quelvaris-cli exportar: the listings with the options of relatorio, written to .csv or .xlsx by
// the built executable, run from a copy beside a temporary set of folders.
#include "TestSupport.h"
#include "export/SheetReader.h"
#include "reports/ListingFixture.h"
#include "store/Connection.h"

#include <QProcess>
#include <QtTest>

using namespace ListingFixture;

namespace {
// Usage line that every refusal in refusesBadArguments must end stderr with, and that exportar
// --help must print on stdout.
const QString kExportUsage =
    QStringLiteral("Uso: quelvaris-cli exportar sacados|titulos --xlsx ARQUIVO|--csv ARQUIVO [opções] "
                   "(as de relatorio sacados|titulos)");
}

// Each test slot gets a new Workspace in init and drops it in cleanup, so no store or exported
// file from one test is seen by the next.
class TestCliExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;

    using Result = TestSupport::CliResult;

    // Runs the copy installed by init with the environment TestSupport::environmentWithoutDisplay
    // builds for this workspace, and returns its exit code and both output streams.
    Result run(const QStringList& args)
    {
        return TestSupport::runCommandLine(*ws, args, TestSupport::environmentWithoutDisplay(*ws));
    }

    // Writes the store the CLI reads. ANA keeps the default status and BIA gets "I", which
    // --status inativo later selects. Bills A1 (cheque, entered 01/06), A2 (duplicata, 10/06) and
    // A3 (promissory note, 20/06) give the date filters something to cut.
    void fill()
    {
        Connection c;
        c.open(ws->workFile("Quelvaris.db"));
        drawee(c, "1", "ANA", "12345678909");
        drawee(c, "2", "BIA", "01222333000181", "I");
        bill(c, "1", "A1", "CH", "01/06/2024", "14/06/2024", "100,10", "12345678909");
        bill(c, "2", "A2", "DP", "10/06/2024", "15/06/2024", "2000", "01222333000181");
        bill(c, "3", "A3", "NP", "20/06/2024", "30/06/2024", "0,05", "12345678909");
    }

    // Returns an empty array when the file cannot be opened, so a missing export fails the
    // comparison instead of stopping the test.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        QVERIFY(TestSupport::installCommandLine(*ws));
    }
    void cleanup() { ws.reset(); }

    // The entry range 05/06 to 30/06/2024 leaves out A1 (entered 01/06) and keeps A2 and A3, hence
    // "2 linhas". The file is expected to start with the UTF-8 byte order mark, separate fields
    // with ';' and end rows with CRLF. Amounts get two decimals after a comma ("2000" becomes
    // "2000,00") and type codes are spelled out.
    void csvOfBillsWithFilters()
    {
        fill();
        const QString file = ws->workFile("titulos.csv");
        const Result r = run({"exportar", "titulos", "--csv", file, "--entrada-de", "05/06/2024",
                              "--entrada-ate", "30/06/2024"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out,
                 QStringLiteral("Arquivo gravado em %1 (2 linhas)\n").arg(QDir::toNativeSeparators(file)));
        QCOMPARE(readAll(file), QByteArray("\xEF\xBB\xBF"
                                           "Número;Tipo;Data Entrada;Vencimento;Sacado;Valor\r\n"
                                           "A2;Duplicata;10/06/2024;15/06/2024;BIA;2000,00\r\n"
                                           "A3;Nota Promissória;20/06/2024;30/06/2024;ANA;0,05\r\n"));
    }

    void xlsxOfDraweesByStatus()
    {
        fill();
        const QString file = ws->workFile("sacados.xlsx");
        // Only BIA is inactive, so the sheet holds the bold header row and one data row. The
        // Cpf/Cnpj cell is a string, which keeps the leading zero of 01222333000181.
        const Result r = run({"exportar", "sacados", "--status", "inativo", "--xlsx", file});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(
            SheetReader::read(file),
            QStringLiteral("Planilha1 A2\n"
                           "str:'Código':General:bold|str:'Nome':General:bold|str:'Cpf/Cnpj':General:bold\n"
                           "str:'2':General|str:'BIA':General|str:'01222333000181':General\n"
                           "A wide\nB wide\nC wide\n"));
    }

    // No cheque falls due in January 2030, so the run exits 1, prints the notice on stdout and
    // creates no file.
    void nothingToExport()
    {
        fill();
        const QString file = ws->workFile("nada.csv");
        const Result r = run({"exportar", "titulos", "--csv", file, "--tipo", "cheque", "--venc-de",
                              "01/01/2030", "--venc-ate", "02/01/2030"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QStringLiteral("Não há registro para Visualização!\n"));
        QVERIFY(!QFile::exists(file));
    }

    // An empty message marks rows whose exact error text is not pinned; for those rows only the
    // trailing usage line is checked.
    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no list") << QStringList{"exportar"} << "informe a lista (sacados ou titulos)";
        QTest::newRow("unknown list")
            << QStringList{"exportar", "duplicatas", "--csv", "a.csv"} << "lista desconhecida: duplicatas";
        QTest::newRow("no file") << QStringList{"exportar", "sacados", "--status", "ativo"}
                                 << "informe o arquivo (--xlsx ou --csv)";
        QTest::newRow("two files") << QStringList{"exportar", "sacados", "--csv", "a.csv", "--xlsx", "a.xlsx"}
                                   << "informe só um arquivo (--xlsx ou --csv)";
        QTest::newRow("file without name")
            << QStringList{"exportar", "sacados", "--xlsx"} << "falta o valor de --xlsx";
        QTest::newRow("pdf is relatorio's")
            << QStringList{"exportar", "sacados", "--pdf", "a.pdf"} << "opção desconhecida: --pdf";
        QTest::newRow("bad status") << QStringList{"exportar", "sacados", "--csv", "a.csv", "--status", "x"}
                                    << QString();
        QTest::newRow("half a range")
            << QStringList{"exportar", "titulos", "--csv", "a.csv", "--venc-de", "01/01/2024"} << QString();
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = run(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.endsWith(kExportUsage + QLatin1Char('\n')), qPrintable(r.err));
        // Where a message is given, stderr must be exactly the prefixed message followed by the
        // usage line.
        if (!message.isEmpty())
            QCOMPARE(r.err, QStringLiteral("quelvaris-cli: %1\n%2\n").arg(message, kExportUsage));
        // No refused run may leave a.csv in the work folder.
        QVERIFY(!QFile::exists(ws->workFile("a.csv")));
    }

    // The folder falta does not exist, so writing fails with exit 3. Only the start of stderr is
    // compared, which leaves the system's reason after the path free.
    void unwritableFileFails()
    {
        fill();
        const QString file = ws->workFile("falta/titulos.xlsx");
        const Result r = run({"exportar", "titulos", "--xlsx", file});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.startsWith(QStringLiteral("quelvaris-cli: Não foi possível gravar o arquivo %1")
                                      .arg(QDir::toNativeSeparators(file))),
                 qPrintable(r.err));
    }

    void helpNamesExport()
    {
        const Result r = run({"exportar", "--help"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(kExportUsage));
    }
};

QTEST_MAIN(TestCliExport)
#include "tst_cli_export.moc"
