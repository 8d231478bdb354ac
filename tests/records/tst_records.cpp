/*
 * Runs Qt data-driven tests on a fresh store for each test: init() builds it and cleanup() drops
 * it, and most tests first seed three drawees and the PARAMETROS counters through addUsualDrawees.
 * Each _data slot fills rows, and the slot of the same name reads them back with QFETCH.
 * compareRefusal turns an empty expected message into "no refusal"; otherwise it compares the
 * message, field and kind. Store failures are caught as text by storeErrorOf and compared with
 * TestSupport::engineText. Other tests use a Query over a table, or a second Connection, to check
 * what add and save leave in the store and in the counters.
 */
#include "TestSupport.h"
#include "core/AppError.h"
#include "records/BillRecord.h"
#include "records/DraweeRecord.h"
#include "store/Connection.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QTest>
#include <chrono>
#include <functional>
#include <thread>

// Registers Refusal::Kind with the meta-type system so that QTest::addColumn<Refusal::Kind> and
// QFETCH can carry it in table rows.
Q_DECLARE_METATYPE(Refusal::Kind)

namespace {

// Equals the CPF_CNPJ that addUsualDrawees stores for code 1. The drawee checks expect it to be
// refused as a duplicate, and the bill checks expect it to be accepted.
const QString kJoaoCpf = QStringLiteral("12345678909");      // active drawee, code 1
// Equals code 2's number, which is stored with STATUS 'I'. A new drawee with this number is still
// refused, while a bill naming it gets "Informe o Sacado!".
const QString kMariaCnpj = QStringLiteral("11222333000181"); // inactive drawee, code 2
// Passes the number check and is not stored by addUsualDrawees, so it is the usual accepted
// number. It is also the number that the second connection inserts in the concurrency test.
const QString kNewCpf = QStringLiteral("52998224725");       // valid, nobody's
// Prefix of the duplicate refusal. Tests append the stored NOME_SACADO of the drawee holding the
// number, e.g. kDuplicateOf + "JOAO ATIVO".
const QString kDuplicateOf = QStringLiteral("Já Existe um Sacado registrado com este Cpf/Cnpj!\nNome: ");

// The text of the StoreError f throws; a null text when it throws none.
QString storeErrorOf(const std::function<void()>& f)
{
    // Only StoreError is caught here; any other exception propagates to the calling test.
    try {
        f();
    } catch (const StoreError& e) {
        return e.message();
    }
    // A null text makes a QCOMPARE against an engine text fail when f throws nothing, and makes
    // the closed-store check's isEmpty test fail.
    return QString();
}

// A complete duplicata of JOAO; each row of a table changes what it needs.
Record goodDuplicata()
{
    // Every field is filled so that billCheck accepts it as a DP bill of JOAO: dates are
    // dd/MM/yyyy, the amount is a positive text, and NOTA_FISCAL is present, which the billCheck
    // rows show a duplicata needs.
    return {{"CPF_CNPJ", kJoaoCpf},         {"TIPO_TITULO", "DP"},        {"NUM_TITULO", "T-1"},
            {"DATA_ENTRADA", "02/01/2026"}, {"VENCIMENTO", "02/02/2026"}, {"VALOR_TITULO", "10"},
            {"NOTA_FISCAL", "NF-1"}};
}

Record goodCheque()
{
    Record r = goodDuplicata();
    // NOTA_FISCAL is dropped because only the duplicata rows ask for it.
    r.remove("NOTA_FISCAL");
    // The later values replace the duplicata's. The type becomes CH, and NUM_TITULO is emptied
    // because a cheque is accepted without its own number. The six cheque fields are added;
    // billCheck asks for them in the order COMP, BANCO, AGENCIA, CONTA, CHEQUE, C3.
    r.insert({{"TIPO_TITULO", "CH"},
              {"NUM_TITULO", ""},
              {"COMP", "018"},
              {"BANCO", "001"},
              {"AGENCIA", "1234"},
              {"CONTA", "777"},
              {"CHEQUE", "99"},
              {"C3", "5"}});
    return r;
}

} // namespace

// Each test gets its own store from StoreFixture and reaches it through dm->connection.
// dm->parameters is the PARAMETROS data set whose COD_SACADO is checked after an add.
class TestRecords : public TestSupport::StoreFixture
{
    Q_OBJECT

    Connection& store() { return dm->connection; }

    // JOAO (active), MARIA (inactive) and PEDRO (deleted, his number emptied); counters at 3 and 41.
    void addUsualDrawees()
    {
        const char* rows[][4] = {{"1", "JOAO ATIVO", "12345678909", "A"},
                                 {"2", "MARIA INATIVA", "11222333000181", "I"},
                                 {"3", "PEDRO EXCLUIDO", "", "E"}};
        for (const auto& r : rows)
            store().exec(QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) "
                                        "VALUES (?, ?, ?, ?)"),
                         {r[0], r[1], r[2], r[3]});
        // The counters hold the last codes used, so the next drawee code is 4 and the next bill
        // code 42, as the add tests expect.
        store().exec(QStringLiteral("UPDATE PARAMETROS SET COD_SACADO = '3', COD_TITULO = '41'"));
        // Reopens the parameters data set so it holds the counters just written.
        dm->parameters->open();
    }
    QString scalar(const QString& sql) { return store().scalar(sql); }

    static void compareRefusal(const CheckResult& result, const QString& message, const QString& field,
                               Refusal::Kind kind)
    {
        // An empty expected message means the check must pass. If it refused anyway, the refusal's
        // own text is printed as the failure reason.
        if (message.isEmpty()) {
            QVERIFY2(!result, qPrintable(result ? result->message : QString()));
            return;
        }
        // On failure, QVERIFY returns from this helper, so the comparisons below never dereference
        // an empty result.
        QVERIFY(result);
        QCOMPARE(result->message, message);
        QCOMPARE(result->field, field);
        QCOMPARE(result->kind, kind);
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    // Each test starts on a new store and drops it afterwards, so rows added by one test never
    // reach another.
    void init() { setUpStore(); }
    void cleanup() { tearDownStore(); }

    // ---- existence test ------------------------------------------------------------------------

    void exists_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("exists");
        QTest::newRow("registered") << "SACADO"
                                    << "CPF_CNPJ"
                                    << "12345678909" << true;
        // Expects the column name to match whatever its case.
        QTest::newRow("column in lower case") << "SACADO"
                                              << "cpf_cnpj"
                                              << "12345678909" << true;
        QTest::newRow("not registered") << "SACADO"
                                        << "CPF_CNPJ"
                                        << "98765432100" << false;
        // The value is compared as data, so a quote inside it finds no row instead of widening the
        // condition.
        QTest::newRow("quote is a value, not SQL") << "SACADO"
                                                   << "CPF_CNPJ"
                                                   << "1' OR '1'='1" << false;
        QTest::newRow("other table") << "TITULO"
                                     << "NUM_TITULO"
                                     << "NF-7" << true;
    }
    void exists()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, value);
        QFETCH(bool, exists);
        // Seeds one drawee and one bill directly, without addUsualDrawees, so only these two rows
        // can match.
        store().exec(
            QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ) VALUES (1, 'ANA', ?)"),
            {QStringLiteral("12345678909")});
        store().exec(QStringLiteral("INSERT INTO TITULO (COD_TITULO, NUM_TITULO) VALUES (1, 'NF-7')"));
        QCOMPARE(Records::exists(store(), table, column, value), exists);
    }

    // An error of the store is an error: thrown with the engine's text, never answered as "no".
    void existsThrowsWhenTheStoreCannotAnswer()
    {
        // A missing table must come back as a StoreError carrying the engine's own text, not as
        // false. engineText is given that message in the wording of both engines.
        QCOMPARE(
            storeErrorOf([&] {
                Records::exists(store(), QStringLiteral("NAOEXISTE"), QStringLiteral("CPF_CNPJ"),
                                QStringLiteral("1"));
            }),
            TestSupport::engineText("no such table: NAOEXISTE", "relation \"naoexiste\" does not exist"));

        // After close(), any answer would be wrong. Only a non-empty error text is required, not a
        // particular wording.
        store().close();
        const QString closed = storeErrorOf([&] {
            Records::exists(store(), QStringLiteral("SACADO"), QStringLiteral("CPF_CNPJ"),
                            QStringLiteral("1"));
        });
        QVERIFY2(!closed.isEmpty(), "a closed store answered");
    }

    // ---- drawees -------------------------------------------------------------------------------

    void draweeCheck_data()
    {
        QTest::addColumn<Record>("drawee");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("field");
        QTest::addColumn<Refusal::Kind>("kind");
        // Kind is compared only when a message is expected, so accepted rows fill this column with
        // Message.
        const auto message = Refusal::Kind::Message;
        const auto warning = Refusal::Kind::Warning;
        QTest::newRow("new drawee") << Record{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", kNewCpf}} << QString()
                                    << QString() << message;
        // With both fields empty the name is reported, so the name is checked before the number.
        QTest::newRow("no name, no number")
            << Record{{"NOME_SACADO", ""}, {"CPF_CNPJ", ""}} << "Informe o Nome!"
            << "NOME_SACADO" << message;
        // A missing NOME_SACADO key counts as no name, and it is still reported ahead of a number
        // with bad check digits.
        QTest::newRow("no name, bad number") << Record{{"CPF_CNPJ", "12345678900"}} << "Informe o Nome!"
                                             << "NOME_SACADO" << message;
        QTest::newRow("no number") << Record{{"NOME_SACADO", "ANA"}} << "Informe um CPF ou CNPJ!"
                                   << "CPF_CNPJ" << message;
        // Once the punctuation is set aside nothing remains, so this counts as no number at all.
        QTest::newRow("punctuation only")
            << Record{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", "../-"}} << "Informe um CPF ou CNPJ!"
            << "CPF_CNPJ" << message;
        // Bad check digits give a Warning, unlike the Message kind of the missing-value refusals.
        QTest::newRow("bad CPF") << Record{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", "12345678900"}}
                                 << "CPF Inválido"
                                 << "CPF_CNPJ" << warning;
        QTest::newRow("bad CNPJ") << Record{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", "11222333000180"}}
                                  << "CNPJ Inválido"
                                  << "CPF_CNPJ" << warning;
        // Eleven digits are checked as a CPF and fourteen as a CNPJ. Twelve fit neither, hence the
        // combined text.
        QTest::newRow("twelve digits")
            << Record{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", "123456789012"}} << "CNPJ ou CPF Inválido"
            << "CPF_CNPJ" << warning;
        QTest::newRow("an active drawee's number")
            << Record{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", kJoaoCpf}} << kDuplicateOf + "JOAO ATIVO"
            << "CPF_CNPJ" << message;
        // The duplicate search also covers inactive drawees, so MARIA's number cannot be reused.
        QTest::newRow("an inactive drawee's number")
            << Record{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", kMariaCnpj}} << kDuplicateOf + "MARIA INATIVA"
            << "CPF_CNPJ" << message;
        // A COD_SACADO equal to the holder's code makes the holder's own number acceptable, as
        // when an existing drawee is edited.
        QTest::newRow("the drawee's own number")
            << Record{{"COD_SACADO", "1"}, {"NOME_SACADO", "JOAO"}, {"CPF_CNPJ", kJoaoCpf}} << QString()
            << QString() << message;
    }
    void draweeCheck()
    {
        QFETCH(Record, drawee);
        QFETCH(QString, message);
        QFETCH(QString, field);
        QFETCH(Refusal::Kind, kind);
        addUsualDrawees();
        compareRefusal(DraweeRecord::check(store(), drawee), message, field, kind);
    }

    // Both an empty CPF_CNPJ and a missing key count as nothing to check and give no refusal.
    void draweeNumberCheckLetsAnEmptyNumberPass()
    {
        addUsualDrawees();
        QVERIFY(!DraweeRecord::checkNumber(store(), Record{{"CPF_CNPJ", ""}}));
        QVERIFY(!DraweeRecord::checkNumber(store(), Record{}));
    }

    void draweeNumberCheckThrowsWhenTheStoreCannotAnswer()
    {
        addUsualDrawees();
        // Dropping SACADO makes the duplicate lookup fail, and check must throw the engine's error
        // rather than accept the number.
        store().exec(QStringLiteral("DROP TABLE SACADO"));
        const Record drawee{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", kNewCpf}};
        QCOMPARE(storeErrorOf([&] { DraweeRecord::check(store(), drawee); }),
                 TestSupport::engineText("no such table: SACADO", "relation \"sacado\" does not exist"));
    }

    void draweeAddDrawsACodeOnlyForAnAcceptedDrawee()
    {
        addUsualDrawees();
        QString code;
        CheckResult refused =
            DraweeRecord::add(*dm, Record{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", kJoaoCpf}}, &code);
        // A refused add leaves code empty, the counter at 3 and SACADO at its three rows.
        QVERIFY(refused);
        QCOMPARE(refused->message, kDuplicateOf + "JOAO ATIVO");
        QCOMPARE(code, QString());
        QCOMPARE(scalar("SELECT COD_SACADO FROM PARAMETROS"), QString("3"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM SACADO"), QString("3"));

        // An accepted add draws 4, writes it to PARAMETROS and to the open parameters data set,
        // and stores the drawee.
        QVERIFY(!DraweeRecord::add(*dm, Record{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", kNewCpf}}, &code));
        QCOMPARE(code, QString("4"));
        QCOMPARE(scalar("SELECT COD_SACADO FROM PARAMETROS"), QString("4"));
        QCOMPARE(dm->parameters->field("COD_SACADO").asString(), QString("4"));
        // STATUS was not in the record, so 'A' shows that add fills it in.
        QCOMPARE(
            scalar("SELECT NOME_SACADO || '|' || CPF_CNPJ || '|' || STATUS FROM SACADO WHERE COD_SACADO = 4"),
            "ANA|" + kNewCpf + "|A");
    }

    void draweeSaveLeavesARefusedRowPending()
    {
        addUsualDrawees();
        Query drawees(&store());
        drawees.setSql(QStringLiteral("SELECT * FROM SACADO"));
        drawees.open();
        // save runs the duplicate check on the Query's pending row.
        drawees.append();
        drawees.field("COD_SACADO").setValue(QStringLiteral("9"));
        drawees.field("NOME_SACADO").setValue(QStringLiteral("ANA"));
        drawees.field("CPF_CNPJ").setValue(kMariaCnpj);
        CheckResult refused = DraweeRecord::save(drawees);
        QVERIFY(refused);
        QCOMPARE(refused->message, kDuplicateOf + "MARIA INATIVA");
        // A refused row stays in Insert state and unwritten, so it can be corrected and saved
        // again.
        QCOMPARE(drawees.state(), Query::State::Insert);
        QCOMPARE(scalar("SELECT COUNT(*) FROM SACADO"), QString("3"));

        // Changing only the number on the still-pending row is enough for the second save to post
        // it and return to Browse.
        drawees.field("CPF_CNPJ").setValue(kNewCpf);
        QVERIFY(!DraweeRecord::save(drawees));
        QCOMPARE(drawees.state(), Query::State::Browse);
        QCOMPARE(scalar("SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = 9"), QString("ANA"));
    }

    // Another program registers the same number and is still writing when this one begins: the
    // check waits for that unit and meets its drawee, by a registration or by a window's save.
    void draweeRegisteredElsewhereMeanwhileIsMet_data()
    {
        QTest::addColumn<bool>("fromWindow");
        QTest::newRow("add") << false;
        QTest::newRow("save") << true;
    }
    void draweeRegisteredElsewhereMeanwhileIsMet()
    {
        QFETCH(bool, fromWindow);
        addUsualDrawees();
        // A second Connection on the same work file plays the other program. Its open unit holds
        // the insert uncommitted.
        Connection other;
        TestSupport::openStore(other, ws->workFile("Quelvaris.db"));
        other.begin();
        other.exec(QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) "
                                  "VALUES ('8', 'BIA DE OUTRO PC', ?, 'A')"),
                   {kNewCpf});
        // The other program commits while this one waits for its unit (well within the 5 s a unit
        // is waited for); should this one come later, it meets the drawee all the same.
        std::thread committer([&other] {
            // The delay lets this thread reach the check while the other unit is still open.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            other.commit();
        });
        CheckResult refused;
        QString code;
        Query drawees(&store());
        if (fromWindow) {
            drawees.setSql(QStringLiteral("SELECT * FROM SACADO"));
            drawees.open();
            drawees.append();
            drawees.field("COD_SACADO").setValue(QStringLiteral("9"));
            drawees.field("NOME_SACADO").setValue(QStringLiteral("ANA"));
            drawees.field("CPF_CNPJ").setValue(kNewCpf);
            refused = DraweeRecord::save(drawees);
        } else {
            refused = DraweeRecord::add(*dm, Record{{"NOME_SACADO", "ANA"}, {"CPF_CNPJ", kNewCpf}}, &code);
        }
        // Joined before asserting, so the other connection has finished before the results and
        // counter are read.
        committer.join();
        QVERIFY(refused);
        QCOMPARE(refused->message, kDuplicateOf + "BIA DE OUTRO PC");
        QCOMPARE(code, QString());
        // Exactly one row has the number, the other program's, so neither path wrote ANA.
        QCOMPARE(scalar("SELECT COUNT(*) FROM SACADO WHERE CPF_CNPJ = '" + kNewCpf + "'"), QString("1"));
        // The counter stays at 3 because a refused add draws no code.
        QCOMPARE(scalar("SELECT COD_SACADO FROM PARAMETROS"), QString("3"));
    }

    // ---- bills ---------------------------------------------------------------------------------

    void billDraweeNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message"); // empty: accepted; refusals are warnings
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("active drawee") << kJoaoCpf << QString();
        // For a bill the number only has to be registered, so an inactive drawee passes here.
        QTest::newRow("inactive drawee is registered") << kMariaCnpj << QString();
        QTest::newRow("not registered") << kNewCpf << "CPF ou CNPJ Não Cadastrado";
        // The lookup compares the text as typed, so JOAO's number with punctuation finds no row.
        QTest::newRow("registered as typed, not with punctuation") << "123.456.789-09"
                                                                   << "CPF ou CNPJ Não Cadastrado";
        // Code 10 stores this number, so it is registered, yet its check digits are still verified
        // and refused.
        QTest::newRow("registered, bad check digits") << "12345678900"
                                                      << "CPF Inválido";
    }
    void billDraweeNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, message);
        addUsualDrawees();
        // Adds a drawee whose stored number has wrong check digits, for the last row.
        store().exec(QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) "
                                    "VALUES (10, 'ERRADO', '12345678900', 'A')"));
        // Every refusal here is a Warning on CPF_CNPJ. For accepted rows the field and kind go
        // unread.
        compareRefusal(BillRecord::checkDraweeNumber(store(), number), message, "CPF_CNPJ",
                       Refusal::Kind::Warning);
    }

    // The bill window showed "CPF ou CNPJ Não Cadastrado" when the store failed to answer.
    void billDraweeNumberThrowsWhenTheStoreCannotAnswer()
    {
        addUsualDrawees();
        store().exec(QStringLiteral("DROP TABLE SACADO"));
        // Both the number check alone and the whole bill check must pass the store error on,
        // instead of reporting the number as not registered.
        QCOMPARE(storeErrorOf([&] { BillRecord::checkDraweeNumber(store(), kJoaoCpf); }),
                 TestSupport::engineText("no such table: SACADO", "relation \"sacado\" does not exist"));
        QCOMPARE(storeErrorOf([&] { BillRecord::check(store(), goodDuplicata()); }),
                 TestSupport::engineText("no such table: SACADO", "relation \"sacado\" does not exist"));
    }

    void billCheck_data()
    {
        QTest::addColumn<Record>("bill");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<QString>("field");
        // Builds each case from a base bill plus its changes; a change replaces the base value of
        // the same key.
        auto row = [](const char* tag, const Record& base, const Record& changes, const char* message,
                      const char* field) {
            Record bill = base;
            bill.insert(changes);
            QTest::newRow(tag) << bill << QString::fromUtf8(message) << QString::fromLatin1(field);
        };
        const Record dp = goodDuplicata();
        const Record ch = goodCheque();
        // A nota promissória: the duplicata without NOTA_FISCAL and with no cheque fields, which
        // the rows show it does not need.
        Record np = dp;
        np.insert("TIPO_TITULO", "NP");
        np.remove("NOTA_FISCAL");
        row("duplicata", dp, {}, "", "");
        row("cheque without its own number", ch, {}, "", "");
        row("nota promissória without either group", np, {}, "", "");
        // The amount is refused when blank or zero, as later rows show, but a negative amount
        // passes.
        row("negative amount", np, {{"VALOR_TITULO", "-10"}}, "", "");
        row("no drawee", dp, {{"CPF_CNPJ", ""}}, "Informe o Sacado!", "CPF_CNPJ");
        // Unlike the drawee's duplicate search, a bill's drawee must be active, so MARIA is
        // refused as if absent.
        row("inactive drawee", dp, {{"CPF_CNPJ", kMariaCnpj}}, "Informe o Sacado!", "CPF_CNPJ");
        row("unknown drawee", dp, {{"CPF_CNPJ", kNewCpf}}, "Informe o Sacado!", "CPF_CNPJ");
        // A record holding only a type is refused for the drawee, so the drawee is checked before
        // every other field.
        row("drawee first of all", Record{{"TIPO_TITULO", "DP"}}, {}, "Informe o Sacado!", "CPF_CNPJ");
        // Type and number are both empty and the type is reported, so the type is checked before
        // the number.
        row("no type", dp, {{"TIPO_TITULO", ""}, {"NUM_TITULO", ""}}, "Informe o Tipo do Título!",
            "TIPO_TITULO");
        row("no number", dp, {{"NUM_TITULO", ""}}, "Informe o nùmero do Título!", "NUM_TITULO");
        row("no entry date", dp, {{"DATA_ENTRADA", ""}}, "Informe a Data de Entrada do Título!",
            "DATA_ENTRADA");
        // Masked-entry text with blanks is not a full date and is refused like an empty one.
        row("incomplete entry date", dp, {{"DATA_ENTRADA", "1 /  /    "}},
            "Informe a Data de Entrada do Título!", "DATA_ENTRADA");
        // 31/02 is no calendar day, so the text must name a real date, not just fit dd/MM/yyyy.
        row("entry date that is no day", dp, {{"DATA_ENTRADA", "31/02/2026"}},
            "Informe a Data de Entrada do Título!", "DATA_ENTRADA");
        row("due date that is no day", ch, {{"VENCIMENTO", "30/02/2026"}}, "Informe o Vencimento do Título!",
            "VENCIMENTO");
        // With both missing, the due date is reported before the amount.
        row("dates before the amount", dp, {{"VENCIMENTO", ""}, {"VALOR_TITULO", ""}},
            "Informe o Vencimento do Título!", "VENCIMENTO");
        row("no amount", dp, {{"VALOR_TITULO", " "}}, "Informe o Valor do Título!", "VALOR_TITULO");
        // A zero written with a comma decimal is refused like a blank amount.
        row("zero amount", dp, {{"VALOR_TITULO", "0,00"}}, "Informe o Valor do Título!", "VALOR_TITULO");
        row("cheque without COMP", ch, {{"COMP", ""}}, "Informe o COMP do Cheque!", "COMP");
        row("cheque without bank", ch, {{"BANCO", ""}}, "Informe o Banco!", "BANCO");
        row("cheque without agency", ch, {{"AGENCIA", ""}}, "Informe a Agência!", "AGENCIA");
        row("cheque without account", ch, {{"CONTA", ""}}, "Informe a Conta!", "CONTA");
        row("cheque without cheque number", ch, {{"CHEQUE", ""}}, "Informe o Número do Cheque!", "CHEQUE");
        row("cheque without C3", ch, {{"C3", ""}}, "Informe o C3 do Cheque!", "C3");
        // With AGENCIA and C3 both empty, only the earlier field is reported.
        row("cheque fields in order", ch, {{"AGENCIA", ""}, {"C3", ""}}, "Informe a Agência!", "AGENCIA");
        row("duplicata without nota fiscal", dp, {{"NOTA_FISCAL", ""}}, "Informe a Nota Fiscal!",
            "NOTA_FISCAL");
        // An empty cheque field in a duplicata is not looked at.
        row("a duplicata needs no cheque fields", dp, {{"COMP", ""}}, "", "");
    }
    void billCheck()
    {
        QFETCH(Record, bill);
        QFETCH(QString, message);
        QFETCH(QString, field);
        addUsualDrawees();
        // Every refusal in these rows is a Message, so the kind is fixed here.
        compareRefusal(BillRecord::check(store(), bill), message, field, Refusal::Kind::Message);
    }

    void billAddCopiesTheDraweesCodeAndDrawsItsOwn()
    {
        addUsualDrawees();
        QString code;
        Record bill = goodDuplicata();
        // An empty NOTA_FISCAL makes add refuse before a code is drawn: the counter stays at 41
        // and no bill is stored.
        bill.insert("NOTA_FISCAL", "");
        CheckResult refused = BillRecord::add(*dm, bill, &code);
        QVERIFY(refused);
        QCOMPARE(refused->message, QString("Informe a Nota Fiscal!"));
        QCOMPARE(scalar("SELECT COD_TITULO FROM PARAMETROS"), QString("41"));
        QCOMPARE(scalar("SELECT COUNT(*) FROM TITULO"), QString("0"));

        QVERIFY(!BillRecord::add(*dm, goodDuplicata(), &code));
        // The accepted add draws 42, the counter plus one.
        QCOMPARE(code, QString("42"));
        // COD_SACADO comes from the drawee with this CPF_CNPJ, code 1, and STATUS is set to A
        // though the record had none.
        QCOMPARE(scalar("SELECT COD_SACADO || '|' || STATUS || '|' || NOTA_FISCAL FROM TITULO "
                        "WHERE COD_TITULO = 42"),
                 QString("1|A|NF-1"));
    }

    void billSaveCopiesTheDraweesCode()
    {
        addUsualDrawees();
        // A second active drawee with JOAO's number, stored later: the first one's code is copied.
        store().exec(QStringLiteral("INSERT INTO SACADO (COD_SACADO, NOME_SACADO, CPF_CNPJ, STATUS) "
                                    "VALUES (5, 'JOAO DE NOVO', ?, 'A')"),
                     {kJoaoCpf});
        Query bills(&store());
        bills.setSql(QStringLiteral("SELECT * FROM TITULO"));
        bills.open();
        bills.append();
        const Record bill = goodDuplicata();
        // Copies every field of the duplicata into the pending row.
        for (auto it = bill.begin(); it != bill.end(); ++it)
            bills.field(it.key()).setValue(it.value());
        bills.field("COD_TITULO").setValue(QStringLiteral("7"));
        // A wrong COD_SACADO is set on purpose, and save must overwrite it with the code found for
        // the number.
        bills.field("COD_SACADO").setValue(QStringLiteral("99"));
        QVERIFY(!BillRecord::save(bills));
        // The result is 1, not 5 or 99: when two active drawees share a number, the one stored
        // first is taken.
        QCOMPARE(scalar("SELECT COD_SACADO FROM TITULO WHERE COD_TITULO = 7"), QString("1"));
    }
};

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
