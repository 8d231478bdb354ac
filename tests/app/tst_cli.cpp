// quelvaris-cli: runs the built executable from a copy beside a temporary set of folders.
#include "TestSupport.h"
#include "core/Locale.h"
#include "remittance/RemittanceFixture.h"
#include "reports/PdfText.h"
#include "store/Connection.h"

#include <QProcess>
#include <QtTest>

using namespace RemittanceFixture;

namespace {
const QString kUsage =
    "Uso: quelvaris-cli gerar-remessa --de DD/MM/AAAA --ate DD/MM/AAAA [--sacado CPF_OU_CNPJ] "
    "[--modelo padrao|cnab]";
const QString kUsageDuplicatas = "Uso: quelvaris-cli relatorio duplicatas --pdf ARQUIVO [--titulo CÓDIGO]...";
} // namespace

class TstCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;

    struct Result
    {
        int code = -1;
        QString out;
        QString err;
    };

    // The folders the tool writes into sit beside the executable: it runs from the workspace's
    // application folder, in its working folder.
    Result run(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(ws->workDir());
        p.start(ws->appFile("quelvaris-cli"), args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            return {};
        }
        Result r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    void store(const std::function<void(Connection&)>& fill)
    {
        Connection c;
        c.open(ws->workFile("Quelvaris.db"));
        fill(c);
    }
    QStringList statuses()
    {
        Connection c;
        c.open(ws->workFile("Quelvaris.db"));
        return billStatuses(c);
    }
    static void twoDraweesThreeBills(Connection& c)
    {
        company(c, "11222333000181");
        drawee(c, "1", "ANA COSTA", "12345678909");
        drawee(c, "2", "BETO LTDA", "11222333000181");
        bill(c, "1", "10", "01/03/2024", "12345678909");
        bill(c, "2", "20", "15/03/2024", "11222333000181");
        bill(c, "3", "30", "01/04/2024", "11222333000181");
    }
    static void placeFixture(const QString& fixture, const QString& target)
    {
        QFile::remove(target);
        QVERIFY(QFile::copy(QStringLiteral(QUELVARIS_TEST_DATA "/") + fixture, target));
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        const QString built = QStringLiteral(QUELVARIS_CLI);
        QVERIFY2(QFile::exists(built), qPrintable(built));
        QVERIFY(QFile::copy(built, ws->appFile("quelvaris-cli")));
    }
    void cleanup() { ws.reset(); }

    void printsItsHelp_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h") << QStringList{"-h"};
        QTest::newRow("gerar-remessa --help") << QStringList{"gerar-remessa", "--help"};
    }
    void printsItsHelp()
    {
        QFETCH(QStringList, args);
        const Result r = run(args);
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(kUsage + "\n"), qPrintable(r.out));
        QVERIFY(r.out.contains("  gerar-remessa   "));
        QVERIFY(r.out.contains("--modelo padrao|cnab"));
        QCOMPARE(r.err, QString());
        QVERIFY(!QFile::exists(ws->workFile("Quelvaris.db")));
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << "informe um comando";
        QTest::newRow("unknown command")
            << QStringList{"gerar", "--de", "01/03/2024"} << "comando desconhecido: gerar";
        QTest::newRow("no last date")
            << QStringList{"gerar-remessa", "--de", "01/03/2024"} << "informe a data final (--ate)";
        QTest::newRow("no first date")
            << QStringList{"gerar-remessa", "--ate", "01/03/2024"} << "informe a data inicial (--de)";
        QTest::newRow("a date that does not exist")
            << QStringList{"gerar-remessa", "--de", "31/02/2024", "--ate", "01/03/2024"}
            << "data inicial inválida: 31/02/2024";
        QTest::newRow("a date in another form")
            << QStringList{"gerar-remessa", "--de", "01/03/2024", "--ate", "2024-03-31"}
            << "data final inválida: 2024-03-31";
        QTest::newRow("unknown model")
            << QStringList{"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024", "--modelo", "xml"}
            << "modelo desconhecido: xml (use padrao ou cnab)";
        QTest::newRow("invalid CPF") << QStringList{"gerar-remessa", "--de",     "01/03/2024", "--ate",
                                                    "31/03/2024",    "--sacado", "12345678900"}
                                     << "CPF Inválido: 12345678900";
        QTest::newRow("number of neither length")
            << QStringList{"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024", "--sacado", "123"}
            << "CNPJ ou CPF Inválido: 123";
        QTest::newRow("unknown option")
            << QStringList{"gerar-remessa", "--de", "01/03/2024", "--tudo"} << "opção desconhecida: --tudo";
        QTest::newRow("option without value")
            << QStringList{"gerar-remessa", "--ate", "31/03/2024", "--de"} << "falta o valor de --de";
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = run(args);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, "quelvaris-cli: " + message + "\n" + kUsage + "\n");
        QCOMPARE(r.out, QString());
        QVERIFY(!QFile::exists(ws->workFile("Quelvaris.db")));
    }

    void generatesARemittance_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("standard by default") << QStringList{} << "Pendentes/11222333000181_1.xml"
                                             << "2 títulos" << QStringList{"1:E", "2:E", "3:A"};
        QTest::newRow("padrao") << QStringList{"--modelo", "padrao"} << "Pendentes/11222333000181_1.xml"
                                << "2 títulos" << QStringList{"1:E", "2:E", "3:A"};
        QTest::newRow("cnab, option=value")
            << QStringList{"--modelo=cnab"} << "Remessa/Remessa11222333000181_1.rem"
            << "2 títulos" << QStringList{"1:E", "2:E", "3:A"};
        QTest::newRow("one drawee") << QStringList{"--sacado", "11222333000181", "--modelo", "cnab"}
                                    << "Remessa/Remessa11222333000181_1.rem"
                                    << "1 título" << QStringList{"1:A", "2:E", "3:A"};
    }
    void generatesARemittance()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, file);
        QFETCH(QString, sent);
        QFETCH(QStringList, after);
        store(twoDraweesThreeBills);
        const Result r =
            run(QStringList{"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024"} + options);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        const QString path = QDir::toNativeSeparators(QDir(ws->appDir()).filePath(file));
        QCOMPARE(r.out, "Remessa 1 gerada com " + sent + ": " + path + "\n");
        QVERIFY(QFile::exists(path));
        QCOMPARE(statuses(), after);
    }

    void reportsNothingToSend()
    {
        store(twoDraweesThreeBills);
        Result r = run({"gerar-remessa", "--de", "01/05/2024", "--ate", "31/05/2024"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString("Não Existe Títulos com os Dados Informados!\n"));
        // Bills of no registered drawee: listed, and nothing is sent.
        store([](Connection& c) { bill(c, "9", "99", "10/05/2024", "98765432100"); });
        r = run({"gerar-remessa", "--de", "01/05/2024", "--ate", "31/05/2024", "--modelo", "cnab"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString("Títulos sem Sacado cadastrado não foram incluídos: 99\n"
                                "Não Existe Títulos para Gerar Arquivo!\n"));
        QCOMPARE(filesIn(ws->appFile("Remessa")), QStringList());
        Connection c;
        c.open(ws->workFile("Quelvaris.db"));
        QCOMPARE(c.scalar("SELECT count(*) FROM REMESSA"), QString("0"));
    }

    void failsWithItsMessage()
    {
        store(twoDraweesThreeBills);
        // A file where the folder should be.
        QFile blocker(ws->appFile("Pendentes"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Result r = run({"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024"});
        QCOMPARE(r.code, 3);
        const QString path = QDir::toNativeSeparators(ws->appFile("Pendentes/11222333000181_1.xml"));
        QVERIFY2(r.err.startsWith("quelvaris-cli: Não foi possível gravar o arquivo " + path + ": "),
                 qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QCOMPARE(statuses(), QStringList({"1:A", "2:A", "3:A"}));
    }

    void failsOnAStoreItCannotRead()
    {
        QFile junk(ws->workFile("Quelvaris.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        const Result r = run({"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024"});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err, QString("quelvaris-cli: file is not a database\n"));
    }

    void importsTheWorkbookFirst()
    {
        placeFixture("xlsimport_legacy.xls", ws->workFile("Quelvaris.xls"));
        const Result r =
            run({"gerar-remessa", "--de", "01/01/2024", "--ate", "31/03/2024", "--modelo", "cnab"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        const QString path = QDir::toNativeSeparators(ws->appFile("Remessa/Remessa00123456000190_1.rem"));
        QCOMPARE(r.out, "Planilha Quelvaris.xls importada: 4 sacados, 4 títulos.\n"
                        "Remessa 1 gerada com 2 títulos: " +
                            path + "\n");
        QVERIFY(QFile::exists(path));
    }

    void stopsWhenTheImportFails()
    {
        placeFixture("xlsimport_not_a_workbook.xls", ws->workFile("Quelvaris.xls"));
        const Result r = run({"gerar-remessa", "--de", "01/01/2024", "--ate", "31/03/2024"});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.startsWith("quelvaris-cli: ") && r.err.size() > 20, qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QVERIFY(!QFile::exists(ws->workFile("Quelvaris.db")));
    }

    // Duplicata forms: those of the active duplicatas, the cheque left out, two to a page.
    void writesTheDuplicatas()
    {
        store([](Connection& c) {
            twoDraweesThreeBills(c);
            bill(c, "4", "40", "01/03/2024", "12345678909", {{"TIPO_TITULO", "CH"}});
            bill(c, "5", "50", "01/03/2024", "12345678909", {{"STATUS", "I"}});
        });
        const QString pdf = ws->workFile("duplicatas.pdf");
        const Result r = run({"relatorio", "duplicatas", "--pdf", pdf});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, "3 duplicatas gravadas em " + QDir::toNativeSeparators(pdf) + "\n");
        const QVector<PdfText::Page> pages = PdfText::read(pdf);
        QCOMPARE(pages.size(), 2);
        QStringList numbers;
        for (const PdfText::Page& p : pages)
            for (const PdfText::Word& w : p.words())
                if (QStringList{"10", "20", "30", "40", "50"}.contains(w.text))
                    numbers << w.text;
        QCOMPARE(numbers, (QStringList{"10", "20", "30"}));
        QVERIFY(pages[0].word(Locale::formatDate(QDate::currentDate())));
        QVERIFY(pages[0].texts().join(' ').contains("cem Reais"));
    }

    void writesTheDuplicatasOfTheCodesGiven()
    {
        store(twoDraweesThreeBills);
        const QString pdf = ws->workFile("escolhidas.pdf");
        const Result r = run({"relatorio", "duplicatas", "--titulo", "3", "--pdf=" + pdf, "--titulo=1"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, "2 duplicatas gravadas em " + QDir::toNativeSeparators(pdf) + "\n");
        const QVector<PdfText::Page> pages = PdfText::read(pdf);
        QCOMPARE(pages.size(), 1);
        QVERIFY(pages[0].word("10") && pages[0].word("30"));
        QVERIFY(!pages[0].word("20"));
    }

    void refusesBadDuplicatasArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QStringList{"relatorio", "duplicatas", "--titulo", "1"}
                                 << "informe o arquivo PDF (--pdf)";
        QTest::newRow("file without name")
            << QStringList{"relatorio", "duplicatas", "--pdf"} << "falta o valor de --pdf";
        QTest::newRow("empty code") << QStringList{"relatorio", "duplicatas", "--pdf", "x.pdf", "--titulo="}
                                    << "falta o valor de --titulo";
        QTest::newRow("unknown option")
            << QStringList{"relatorio", "duplicatas", "--pdf", "x.pdf", "--tipo", "DP"}
            << "opção desconhecida: --tipo";
        QTest::newRow("unknown report")
            << QStringList{"relatorio", "boletos"} << "relatório desconhecido: boletos";
        QTest::newRow("no report") << QStringList{"relatorio"} << "informe o relatório";
    }
    void refusesBadDuplicatasArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = run(args);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, "quelvaris-cli: " + message + "\n" + kUsageDuplicatas + "\n");
        QCOMPARE(r.out, QString());
        QVERIFY(!QFile::exists(ws->workFile("Quelvaris.db")));
    }

    // Nothing to print, a code that names no active duplicata, an amount without words: no file.
    void duplicatasThatCannotBeWritten_data()
    {
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("no duplicata") << QStringList{"--titulo", "4"} << 3 << QString()
                                      << "quelvaris-cli: o título 40 (código 4) não é uma Duplicata\n";
        QTest::newRow("inactive bill") << QStringList{"--titulo", "5"} << 3 << QString()
                                       << "quelvaris-cli: não há título ativo com o código 5\n";
        QTest::newRow("amount not a number")
            << QStringList{"--titulo", "6"} << 3 << QString()
            << "quelvaris-cli: O valor \"1,2,3\" do título 60 (código 6) não é um número.\n";
    }
    void duplicatasThatCannotBeWritten()
    {
        QFETCH(QStringList, more);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        store([](Connection& c) {
            bill(c, "4", "40", "01/03/2024", "12345678909", {{"TIPO_TITULO", "CH"}});
            bill(c, "5", "50", "01/03/2024", "12345678909", {{"STATUS", "I"}});
            bill(c, "6", "60", "01/03/2024", "12345678909", {{"VALOR_TITULO", "1,2,3"}});
        });
        const QString pdf = ws->workFile("duplicatas.pdf");
        const Result r = run(QStringList{"relatorio", "duplicatas", "--pdf", pdf} + more);
        QCOMPARE(r.code, code);
        QCOMPARE(r.out, out);
        QCOMPARE(r.err, err);
        QVERIFY(!QFile::exists(pdf));
    }

    void noDuplicataToPrint()
    {
        store([](Connection& c) {
            bill(c, "4", "40", "01/03/2024", "12345678909", {{"TIPO_TITULO", "NP"}});
        });
        const QString pdf = ws->workFile("duplicatas.pdf");
        const Result r = run({"relatorio", "duplicatas", "--pdf", pdf});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString("Não há registro para Visualização!\n"));
        QCOMPARE(r.err, QString());
        QVERIFY(!QFile::exists(pdf));
    }
};

QTEST_GUILESS_MAIN(TstCli)
#include "tst_cli.moc"
