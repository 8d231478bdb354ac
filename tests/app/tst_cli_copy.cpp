// quelvaris-cli copiar-banco: the register of the Quelvaris.db file onto the throwaway server and
// back into a new file, run through the built executable.
#include "TestSupport.h"
#include "core/Paths.h"
#include "remittance/RemittanceFixture.h"
#include "store/Connection.h"
#include "store/ServerSettings.h"
#include "store/StoreFileFixture.h"

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

using namespace RemittanceFixture;

namespace {

const QString kUsage = "Uso: quelvaris-cli copiar-banco [--para-arquivo ARQUIVO.db]";

// What the fixture's copy prints: its rows per table and the amounts summed in cents.
const QString kFixtureTotals = "PARAMETROS: 1 linha\n"
                               "SACADO: 3 linhas\n"
                               "TITULO: 7 linhas\n"
                               "REMESSA: 1 linha\n"
                               "Soma dos valores dos títulos: 1.655,06\n";

} // namespace

// Each test slot gets a fresh workspace from init, so the store file, the ini and the output
// folders never carry over between tests; the tests that need the database server skip themselves
// unless TestSupport::onServer() says so.
class TestCliCopy : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;

    using Result = TestSupport::CliResult;

    // Always runs the copiar-banco command, so each test passes only the options after it; the
    // result bundles the exit code, stdout and stderr for exact comparison.
    Result run(const QStringList& args)
    {
        return TestSupport::runCommandLine(*ws, QStringList{"copiar-banco"} + args);
    }
    // Runs the gerar-remessa command of the same executable from the workspace's working
    // directory, so it reads whatever [Banco] in the ini names at that moment.
    Result generate(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(ws->workDir());
        p.start(ws->appFile("quelvaris-cli"), QStringList{"gerar-remessa"} + args);
        // A run that takes over a minute is killed and reported as a default-built result, so a
        // hung process fails the comparisons instead of blocking the suite.
        if (!p.waitForFinished(60000)) {
            p.kill();
            return {};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // The store file the command reads when copying to the server; the way back is told to write
    // this same name in wayBackRefusesAnExistingFile.
    QString storeFile() const { return ws->workFile("Quelvaris.db"); }

    // Which engine [Banco] names; the server's fields stay as the workspace wrote them.
    static void useServer(bool server)
    {
        // Only the type changes, so switching to the server and back keeps the host, port,
        // database and user the workspace set up.
        ServerSettings s = ServerSettings::read();
        s.type = server ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
        s.writeTo(Paths::iniFile());
    }

    // Dumps every row through a fresh connection on the given file, so the lists from file and
    // server can be compared directly for content and order.
    static QStringList fileRows(const QString& path)
    {
        Connection c;
        c.open(path);
        return StoreFileFixture::allRows(c);
    }
    static QStringList serverRows()
    {
        Connection c;
        c.openServer(ServerSettings::read());
        return StoreFileFixture::allRows(c);
    }

    // Drawees and bills with texts left NULL beside texts stored empty, accents, a cheque, bills
    // already sent in remittance 1 (one with an empty amount, one with none), and the counters.
    void writeFixture()
    {
        Connection c;
        c.open(storeFile());
        Transaction t(c);
        // The counters are set to 7 and 3, one past the highest bill and drawee codes written
        // below, and BAIRRO is an empty text beside the NULLs other columns keep.
        company(c, "11222333000181");
        c.exec("UPDATE PARAMETROS SET NOME_EMPRESA = ?, NOME_FACTORING = ?, CNPJ_FACTORING = ?, "
               "ENDERECO = ?, CIDADE = ?, ESTADO = ?, BAIRRO = '', COD_TITULO = '7', COD_SACADO = '3'",
               {"COMÉRCIO ANDRÉ LTDA", "FOMENTO AÇÃO", "33444555000172", "RUA SÃO JOÃO, 1", "JUNDIAÍ", "SP"});
        drawee(c, "1", "ANA COSTA", "12345678909", {{"FONE", ""}, {"CIDADE", "SÃO PAULO"}, {"ESTADO", "SP"}});
        drawee(c, "2", "BETO LTDA", "11222333000181",
               {{"ENDERECO", "RUA DAS ACÁCIAS, 10"}, {"COMPLEMENTO", ""}, {"CEP", "01310100"}});
        drawee(c, "3", "CÉLIA ME", "12ABC34501DE35", {{"STATUS", "I"}, {"EMAIL", ""}});
        // The seven amounts add up to the 1.655,06 in kFixtureTotals: 1234,56 + 20,5 + 0,01 + 300
        // + 99,99 = 1655,06, with the empty amount of bill 6 and the NULL of bill 7 adding
        // nothing.
        bill(c, "1", "10", "01/03/2024", "12345678909", {{"VALOR_TITULO", "1234,56"}, {"NOTA_FISCAL", ""}});
        bill(c, "2", "20", "15/03/2024", "11222333000181", {{"VALOR_TITULO", "20,5"}});
        bill(c, "3", "30", "01/04/2024", "11222333000181", {{"VALOR_TITULO", "0,01"}, {"COMP", ""}});
        bill(c, "4", "40", "10/02/2024", "12345678909",
             {{"VALOR_TITULO", "300"}, {"STATUS", "E"}, {"REMESSA", "1"}, {"DATA_REMESSA", "12/02/2024"}});
        bill(c, "5", "50", "02/04/2024", "12345678909",
             {{"TIPO_TITULO", "CH"},
              {"VALOR_TITULO", "99,99"},
              {"BANCO", "001"},
              {"AGENCIA", "1234"},
              {"CONTA", "56789"},
              {"CHEQUE", "000123"},
              {"C3", ""}});
        bill(c, "6", "60", "11/02/2024", "11222333000181",
             {{"VALOR_TITULO", ""}, {"STATUS", "E"}, {"REMESSA", "1"}, {"DATA_REMESSA", "12/02/2024"}});
        bill(c, "7", "70", "11/02/2024", "11222333000181",
             {{"VALOR_TITULO", QVariant()},
              {"STATUS", "E"},
              {"REMESSA", "1"},
              {"DATA_REMESSA", "12/02/2024"}});
        // Stores remittance 1 as used, so the next generated remittance is numbered 2, as
        // roundTripKeepsRowsAndFiles expects.
        sequencial(c, "1");
        t.commit();
    }

    // The server's database with the store made and nothing in it.
    static void makeServerStore()
    {
        Connection c;
        c.openServer(ServerSettings::read());
    }
    static QString serverCount(const QString& table)
    {
        Connection c;
        c.openServer(ServerSettings::read());
        return c.scalar("SELECT count(*) FROM " + table);
    }

    // The remittance files both models write from the store [Banco] names now, by name; they are
    // taken out of the folders, so the next engine writes into empty ones.
    QMap<QString, QByteArray> generateBoth(QStringList& said)
    {
        // The first run takes March, where only bills 1 and 2 fall, in the default model; the
        // second takes April, bills 3 and 5, in the cnab model.
        said << generate({"--de", "01/03/2024", "--ate", "31/03/2024"}).out
             << generate({"--de", "01/04/2024", "--ate", "30/04/2024", "--modelo", "cnab"}).out;
        QMap<QString, QByteArray> files;
        for (const QString folder : {"Pendentes", "Remessa"}) {
            const QString dir = ws->appFile(folder);
            for (const QString& f : filesIn(dir)) {
                files.insert(folder + "/" + f, readAll(QDir(dir).filePath(f)));
                // Removing each file after reading it leaves the folders empty, so the next
                // store's run cannot be matched against files an earlier run left behind.
                QFile::remove(QDir(dir).filePath(f));
            }
        }
        return files;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        // A new workspace per test, with the command line installed and the output folders made
        // before any run needs them.
        ws = std::make_unique<TestSupport::Workspace>();
        QVERIFY(TestSupport::installCommandLine(*ws));
        makeOutputFolders(ws->appDir());
    }
    // Dropping the workspace here ends each test before the next init builds another.
    void cleanup() { ws.reset(); }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // A missing file name and a second file name are both refused, and the message repeats
        // every argument given.
        QTest::newRow("unknown option") << QStringList{"--para"} << "opção inválida: --para";
        QTest::newRow("file missing") << QStringList{"--para-arquivo"} << "opção inválida: --para-arquivo";
        QTest::newRow("two files") << QStringList{"--para-arquivo", "a.db", "b.db"}
                                   << "opção inválida: --para-arquivo a.db b.db";
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = run(args);
        // Exit code 2 marks a usage error, and it always comes with the usage line on stderr and
        // nothing on stdout.
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, "quelvaris-cli: " + message + "\n" + kUsage + "\n");
        QCOMPARE(r.out, QString());
    }

    void refusesWithoutAServer_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("file to server") << QStringList{};
        QTest::newRow("server to file") << QStringList{"--para-arquivo", "copia.db"};
    }
    void refusesWithoutAServer()
    {
        QFETCH(QStringList, args);
        // Sets the engine to sqlite, so neither direction has a server to copy to or from.
        useServer(false);
        writeFixture();
        const QStringList before = fileRows(storeFile());
        const Result r = run(args);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err,
                 "quelvaris-cli: o Quelvaris.ini não indica um servidor em [Banco] (Tipo=postgresql)\n" +
                     kUsage + "\n");
        // Neither direction touches the store file or creates the target file when it refuses.
        QCOMPARE(fileRows(storeFile()), before);
        QVERIFY(!QFile::exists(ws->workFile("copia.db")));
    }

    // A port nobody listens on: the connection's own words after ours, and nothing written anywhere.
    void unreachableServerIsSaid_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("file to server") << QStringList{};
        QTest::newRow("server to file") << QStringList{"--para-arquivo", "copia.db"};
    }
    void unreachableServerIsSaid()
    {
        QFETCH(QStringList, args);
        writeFixture();
        const QStringList before = fileRows(storeFile());
        // Binding to a free local port and closing it at once yields a port that very likely has
        // no listener, so the connection is refused quickly instead of timing out.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        ServerSettings s;
        s.type = "postgresql";
        s.host = "127.0.0.1";
        s.port = port;
        s.database = "quelvaris";
        s.user = "escritorio";
        // Writes the whole [Banco] section from a fresh settings object, so the ini names only
        // this unreachable server.
        s.writeTo(Paths::iniFile());

        const Result r = run(args);
        // Exit code 3 marks a failure while running, as opposed to the usage errors that give 2.
        QCOMPARE(r.code, 3);
        QCOMPARE(r.out, QString());
        // Only the first line of stderr is compared: our message, then the driver's own refusal
        // text with host and port.
        QCOMPARE(r.err.section('\n', 0, 0),
                 QString("quelvaris-cli: Não foi possível abrir a conexão com o servidor de banco de dados "
                         "127.0.0.1:%1/quelvaris: connection to server at \"127.0.0.1\", port %1 failed: "
                         "Connection refused")
                     .arg(port));
        QCOMPARE(fileRows(storeFile()), before);
        QVERIFY(!QFile::exists(ws->workFile("copia.db")));
        // The work folder holds only the store file afterwards, so no backup or partial copy was
        // left behind.
        QCOMPARE(filesIn(ws->workDir()), QStringList{"Quelvaris.db"});
    }

    void copiesOntoTheServer()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        writeFixture();
        const QStringList before = fileRows(storeFile());
        const Result r = run({});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, kFixtureTotals);
        // The server ends with exactly the file's rows in the same order, and the fixture's totals
        // are printed once for the copy.
        QCOMPARE(serverRows(), before);
        // The file is read only; the copy of the store taken first sits in Backup.
        QCOMPARE(fileRows(storeFile()), before);
        // Exactly one file appears in Backup, the copy of the store taken before the server was
        // written.
        QCOMPARE(filesIn(ws->workFile("Backup")).size(), 1);
    }

    // A server database that already holds a register is refused, and nothing of it changes.
    void refusesAServerThatHoldsData_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("a drawee")
            << "INSERT INTO SACADO (COD_SACADO, NOME_SACADO) VALUES ('9', 'JÁ NO SERVIDOR')";
        QTest::newRow("a bill") << "INSERT INTO TITULO (COD_TITULO, NUM_TITULO) VALUES ('9', '99')";
        QTest::newRow("a remittance counter") << "INSERT INTO REMESSA (SEQUENCIAL) VALUES ('4')";
    }
    void refusesAServerThatHoldsData()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        QFETCH(QString, sql);
        writeFixture();
        {
            Connection c;
            c.openServer(ServerSettings::read());
            // The same connection both makes the store, if needed, and gives it data, so the
            // target is not empty before the copy runs.
            c.exec("UPDATE PARAMETROS SET NOME_EMPRESA = 'DO SERVIDOR'");
            c.exec(sql);
        }
        const QStringList server = serverRows();
        const Result r = run({});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, QString("quelvaris-cli: O banco de destino %1 já tem dados; a cópia só é feita num "
                                "banco vazio.\n")
                            .arg(ServerSettings::read().describe()));
        // The refused copy leaves every row the server held unchanged, the updated PARAMETROS
        // included.
        QCOMPARE(serverRows(), server);
    }

    // The server fails at the third bill, inside the copy: it undoes every row already written, and
    // the database takes the whole copy once the fault is gone.
    void failureMidwayLeavesTheServerEmpty_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("said");
        // The trigger fires on the bill whose number is 30, the third bill, so drawees and earlier
        // bills are already inserted when the fault comes.
        QTest::newRow("the server refuses a row") << "RAISE EXCEPTION 'título % recusado', NEW.num_titulo;"
                                                  << "título 30 recusado";
        QTest::newRow("the connection is lost") << "PERFORM pg_terminate_backend(pg_backend_pid());"
                                                << "A conexão com o servidor de banco de dados foi perdida";
        // Returning NULL from a BEFORE trigger drops that row silently: TITULO goes from 7 to 6
        // and the sum loses bill 3's 0,01, from 1.655,06 to 1.655,05, so only the check of counts
        // and sums afterwards notices it.
        QTest::newRow("a row goes missing") << "RETURN NULL;"
                                            << "A cópia não confere com a origem e foi desfeita.\n"
                                               "Origem:\n"
                                               "PARAMETROS: 1 linha\n"
                                               "SACADO: 3 linhas\n"
                                               "TITULO: 7 linhas\n"
                                               "REMESSA: 1 linha\n"
                                               "Soma dos valores dos títulos: 1.655,06\n"
                                               "Destino:\n"
                                               "PARAMETROS: 1 linha\n"
                                               "SACADO: 3 linhas\n"
                                               "TITULO: 6 linhas\n"
                                               "REMESSA: 1 linha\n"
                                               "Soma dos valores dos títulos: 1.655,05\n";
        // Changing COMP keeps counts and sums identical, so the totals on both sides match and
        // only the comparison of texts refuses the copy.
        QTest::newRow("a text changes on the way")
            << "NEW.comp := 'X';"
            << "A cópia não confere com a origem e foi desfeita.\nOrigem:\n" + kFixtureTotals + "Destino:\n" +
                   kFixtureTotals + "Os textos copiados não são iguais aos da origem.\n";
    }
    void failureMidwayLeavesTheServerEmpty()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        QFETCH(QString, action);
        QFETCH(QString, said);
        writeFixture();
        makeServerStore();
        // Snapshot of the empty store, taken before the trigger exists, to compare with after the
        // failed copy.
        const QStringList empty = serverRows();
        // The trigger is created through an admin connection on this workspace's database, so the
        // copy cannot bypass it and other workspaces are unaffected.
        TestSupport::serverAdmin("CREATE FUNCTION fault() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                 "IF NEW.num_titulo = '30' THEN " +
                                     action +
                                     " END IF; RETURN NEW; END $$;"
                                     "CREATE TRIGGER fault BEFORE INSERT ON titulo FOR EACH ROW "
                                     "EXECUTE FUNCTION fault()",
                                 ws->database());
        const Result r = run({});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith("quelvaris-cli: "), qPrintable(r.err));
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QCOMPARE(serverRows(), empty);
        // Drawees are written before bills, so a zero count here shows the rows written before the
        // fault were undone too.
        QCOMPARE(serverCount("SACADO"), QString("0"));

        TestSupport::serverAdmin("DROP TRIGGER fault ON titulo", ws->database());
        // With the trigger gone a second run is accepted, so the failed copy left the database
        // empty enough to pass the data check.
        const Result again = run({});
        QCOMPARE(again.err, QString());
        QCOMPARE(again.out, kFixtureTotals);
        QCOMPARE(serverRows(), fileRows(storeFile()));
    }

    // More rows than one statement of the copy takes, in several of them and a last short one: they
    // keep their order and values both ways.
    void manyRowsKeepOrderAndValues()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        {
            Connection c;
            c.open(storeFile());
            Transaction t(c);
            company(c, "11222333000181");
            drawee(c, "1", "ANA COSTA", "12345678909");
            // Codes that sort otherwise than insertion, a NULL or an empty text every few rows.
            for (int i = 1; i <= 1500; ++i)
                bill(c, QString::number((i * 7919) % 1500 + 1), "NF" + QString::number(i), "01/03/2024",
                     "12345678909",
                     {{"VALOR_TITULO", QString("%1,%2").arg(i).arg(i % 100, 2, 10, QLatin1Char('0'))},
                      {"NOTA_FISCAL", i % 3 == 0
                                          ? QVariant()
                                          : QVariant(i % 3 == 1 ? QString("") : "N" + QString::number(i))},
                      {"COMP", i % 5 == 0 ? QVariant("C" + QString::number(i)) : QVariant()}});
            t.commit();
        }
        const QStringList original = fileRows(storeFile());
        const Result there = run({});
        QCOMPARE(there.err, QString());
        QCOMPARE(there.out, QString("PARAMETROS: 1 linha\n"
                                    "SACADO: 1 linha\n"
                                    "TITULO: 1500 linhas\n"
                                    "REMESSA: 0 linhas\n"
                                    "Soma dos valores dos títulos: 1.126.492,50\n"));
        QCOMPARE(serverRows(), original);
        // The way back prints the same totals and rebuilds a file with the original rows in order,
        // so both directions are checked on the same data.
        QCOMPARE(run({"--para-arquivo", "volta.db"}).out, there.out);
        QCOMPARE(fileRows(ws->workFile("volta.db")), original);
    }

    // The server keeps no NUL in a text and would cut it there: the copy sees the difference.
    void textTheServerCannotHoldIsRefused()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        writeFixture();
        {
            Connection c;
            c.open(storeFile());
            // The text is SALA 1, a NUL and B, eight bytes in all; the blob length check confirms
            // the file really stored the NUL instead of cutting it.
            c.exec("UPDATE SACADO SET COMPLEMENTO = ? WHERE COD_SACADO = 2",
                   {QVariant(QString("SALA 1") + QChar(0) + "B")});
            QCOMPARE(c.scalar("SELECT length(CAST(COMPLEMENTO AS BLOB)) FROM SACADO WHERE COD_SACADO = 2"),
                     QString("8"));
        }
        makeServerStore();
        const QStringList empty = serverRows();
        const Result r = run({});
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.endsWith("Os textos copiados não são iguais aos da origem.\n"), qPrintable(r.err));
        // The refused copy leaves the server in the empty state it had before the run.
        QCOMPARE(serverRows(), empty);
    }

    // File -> server -> new file: the same rows on all three, and the same remittance files
    // generated from each of them, byte for byte.
    void roundTripKeepsRowsAndFiles()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        writeFixture();
        const QStringList original = fileRows(storeFile());
        QCOMPARE(run({}).out, kFixtureTotals);
        const Result back = run({"--para-arquivo", "volta.db"});
        QCOMPARE(back.err, QString());
        QCOMPARE(back.code, 0);
        QCOMPARE(back.out, kFixtureTotals);
        QCOMPARE(serverRows(), original);
        QCOMPARE(fileRows(ws->workFile("volta.db")), original);
        // The new file appears under its own name only; the side file with the .copiando suffix is
        // gone after the copy.
        QVERIFY(!QFile::exists(ws->workFile("volta.db.copiando")));

        QStringList saidByServer, saidByFile, saidByCopy;
        // Generation runs three times on matching data, first from the server, then from the
        // original file, then from the copy renamed to Quelvaris.db, which must all give the same
        // files and messages.
        useServer(true);
        const QMap<QString, QByteArray> fromServer = generateBoth(saidByServer);
        useServer(false);
        const QMap<QString, QByteArray> fromFile = generateBoth(saidByFile);
        const QStringList fileAfter = fileRows(storeFile());
        QVERIFY(QFile::remove(storeFile()));
        QVERIFY(QFile::rename(ws->workFile("volta.db"), storeFile()));
        const QMap<QString, QByteArray> fromCopy = generateBoth(saidByCopy);

        // From the server: the March run writes remittance 2 as an XML in Pendentes, the April
        // cnab run writes number 3 as a .rem in Remessa.
        QCOMPARE(fromServer.keys(),
                 QStringList({"Pendentes/11222333000181_2.xml", "Remessa/Remessa11222333000181_3.rem"}));
        QCOMPARE(saidByServer.first(),
                 QString("Remessa 2 gerada com 2 títulos: %1\n")
                     .arg(QDir::toNativeSeparators(ws->appFile("Pendentes/11222333000181_2.xml"))));
        QCOMPARE(fromFile, fromServer);
        QCOMPARE(fromCopy, fromServer);
        QCOMPARE(saidByFile, saidByServer);
        QCOMPARE(saidByCopy, saidByServer);
        // The bills were marked alike on the three stores.
        QVERIFY(fileAfter != original);
        QCOMPARE(fileRows(storeFile()), fileAfter);
        useServer(true);
        QCOMPARE(serverRows(), fileAfter);
    }

    // The way back never replaces a file, and a file refused leaves no side file.
    void wayBackRefusesAnExistingFile()
    {
        if (!TestSupport::onServer())
            QSKIP("runs against the test cluster (the _pg run)");
        writeFixture();
        QCOMPARE(run({}).code, 0);
        const QByteArray before = readAll(storeFile());
        // Asks the way back to write onto the store file itself, which already exists.
        const Result r = run({"--para-arquivo", "Quelvaris.db"});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.out, QString());
        QCOMPARE(
            r.err,
            QString("quelvaris-cli: O arquivo %1 já existe.\n").arg(QDir::toNativeSeparators(storeFile())));
        // The existing file is left byte for byte as it was, and no .copiando side file is left
        // next to it.
        QCOMPARE(readAll(storeFile()), before);
        QVERIFY(!QFile::exists(storeFile() + ".copiando"));
    }
};

QTEST_MAIN(TestCliCopy)
#include "tst_cli_copy.moc"
