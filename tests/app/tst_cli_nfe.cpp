// quelvaris-cli importar-nfe: the built executable on a temporary store and real files.
#include "TestSupport.h"
#include "core/Locale.h"
#include "nfe/NfeFixture.h"
#include "store/Backup.h"
#include "store/Connection.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {
// Usage line that follows every argument error on stderr and that --help must contain.
const QString kUsage = QStringLiteral("Uso: quelvaris-cli importar-nfe [--simular] [--reativar] CAMINHO...");
// Folder of NF-e fixture files, fixed at build time by QUELVARIS_TEST_DATA.
const QString kData = QStringLiteral(QUELVARIS_TEST_DATA);
// Column header the CLI prints before its one row per file.
const QString kHeader = QStringLiteral("Arquivo | Resultado | NF-e | Sacado | Títulos | Valor");
} // namespace

class TestCliNfe : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;

    using Result = TestSupport::CliResult;

    Result run(const QStringList& args) { return TestSupport::runCommandLine(*ws, args); }
    // Opens a new Connection on the workspace store for each query, so results show what the CLI
    // process wrote.
    QString scalar(const QString& sql)
    {
        Connection c;
        c.open(ws->workFile("Quelvaris.db"));
        return c.scalar(sql);
    }
    void exec(const QString& sql)
    {
        Connection c;
        c.open(ws->workFile("Quelvaris.db"));
        c.exec(sql);
    }
    // Writes the bytes under the work folder, creating parent folders, and aborts the whole run
    // with qFatal on a failed open or a short write. The native-separator path it returns is the
    // form the CLI prints in its rows, so tests splice it into expected output.
    QString put(const QString& name, const QByteArray& bytes)
    {
        const QString path = ws->workFile(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return QDir::toNativeSeparators(path);
    }
    static QByteArray base() { return NfeFixture::file(kData, QStringLiteral("nfe-1234.xml")); }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        QVERIFY(TestSupport::installCommandLine(*ws));
        // Imports need the company CNPJ; failures() blanks it to get exit 3.
        exec(QStringLiteral("UPDATE PARAMETROS SET CNPJ_EMPRESA = '11222333000181'"));
    }
    void cleanup() { ws.reset(); }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("no path") << QStringList{"importar-nfe"}
                                 << "informe os arquivos, pastas ou .zip das NF-e";
        QTest::newRow("only options")
            << QStringList{"importar-nfe", "--simular"} << "informe os arquivos, pastas ou .zip das NF-e";
        QTest::newRow("unknown option")
            << QStringList{"importar-nfe", "--todas", "."} << "opção desconhecida: --todas";
        QTest::newRow("missing path")
            << QStringList{"importar-nfe", "sumiu.zip"} << "arquivo ou pasta não encontrado: sumiu.zip";
    }
    void badArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = run(args);
        // Argument errors exit 2, with the message and usage on stderr and nothing on stdout. A
        // path that does not exist counts as one of them.
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, "quelvaris-cli: " + message + "\n" + kUsage + "\n");
        QCOMPARE(r.out, QString());
    }

    void helpShowsTheCommand()
    {
        const Result r = run({"importar-nfe", "--help"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(kUsage + "\n"), qPrintable(r.out));
        QVERIFY(r.out.contains("  --simular                somente lista o que seria importado\n"));
        // Help must not import anything: either no store was created or its SACADO table is empty.
        QVERIFY(!QFile::exists(ws->workFile("Quelvaris.db")) || scalar("SELECT count(*) FROM SACADO") == "0");
    }

    // b.xml is the base invoice renumbered 77 with tpAmb changed from 1 to 2, which the CLI
    // reports as a homologação NF-e and leaves out. The good file's two instalments of 617,25 make
    // the 1.234,50 total. --simular prints the table and totals but must leave SACADO and TITULO
    // empty.
    void simulateListsAndWritesNothing()
    {
        const QString good = put("notas/a.xml", base());
        const QString test =
            put("notas/b.xml", NfeFixture::edited(NfeFixture::invoice(base(), 77),
                                                  {{"<tpAmb>1</tpAmb>", "<tpAmb>2</tpAmb>"}}));
        const Result r = run({"importar-nfe", "--simular", ws->workFile("notas")});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out,
                 kHeader + "\n" + good +
                     " | Importar | 1234 | novo: COMÉRCIO DE PEÇAS ARAÚJO LTDA (44333222000100) | 1234/001 "
                     "09/04/2026 617,25; 1234/002 09/05/2026 617,25 | 1.234,50\n" +
                     test +
                     " | Fora: NF-e de homologação, sem valor fiscal | 77 |  |  | \n"
                     "Total: 1 NF-e a importar, 2 títulos, R$ 1.234,50; 1 fora.\n"
                     "Simulação: nada foi gravado.\n");
        // The exit is 0 here although one file is left out; the runs below that import nothing
        // exit 1.
        QCOMPARE(r.code, 0);
        QCOMPARE(scalar("SELECT count(*) FROM SACADO"), QStringLiteral("0"));
        QCOMPARE(scalar("SELECT count(*) FROM TITULO"), QStringLiteral("0"));
    }

    // The first run creates the drawee and numbers the bills as invoice/instalment (1234/001,
    // 1234/002). A second run on the same file is refused as already imported on today's date,
    // exits 1 and adds no bill.
    void importsOnceThenNothingToImport()
    {
        put("notas/a.xml", base());
        const Result first = run({"importar-nfe", ws->workFile("notas")});
        QCOMPARE(first.code, 0);
        QVERIFY2(first.out.endsWith("Importadas 1 NF-e: 2 títulos, 1 sacados novos.\n"),
                 qPrintable(first.out));
        QCOMPARE(scalar("SELECT group_concat(NUM_TITULO, ' ') FROM TITULO"),
                 QStringLiteral("1234/001 1234/002"));
        // The day's copy holds the store as it was before the import.
        const QVector<Backup::Copy> copies = Backup::list(ws->workFile("Quelvaris.db"));
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].date, QDate::currentDate());
        QCOMPARE(copies[0].bills, 0);

        const Result second = run({"importar-nfe", ws->workFile("notas/a.xml")});
        QCOMPARE(second.code, 1);
        QVERIFY2(second.out.contains(" | Fora: NF-e já importada em " +
                                     Locale::formatDate(QDate::currentDate()) + " | 1234 |"),
                 qPrintable(second.out));
        QVERIFY(second.out.endsWith("Nenhuma NF-e a importar.\n"));
        QCOMPARE(scalar("SELECT count(*) FROM TITULO"), QStringLiteral("2"));
    }

    // Instalments that do not add up are imported only when ticked by hand: never here.
    void warningsAreLeftOut()
    {
        // The invoice total is raised to 1300.00 while the duplicatas still sum 1.234,50, so the
        // file gets the tick-by-hand warning, nothing is written and the run exits 1.
        put("a.xml", NfeFixture::edited(base(), {{"<vLiq>1234.50</vLiq>", "<vLiq>1300.00</vLiq>"}}));
        const Result r = run({"importar-nfe", ws->workFile("a.xml")});
        QCOMPARE(r.code, 1);
        QVERIFY2(
            r.out.contains(" | Importar só se marcada: as duplicatas somam 1.234,50 e a fatura, 1.300,00 | "),
            qPrintable(r.out));
        QCOMPARE(scalar("SELECT count(*) FROM TITULO"), QStringLiteral("0"));
    }

    // An inactive drawee with the invoice's CNPJ blocks the import (exit 1) until --reativar is
    // given. That run reuses the drawee (0 new drawees) and sets its STATUS to 'A'.
    void inactiveDraweeOnlyWithReativar()
    {
        exec("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) VALUES (1, 'ARAUJO', "
             "'44333222000100', 'I')");
        put("a.xml", base());
        QCOMPARE(run({"importar-nfe", ws->workFile("a.xml")}).code, 1);
        const Result r = run({"importar-nfe", "--reativar", ws->workFile("a.xml")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.endsWith("Importadas 1 NF-e: 2 títulos, 0 sacados novos.\n"), qPrintable(r.out));
        QCOMPARE(scalar("SELECT STATUS FROM SACADO"), QStringLiteral("A"));
    }

    void failures()
    {
        // A blank company CNPJ stops the run with exit 3 and the message on stderr.
        exec(QStringLiteral("UPDATE PARAMETROS SET CNPJ_EMPRESA = ''"));
        put("a.xml", base());
        const Result r = run({"importar-nfe", ws->workFile("a.xml")});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err, QStringLiteral("quelvaris-cli: Informe o CNPJ da Empresa em Configurações!\n"));
    }
};

QTEST_GUILESS_MAIN(TestCliNfe)
#include "tst_cli_nfe.moc"
