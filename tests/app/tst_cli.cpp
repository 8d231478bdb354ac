// quelvaris-cli: runs the built executable from a copy beside a temporary set of folders.
#include "TestSupport.h"
#include "core/Paths.h"
#include "net/FtpClient.h"
#include "net/LocalFtpServer.h"
#include "remittance/RemittanceFixture.h"
#include "store/Connection.h"
#include "transfer/TransferLock.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>

using namespace RemittanceFixture;

namespace {
// Exercises quelvaris-cli as a user would. Each test function copies the built executable into a
// fresh Workspace and, where needed, seeds the store through a Connection of its own. It then runs
// the tool with run() and compares exit code, stdout and stderr, often word for word. Afterwards
// it reopens the store to see which bills changed. The codes the tests expect are 0 when work was
// done, 1 when there was nothing to do, 2 for bad arguments (followed by a usage text) and 3 for
// failures. The heavier cases kill a generation at chosen moments, or start several copies at
// once, and check that files in Pendentes and marked bills still agree. kUsage is the first usage
// line, matched both in the help and after argument errors.
const QString kUsage =
    "Uso: quelvaris-cli gerar-remessa --de DD/MM/AAAA --ate DD/MM/AAAA [--sacado CPF_OU_CNPJ] "
    "[--modelo padrao|cnab]";
} // namespace

// init builds the Workspace and fails the test at once if the built executable is missing or
// cannot be copied. cleanup drops the Workspace together with its folders.
class TestCli : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;

    using Result = TestSupport::CliResult;

    // The folders the tool writes into sit beside the executable: it runs from the workspace's
    // application folder, in its working folder.
    Result run(const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        // Runs through runCommandLine, so every call uses the same executable copy and folders. A
        // crash, or a run longer than a minute, comes back as code -1, a code no test accepts.
        return TestSupport::runCommandLine(*ws, args, env);
    }

    // The connection lives only for this call. The tool, run afterwards as a separate process,
    // then finds the data fill wrote already stored.
    void store(const std::function<void(Connection&)>& fill)
    {
        Connection c;
        TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
        fill(c);
    }
    // The statuses as billStatuses gives them, e.g. "1:E" for bill code 1 sent. They are read on a
    // new connection after the tool has exited.
    QStringList statuses()
    {
        Connection c;
        TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
        return billStatuses(c);
    }
    // Drawee 2's CNPJ is the company's own. Bills 1 and 2 fall in March 2024 and bill 3 in April,
    // so a March run sends two bills and leaves "3:A".
    static void twoDraweesThreeBills(Connection& c)
    {
        company(c, "11222333000181");
        drawee(c, "1", "ANA COSTA", "12345678909");
        drawee(c, "2", "BETO LTDA", "11222333000181");
        bill(c, "1", "10", "01/03/2024", "12345678909");
        bill(c, "2", "20", "15/03/2024", "11222333000181");
        bill(c, "3", "30", "01/04/2024", "11222333000181");
    }
    // Removes any earlier file first, because QFile::copy does not overwrite an existing target.
    static void placeFixture(const QString& fixture, const QString& target)
    {
        QFile::remove(target);
        QVERIFY(QFile::copy(QStringLiteral(QUELVARIS_TEST_DATA "/") + fixture, target));
    }

    // A store of rounds x 10 000 active bills, round k entered in month k of 2024, over 500 drawees.
    void bigStore(int rounds)
    {
        // One transaction for all the inserts. With rounds 2 the codes run 1..20000, and the bills
        // of round k are dated on days 01..28 of month k. The drawee CPF is code % 500 + 1,
        // zero-padded to 11 digits, so code 1 goes to drawee 2 ("00000000002"). VALOR_TITULO for
        // code 1 is "1,1".
        store([rounds](Connection& c) {
            Transaction t(c);
            company(c, "11222333000181");
            for (int i = 1; i <= 500; ++i)
                drawee(c, QString::number(i), QString("SACADO NÚMERO %1 COMÉRCIO LTDA").arg(i),
                       QString("%1").arg(i, 11, 10, QLatin1Char('0')),
                       {{"ENDERECO", "RUA DAS ACÁCIAS, 10"}, {"CIDADE", "SÃO PAULO"}, {"ESTADO", "SP"}});
            int code = 0;
            for (int k = 1; k <= rounds; ++k)
                for (int i = 0; i < 10000; ++i) {
                    ++code;
                    bill(c, QString::number(code), QString("NF%1").arg(code),
                         QString("%1/%2/2024")
                             .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                             .arg(k, 2, 10, QLatin1Char('0')),
                         QString("%1").arg(code % 500 + 1, 11, 10, QLatin1Char('0')),
                         {{"VALOR_TITULO", QString("%1,%2").arg(code).arg(code % 100)}});
                }
            t.commit();
        });
    }
    static QStringList roundArgs(int k)
    {
        // Covers days 1 to 28 of month k, every day bigStore uses for round k. For example, k = 2
        // gives --de 01/02/2024 --ate 28/02/2024.
        const QString month = QString("%1").arg(k, 2, 10, QLatin1Char('0'));
        return {"gerar-remessa", "--de", "01/" + month + "/2024", "--ate", "28/" + month + "/2024"};
    }

    // Every file in Pendentes holds exactly the bills marked with its number, every number that
    // marks bills has its file, no number is used twice and nothing staged is left.
    void checkInvariant(const QString& when)
    {
        const QString dir = ws->appFile("Pendentes");
        const QStringList all = filesIn(dir);
        QStringList visible = QDir(dir).entryList(QDir::Files);
        // The visible list leaves hidden staged files out, so any difference from filesIn means a
        // staged file was left behind.
        QVERIFY2(all == visible, qPrintable(when + ": staged files left: " + all.join(' ')));
        Connection c;
        TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
        QStringList numbers;
        // Final standard files are named after the company CNPJ bigStore sets, then the remittance
        // number, which is taken from the name.
        static const QRegularExpression name("^11222333000181_(\\d+)\\.xml$");
        static const QRegularExpression num("NUM_TITULO='([^']*)'");
        for (const QString& f : visible) {
            const auto m = name.match(f);
            QVERIFY2(m.hasMatch(), qPrintable(when + ": " + f));
            const QString n = m.captured(1);
            QVERIFY2(!numbers.contains(n), qPrintable(when + ": number used twice: " + n));
            numbers << n;
            const QByteArray xml = readAll(QDir(dir).filePath(f));
            // A file cut off by the kill would lack its closing tags.
            QVERIFY2(xml.endsWith("</rs:data>\r\n</xml>"), qPrintable(when + ": incomplete " + f));
            QStringList inFile;
            for (auto it = num.globalMatch(QString::fromUtf8(xml)); it.hasNext();)
                inFile << it.next().captured(1);
            // n comes from the \d+ match, so it holds digits only. The bills the file lists and
            // the bills the store marks with n must match in rowid order.
            const QStringList marked = column(c, "SELECT NUM_TITULO FROM TITULO WHERE REMESSA = " + n +
                                                     " AND STATUS = 'E' ORDER BY rowid");
            QVERIFY2(inFile == marked, qPrintable(QString("%1: file %2 holds %3 bills, %4 are marked")
                                                      .arg(when, f)
                                                      .arg(inFile.size())
                                                      .arg(marked.size())));
        }
        QStringList used =
            column(c, "SELECT DISTINCT REMESSA FROM TITULO WHERE REMESSA IS NOT NULL ORDER BY 1");
        // Both sides are sorted as text, which is enough to compare them as sets.
        numbers.sort();
        used.sort();
        QVERIFY2(used == numbers,
                 qPrintable(when + ": numbers marked " + used.join(',') + ", files " + numbers.join(',')));
        // A bill with status E must carry a remittance number, and a numbered bill must have
        // status E.
        QCOMPARE(column(c, "SELECT count(*) FROM TITULO WHERE (STATUS = 'E') <> (REMESSA IS NOT NULL)"),
                 QStringList{"0"});
        // The counter may run ahead of the files, since the check only requires >=, but it may not
        // fall behind them, or a later generation would hand out a number already in use.
        if (!numbers.isEmpty())
            QVERIFY(sequencialNow(c).toInt() >= numbers.last().toInt());
    }
    // What the next start does: a run with nothing to send, which recovers first.
    void restart()
    {
        // bigStore dates every bill in 2024, so a range in 2000 finds nothing. The expected result
        // is exit 1 with an empty stderr, and anything the start-up recovery reports as an error
        // fails here.
        const Result r = run({"gerar-remessa", "--de", "01/01/2000", "--ate", "01/01/2000"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 1);
    }
    bool stagedExists(qint64 atLeast = 0) const
    {
        const QDir dir(ws->appFile("Pendentes"));
        // Staged files have a leading dot and end in .parcial, hence the Hidden filter. atLeast
        // lets "half" wait for a file past 1 MiB instead of any staged file.
        for (const QFileInfo& fi : dir.entryInfoList({".*.parcial"}, QDir::Files | QDir::Hidden))
            if (fi.size() >= atLeast)
                return true;
        return false;
    }
    bool stagedComplete() const
    {
        const QDir dir(ws->appFile("Pendentes"));
        for (const QString& n : dir.entryList({".*.parcial"}, QDir::Files | QDir::Hidden)) {
            QFile f(dir.filePath(n));
            // Counts as complete when the last six bytes read "</xml>": the writing has finished
            // but the file is still staged. Files of six bytes or less are skipped.
            if (f.open(QIODevice::ReadOnly) && f.size() > 6 && f.seek(f.size() - 6) && f.read(6) == "</xml>")
                return true;
        }
        return false;
    }
    // Any visible file in Pendentes counts. Staged files are hidden, so they don't.
    bool finalExists() const { return !QDir(ws->appFile("Pendentes")).entryList(QDir::Files).isEmpty(); }
    // A write transaction is open on the store: its rollback journal is there, or on the server a
    // session holds the lock every writing unit takes.
    bool storeBeingWritten() const
    {
        if (!TestSupport::onServer())
            return QFileInfo::exists(ws->workFile("Quelvaris.db-journal"));
        // In the server run, the test counts granted advisory locks held in the workspace's own
        // database, through serverAdmin. Anything other than "0" means a writer holds the lock.
        return TestSupport::serverAdmin("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                                        "granted AND database = (SELECT oid FROM pg_database WHERE datname = "
                                        "current_database())",
                                        ws->database()) != "0";
    }

    // Polls until the condition holds while the generation runs, so the kill comes at the moment
    // the test names. A generation that ends first, or a condition not met within a minute, fails
    // the test: a kill at another moment would prove nothing.
    static void waitWhileRunning(QProcess& p, const QString& when, const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(60000);
        while (!condition()) {
            // Checked before every wait, so a condition that never comes true fails after a minute
            // instead of hanging the test.
            QVERIFY2(!deadline.hasExpired(), qPrintable(when + ": not reached within a minute"));
            // Waits on the process itself a millisecond at a time, so an early end is seen.
            if (p.waitForFinished(1)) {
                // The process may have met the condition just before ending, and then the test
                // goes on. The later kill then hits a process that has already ended.
                QVERIFY2(condition(), qPrintable(when + ": the generation ended before that moment"));
                return;
            }
        }
    }

    // Both commands copy the store file, which is not the register on a server: they say how that
    // one is copied, and nothing is written or replaced.
    void refusesToCopyTheServersStore()
    {
        // The prefix both messages share: host, the port the test cluster reports through SHOW
        // port, and the workspace's database.
        const QString where = "quelvaris-cli: o banco de dados está no servidor 127.0.0.1:" +
                              TestSupport::serverAdmin("SHOW port") + "/" + ws->database() +
                              " ([Banco] do Quelvaris.ini): ";
        Result r = run({"backup"});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err, where + "copie-o com quelvaris-cli copiar-banco --para-arquivo ARQUIVO.db ou com o "
                                "pg_dump do servidor\n");
        QCOMPARE(r.out, QString());
        QFile copy(ws->workFile("copia.db"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.close();
        r = run({"restaurar", copy.fileName()});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err, where + "para levar a cópia a ele, ponha-a como Quelvaris.db na pasta de trabalho e "
                                "use quelvaris-cli copiar-banco com um banco vazio em [Banco]\n");
        QCOMPARE(r.out, QString());
        // Only the empty copia.db the test made may be in the working folder: no backup folder, no
        // store file and nothing hidden.
        QCOMPARE(QDir(ws->workDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"copia.db"});
        // The bills are left as they were after both refusals.
        QCOMPARE(statuses(), QStringList({"1:A", "2:A", "3:A"}));
    }
    void copiesTheStoreFile()
    {
        Result r = run({"backup"});
        QCOMPARE(r.code, 0);
        // The copy goes under Backup in the working folder, named with today's date. The counts in
        // the message are what twoDraweesThreeBills stored.
        const QString copy =
            ws->workFile("Backup/Quelvaris-" + QDate::currentDate().toString("yyyy-MM-dd") + ".db");
        QCOMPARE(r.out, "Cópia de segurança gravada em " + QDir::toNativeSeparators(copy) +
                            " (2 sacados, 3 títulos)\n");
        QCOMPARE(r.err, QString());
        // A fourth bill added after the backup tells the restored store (three bills) from the one
        // it replaces (four).
        store([](Connection& c) { bill(c, "99", "99", "02/03/2024", "12345678909"); });
        r = run({"restaurar", copy});
        QCOMPARE(r.code, 0);
        // restaurar keeps the store it replaces in Backup under a name matching this pattern, and
        // exactly one such file must appear.
        const QStringList kept =
            QDir(ws->workFile("Backup")).entryList({"Quelvaris-antes-da-restauracao-*.db"}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(r.out,
                 "Cópia " + QDir::toNativeSeparators(copy) + " restaurada em " +
                     QDir::toNativeSeparators(QFileInfo(ws->workFile("Quelvaris.db")).absoluteFilePath()) +
                     ".\nO banco de dados anterior foi guardado em " +
                     QDir::toNativeSeparators(ws->workFile("Backup/" + kept.first())) + ".\n");
        QCOMPARE(statuses().size(), 3);
        Connection before;
        // The kept store is a plain file, so it is opened directly.
        before.open(ws->workFile("Backup/" + kept.first()));
        QCOMPARE(billStatuses(before).size(), 4);
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        const QString built = QStringLiteral(QUELVARIS_CLI);
        // A missing build fails every test here with its path, instead of later with an odd exit
        // code.
        QVERIFY2(QFile::exists(built), qPrintable(built));
        QVERIFY(TestSupport::installCommandLine(*ws));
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
        // Asking for help creates no store.
        QVERIFY(!ws->storeExists());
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
        QTest::newRow("first date after the last")
            << QStringList{"gerar-remessa", "--de", "02/01/2024", "--ate", "01/01/2024"}
            << "a data inicial (02/01/2024) é posterior à final (01/01/2024)";
        QTest::newRow("unknown model")
            << QStringList{"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024", "--modelo", "xml"}
            << "modelo desconhecido: xml (use padrao ou cnab)";
        // 12345678900 has 11 digits, so it is judged as a CPF and fails on its check digits. The
        // 123 of the next row matches neither length.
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
        // --ate right after --de counts as a missing value for --de, not as its value.
        QTest::newRow("an option where the value should be")
            << QStringList{"gerar-remessa", "--de", "--ate", "31/01/2026"} << "falta o valor de --de";
        QTest::newRow("empty drawee")
            << QStringList{"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024", "--sacado", ""}
            << "informe o CPF ou CNPJ do sacado (--sacado)";
        // --sacado= with nothing after it counts as empty, just like an empty separate argument.
        QTest::newRow("empty drawee, option=value")
            << QStringList{"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024", "--sacado="}
            << "informe o CPF ou CNPJ do sacado (--sacado)";
        QTest::newRow("option given twice")
            << QStringList{"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024", "--de", "02/03/2024"}
            << "opção repetida: --de";
        // A repeated option is found whichever form each occurrence takes.
        QTest::newRow("option given twice, once with =")
            << QStringList{"gerar-remessa", "--modelo=cnab", "--de",     "01/03/2024",
                           "--ate",         "31/03/2024",    "--modelo", "padrao"}
            << "opção repetida: --modelo";
        // The alphanumeric form itself is accepted, and only the check digits fail. The same CNPJ
        // ending in 35 is used as valid in generatesARemittance.
        QTest::newRow("alphanumeric CNPJ with a wrong check digit")
            << QStringList{"gerar-remessa", "--de",     "01/03/2024",    "--ate",
                           "31/03/2024",    "--sacado", "12ABC34501DE36"}
            << "CNPJ Inválido: 12ABC34501DE36";
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = run(args);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, "quelvaris-cli: " + message + "\n" + kUsage + "\n");
        QCOMPARE(r.out, QString());
        // Arguments are refused before any store is made.
        QVERIFY(!ws->storeExists());
    }

    void generatesARemittance_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QStringList>("after");
        // Each row gives the extra options, the file the tool reports under the application
        // folder, the count in its message and the statuses afterwards. Standard files go to
        // Pendentes and CNAB files to Remessa, both numbered 1 as the store's first remittance.
        QTest::newRow("standard by default") << QStringList{} << "Pendentes/11222333000181_1.xml"
                                             << "2 títulos" << QStringList{"1:E", "2:E", "3:A"};
        QTest::newRow("padrao") << QStringList{"--modelo", "padrao"} << "Pendentes/11222333000181_1.xml"
                                << "2 títulos" << QStringList{"1:E", "2:E", "3:A"};
        QTest::newRow("cnab, option=value")
            << QStringList{"--modelo=cnab"} << "Remessa/Remessa11222333000181_1.rem"
            << "2 títulos" << QStringList{"1:E", "2:E", "3:A"};
        // Only the March bill of drawee 11222333000181, code 2, is sent.
        QTest::newRow("one drawee") << QStringList{"--sacado", "11222333000181", "--modelo", "cnab"}
                                    << "Remessa/Remessa11222333000181_1.rem"
                                    << "1 título" << QStringList{"1:A", "2:E", "3:A"};
        QTest::newRow("alphanumeric CNPJ")
            << QStringList{"--sacado", "12ABC34501DE35"} << "Pendentes/11222333000181_1.xml"
            << "1 título" << QStringList{"1:A", "2:A", "3:A", "4:E"};
        // Typed in lower case, it still finds the drawee stored in upper case.
        QTest::newRow("alphanumeric CNPJ typed in lower case")
            << QStringList{"--sacado", "12abc34501de35", "--modelo", "cnab"}
            << "Remessa/Remessa11222333000181_1.rem"
            << "1 título" << QStringList{"1:A", "2:A", "3:A", "4:E"};
    }
    void generatesARemittance()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, file);
        QFETCH(QString, sent);
        QFETCH(QStringList, after);
        store(twoDraweesThreeBills);
        // Rows with four statuses first add drawee 3, with the alphanumeric CNPJ, and its March
        // bill 4.
        if (after.size() == 4)
            store([](Connection& c) {
                drawee(c, "3", "LOJA NOVA", "12ABC34501DE35");
                bill(c, "4", "40", "20/03/2024", "12ABC34501DE35");
            });
        const Result r =
            run(QStringList{"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024"} + options);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        const QString path = QDir::toNativeSeparators(QDir(ws->appDir()).filePath(file));
        QCOMPARE(r.out, "Remessa 1 gerada com " + sent + ": " + path + "\n");
        QVERIFY(QFile::exists(path));
        QCOMPARE(statuses(), after);
        // The CNPJ appears in the file as stored, in upper case, even when it was typed in lower
        // case.
        if (after.size() == 4)
            QVERIFY(readAll(path).contains("12ABC34501DE35"));
    }

    void reportsNothingToSend()
    {
        store(twoDraweesThreeBills);
        // No bill falls in May: exit 1, with the message on stdout.
        Result r = run({"gerar-remessa", "--de", "01/05/2024", "--ate", "31/05/2024"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString("Não Existe Títulos com os Dados Informados!\n"));
        // Bills of no registered drawee: listed, and nothing is sent.
        store([](Connection& c) { bill(c, "9", "99", "10/05/2024", "98765432100"); });
        // 98765432100 is not a registered drawee. Its bill 99 is named as left out, and with
        // nothing else in May no file is written and no REMESSA row is made.
        r = run({"gerar-remessa", "--de", "01/05/2024", "--ate", "31/05/2024", "--modelo", "cnab"});
        QCOMPARE(r.code, 1);
        QCOMPARE(r.out, QString("Títulos sem Sacado cadastrado não foram incluídos: 99\n"
                                "Não Existe Títulos para Gerar Arquivo!\n"));
        QCOMPARE(filesIn(ws->appFile("Remessa")), QStringList());
        Connection c;
        TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
        QCOMPARE(c.scalar("SELECT count(*) FROM REMESSA"), QString("0"));
    }

    void failsWithItsMessage()
    {
        store(twoDraweesThreeBills);
        // A file where the folder should be.
        QFile blocker(ws->appFile("Pendentes"));
        // A plain file named Pendentes makes writing the standard file fail.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Result r = run({"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024"});
        QCOMPARE(r.code, 3);
        const QString path = QDir::toNativeSeparators(ws->appFile("Pendentes/11222333000181_1.xml"));
        // Only the start is compared, since the rest is the system's error text.
        QVERIFY2(r.err.startsWith("quelvaris-cli: Não foi possível gravar o arquivo " + path + ": "),
                 qPrintable(r.err));
        QCOMPARE(r.out, QString());
        // The failed write leaves every bill active.
        QCOMPARE(statuses(), QStringList({"1:A", "2:A", "3:A"}));
    }

    // A generation killed at several moments never leaves a file without its remittance or a
    // remittance without its file, once the next start has run.
    void survivesAKilledGeneration_data()
    {
        QTest::addColumn<QString>("moment");
        // Each moment names the condition the test waits for before the kill. "started" waits for
        // nothing and kills at once.
        QTest::newRow("as soon as it runs") << "started";
        QTest::newRow("while it writes to the store") << "writing";
        QTest::newRow("staged file created") << "staged";
        QTest::newRow("staged file half written") << "half";
        QTest::newRow("staged file complete, commit waiting for a reader") << "reader";
        QTest::newRow("file in place") << "final";
    }
    void survivesAKilledGeneration()
    {
        QFETCH(QString, moment);
        if (moment == "reader" && TestSupport::onServer())
            QSKIP("a reader holds back a commit only on the SQLite file; the server's readers never block a "
                  "writer");
        // Two rounds of 10 000 bills, one per month. Each round is generated and killed in turn on
        // the same store.
        bigStore(2);
        for (int k = 1; k <= 2; ++k) {
            const QString when = QString("round %1, %2").arg(k).arg(moment);
            // A reader holds its lock from before the generation until the child is killed.
            Connection reader;
            // The reader's open read transaction holds a shared lock on the SQLite file, so the
            // child's commit has to wait, and the kill lands before it.
            if (moment == "reader") {
                TestSupport::openStore(reader, ws->workFile("Quelvaris.db"));
                reader.exec("BEGIN");
                reader.scalar("SELECT count(*) FROM TITULO");
            }
            QProcess p;
            p.setWorkingDirectory(ws->workDir());
            p.start(ws->appFile("quelvaris-cli"), roundArgs(k));
            QVERIFY(p.waitForStarted());
            if (moment == "writing")
                CHECKED(waitWhileRunning(p, when, [&] { return storeBeingWritten(); }));
            else if (moment == "staged")
                CHECKED(waitWhileRunning(p, when, [&] { return stagedExists(); }));
            else if (moment == "half")
                CHECKED(waitWhileRunning(p, when, [&] { return stagedExists(1024 * 1024); }));
            else if (moment == "reader")
                CHECKED(waitWhileRunning(p, when, [&] { return stagedComplete(); }));
            else if (moment == "final")
                CHECKED(waitWhileRunning(p, when, [&] { return finalExists(); }));
            // At the reader moment the child must still be running, with its file complete, so the
            // kill really comes before the commit.
            if (moment == "reader")
                QVERIFY2(p.state() != QProcess::NotRunning && stagedComplete(), qPrintable(when));
            // kill() ends the child at once, with no chance to clean up.
            p.kill();
            p.waitForFinished();
            if (moment == "reader") {
                // The reader lets go only after the kill, so that commit never happened.
                reader.exec("ROLLBACK");
                reader.close();
            }
            // The next start runs its recovery first, and only then must the invariant hold.
            restart();
            checkInvariant(when);
            if (QTest::currentTestFailed())
                return;
            // Pendentes must stay empty even after the recovery.
            if (moment == "reader") // killed before its commit: the number was never spent
                QCOMPARE(filesIn(ws->appFile("Pendentes")), QStringList());
        }
        // Whatever was left behind is generated in full afterwards, under new numbers.
        for (int k = 1; k <= 2; ++k) {
            // A round may already have been sent in full before its kill, so exit 1 (nothing to
            // send) is accepted as well as 0.
            const Result r = run(roundArgs(k));
            QVERIFY2(r.code == 0 || r.code == 1, qPrintable(r.err));
        }
        checkInvariant("after the rounds were generated again");
        Connection c;
        TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
        // In the end every bill of both rounds has been sent.
        QCOMPARE(column(c, "SELECT count(*) FROM TITULO WHERE STATUS = 'A'"), QStringList{"0"});
    }

    // Three first starts at once leave one good store.
    void threeFirstStartsLeaveOneStore()
    {
        // Ten rounds, to give a race between first starts more chances to show.
        for (int round = 0; round < 10; ++round) {
            ws->emptyStore();
            std::vector<std::unique_ptr<QProcess>> ps;
            for (int i = 0; i < 3; ++i) {
                ps.push_back(std::make_unique<QProcess>());
                ps.back()->setWorkingDirectory(ws->workDir());
            }
            // All three are started before any is waited on, so they try to create the store at
            // the same time.
            for (auto& p : ps)
                p->start(ws->appFile("quelvaris-cli"),
                         {"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024"});
            for (auto& p : ps) {
                QVERIFY(p->waitForFinished(60000));
                const QString err = QString::fromUtf8(p->readAllStandardError());
                QCOMPARE(err, QString());
                QCOMPARE(p->exitCode(), 1); // a new store has nothing to send
            }
            Connection c;
            TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
            // A new store's counters read 0/0. A second initialisation that got through would show
            // as a second PARAMETROS row in the next check.
            QCOMPARE(c.scalar("SELECT COD_TITULO || '/' || COD_SACADO FROM PARAMETROS"), QString("0/0"));
            QCOMPARE(c.scalar("SELECT count(*) FROM PARAMETROS"), QString("1"));
            c.close();
            // On the server the tables are made there, and no file beside the program.
            QCOMPARE(QDir(ws->workDir()).entryList(QDir::Files | QDir::Hidden),
                     TestSupport::onServer() ? QStringList() : QStringList{"Quelvaris.db"});
        }
    }

    void refusesACompanyWithoutCnpj()
    {
        store([](Connection& c) {
            twoDraweesThreeBills(c);
            // The company's CNPJ is blanked after the fixture has set it.
            company(c, "");
        });
        const Result r = run({"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024"});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err, QString("quelvaris-cli: Informe o CNPJ da Empresa em Configurações!\n"));
        // The refusal comes before any file is written or any status changes.
        QCOMPARE(filesIn(ws->appFile("Pendentes")), QStringList());
        QCOMPARE(statuses(), QStringList({"1:A", "2:A", "3:A"}));
    }

    void namesTheBillThatDoesNotConvert()
    {
        store([](Connection& c) {
            twoDraweesThreeBills(c);
            // The date 31/02/2024 is stored as text but is not a valid date. The error names the
            // bill by number and code, and no bill of the run gets marked.
            bill(c, "7", "1001", "31/02/2024", "12345678909");
        });
        const Result r = run({"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024"});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err,
                 QString("quelvaris-cli: Título 1001 (código 7): '31/02/2024' não é uma data válida\n"));
        QCOMPARE(statuses(), QStringList({"1:A", "2:A", "3:A", "7:A"}));
    }

    void reportsAFullDisk()
    {
        const QString dir = ws->appFile("Remessa");
        QVERIFY(QDir().mkpath(dir));
        QProcess mount;
        // A 16 KiB tmpfs over Remessa, to fill up while 392 March bills are written as CNAB.
        // Mounting needs privileges, so the test is skipped where the mount fails.
        mount.start("mount", {"-t", "tmpfs", "-o", "size=16k", "tmpfs", dir});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit ||
            mount.exitCode() != 0)
            QSKIP(qPrintable("a small tmpfs cannot be mounted here: " +
                             QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
        // Unmounted however the test ends, so the workspace's folder can be removed.
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {dir}); });
        store([](Connection& c) {
            Transaction t(c);
            twoDraweesThreeBills(c);
            for (int i = 10; i < 400; ++i)
                bill(c, QString::number(i), QString::number(i), "02/03/2024", "12345678909");
            t.commit();
        });
        const Result r =
            run({"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024", "--modelo", "cnab"});
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err, "quelvaris-cli: Não há espaço em disco para gravar o arquivo " +
                            QDir::toNativeSeparators(ws->appFile("Remessa/Remessa11222333000181_1.rem")) +
                            ".\n");
        // Nothing is left in Remessa, not even part of the file.
        QCOMPARE(filesIn(dir), QStringList());
    }

    // backup takes the day's copy; restaurar puts a copy back and keeps the store it replaces. Both
    // are for the store file only.
    void backsUpAndRestores()
    {
        store([](Connection& c) { twoDraweesThreeBills(c); });
        // Which half runs depends on the run, and each half ends the test through CHECKED at its
        // first failure.
        if (TestSupport::onServer())
            CHECKED(refusesToCopyTheServersStore());
        else
            CHECKED(copiesTheStoreFile());
    }

    void backupAndRestoreRefuseBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("restaurar without a file")
            << QStringList{"restaurar"} << "informe o arquivo da cópia a restaurar";
        QTest::newRow("restaurar a missing file")
            << QStringList{"restaurar", "nao-existe.db"} << "o arquivo nao-existe.db não existe";
        QTest::newRow("backup with an option")
            << QStringList{"backup", "--tudo"} << "opção desconhecida: --tudo";
    }
    void backupAndRestoreRefuseBadArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Result r = run(args);
        QCOMPARE(r.code, 2);
        // These two commands print their own usage lines, not kUsage.
        QCOMPARE(r.err, "quelvaris-cli: " + message +
                            "\nUso: quelvaris-cli backup\n     quelvaris-cli restaurar ARQUIVO\n");
        QVERIFY(!ws->storeExists());
    }

    // The store's own disk full: the Portuguese sentence first, SQLite's text after it.
    void reportsAFullDiskForTheStore()
    {
        if (TestSupport::onServer())
            QSKIP("the store is on the server's disk, not in the working folder");
        const QString dir = ws->workDir();
        QProcess mount;
        // 256 KiB over the whole working folder, then filled with 4 KiB blocks until a write or
        // flush fails, so the store has no room to grow.
        mount.start("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", dir});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit ||
            mount.exitCode() != 0)
            QSKIP(qPrintable("a small tmpfs cannot be mounted here: " +
                             QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {dir}); });
        store([](Connection& c) { twoDraweesThreeBills(c); });
        QFile filler(ws->workFile("ocupa.bin"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        const Result r =
            run({"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024", "--modelo", "cnab"});
        QCOMPARE(r.code, 3);
        const QString path =
            QDir::toNativeSeparators(QFileInfo(ws->workFile("Quelvaris.db")).absoluteFilePath());
        QVERIFY2(r.err.startsWith("quelvaris-cli: Não há espaço em disco para gravar no banco de dados " +
                                  path + ". Libere espaço no disco e tente de novo.\n"),
                 qPrintable(r.err));
        // SQLite's own text must follow the Portuguese sentence.
        QVERIFY2(r.err.contains("database or disk is full"), qPrintable(r.err));
    }

    void failsOnAStoreItCannotRead()
    {
        // 4096 bytes of 'x', which SQLite cannot read as a database. In the server run,
        // foreignStore makes a database holding a table of its own instead.
        const QByteArray junk(4096, 'x');
        ws->foreignStore(junk);
        const Result r = run({"gerar-remessa", "--de", "01/03/2024", "--ate", "31/03/2024"});
        QCOMPARE(r.code, 3);
        // What to do comes first, in Portuguese and naming the store; the engine's own text follows.
        QCOMPARE(r.err, "quelvaris-cli: " +
                            ws->foreignStoreText(QFileInfo(ws->workFile("Quelvaris.db")).absoluteFilePath()) +
                            "\n");
        // The store the tool cannot read is left exactly as it was.
        QVERIFY(ws->foreignStoreUntouched(junk));
    }

    void importsTheWorkbookFirst()
    {
        // A Quelvaris.xls in the working folder is imported before the generation in the file run.
        placeFixture("xlsimport_legacy.xls", ws->workFile("Quelvaris.xls"));
        const Result r =
            run({"gerar-remessa", "--de", "01/01/2024", "--ate", "31/03/2024", "--modelo", "cnab"});
        QCOMPARE(r.err, QString());
        if (TestSupport::onServer()) {
            // The register on the server is not made from one PC's workbook, nor a file beside it.
            QCOMPARE(r.code, 1);
            QCOMPARE(r.out, QString("Não Existe Títulos com os Dados Informados!\n"));
            QCOMPARE(QDir(ws->workDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"Quelvaris.xls"});
            return;
        }
        QCOMPARE(r.code, 0);
        // The file is named after the workbook's company CNPJ, and two of its four bills fall in
        // the range.
        const QString path = QDir::toNativeSeparators(ws->appFile("Remessa/Remessa00123456000190_1.rem"));
        QCOMPARE(r.out, "Planilha Quelvaris.xls importada. Importados: 4 sacados, 4 títulos, 0 remessas.\n"
                        "Remessa 1 gerada com 2 títulos: " +
                            path + "\n");
        QVERIFY(QFile::exists(path));
    }

    void stopsWhenTheImportFails()
    {
        if (TestSupport::onServer())
            QSKIP("the workbook becomes only a store file; importsTheWorkbookFirst checks the server run");
        placeFixture("xlsimport_not_a_workbook.xls", ws->workFile("Quelvaris.xls"));
        const Result r = run({"gerar-remessa", "--de", "01/01/2024", "--ate", "31/03/2024"});
        QCOMPARE(r.code, 3);
        // Only the prefix and a message of some length are required, since the text comes from the
        // failed import.
        QVERIFY2(r.err.startsWith("quelvaris-cli: ") && r.err.size() > 20, qPrintable(r.err));
        QCOMPARE(r.out, QString());
        // A failed import leaves no store behind.
        QVERIFY(!ws->storeExists());
    }

    // --- enviar ---

    // No credential store can answer: the password comes from the variable or nowhere.
    static QProcessEnvironment sendEnvironment(const QString& password)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A bus address that cannot exist, so no session credential store can answer.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        // Any password already in the caller's environment is removed first. A null password then
        // leaves none, while an empty one sets the variable to an empty value.
        env.remove("QUELVARIS_FTP_SENHA");
        if (!password.isNull())
            env.insert("QUELVARIS_FTP_SENHA", password);
        return env;
    }
    void pendingFile(const QString& name, const QByteArray& bytes)
    {
        QDir(ws->appDir()).mkpath("Pendentes");
        QFile f(ws->appFile("Pendentes/" + name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void configureFtp(int port)
    {
        FtpSettings s;
        s.host = "127.0.0.1";
        s.port = port;
        s.user = LocalFtpServer::kUser;
        // Writes host, port and user to the workspace's ini, but no password: the tests supply it
        // through the environment.
        s.write(ws->appFile("Quelvaris.ini"));
    }

    void helpListsTheSendCommand()
    {
        // Both the general help and enviar's own help must list the command, its option and the
        // password variable.
        for (const QStringList& args : {QStringList{"--help"}, QStringList{"enviar", "--help"}}) {
            const Result r = run(args);
            QCOMPARE(r.code, 0);
            QVERIFY2(r.out.contains("Uso: quelvaris-cli enviar [--aceitar-fingerprint FP]\n"),
                     qPrintable(r.out));
            QVERIFY(r.out.contains("  --aceitar-fingerprint FP  aceita e guarda a impressão digital FP"));
            QVERIFY(r.out.contains("  enviar          envia ao servidor FTP os arquivos de Pendentes"));
            QVERIFY(r.out.contains("QUELVARIS_FTP_SENHA"));
        }
    }

    // The command line carries no widget code: every command runs below the windows.
    void linksNoWidgets()
    {
#ifndef Q_OS_LINUX
        QSKIP("reads the ELF dynamic section");
#else
        const QString objdump = QStandardPaths::findExecutable("objdump");
        if (objdump.isEmpty())
            QSKIP("objdump is not installed");
        QProcess p;
        // objdump -p prints the dynamic section, with one "NEEDED library" line for each shared
        // library the executable depends on.
        p.start(objdump, {"-p", QStringLiteral(QUELVARIS_CLI)});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QStringList needed;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            const QStringList words = line.simplified().split(' ');
            // Only two-word lines starting with NEEDED are taken.
            if (words.size() == 2 && words.first() == "NEEDED")
                needed << words.last();
        }
        // The reading found the list: the commands need Qt Core and SQLite.
        QVERIFY2(needed.filter(QRegularExpression("^libQt6Core\\.so")).size() == 1,
                 qPrintable(needed.join(' ')));
        QVERIFY2(needed.filter(QRegularExpression("^libsqlite3\\.so")).size() == 1,
                 qPrintable(needed.join(' ')));
        QVERIFY2(needed.filter(QRegularExpression("^libQt6Widgets\\.")).isEmpty(),
                 qPrintable(needed.join(' ')));
#endif
    }

    void sendWritesALinePerFile()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        configureFtp(server.port());
        pendingFile("11222333000181_1.xml", "um");
        pendingFile("11222333000181_2.xml", "dois");
        const Result r = run({"enviar"}, sendEnvironment(LocalFtpServer::kPassword));
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, QString("Enviado: 11222333000181_1.xml\nEnviado: 11222333000181_2.xml\n"
                                "Total: 2 de 2 arquivo(s) enviado(s) e movido(s) para Enviados.\n"));
        QCOMPARE(r.code, 0);
        // Two sessions are counted for the two files.
        QCOMPARE(server.sessions(), 2);
        QCOMPARE(readAll(server.remoteFolder() + "/11222333000181_2.xml"), QByteArray("dois"));
        QCOMPARE(QDir(ws->appFile("Enviados")).entryList(QDir::Files),
                 QStringList({"11222333000181_1.xml", "11222333000181_2.xml"}));
        // The password given in the environment is not written to the ini.
        QVERIFY(!readAll(ws->appFile("Quelvaris.ini")).contains(LocalFtpServer::kPassword.toUtf8()));
    }

    void sendWhileAnotherTransferRunsIsRefusedAtOnce()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        configureFtp(server.port());
        pendingFile("a.xml", "a");
        // Takes the lock file in the application folder, so the tool has to refuse without
        // connecting.
        TransferLock window(ws->appFile(TransferLock::kFileName)); // as the window holds it
        QVERIFY(window.tryLock());
        const Result r = run({"enviar"}, sendEnvironment(LocalFtpServer::kPassword));
        QCOMPARE(r.code, 3);
        QCOMPARE(r.err, QString("quelvaris-cli: Já existe uma transferência em andamento.\n"));
        QCOMPARE(r.out, QString());
        // No session was opened.
        QCOMPARE(server.sessions(), 0);
        window.unlock();
        // Once the lock is released, the same send works.
        QCOMPARE(run({"enviar"}, sendEnvironment(LocalFtpServer::kPassword)).code, 0);
    }

    // Two command lines started together, again and again: every file goes exactly once.
    void twoSendsAtOnceSendEveryFileOnce()
    {
        LocalFtpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        configureFtp(server.port());
        QStringList names;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 8; ++i) {
                names << QStringLiteral("r%1_%2.xml").arg(round).arg(i);
                // Eight files of 20 000 bytes per round, named r<round>_<i>.xml. All rounds' names
                // are collected for the final comparison.
                pendingFile(names.last(), QByteArray(20000, char('a' + i)));
            }
            QProcess a;
            QProcess b;
            for (QProcess* p : {&a, &b}) {
                p->setProcessEnvironment(sendEnvironment(LocalFtpServer::kPassword));
                p->setWorkingDirectory(ws->workDir());
                p->start(ws->appFile("quelvaris-cli"), {"enviar"});
            }
            QVERIFY(a.waitForFinished(60000) && b.waitForFinished(60000));
            const QList<int> codes = {a.exitCode(), b.exitCode()};
            // At least one of the two must exit with 0.
            QVERIFY2(codes.contains(0),
                     qPrintable(QString::number(codes[0]) + " " + QString::number(codes[1])));
            // The other one found the lock taken (3) or nothing left to send (1).
            QVERIFY(codes.contains(3) || codes.contains(1));
        }
        QStringList stored;
        // The RNTO commands are the renames that give each upload its final name on the server.
        // The names renamed must equal the names made, each exactly once.
        for (const auto& c : server.commands())
            if (c.verb == "RNTO")
                stored << QFileInfo(c.argument).fileName();
        stored.sort();
        names.sort();
        QCOMPARE(stored, names);
        // Every file ends up in Enviados, and none is left pending.
        QCOMPARE(QDir(ws->appFile("Enviados")).entryList(QDir::Files, QDir::Name), names);
        QCOMPARE(QDir(ws->appFile("Pendentes")).entryList(QDir::Files), QStringList());
    }

    // A host key (or certificate) never seen is never accepted by the command line alone.
    void sendNeverAcceptsANewHostKeyByItself()
    {
        LocalSftpServer server;
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        FtpSettings s;
        s.host = "127.0.0.1";
        s.port = server.port();
        s.user = LocalFtpServer::kUser;
        s.protocol = FtpProtocol::Sftp;
        s.write(ws->appFile("Quelvaris.ini"));
        pendingFile("a.xml", "a");
        // The fingerprint the test server actually presents.
        const QString fp = server.hostKeyFingerprint();

        Result r = run({"enviar"}, sendEnvironment(LocalFtpServer::kPassword));
        QCOMPARE(r.code, 3);
        QCOMPARE(
            r.out,
            "Não enviado: a.xml: A chave do servidor 127.0.0.1 ainda não foi aceita. Impressão digital: " +
                fp +
                " Detalhe: SSL peer certificate or SSH remote key was not OK"
                "\nTotal: 0 de 1 arquivo(s) enviado(s) e movido(s) para Enviados; 1 continua(m) em "
                "Pendentes.\n");
        QCOMPARE(
            r.err,
            "quelvaris-cli: A chave do servidor 127.0.0.1 ainda não foi aceita. Impressão digital: " + fp +
                "\nPara aceitar, confirme em \"Enviar Arquivos\" no programa ou execute: quelvaris-cli "
                "enviar --aceitar-fingerprint " +
                fp + "\n");
        // Nothing is stored as accepted, and nothing is uploaded.
        QCOMPARE(FtpSettings::read(ws->appFile("Quelvaris.ini")).certificate, QString());
        QCOMPARE(QDir(server.remoteFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());

        // A fingerprint that is not the server's is no acceptance either.
        r = run({"enviar", "--aceitar-fingerprint", "SHA256:outra"},
                sendEnvironment(LocalFtpServer::kPassword));
        // A fingerprint other than the server's is refused with code 3, and nothing is stored.
        QCOMPARE(r.code, 3);
        QCOMPARE(FtpSettings::read(ws->appFile("Quelvaris.ini")).certificate, QString());

        // The server's own fingerprint is accepted, stored in the ini and used for this same send.
        r = run({"enviar", "--aceitar-fingerprint", fp}, sendEnvironment(LocalFtpServer::kPassword));
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QCOMPARE(FtpSettings::read(ws->appFile("Quelvaris.ini")).certificate, fp);
        QCOMPARE(readAll(server.remoteFolder() + "/a.xml"), QByteArray("a"));

        pendingFile("b.xml", "b"); // stored: the next run needs nothing more
        r = run({"enviar"}, sendEnvironment(LocalFtpServer::kPassword));
        QCOMPARE(r.code, 0);
        QCOMPARE(readAll(server.remoteFolder() + "/b.xml"), QByteArray("b"));
    }

    void sendExitCodes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Columns: the arguments, whether two files wait in Pendentes, whether the FTP settings
        // are written, the password in the environment, the exit code, and the expected start of
        // stdout and stderr, where empty means nothing at all.
        QTest::newRow("nothing pending") << QStringList{"enviar"} << false << true
                                         << LocalFtpServer::kPassword << 1 << "Nenhum arquivo em Pendentes.\n"
                                         << "";
        QTest::newRow("unknown option")
            << QStringList{"enviar", "--ja"} << true << true << LocalFtpServer::kPassword << 2 << ""
            << "quelvaris-cli: opção desconhecida: --ja\nUso: quelvaris-cli enviar [--aceitar-fingerprint "
               "FP]\n";
        // Without settings, the tool stops before connecting.
        QTest::newRow("no settings") << QStringList{"enviar"} << true << false << LocalFtpServer::kPassword
                                     << 3 << ""
                                     << "quelvaris-cli: informe Servidor e Usuario na seção [FTP] de ";
        QTest::newRow("no password")
            << QStringList{"enviar"} << true << true << QString() << 3 << ""
            << "quelvaris-cli: nenhuma senha do FTP guardada para remessas@127.0.0.1:";
        // A wrong password stops the whole transfer at the first file, and the second is reported
        // as never reached.
        QTest::newRow("wrong password")
            << QStringList{"enviar"} << true << true << "senha-errada-55" << 3
            << "Não enviado: a.xml: Usuário ou senha recusados pelo servidor. Detalhe: Access denied: 530 "
               "(resposta "
               "do servidor: 530 Authentication failed.)\n"
               "Não enviado: recusado.xml: a transferência parou antes dele\n"
               "Total: 0 de 2 arquivo(s) enviado(s) e movido(s) para Enviados; 2 continua(m) em Pendentes.\n"
            << "";
        // The server answers 553 for recusado.xml, so a.xml goes and recusado.xml stays, with code
        // 3.
        QTest::newRow("one refused")
            << QStringList{"enviar"} << true << true << LocalFtpServer::kPassword << 3
            << "Enviado: a.xml\nNão enviado: recusado.xml: O servidor recusou o arquivo "
               "recusado.xml. Detalhe: Upload failed (at start/before it took off) (resposta "
               "do servidor: 553 Nome de arquivo recusado.)\n"
               "Total: 1 de 2 arquivo(s) enviado(s) e movido(s) para Enviados; 1 "
               "continua(m) em Pendentes.\n"
            << "";
    }
    void sendExitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, pending);
        QFETCH(bool, configured);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        LocalFtpServer server({"recusado"});
        QVERIFY2(server.started(), qPrintable(server.error()));
        QVERIFY(server.makeRemoteFolder());
        if (configured)
            configureFtp(server.port());
        // Pendentes exists even with no files, so "nothing pending" meets an empty folder rather
        // than a missing one.
        QDir(ws->appDir()).mkpath("Pendentes");
        if (pending) {
            pendingFile("a.xml", "a");
            pendingFile("recusado.xml", "r");
        }
        const Result r = run(args, sendEnvironment(password));
        QCOMPARE(r.code, code);
        // Compared only by their start, since the messages end with host-specific text.
        if (out.isEmpty())
            QCOMPARE(r.out, QString());
        else
            QVERIFY2(r.out.startsWith(out), qPrintable(r.out + "|" + r.err));
        if (err.isEmpty())
            QCOMPARE(r.err, QString());
        else
            QVERIFY2(r.err.startsWith(err), qPrintable(r.out + "|" + r.err));
        // The password must not show up in any output.
        if (!password.isEmpty())
            QVERIFY(!r.out.contains(password) && !r.err.contains(password));
        // Codes 1 and 2 end before any connection is made.
        if (code != 0 && code != 3)
            QCOMPARE(server.sessions(), 0);
        // The refused file is never moved out of Pendentes.
        if (pending)
            QVERIFY(QFile::exists(ws->appFile("Pendentes/recusado.xml")));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
