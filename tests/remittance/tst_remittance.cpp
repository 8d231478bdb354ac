// The remittance engine: the search, the numbering, the marking and the two files, as one unit.
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/Paths.h"
#include "remittance/CnabWriter.h"
#include "remittance/Remittance.h"
#include "remittance/RemittanceFixture.h"
#include "store/Connection.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QtTest>
#include <functional>

using namespace RemittanceFixture;

// Each test slot gets a fresh workspace and store from init(), which cleanup() tears down, so no
// slot sees another slot's bills, counter or files. The RemittanceFixture helpers (company,
// drawee, bill, sequencial) seed only the rows a slot needs. generate() is checked through its
// result, the REMESSA counter, the TITULO marks and the files left in the two output folders.
class TstRemittance : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;
    // The connection is declared after the workspace whose file it opens, and cleanup() resets it
    // first, so the store is closed before the workspace goes away.
    std::unique_ptr<Connection> db;

    // Builds rows that carry only a bill code and leave every other field at its default. The
    // generation finds a bill by its code, so these rows are enough to name bills. They can also
    // name bills the search never returned, such as "404". writesCnabFields generates its one bill
    // from such a row, which shows that a default-constructed row counts as ticked.
    static QVector<SelectionRow> ticked(const QStringList& codes)
    {
        QVector<SelectionRow> rows;
        for (const QString& c : codes) {
            SelectionRow r;
            r.codTitulo = c;
            rows << r;
        }
        return rows;
    }
    // The range 2000 to 2099 covers every date the fixtures use. The empty drawee key sets no
    // drawee filter: the range tests find bills of different drawees with it.
    QVector<SelectionRow> searchAll()
    {
        Remittance r(db.get());
        QVector<SelectionRow> rows;
        r.search({QDate(2000, 1, 1), QDate(2099, 12, 31), QString()}, rows);
        return rows;
    }
    // CNAB files go to the remessa folder and XML (Padrao) files go to the pendentes folder.
    // namesTheFiles checks that Remittance::filePath agrees with this split.
    static QString folder(RemittanceModel m)
    {
        return m == RemittanceModel::Cnab ? Paths::remessaDir() : Paths::pendentesDir();
    }

    // The remittance of the golden files: two drawees, a duplicata, a cheque and a promissory note.
    void goldenStore()
    {
        company(*db, "11222333000181");
        // The stored counter is 12, so the generation takes 13, the number both golden file names
        // carry.
        sequencial(*db, "12");
        drawee(*db, "1", "JOSÉ DA SILVA", "12345678909",
               {{"ENDERECO", "RUA DAS FLORES, 100"},
                {"BAIRRO", "CENTRO"},
                {"CEP", "01310100"},
                {"CIDADE", "SÃO PAULO"},
                {"ESTADO", "SP"},
                {"FONE", "1133334444"}});
        // The second drawee holds a quote, an ampersand and angle brackets, with a NULL phone. The
        // byte-exact golden files therefore fix how each model writes reserved characters and a
        // missing value.
        drawee(*db, "2", "COMÉRCIO & CIA 'XYZ' LTDA", "11444777000161",
               {{"ENDERECO", "AV. BRASIL <1000>"},
                {"BAIRRO", "JARDIM AMÉRICA"},
                {"CEP", "20040002"},
                {"CIDADE", "RIO DE JANEIRO"},
                {"ESTADO", "RJ"},
                {"FONE", QVariant()}});
        // The drawee key matches drawee 1's number, which is how bill and drawee are joined. The
        // amount uses a decimal comma.
        bill(*db, "1", "NF-100", "05/03/2024", "12345678909",
             {{"VENCIMENTO", "05/04/2024"}, {"VALOR_TITULO", "1234,56"}, {"NOTA_FISCAL", "100"}});
        // This is a cheque with its bank fields filled and an empty, not NULL, invoice number.
        bill(*db, "2", "200", "06/03/2024", "11444777000161",
             {{"TIPO_TITULO", "CH"},
              {"VENCIMENTO", "06/04/2024"},
              {"VALOR_TITULO", "1500"},
              {"COMP", "018"},
              {"BANCO", "001"},
              {"AGENCIA", "1234"},
              {"CHEQUE", "200"},
              {"C3", "5"},
              {"CONTA", "98765-4"},
              {"NOTA_FISCAL", ""}});
        // The amount has a single decimal, "99,9", which CNAB writes as 9990 cents.
        bill(*db, "3", "300", "07/03/2024", "11444777000161",
             {{"TIPO_TITULO", "NP"}, {"VENCIMENTO", "30/04/2024"}, {"VALOR_TITULO", "99,9"}});
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    // A new workspace, output folders and store are created for every slot. A file or mark left by
    // one test cannot satisfy the next.
    void init()
    {
        ws = std::make_unique<TestSupport::Workspace>();
        makeOutputFolders(ws->appDir());
        db = std::make_unique<Connection>();
        TestSupport::openStore(*db, ws->workFile("Quelvaris.db"));
        company(*db, "11222333000181"); // a generation needs it
    }
    void cleanup()
    {
        db.reset();
        ws.reset();
    }

    // The expected number in both file names is 13, the stored 12 plus one.
    void writesTheGoldenFiles_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QString>("name");
        QTest::newRow("padrao") << int(RemittanceModel::Padrao) << "remessa_padrao.xml"
                                << "11222333000181_13.xml";
        QTest::newRow("cnab") << int(RemittanceModel::Cnab) << "remessa_cnab.rem"
                              << "Remessa11222333000181_13.rem";
    }
    void writesTheGoldenFiles()
    {
        QFETCH(int, model);
        QFETCH(QString, golden);
        QFETCH(QString, name);
        const auto m = RemittanceModel(model);
        goldenStore();
        Remittance r(db.get());
        // The remittance date is given explicitly, so the marks read 10/03/2024 whatever day the
        // test runs.
        const GenerationResult res = r.generate(searchAll(), m, QDate(2024, 3, 10));

        QCOMPARE(res.number, QString("13"));
        QCOMPARE(res.billsMarked, 3);
        QVERIFY(res.withoutDrawee.isEmpty());
        QCOMPARE(res.filePath, QDir(folder(m)).filePath(name));
        QCOMPARE(res.fileName, name);
        // The count in the headline is the number of bills marked, 3 here.
        QCOMPARE(res.headline(), QString("Remessa 13 gerada com 3 títulos:"));
        QCOMPARE(res.summary(), "Remessa 13 gerada com 3 títulos: " + QDir::toNativeSeparators(res.filePath));
        // The output folder must hold only the new file, with no staged or leftover file beside
        // it.
        QCOMPARE(filesIn(folder(m)), QStringList{name});
        // Golden files are read from the folder named by QUELVARIS_TEST_DATA.
        const QByteArray expected = readAll(QStringLiteral(QUELVARIS_TEST_DATA "/") + golden);
        // An empty golden file would compare equal to an empty output, so it is rejected before
        // the byte comparison.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(readAll(res.filePath), expected);

        // The counter is saved as the number used, not as the next one to use.
        QCOMPARE(sequencialNow(*db), QString("13"));
        // Every bill ends with status E, the remittance number and the remittance date, joined
        // here into one text per bill.
        QCOMPARE(
            column(*db,
                   "SELECT STATUS || '|' || REMESSA || '|' || DATA_REMESSA FROM TITULO ORDER BY COD_TITULO"),
            QStringList({"E|13|10/03/2024", "E|13|10/03/2024", "E|13|10/03/2024"}));
        // The other folder stays empty.
        const auto other = m == RemittanceModel::Cnab ? RemittanceModel::Padrao : RemittanceModel::Cnab;
        QCOMPARE(filesIn(folder(other)), QStringList());
    }

    // Anything stored that is not a whole number restarts numbering at 1. For example, "7,5",
    // "abc" and "" all give 1, while "12" gives 13.
    void takesTheNextNumber_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: REMESSA has no row
        QTest::addColumn<QString>("number");
        QTest::newRow("empty table") << QVariant() << "1";
        QTest::newRow("12") << QVariant("12") << "13";
        QTest::newRow("not a number") << QVariant("abc") << "1";
        QTest::newRow("empty text") << QVariant("") << "1";
        QTest::newRow("decimal") << QVariant("7,5") << "1";
    }
    void takesTheNextNumber()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, number);
        // An invalid variant leaves REMESSA without a row, which is the "empty table" case.
        if (stored.isValid())
            sequencial(*db, stored);
        company(*db, "11222333000181");
        drawee(*db, "1", "ANA", "12345678909");
        bill(*db, "1", "10", "01/03/2024", "12345678909");
        Remittance r(db.get());
        const GenerationResult res = r.generate(searchAll(), RemittanceModel::Cnab);
        QCOMPARE(res.number, number);
        // Exactly one counter row must exist afterwards, holding the number just used, whether the
        // table started empty or not.
        QCOMPARE(column(*db, "SELECT SEQUENCIAL FROM REMESSA"), QStringList{number});
        QVERIFY(res.filePath.endsWith("_" + number + ".rem"));
        const QByteArray file = readAll(res.filePath);
        // The CNAB header is "Remessa0" followed by the number and CRLF. Number 1 gives
        // "Remessa01" and number 13 gives "Remessa013".
        QVERIFY(file.startsWith(QByteArray("Remessa0" + number.toLatin1() + "\r\n")));
        QCOMPARE(column(*db, "SELECT REMESSA FROM TITULO"), QStringList{number});
    }

    void writesCnabFields_data()
    {
        QTest::addColumn<Values>("draweeFields");
        QTest::addColumn<Values>("billFields");
        QTest::addColumn<QString>("cnpjEmpresa");
        QTest::addColumn<int>("line"); // 1: P, 2: Q
        QTest::addColumn<int>("position");
        QTest::addColumn<QByteArray>("expected");

        const QString cnpj = "11222333000181";
        QTest::newRow("name over 40 characters cut after the 40th")
            << Values{{"NOME_SACADO", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJ"}} << Values{} << cnpj
            << 2 << 34 << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD");
        QTest::newRow("11-digit CPF followed by three blanks")
            << Values{} << Values{} << cnpj << 2 << 20 << QByteArray("12345678909   ");
        // The company CNPJ at Q position 156 keeps its 13 characters, left-aligned with one blank.
        // The file name instead pads it with a leading zero.
        QTest::newRow("13-character company CNPJ and one blank")
            << Values{} << Values{} << "1222333000181" << 2 << 156 << QByteArray("1222333000181 ");
        QTest::newRow("cheque without a number: nine blanks")
            << Values{} << Values{{"TIPO_TITULO", "CH"}, {"NUM_TITULO", ""}} << cnpj << 1 << 63
            << QByteArray(9, ' ');
        QTest::newRow("cheque number NULL: nine blanks")
            << Values{} << Values{{"TIPO_TITULO", "CH"}, {"NUM_TITULO", QVariant()}} << cnpj << 1 << 63
            << QByteArray(9, ' ');
        QTest::newRow("bill number over 9 characters cut after the 9th")
            << Values{} << Values{{"NUM_TITULO", "1234567890AB"}} << cnpj << 1 << 63
            << QByteArray("123456789");
        // The amount is written in cents, right-aligned in 15 characters: "1234,56" becomes 123456
        // after nine blanks.
        QTest::newRow("amount in cents right-aligned") << Values{} << Values{{"VALOR_TITULO", "1234,56"}}
                                                       << cnpj << 1 << 86 << QByteArray("         123456");
        QTest::newRow("negative amount") << Values{} << Values{{"VALOR_TITULO", "-10,5"}} << cnpj << 1 << 86
                                         << QByteArray("          -1050");
        // Rounding to cents goes half away from zero: 1,005 gives 101, 1,004 gives 100 and -2,675
        // gives -268.
        QTest::newRow("third decimal 5 rounds up") << Values{} << Values{{"VALOR_TITULO", "1,005"}} << cnpj
                                                   << 1 << 86 << QByteArray("            101");
        QTest::newRow("third decimal 4 rounds down") << Values{} << Values{{"VALOR_TITULO", "1,004"}} << cnpj
                                                     << 1 << 86 << QByteArray("            100");
        QTest::newRow("negative third decimal rounds away from zero")
            << Values{} << Values{{"VALOR_TITULO", "-2,675"}} << cnpj << 1 << 86
            << QByteArray("           -268");
        QTest::newRow("whole amount")
            << Values{} << Values{{"VALOR_TITULO", "0"}} << cnpj << 1 << 86 << QByteArray("              0");
        // A due date written with single digits is accepted and written as ddmmyyyy with leading
        // zeros.
        QTest::newRow("due date ddmmyyyy")
            << Values{} << Values{{"VENCIMENTO", "5/4/2024"}} << cnpj << 1 << 78 << QByteArray("05042024");
        QTest::newRow("entry date ddmmyyyy")
            << Values{} << Values{} << cnpj << 1 << 110 << QByteArray("01032024");
        QTest::newRow("accented name in Windows-1252")
            << Values{{"NOME_SACADO", "JOSÉ ÇÃO ü"}} << Values{} << cnpj << 2 << 34
            << QByteArray("JOS\xC9 \xC7\xC3O \xFC") + QByteArray(29, ' ');
        QTest::newRow("characters Windows-1252 holds above Latin-1")
            << Values{{"NOME_SACADO", "€ “X” Œ"}} << Values{} << cnpj << 2 << 34
            << QByteArray("\x80 \x93X\x94 \x8C") + QByteArray(33, ' ');
        QTest::newRow("characters Windows-1252 cannot hold become ?")
            << Values{{"NOME_SACADO", "ŁÓDŹ 中文 😀"}} << Values{} << cnpj << 2 << 34
            << QByteArray("?\xD3"
                          "D? ?? ?") +
                   QByteArray(33, ' ');
        // Control characters at the ends are trimmed with the blanks, and each one inside becomes
        // a space. The CRLF between B and C gives two spaces: "RUA A B  C".
        QTest::newRow("control characters inside become spaces, outside are trimmed")
            << Values{{"ENDERECO", "\t RUA\tA\x01"
                                   "B\r\nC \x1F"}}
            << Values{} << cnpj << 2 << 74 << QByteArray("RUA A B  C") + QByteArray(30, ' ');
        // The district is cut to 15 characters after conversion, so the accented letter counts as
        // one byte.
        QTest::newRow("district cut to 15") << Values{{"BAIRRO", "JARDIM DAS AMÉRICAS"}} << Values{} << cnpj
                                            << 2 << 114 << QByteArray("JARDIM DAS AM\xC9R");
        // The CEP takes 8 characters at position 129, the city 15, the state 2, and two blanks
        // follow.
        QTest::newRow("CEP, city, state and two blanks")
            << Values{{"CEP", "01310100"}, {"CIDADE", "SÃO JOSÉ DOS CAMPOS"}, {"ESTADO", "SP"}} << Values{}
            << cnpj << 2 << 129 << QByteArray("01310100S\xC3O JOS\xC9 DOS CASP  ");
    }
    void writesCnabFields()
    {
        QFETCH(Values, draweeFields);
        QFETCH(Values, billFields);
        QFETCH(QString, cnpjEmpresa);
        QFETCH(int, line);
        QFETCH(int, position);
        QFETCH(QByteArray, expected);
        // This overrides the company written by init(), so the 13-character case is really stored.
        company(*db, cnpjEmpresa);
        drawee(*db, "1", "ANA", "12345678909", draweeFields);
        bill(*db, "1", "10", "01/03/2024", "12345678909", billFields);

        Remittance r(db.get());
        const GenerationResult res = r.generate(ticked({"1"}), RemittanceModel::Cnab);
        // The file name left-pads the company CNPJ with zeros to 14 characters: "1222333000181"
        // gives "Remessa01222333000181_1.rem".
        QCOMPARE(QFileInfo(res.filePath).fileName(),
                 "Remessa" + QString(cnpjEmpresa).rightJustified(14, '0') + "_1.rem");
        const QList<QByteArray> lines = readAll(res.filePath).split('\n');
        // Splitting on LF leaves each line with its CR, plus an empty piece after the final line
        // break.
        QCOMPARE(lines.size(), 4); // three lines and the empty text after the last line break
        QCOMPARE(lines.at(0), QByteArray("Remessa01\r"));
        QCOMPARE(lines.at(1).size(), 118);
        QCOMPARE(lines.at(2).size(), 170);
        // The position is 1-based, so one is taken off for mid().
        QCOMPARE(lines.at(line).mid(position - 1, expected.size()), expected);
    }

    // Each row names the step to break and the start of the expected error. The date and amount
    // rows are listed for CNAB only. For "folder" the target path is appended to the message in
    // the test.
    void leavesNothingWhenAStepFails_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        for (auto m : {RemittanceModel::Padrao, RemittanceModel::Cnab}) {
            const QString name = m == RemittanceModel::Cnab ? "cnab" : "padrao";
            QTest::addRow("%s: unwritable folder", qPrintable(name)) << int(m) << "folder"
                                                                     << "Não foi possível gravar o arquivo ";
            QTest::addRow("%s: engine error while marking", qPrintable(name)) << int(m) << "engine"
                                                                              << "falha simulada";
        }
        QTest::newRow("cnab: date that does not convert")
            << int(RemittanceModel::Cnab) << "date"
            << "Título 300 (código 3): '31/02/2024' não é uma data válida";
        QTest::newRow("cnab: amount that does not convert")
            << int(RemittanceModel::Cnab) << "amount"
            << "Título 300 (código 3): '12.50' não é um valor numérico válido";
        for (auto m : {RemittanceModel::Padrao, RemittanceModel::Cnab})
            QTest::addRow("%s: no company CNPJ", m == RemittanceModel::Cnab ? "cnab" : "padrao")
                << int(m) << "cnpj"
                << "Informe o CNPJ da Empresa em Configurações!";
    }
    void leavesNothingWhenAStepFails()
    {
        QFETCH(int, model);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        const auto m = RemittanceModel(model);
        // The store starts with counter 12 and three active bills, so the checks below can tell
        // whether anything moved.
        goldenStore();
        // The rows are searched before anything is broken, because a bill whose date or amount
        // does not convert stops the search itself.
        const QVector<SelectionRow> rows = searchAll();
        const QDir app(ws->appDir());
        if (failure == "folder") {
            // A file where the folder should be: no one, root included, can write into it.
            const QString dir = folder(m);
            QVERIFY(QDir(dir).removeRecursively());
            QFile blocker(dir);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
        } else if (failure == "engine") {
            // On the server a PL/pgSQL trigger raises the error, and on SQLite a RAISE(ABORT).
            // Both fire only when bill 3, the last one, is updated, so the marks already made on
            // bills 1 and 2 must be rolled back.
            if (TestSupport::onServer()) {
                db->exec("CREATE FUNCTION falha() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                         "RAISE EXCEPTION 'falha simulada'; END $$");
                db->exec(
                    "CREATE TRIGGER falha BEFORE UPDATE ON TITULO FOR EACH ROW WHEN (NEW.COD_TITULO = '3') "
                    "EXECUTE FUNCTION falha()");
            } else {
                db->exec("CREATE TRIGGER falha BEFORE UPDATE ON TITULO WHEN NEW.COD_TITULO = 3 "
                         "BEGIN SELECT RAISE(ABORT, 'falha simulada'); END");
            }
        } else if (failure == "date") {
            db->exec("UPDATE TITULO SET VENCIMENTO = '31/02/2024' WHERE COD_TITULO = 3");
        } else if (failure == "amount") {
            db->exec("UPDATE TITULO SET VALOR_TITULO = '12.50' WHERE COD_TITULO = 3");
        } else if (failure == "cnpj") {
            // A CNPJ of blanks counts as missing, as the "Informe o CNPJ" message shows.
            company(*db, "  ");
        }

        // For an unwritable folder the message ends with the native path of the file number 13
        // would have had, then ": ".
        if (failure == "folder")
            message += QDir::toNativeSeparators(Remittance::filePath(m, "11222333000181", "13")) + ": ";
        Remittance r(db.get());
        try {
            r.generate(rows, m);
            QFAIL("the generation went through");
        } catch (const AppError& e) {
            // Only the start of the message is compared, and the whole message is printed if it
            // differs.
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
        // No transaction may stay open after the error, whichever step threw.
        QVERIFY(!db->inTransaction());
        // The counter is still 12: a failed generation does not spend its number.
        QCOMPARE(sequencialNow(*db), QString("12"));
        QCOMPARE(billStatuses(*db), QStringList({"1:A", "2:A", "3:A"}));
        QCOMPARE(
            column(*db, "SELECT count(*) FROM TITULO WHERE REMESSA IS NOT NULL OR DATA_REMESSA IS NOT NULL"),
            QStringList{"0"});
        QCOMPARE(filesIn(Paths::pendentesDir()), QStringList());
        QCOMPARE(filesIn(Paths::remessaDir()), QStringList());

        // Once the cause is gone the same number is used: it was never spent.
        if (failure == "folder") {
            // The blocking file is removed and the folder recreated, so the retry can write.
            QVERIFY(QFile::remove(folder(m)));
            QVERIFY(app.mkpath(folder(m)));
        } else if (failure == "engine") {
            // The server names a trigger within its table.
            db->exec(TestSupport::onServer() ? "DROP TRIGGER falha ON TITULO" : "DROP TRIGGER falha");
        } else if (failure == "cnpj") {
            company(*db, "11222333000181");
        } else {
            // Bill 3 gets back the due date and amount goldenStore gave it.
            db->exec(
                "UPDATE TITULO SET VENCIMENTO = '30/04/2024', VALOR_TITULO = '99,9' WHERE COD_TITULO = 3");
        }
        // The retry takes 13, the number the failed attempt would have used.
        QCOMPARE(r.generate(rows, m).number, QString("13"));
    }

    void leavesOutBillsWithoutDrawee()
    {
        company(*db, "11222333000181");
        drawee(*db, "1", "ANA", "12345678909");
        // A deleted drawee with an empty number, so bills with an empty key do not join to it.
        drawee(*db, "2", "EXCLUIDO", "", {{"STATUS", "E"}}); // deleted: its number emptied
        bill(*db, "1", "10", "01/03/2024", "12345678909");
        // Bill 2's key matches no drawee, bill 3's key is empty and bill 4's is NULL. All three
        // are left out.
        bill(*db, "2", "777", "02/03/2024", "98765432100");
        bill(*db, "3", "888", "03/03/2024", "");
        bill(*db, "4", "999", "04/03/2024", QString());
        // Bills without a number are named by their code.
        bill(*db, "12", "", "05/03/2024", "98765432100");
        bill(*db, "13", QString(), "06/03/2024", "98765432100");
        Remittance r(db.get());
        const GenerationResult res = r.generate(searchAll(), RemittanceModel::Cnab);
        QCOMPARE(res.number, QString("1"));
        QCOMPARE(res.billsMarked, 1);
        // Bills left out are listed in code order by their number, or as "código" and the code
        // when the number is empty or NULL.
        QCOMPARE(res.withoutDrawee, QStringList({"777", "888", "999", "código 12", "código 13"}));
        // Only bill 1 is marked, and it alone gets the remittance number. The others stay active
        // for a later remittance.
        QCOMPARE(billStatuses(*db), QStringList({"1:E", "2:A", "3:A", "4:A", "12:A", "13:A"}));
        QCOMPARE(column(*db, "SELECT COALESCE(REMESSA, '-') FROM TITULO ORDER BY COD_TITULO"),
                 QStringList({"1", "-", "-", "-", "-", "-"}));
        const QList<QByteArray> lines = readAll(res.filePath).split('\n');
        QCOMPARE(lines.size(), 4);
        // Q position 20 holds the drawee's 11-digit CPF and three blanks.
        QCOMPARE(lines.at(2).mid(19, 14), QByteArray("12345678909   "));
    }

    void sendsNothingWhenNoTickedBillHasADrawee_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("padrao") << int(RemittanceModel::Padrao);
        QTest::newRow("cnab") << int(RemittanceModel::Cnab);
    }
    // With no drawee at all, generation returns no number and no path, and it does not throw. The
    // counter stays at 4 and no file is written.
    void sendsNothingWhenNoTickedBillHasADrawee()
    {
        QFETCH(int, model);
        sequencial(*db, "4");
        bill(*db, "1", "777", "02/03/2024", "98765432100");
        Remittance r(db.get());
        const GenerationResult res = r.generate(searchAll(), RemittanceModel(model));
        QCOMPARE(res.number, QString());
        QCOMPARE(res.filePath, QString());
        QCOMPARE(res.withoutDrawee, QStringList{"777"});
        QCOMPARE(sequencialNow(*db), QString("4"));
        QCOMPARE(billStatuses(*db), QStringList{"1:A"});
        QCOMPARE(filesIn(folder(RemittanceModel(model))), QStringList());
    }

    void refusesASelectionWithNothingTicked()
    {
        sequencial(*db, "5");
        drawee(*db, "1", "ANA", "12345678909");
        bill(*db, "1", "10", "01/03/2024", "12345678909");
        QVector<SelectionRow> rows = searchAll();
        QCOMPARE(rows.size(), 1);
        // Unticking the only row leaves nothing to send, which throws, unlike
        // sendsNothingWhenNoTickedBillHasADrawee where ticked rows exist.
        rows[0].gerar = false;
        Remittance r(db.get());
        QVERIFY_THROWS_EXCEPTION(AppError, r.generate(rows, RemittanceModel::Padrao));
        // An empty selection throws as well. After both calls the counter, statuses and folders
        // are unchanged.
        QVERIFY_THROWS_EXCEPTION(AppError, r.generate({}, RemittanceModel::Cnab));
        QCOMPARE(sequencialNow(*db), QString("5"));
        QCOMPARE(billStatuses(*db), QStringList{"1:A"});
        QCOMPARE(filesIn(Paths::pendentesDir()), QStringList());
        QCOMPARE(filesIn(Paths::remessaDir()), QStringList());
    }

    void marksOnlyTickedActiveBills()
    {
        drawee(*db, "1", "ANA", "12345678909");
        for (int i = 1; i <= 4; ++i)
            bill(*db, QString::number(i), QString::number(i * 10), "01/03/2024", "12345678909");
        QVector<SelectionRow> rows = searchAll();
        QCOMPARE(rows.size(), 4);
        // The second row is unticked, so bill 2 must stay active.
        rows[1].gerar = false;
        // Deleted in the bill window after the search: it must not travel.
        db->exec("UPDATE TITULO SET STATUS = 'I' WHERE COD_TITULO = 3");
        Remittance r(db.get());
        const GenerationResult res = r.generate(rows, RemittanceModel::Padrao);
        QCOMPARE(res.billsMarked, 2);
        QCOMPARE(billStatuses(*db), QStringList({"1:E", "2:A", "3:I", "4:E"}));
        const QByteArray xml = readAll(res.filePath);
        // The XML has one z:row per bill written.
        QCOMPARE(xml.count("<z:row "), 2);
        QVERIFY(xml.contains("NUM_TITULO='10'"));
        QVERIFY(xml.contains("NUM_TITULO='40'"));

        // The bill left unticked is offered again, ticked.
        const QVector<SelectionRow> again = searchAll();
        QCOMPARE(again.size(), 1);
        QCOMPARE(again[0].codTitulo, QString("2"));
        QVERIFY(again[0].gerar);
    }

    // A bill named twice in a selection (by its row and by its code) travels once, at the place it
    // was first named; a code no bill has names nothing.
    void writesEachSelectedBillOnceInTheSelectionsOrder()
    {
        drawee(*db, "1", "ANA", "12345678909");
        for (int i = 1; i <= 3; ++i)
            bill(*db, QString::number(i), QString::number(i * 10), "01/03/2024", "12345678909");
        const QVector<SelectionRow> found = searchAll();
        QCOMPARE(found.size(), 3);
        // The selection is bill 1's row, code 3, bill 3's row, code 1 again, and code 404. The
        // file must hold 10 then 30: bill 3 takes the place of its first naming, the repeated bill
        // 1 is dropped, and 404 matches no bill.
        QVector<SelectionRow> rows{found.at(0)};
        rows << ticked({"3"}) << found.at(2) << ticked({"1", "404"});
        Remittance r(db.get());
        GenerationResult res = r.generate(rows, RemittanceModel::Padrao);
        QCOMPARE(res.billsMarked, 2);
        static const QRegularExpression num("NUM_TITULO='([^']*)'");
        QStringList inFile;
        for (auto it = num.globalMatch(QString::fromUtf8(readAll(res.filePath))); it.hasNext();)
            inFile << it.next().captured(1);
        QCOMPARE(inFile, QStringList({"10", "30"}));
        QCOMPARE(billStatuses(*db), QStringList({"1:E", "2:A", "3:E"}));

        // The command line's list of rows, the same way.
        res = r.generateBills({found.at(1).rowId, found.at(1).rowId}, RemittanceModel::Padrao);
        QCOMPARE(res.billsMarked, 1);
        QCOMPARE(readAll(res.filePath).count("<z:row "), 1);
    }

    void writesTheSchemaWhenARowJoinsTwoDrawees()
    {
        // Two drawees sharing a number give two sets of lines, as the join returns them.
        drawee(*db, "1", "ANA", "12345678909");
        // A second drawee with the same number makes the join return the bill twice.
        drawee(*db, "2", "ANA DUPLICADA", "12345678909");
        bill(*db, "1", "10", "01/03/2024", "12345678909");
        Remittance r(db.get());
        const GenerationResult res = r.generate(searchAll(), RemittanceModel::Cnab);
        const QByteArray file = readAll(res.filePath);
        // The test expects the header and the Q line each twice, one set per joined drawee.
        QCOMPARE(file.count("Remessa01\r\n"), 2);
        QCOMPARE(file.count("Remessa3     Q"), 2);
    }

    // Bills 4 (E) and 5 (I) are inactive and bill 9 falls on 29/02/2024, so a March range yields
    // codes 1, 2 and 3 only.
    void searchesActiveBillsOfTheRange_data()
    {
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        QTest::addColumn<QString>("drawee");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("both ends included")
            << QDate(2024, 3, 1) << QDate(2024, 3, 31) << "" << QStringList{"1", "2", "3"};
        QTest::newRow("one day") << QDate(2024, 3, 31) << QDate(2024, 3, 31) << "" << QStringList{"3"};
        QTest::newRow("first after last finds nothing")
            << QDate(2024, 3, 31) << QDate(2024, 3, 1) << "" << QStringList{};
        // Entry dates are stored as dd/mm/yyyy text. Comparing them as text would misplace the
        // December and January bills, so the range must compare them as yyyymmdd.
        QTest::newRow("across a year, compared as yyyymmdd")
            << QDate(2024, 12, 1) << QDate(2025, 1, 31) << "" << QStringList{"6", "7"};
        QTest::newRow("one drawee") << QDate(2024, 1, 1) << QDate(2025, 12, 31) << "11444777000161"
                                    << QStringList{"2", "7"};
        // No drawee rows exist in this slot, yet bill 8 is found: the search filters on the bill's
        // own drawee key and needs no drawee.
        QTest::newRow("a number no drawee has")
            << QDate(2024, 1, 1) << QDate(2025, 12, 31) << "98765432100" << QStringList{"8"};
        // The key is bound as a value, so the quote text matches no bill instead of widening the
        // filter.
        QTest::newRow("a quote in the key is a value, not SQL")
            << QDate(2024, 1, 1) << QDate(2025, 12, 31) << "x' OR '1'='1" << QStringList{};
    }
    void searchesActiveBillsOfTheRange()
    {
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QString, drawee);
        QFETCH(QStringList, codes);
        bill(*db, "1", "1", "01/03/2024", "12345678909");
        bill(*db, "2", "2", "15/03/2024", "11444777000161");
        bill(*db, "3", "3", "31/03/2024", "12345678909");
        bill(*db, "4", "4", "15/03/2024", "12345678909", {{"STATUS", "E"}});
        bill(*db, "5", "5", "15/03/2024", "12345678909", {{"STATUS", "I"}});
        bill(*db, "6", "6", "20/12/2024", "12345678909");
        bill(*db, "7", "7", "15/01/2025", "11444777000161");
        bill(*db, "8", "8", "01/06/2024", "98765432100");
        bill(*db, "9", "9", "29/02/2024", "12345678909");
        Remittance r(db.get());
        QVector<SelectionRow> rows;
        r.search({first, last, drawee}, rows);
        QStringList found;
        QVector<qint64> expectedIds;
        // Codes and row ids are collected in the order the search returned them, so searchIds must
        // match order as well as content.
        for (const SelectionRow& row : rows) {
            found << row.codTitulo;
            expectedIds << row.rowId;
        }
        QCOMPARE(found, codes);
        // The command line's search finds the same bills.
        QVector<qint64> ids;
        r.searchIds({first, last, drawee}, ids);
        QCOMPARE(ids, expectedIds);
    }

    void fillsTheSelectionRow()
    {
        // The values are wider than the selection fields, so each cut shows the field's width.
        bill(*db, "12345678901", "ABCDEFGHIJKLMNOPQRST", "05/03/2024", "12345678909",
             {{"TIPO_TITULO", "CH"},
              {"VENCIMENTO", "6/4/2024"},
              {"VALOR_TITULO", "1234,567"},
              {"NOTA_FISCAL", "NF"},
              {"COMP", "0181"},
              {"BANCO", "001"},
              {"AGENCIA", "123456"},
              {"CHEQUE", "555"},
              {"C3", "78"},
              {"CONTA", "9-8"}});
        Remittance r(db.get());
        QVector<SelectionRow> rows;
        r.search({QDate(2024, 3, 5), QDate(2024, 3, 5), QString()}, rows);
        QCOMPARE(rows.size(), 1);
        const SelectionRow& s = rows.at(0);
        QVERIFY(s.gerar);
        QCOMPARE(s.codTitulo, QString("12345678901")); // whole: the generation finds the bill by it
        // The bill number is cut to its first 15 characters.
        QCOMPARE(s.numTitulo, QString("ABCDEFGHIJKLMNO"));
        QCOMPARE(s.tipoTitulo, QString("CH"));
        QCOMPARE(s.dataEntrada, QDate(2024, 3, 5));
        QCOMPARE(s.vencimento, QDate(2024, 4, 6));
        // "1234,567" rounds to 123457 cents.
        QCOMPARE(s.valorCents, qint64(123457));
        QCOMPARE(s.codSacado, QString("12345678909"));
        QCOMPARE(s.notaFiscal, QString("NF"));
        // COMP keeps 3 characters, AGENCIA 5 and C3 one, so "0181" gives "018", "123456" gives
        // "12345" and "78" gives "7".
        QCOMPARE(s.comp, QString("018"));
        QCOMPARE(s.banco, QString("001"));
        QCOMPARE(s.agencia, QString("12345"));
        QCOMPARE(s.cheque, QString("555"));
        QCOMPARE(s.c3, QString("7"));
        QCOMPARE(s.conta, QString("9-8"));
        QCOMPARE(s.status, QString("A"));
    }

    // The search reads the active bills through their index, ordered by code; the list, the
    // generated file and the bill that stops a search are still those of the table's order.
    void searchesInTheTablesOrder()
    {
        company(*db, "11222333000181");
        drawee(*db, "1", "ANA", "12345678909");
        // Bills are inserted in the order 30, 10, 20, 40, so their row ids 1 to 4 follow insertion
        // and not code order.
        for (const char* code : {"30", "10", "20", "40"})
            bill(*db, code, QString("N") + code, "01/03/2024", "12345678909");
        Remittance r(db.get());
        QVector<SelectionRow> rows;
        r.search({QDate(2024, 3, 1), QDate(2024, 3, 31), QString()}, rows);
        QStringList codes;
        for (const SelectionRow& row : rows)
            codes << row.codTitulo;
        // The list keeps insertion order even though codes would sort 10, 20, 30, 40.
        QCOMPARE(codes, QStringList({"30", "10", "20", "40"}));
        QVector<qint64> ids;
        r.searchIds({QDate(2024, 3, 1), QDate(2024, 3, 31), QString()}, ids);
        QCOMPARE(ids, QVector<qint64>({1, 2, 3, 4}));
        const GenerationResult res = r.generate(rows, RemittanceModel::Padrao);
        const QByteArray xml = readAll(res.filePath);
        QVERIFY(xml.indexOf("'N30'") < xml.indexOf("'N10'"));
        QVERIFY(xml.indexOf("'N10'") < xml.indexOf("'N20'"));
        QVERIFY(xml.indexOf("'N20'") < xml.indexOf("'N40'"));

        // Two bills that do not convert: the first in the table stops the search, though its code
        // comes later; the bills before it stay listed.
        for (const char* code : {"90", "50", "70", "60"})
            bill(*db, code, QString("N") + code, "02/03/2024", "12345678909");
        // Bills 70 and 60 get an impossible date. 70 was inserted before 60, so 70 is met first in
        // table order and stops the search.
        db->exec("UPDATE TITULO SET VENCIMENTO = '31/02/2024' WHERE COD_TITULO IN (70, 60)");
        // Returns the conversion error's message, or a fixed text when the call does not throw, so
        // one QCOMPARE covers both outcomes.
        const auto errorOf = [](const std::function<void()>& search) {
            try {
                search();
            } catch (const ConversionError& e) {
                return e.message();
            }
            return QString("the search went through");
        };
        const QString message("Título N70 (código 70): '31/02/2024' não é uma data válida");
        rows.clear();
        QCOMPARE(errorOf([&] {
                     r.search({QDate(2024, 3, 2), QDate(2024, 3, 2), QString()}, rows);
                 }),
                 message);
        codes.clear();
        for (const SelectionRow& row : rows)
            codes << row.codTitulo;
        // Bills 90 and 50, which come before 70 in the table, stay in the list even though the
        // search threw.
        QCOMPARE(codes, QStringList({"90", "50"}));
        ids.clear();
        QCOMPARE(errorOf([&] {
                     r.searchIds({QDate(2024, 3, 2), QDate(2024, 3, 2), QString()}, ids);
                 }),
                 message);
    }

    void stopsTheSearchAtABillThatDoesNotConvert_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("due date") << "VENCIMENTO"
                                  << "31/02/2024"
                                  << "Título 2 (código 2): '31/02/2024' não é uma data válida";
        QTest::newRow("amount") << "VALOR_TITULO"
                                << "12.50"
                                << "Título 2 (código 2): '12.50' não é um valor numérico válido";
        QTest::newRow("empty amount") << "VALOR_TITULO"
                                      << ""
                                      << "Título 2 (código 2): '' não é um valor numérico válido";
        // An entry date that is no date cannot be placed in the range: it stops the search too.
        const QStringList entradas = {"31/02/2024",       "2024-03-02",  "02/03/24", "",
                                      "02/03/2024 10:00", " 02/03/2024", "2/3/2024x"};
        for (const QString& e : entradas)
            QTest::addRow("entry date '%s'", qPrintable(e))
                << "DATA_ENTRADA" << e << "Título 2 (código 2): '" + e + "' não é uma data válida";
        // A NULL entry date is reported like an empty one, as ''.
        QTest::newRow("entry date NULL")
            << "DATA_ENTRADA" << QString() << "Título 2 (código 2): '' não é uma data válida";
        // When the bill has no number, the name is dropped from the message, leaving "Título
        // (código 2)".
        QTest::newRow("bill without a number") << "NUM_TITULO"
                                               << ""
                                               << "Título (código 2): '' não é uma data válida";
    }
    void stopsTheSearchAtABillThatDoesNotConvert()
    {
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(QString, message);
        bill(*db, "1", "1", "01/03/2024", "12345678909");
        if (column == "NUM_TITULO") // with a due date that fails, so that the name is what is tested
            bill(*db, "2", value, "02/03/2024", "12345678909", {{"VENCIMENTO", ""}});
        else
            bill(*db, "2", "2", "02/03/2024", "12345678909",
                 {{column, value.isNull() ? QVariant() : QVariant(value)}});
        bill(*db, "3", "3", "03/03/2024", "12345678909");
        Remittance r(db.get());
        QVector<SelectionRow> rows;
        try {
            r.search({QDate(2024, 3, 1), QDate(2024, 3, 31), QString()}, rows);
            QFAIL("the search went through");
        } catch (const ConversionError& e) {
            QCOMPARE(e.message(), message);
        }
        // The bill before the failing one stays in rows. Bill 3 after it is never added.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).codTitulo, QString("1"));
        // A bill given no amount by the fixture comes out as 10000 cents.
        QCOMPARE(rows.at(0).valorCents, qint64(10000));
        // The command line's search stops at the same bill.
        QVector<qint64> ids;
        try {
            r.searchIds({QDate(2024, 3, 1), QDate(2024, 3, 31), QString()}, ids);
            QFAIL("the search went through");
        } catch (const ConversionError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // An empty key gives no warning. 11 characters are checked as a CPF and 14 as a CNPJ, and
    // other lengths get the combined warning. Punctuation is not removed, so "123.456.789-09" is
    // 14 characters and fails as a CNPJ.
    void checksTheDraweeKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("warning");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("valid CPF") << "12345678909"
                                   << "";
        QTest::newRow("invalid CPF") << "12345678900"
                                     << "CPF Inválido";
        QTest::newRow("valid CNPJ") << "11222333000181"
                                    << "";
        QTest::newRow("invalid CNPJ") << "11222333000180"
                                      << "CNPJ Inválido";
        QTest::newRow("12 characters") << "123456789012"
                                       << "CNPJ ou CPF Inválido";
        QTest::newRow("13 characters") << "1234567890123"
                                       << "CNPJ ou CPF Inválido";
        QTest::newRow("punctuated CPF is 14 characters, checked as a CNPJ") << "123.456.789-09"
                                                                            << "CNPJ Inválido";
    }
    void checksTheDraweeKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, warning);
        QCOMPARE(Remittance::checkDraweeKey(text), warning);
    }

    // XML names are "<cnpj>_<n>.xml" and CNAB names are "Remessa<cnpj>_<n>.rem", with the CNPJ
    // left-padded with zeros to 14. An empty CNPJ therefore becomes fourteen zeros.
    void namesTheFiles_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QString>("name");
        QTest::newRow("padrao") << int(RemittanceModel::Padrao) << "11222333000181"
                                << "11222333000181_7.xml";
        QTest::newRow("cnab") << int(RemittanceModel::Cnab) << "11222333000181"
                              << "Remessa11222333000181_7.rem";
        QTest::newRow("13 characters get one zero") << int(RemittanceModel::Cnab) << "1222333000181"
                                                    << "Remessa01222333000181_7.rem";
        QTest::newRow("empty company document") << int(RemittanceModel::Padrao) << ""
                                                << "00000000000000_7.xml";
    }
    void namesTheFiles()
    {
        QFETCH(int, model);
        QFETCH(QString, cnpj);
        QFETCH(QString, name);
        QCOMPARE(Remittance::fileName(RemittanceModel(model), cnpj, "7"), name);
        QCOMPARE(Remittance::filePath(RemittanceModel(model), cnpj, "7"),
                 QDir(model == int(RemittanceModel::Cnab) ? Paths::remessaDir() : Paths::pendentesDir())
                     .filePath(name));
    }

    // Codes an older program handed out twice: each bill is still found, marked and written once.
    void writesABillOnceWhateverItsCode_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QStringList>("codes");   // of the bills 10, 20, 30, 40 in that order
        QTest::addColumn<QList<int>>("unticked"); // positions in the search
        QTest::addColumn<QStringList>("written"); // bill numbers in the file
        for (auto m : {RemittanceModel::Padrao, RemittanceModel::Cnab}) {
            const char* name = m == RemittanceModel::Cnab ? "cnab" : "padrao";
            QTest::addRow("%s: two bills share a code", name)
                << int(m) << QStringList{"1", "1", "2", "3"} << QList<int>{}
                << QStringList{"10", "20", "30", "40"};
            QTest::addRow("%s: three bills share a code", name)
                << int(m) << QStringList{"5", "5", "5", "6"} << QList<int>{}
                << QStringList{"10", "20", "30", "40"};
            QTest::addRow("%s: one of two sharing a code unticked", name)
                << int(m) << QStringList{"1", "1", "2", "3"} << QList<int>{1}
                << QStringList{"10", "30", "40"};
        }
    }
    void writesABillOnceWhateverItsCode()
    {
        QFETCH(int, model);
        QFETCH(QStringList, codes);
        QFETCH(QList<int>, unticked);
        QFETCH(QStringList, written);
        company(*db, "11222333000181");
        drawee(*db, "1", "ANA", "12345678909");
        // The bill numbers are 10, 20, 30 and 40, and their codes come from the row, so shared
        // codes do not change which bill is which.
        for (int i = 0; i < codes.size(); ++i)
            bill(*db, codes.at(i), QString::number((i + 1) * 10), "01/03/2024", "12345678909");
        QVector<SelectionRow> rows = searchAll();
        QCOMPARE(rows.size(), 4);
        // Positions follow the search order, which is insertion order here.
        for (int i : unticked)
            rows[i].gerar = false;
        Remittance r(db.get());
        const GenerationResult res = r.generate(rows, RemittanceModel(model));
        QCOMPARE(res.billsMarked, written.size());
        const QByteArray file = readAll(res.filePath);
        QStringList inFile;
        if (model == int(RemittanceModel::Cnab)) {
            // The bill number on the P line sits at 0-based offset 62 and is 9 wide, cut and
            // padded with blanks.
            for (const QByteArray& line : file.split('\n'))
                if (line.startsWith("Remessa3     P"))
                    inFile << QString::fromLatin1(line.mid(62, 9)).trimmed();
        } else {
            static const QRegularExpression num("NUM_TITULO='([^']*)'");
            for (auto it = num.globalMatch(QString::fromUtf8(file)); it.hasNext();)
                inFile << it.next().captured(1);
        }
        QCOMPARE(inFile, written);
        // Rows are read in insertion order because duplicated codes cannot tell them apart.
        QCOMPARE(column(*db, "SELECT NUM_TITULO || ':' || STATUS FROM TITULO ORDER BY rowid"),
                 QStringList({QString("10:") + (unticked.contains(0) ? "A" : "E"),
                              QString("20:") + (unticked.contains(1) ? "A" : "E"), "30:E", "40:E"}));
    }

    // A killed generation leaves a hidden staged file: the next start puts it in place when its
    // remittance was committed and deletes it otherwise; final files are never touched.
    void recoversWhatAKilledGenerationLeft()
    {
        company(*db, "11222333000181");
        sequencial(*db, "5");
        drawee(*db, "1", "ANA", "12345678909");
        // Bill 1 already carries remittance 5, which is how the store shows that remittance 5 was
        // committed.
        bill(*db, "1", "10", "01/03/2024", "12345678909",
             {{"STATUS", "E"}, {"REMESSA", "5"}, {"DATA_REMESSA", "10/03/2024"}});
        // Writes a file with the given bytes, standing in for what an interrupted generation
        // leaves behind.
        const auto put = [](const QString& path, const QByteArray& bytes) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        // The staged file of remittance 5, which is committed, must be put in place.
        const QString committedFinal = Remittance::filePath(RemittanceModel::Padrao, "11222333000181", "5");
        const QString committed = Remittance::stagedPath(committedFinal);
        // The staged file of remittance 6, which no bill carries, must be deleted.
        const QString lost =
            Remittance::stagedPath(Remittance::filePath(RemittanceModel::Cnab, "11222333000181", "6"));
        // A final file that must not be touched.
        const QString other = QDir(Paths::pendentesDir()).filePath("11222333000181_4.xml");
        // A staged name is the final file name with a leading dot and a ".parcial" suffix.
        QCOMPARE(QFileInfo(committed).fileName(), QString(".11222333000181_5.xml.parcial"));
        put(committed, "committed");
        put(lost, "lost");
        put(other, "kept");
        // Hidden: a folder listing as the transfer makes it does not see them.
        QCOMPARE(QDir(Paths::pendentesDir()).entryList(QDir::Files), QStringList{"11222333000181_4.xml"});

        // Only the files put in place are returned, as final paths.
        QCOMPARE(Remittance::recoverStagedFiles(db.get()), QStringList{committedFinal});
        QCOMPARE(filesIn(Paths::pendentesDir()),
                 QStringList({"11222333000181_4.xml", "11222333000181_5.xml"}));
        QCOMPARE(readAll(committedFinal), QByteArray("committed"));
        // The staged file of the uncommitted remittance 6 is gone, and no final file was made from
        // it.
        QCOMPARE(filesIn(Paths::remessaDir()), QStringList());
        QCOMPARE(readAll(other), QByteArray("kept"));
        QVERIFY(!db->inTransaction());

        // The same happens inside a generation, before the number is taken again.
        put(lost, "lost");
        bill(*db, "2", "20", "02/03/2024", "12345678909");
        Remittance r(db.get());
        const GenerationResult res = r.generate(searchAll(), RemittanceModel::Cnab);
        // Remittance 6 is used again, and the new file holds the new content instead of the stale
        // staged bytes.
        QCOMPARE(res.number, QString("6"));
        QCOMPARE(filesIn(Paths::remessaDir()), QStringList{"Remessa11222333000181_6.rem"});
        QVERIFY(readAll(res.filePath).startsWith("Remessa06\r\n"));
    }

    // The alphanumeric CNPJ of the company and of a drawee travels as stored, in both files.
    void carriesAnAlphanumericCnpj_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("name");
        QTest::newRow("padrao") << int(RemittanceModel::Padrao) << "12ABC34501DE35_1.xml";
        QTest::newRow("cnab") << int(RemittanceModel::Cnab) << "Remessa12ABC34501DE35_1.rem";
    }
    void carriesAnAlphanumericCnpj()
    {
        QFETCH(int, model);
        QFETCH(QString, name);
        company(*db, "12ABC34501DE35");
        drawee(*db, "1", "LOJA NOVA", "12ABC34501DE35");
        bill(*db, "1", "10", "01/03/2024", "12ABC34501DE35");
        Remittance r(db.get());
        QVector<SelectionRow> rows;
        // The alphanumeric CNPJ passes the drawee-key check and is found by the search with no
        // warning.
        QCOMPARE(Remittance::checkDraweeKey("12ABC34501DE35"), QString());
        r.search({QDate(2024, 3, 1), QDate(2024, 3, 31), "12ABC34501DE35"}, rows);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).codSacado, QString("12ABC34501DE35"));
        const GenerationResult res = r.generate(rows, RemittanceModel(model));
        QCOMPARE(res.fileName, name);
        QCOMPARE(Remittance::fileName(RemittanceModel(model), "12ABC34501DE35", "7"),
                 QString(name).replace("_1.", "_7."));
        const QByteArray file = readAll(res.filePath);
        if (model == int(RemittanceModel::Cnab)) {
            const QList<QByteArray> lines = file.split('\n');
            // The drawee key sits at Q position 20 and the company CNPJ at 156.
            QCOMPARE(lines.at(2).mid(19, 14), QByteArray("12ABC34501DE35"));  // the drawee
            QCOMPARE(lines.at(2).mid(155, 14), QByteArray("12ABC34501DE35")); // the company
        } else {
            QVERIFY(file.contains(" CPF_CNPJ='12ABC34501DE35' "));
        }
    }

    // A full disk says so, in both models, and leaves nothing behind.
    void reportsAFullDisk_data()
    {
        QTest::addColumn<int>("model");
        QTest::newRow("padrao") << int(RemittanceModel::Padrao);
        QTest::newRow("cnab") << int(RemittanceModel::Cnab);
    }
    void reportsAFullDisk()
    {
        QFETCH(int, model);
        const auto m = RemittanceModel(model);
        const QString dir = folder(m);
        QProcess mount;
        // A 16 KB tmpfs mounted over the output folder fills up during writing. The mount needs
        // privileges, so the slot is skipped where it fails.
        mount.start("mount", {"-t", "tmpfs", "-o", "size=16k", "tmpfs", dir});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit ||
            mount.exitCode() != 0)
            QSKIP(qPrintable("a small tmpfs cannot be mounted here: " +
                             QString::fromLocal8Bit(mount.readAllStandardError()).trimmed()));
        // The guard unmounts even when a check returns early.
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {dir}); });
        company(*db, "11222333000181");
        // A long drawee name makes each bill's lines larger, so 400 bills overflow 16 KB.
        drawee(*db, "1", QString("ANA").repeated(10), "12345678909");
        // The 400 inserts are committed as one transaction.
        Transaction t(*db);
        for (int i = 1; i <= 400; ++i)
            bill(*db, QString::number(i), QString::number(i), "01/03/2024", "12345678909");
        t.commit();
        Remittance r(db.get());
        try {
            r.generate(searchAll(), m);
            QFAIL("the generation went through");
        } catch (const AppError& e) {
            QCOMPARE(e.message(),
                     "Não há espaço em disco para gravar o arquivo " +
                         QDir::toNativeSeparators(Remittance::filePath(m, "11222333000181", "1")) + ".");
        }
        // The full folder holds nothing afterwards, staged or final.
        QCOMPARE(filesIn(dir), QStringList());
        QCOMPARE(column(*db, "SELECT count(*) FROM TITULO WHERE STATUS = 'A' AND REMESSA IS NULL"),
                 QStringList{"400"});
        // No counter row was ever stored in this slot, and the failed generation does not create
        // one.
        QCOMPARE(sequencialNow(*db), QString());
    }

    // The Q line is written from the stored bytes: the same fields as from the text.
    void cutsStoredBytesAsTheirText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width");
        QTest::newRow("short, padded") << QByteArray("SP") << 8;
        QTest::newRow("long, cut") << QByteArray("RUA DAS FLORES DO CAMPO VERDE") << 15;
        QTest::newRow("blanks and controls around") << QByteArray(" \t\x01 ANA \x7f\r\n") << 10;
        QTest::newRow("controls inside") << QByteArray("A\tB\x1f"
                                                       "C\x7f"
                                                       "D")
                                         << 10;
        QTest::newRow("empty") << QByteArray("") << 4;
        QTest::newRow("accents") << QByteArray("  SÃO JOSÉ DOS CAMPOS ") << 15;
        QTest::newRow("C1 control at the end") << QByteArray("ANA\xc2\x85") << 6;
        QTest::newRow("not in Windows-1252") << QByteArray("\xe2\x98\x83 X") << 4;
        QTest::newRow("not UTF-8") << QByteArray("S\xe3O") << 4;
        QTest::newRow("lead byte without its second") << QByteArray("S\xc3O") << 4;
        QTest::newRow("two bytes above Latin-1") << QByteArray("\xc5\x81\xc3\xb3"
                                                               "dz")
                                                 << 6;
        QTest::newRow("no-break space at the ends is kept") << QByteArray("\xc2\xa0X\xc2\xa0") << 4;
        QTest::newRow("long accented text cut") << QByteArray("ÁÉÍÓÚ").repeated(30) << 40;
    }
    void cutsStoredBytesAsTheirText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        // The buffer starts with "x" to show that appendLeft appends and leaves what is already
        // there.
        QByteArray out("x");
        // appendLeft takes the stored UTF-8 bytes directly and must give the same bytes as left()
        // on the decoded text.
        Cnab::appendLeft(out, bytes.constData(), bytes.size(), width);
        QCOMPARE(out, "x" + Cnab::left(QString::fromUtf8(bytes), width));
        out.clear();
        const Cnab::Utf8 f{bytes.constData(), bytes.size()};
        // A null view in the sixth field must match an empty QString.
        const Cnab::Utf8 null{nullptr, 0};
        Cnab::appendQLine(out, f, f, f, f, f, null, f, Cnab::left("11222333000181", 14));
        QCOMPARE(out,
                 Cnab::qLine(QString::fromUtf8(bytes), QString::fromUtf8(bytes), QString::fromUtf8(bytes),
                             QString::fromUtf8(bytes), QString::fromUtf8(bytes), QString(),
                             QString::fromUtf8(bytes), "11222333000181"));
    }

    void keepsEveryLineAtItsWidth()
    {
        // Long values everywhere: every field is cut, none pushes the next one.
        const QString longText = QString("Ã").repeated(60);
        // The arguments are the text, the due date, the amount and the entry date, with text
        // longer than any field.
        const QByteArray p = Cnab::pLine(longText, "01/01/2024", "12345678901234567,89", "02/01/2024");
        QCOMPARE(p.size(), 117);
        // The amount "12345678901234567,89" is 19 digits in cents, so the 15-wide field keeps the
        // first 15.
        QCOMPARE(p.mid(85, 15), QByteArray("123456789012345")); // cut to its first 15 characters
        const QByteArray q = Cnab::qLine("12345678909012345", longText, longText, longText, longText,
                                         longText, longText, "123456789012345678");
        QCOMPARE(q.size(), 169);
        // A 17-character drawee key is cut to 14.
        QCOMPARE(q.mid(19, 14), QByteArray("12345678909012"));
        // The state field keeps two characters of the long text, each written as a single byte.
        QCOMPARE(q.mid(151, 2), QByteArray("\xC3\xC3"));
        QCOMPARE(q.mid(153, 2), QByteArray("  "));
        // An 18-character company CNPJ is cut to its first 14.
        QCOMPARE(q.mid(155, 14), QByteArray("12345678901234"));
    }
};

// The tests need no GUI, so a core application runs the slots.
QTEST_GUILESS_MAIN(TstRemittance)
#include "tst_remittance.moc"
