/*
 * Tests the listing reports (drawees by status and bills with filters) by rendering each one to a
 * PDF and reading the printed words back with their positions in millimetres. TestListings
 * inherits a store fixture that builds a fresh store before each test and tears it down after.
 * Each test seeds drawees and bills through the ListingFixture helpers, then runs the listing
 * through render(), which calls setTitle, open, check, prepare, WritePdf and close in that order.
 * The assertions either compare whole printed columns gathered by detailColumn and the summary
 * total found by summaryValue, or pin single header words to layout coordinates within the 0.5 mm
 * tolerance of near().
 */
#include "ListingFixture.h"
#include "PdfText.h"
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/Paths.h"
#include "reports/Listings.h"
#include "store/DataModule.h"

#include <QImage>
#include <QProcess>
#include <QtTest>

using namespace Reports;
using namespace ListingFixture;

namespace {
// Left and top offsets in mm at which the printed band starts; every expected x or y below adds
// its layout offset to these.
constexpr double kLeft = 5.0;
constexpr double kTop = 3.0;
// Page header, title band and column header: the first detail row starts below them.
constexpr double kDetailTop = kTop + 28.0 + 5.8 + 6.1;

// Fixed run time handed to prepare(), so the "Emissão" stamp in the header is always 15/06/2024
// 09:30:05 and can be compared exactly.
const QDateTime kRunTime(QDate(2024, 6, 15), QTime(9, 30, 5));

// Absolute tolerance of under half a millimetre, so that small rounding by the PDF text reader
// does not fail a position check.
bool near(double a, double b)
{
    // Strict comparison: a difference of exactly 0.5 counts as not near.
    return qAbs(a - b) < 0.5;
}

// The texts printed in the detail rows at that left edge (mm from the band's left), page by page.
QStringList detailColumn(const QVector<PdfText::Page>& pages, double left)
{
    // A line qualifies when it starts below kDetailTop (3 + 28 + 5.8 + 6.1 = 42.9 mm, less the 0.5
    // tolerance) and begins within 0.5 mm of the given column. The summary's "Total" line is
    // dropped, since it can sit at a detail column's left edge.
    QStringList out;
    for (const PdfText::Page& p : pages)
        for (const PdfText::Line& l : p.lines)
            if (l.yMin() > kDetailTop - 0.5 && near(l.xMin(), kLeft + left) &&
                l.text() != QLatin1String("Total"))
                out << l.text();
    // Lines come in page order and reading order, so a list spanning several pages keeps the
    // report's row order.
    return out;
}

// The text printed right of "Total" in the summary.
QString summaryValue(const QVector<PdfText::Page>& pages)
{
    // An empty render has no summary to read; the empty string makes the comparison fail instead
    // of crashing.
    if (pages.isEmpty())
        return QString();
    // The summary prints only once, after the last detail row, so only the last page is searched.
    const PdfText::Page& p = pages.last();
    const PdfText::Word* total = p.word(QStringLiteral("Total"));
    if (!total)
        return QString();
    // The value is the first word, other than "Total", on the same baseline and starting right of
    // x = 150 mm, where the amount column lies. The first match wins.
    for (const PdfText::Line& l : p.lines)
        for (const PdfText::Word& w : l.words)
            if (w.text != QLatin1String("Total") && near(w.yMin, total->yMin) && w.xMin > 150)
                return w.text;
    return QString();
}
} // namespace

// Each slot is one test. Slots with a matching _data slot run once for each row added there, and
// QFETCH reads that row's values.
class TestListings : public TestSupport::StoreFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests to prepare the process environment.
    void initTestCase() { TestSupport::initEnvironment(); }
    // A fresh store before each test keeps the seeded drawees and bills of one test out of the
    // next.
    void init() { setUpStore(); }
    void cleanup() { tearDownStore(); }

    void statusFilter_data();
    void statusFilter();
    void statusConditionDoesNotOutliveItsRun();
    void onlyRowsWithoutCodeGiveHeadersAndZero();
    void billsFilter_data();
    void billsFilter();
    void typeNamesAndAmountsAsPrinted();
    void totalSummedInCents();
    void amountThatIsNoNumberStopsTheRun_data();
    void amountThatIsNoNumberStopsTheRun();
    void dateThatIsNoDateStopsTheRun_data();
    void dateThatIsNoDateStopsTheRun();
    void longAmountsPrintWhole();
    void unprintableCharacters();
    void emptyResult();
    void headerElementsWhereTheLayoutPutsThem();
    void longCompanyNameShortenedBeforeTheCnpj_data();
    void longCompanyNameShortenedBeforeTheCnpj();
    void companyBlockEmpty();
    void alphanumericCnpjPrintedWithItsMask();
    void everyPageRepeatsHeaderAndTitle();
    void logo_data();
    void logo();

private:
    // Runs the listing end to end and returns the text of each PDF page; when warning is given it
    // receives the message that prepare() returned.
    QVector<PdfText::Page> render(ListingReport& l, const QString& caption, QString* warning = nullptr);
    void billsFixture();
    void draweesFixture();
};

// The report is always written to the same work file, listagem.pdf, which the logo test then
// inspects with pdfimages.
QVector<PdfText::Page> TestListings::render(ListingReport& l, const QString& caption, QString* warning)
{
    l.setTitle(caption);
    // open() runs the query and check() validates the fetched rows. check() throws AppError on a
    // bad amount or date, so an invalid row stops the run before anything is laid out.
    l.open();
    l.check();
    // prepare() takes the run time for the header and returns a warning text, empty when there is
    // nothing to report.
    const QString w = l.prepare(kRunTime);
    if (warning)
        *warning = w;
    const QString pdf = ws->workFile(QStringLiteral("listagem.pdf"));
    WritePdf(l.report, pdf);
    // The listing is closed before the PDF is parsed; statusConditionDoesNotOutliveItsRun relies
    // on the query being closed afterwards.
    l.close();
    return PdfText::read(pdf);
}

// Five drawees: active, inactive ("I"), deleted ("E", no CPF/CNPJ), one with no code, and code 10.
// Code 10 shows whether codes sort as numbers or as text.
void TestListings::draweesFixture()
{
    Connection& c = dm->connection;
    drawee(c, QStringLiteral("1"), QStringLiteral("Ana Ativa"), QStringLiteral("12345678909"));
    drawee(c, QStringLiteral("2"), QStringLiteral("Ivo Inativo"), QStringLiteral("11222333000181"),
           QStringLiteral("I"));
    drawee(c, QStringLiteral("3"), QStringLiteral("Eva Excluida"), QString(), QStringLiteral("E"));
    // A row with an empty code must never appear in any listing or count.
    drawee(c, QString(), QStringLiteral("Linha sem codigo"), QStringLiteral("99999999999"));
    drawee(c, QStringLiteral("10"), QStringLiteral("Dora Dez"), QStringLiteral("98765432100"));
}

// Each row gives a status filter, the codes expected in print order, and the count expected in the
// summary.
void TestListings::statusFilter_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("count");
    // With no status chosen, every coded drawee is listed, the deleted one included. "10" follows
    // "3", so codes are ordered numerically, not as strings.
    QTest::newRow("nothing chosen") << int(DraweeStatusListing::NoStatus) << QStringList{"1", "2", "3", "10"}
                                    << "4";
    QTest::newRow("Ativo") << int(DraweeStatusListing::Active) << QStringList{"1", "10"} << "2";
    QTest::newRow("Inativo") << int(DraweeStatusListing::Inactive) << QStringList{"2"} << "1";
    QTest::newRow("Todos") << int(DraweeStatusListing::All) << QStringList{"1", "2", "3", "10"} << "4";
}

// Beyond the columns, the test compares the printed summary with printedCount(), so the number on
// paper and the counter the listing keeps must agree.
void TestListings::statusFilter()
{
    QFETCH(int, status);
    QFETCH(QStringList, codes);
    QFETCH(QString, count);
    draweesFixture();
    DraweeStatusListing l(&dm->connection, dm->parameters);
    // The int from the data row is cast back to the enum; the data rows store it as int so QTest
    // can carry it.
    l.status = DraweeStatusListing::Status(status);
    const auto pages = render(l, QStringLiteral("Sacados por Status"));
    QCOMPARE(pages.size(), 1);
    // 2.1 mm is the left edge of the code column.
    QCOMPARE(detailColumn(pages, 2.1), codes);
    QCOMPARE(summaryValue(pages), count);
    QCOMPARE(l.printedCount(), count.toInt());
    QVERIFY(!pages[0].texts().contains(QStringLiteral("Linha sem codigo")));
    // Only the All case checks the CPF/CNPJ column, at 88.9 mm: three numbers for four rows,
    // because the deleted drawee has none.
    if (status == DraweeStatusListing::All) {
        // CPF and CNPJ as stored, no mask; the deleted drawee's column stays empty.
        const QStringList numbers = detailColumn(pages, 88.9);
        QCOMPARE(numbers, (QStringList{"12345678909", "11222333000181", "98765432100"}));
    }
}

// Two runs on the same listing object: the status condition of the first must not remain in the
// SQL of the second.
void TestListings::statusConditionDoesNotOutliveItsRun()
{
    draweesFixture();
    DraweeStatusListing l(&dm->connection, dm->parameters);
    l.status = DraweeStatusListing::Inactive;
    QCOMPARE(detailColumn(render(l, QStringLiteral("Sacados por Status")), 2.1), QStringList{"2"});
    // The query's SQL is kept as nine parts. Part 2 carries the status condition, so a new status
    // only replaces that part and leaves the rest alone.
    QCOMPARE(l.query()->sql().size(), 9);
    QCOMPARE(l.query()->sql().at(2), QStringLiteral(" AND STATUS = 'I' "));
    l.status = DraweeStatusListing::All;
    QCOMPARE(detailColumn(render(l, QStringLiteral("Sacados por Status")), 2.1),
             (QStringList{"1", "2", "3", "10"}));
    // After switching to All, part 2 is emptied instead of keeping the Inactive condition, and all
    // four coded drawees come back.
    QCOMPARE(l.query()->sql().at(2), QString());
    // render() closes the listing, and the query closes with it.
    QVERIFY(!l.query()->isOpen());
}

// The only drawee has no code. The report still prints its page with column headers and a summary
// of 0, not an empty document.
void TestListings::onlyRowsWithoutCodeGiveHeadersAndZero()
{
    drawee(dm->connection, QString(), QStringLiteral("Branco"), QString());
    DraweeStatusListing l(&dm->connection, dm->parameters);
    const auto pages = render(l, QStringLiteral("Sacados por Status"));
    QCOMPARE(pages.size(), 1);
    for (const char* caption : {"Código", "Nome", "Cpf/Cnpj"})
        QVERIFY(pages[0].word(QString::fromUtf8(caption)));
    QCOMPARE(detailColumn(pages, 2.1), QStringList());
    QCOMPARE(summaryValue(pages), QStringLiteral("0"));
}

// Today is 15/06/2024 for "Vencidos".
void TestListings::billsFixture()
{
    Connection& c = dm->connection;
    drawee(c, QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("12345678909"));
    drawee(c, QStringLiteral("2"), QStringLiteral("Bia"), QStringLiteral("11222333000181"));
    // Deleted drawee: status E, number emptied.
    drawee(c, QStringLiteral("3"), QStringLiteral("Excluido"), QString(), QStringLiteral("E"));
    // One number registered twice.
    drawee(c, QStringLiteral("4"), QStringLiteral("Gemeo Um"), QStringLiteral("52998224725"));
    drawee(c, QStringLiteral("5"), QStringLiteral("Gemeo Dois"), QStringLiteral("52998224725"));
    // bill() arguments here: code, number, type, entry date, due date, amount in Brazilian decimal
    // form, and drawee CPF/CNPJ, then an optional status.
    bill(c, "1", "A1", "CH", "01/06/2024", "14/06/2024", "100,10", "12345678909");
    bill(c, "2", "A2", "DP", "10/06/2024", "15/06/2024", "200", "11222333000181");
    bill(c, "3", "A3", "NP", "20/06/2024", "30/06/2024", "0,05", "12345678909", "E");
    bill(c, "4", "A4", "XX", "05/05/2024", "01/05/2024", "1", "12345678909", "I");
    // The drawee of this one was deleted: nothing joins it.
    bill(c, "5", "A5", "DP", "01/06/2024", "01/07/2024", "10", "39053344705");
    // A6 belongs to the number registered twice, so joining on the number prints it once per
    // drawee: A6 appears twice in every expected list and its 5,50 is counted twice.
    bill(c, "6", "A6", "CH", "31/12/2023", "02/01/2024", "5,5", "52998224725");
}

// Each row gives a type, two entry bounds, two due bounds, the overdue flag, the bill numbers
// expected in print order and the printed total. Empty strings give invalid QDates, meaning no
// bound.
void TestListings::billsFilter_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("entryFrom");
    QTest::addColumn<QString>("entryTo");
    QTest::addColumn<QString>("dueFrom");
    QTest::addColumn<QString>("dueTo");
    QTest::addColumn<bool>("overdueOnly");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QString>("total");
    const int allTypes = BillsListing::AllTypes;
    // A5 is never listed: its drawee number joins no drawee.
    const QStringList all{"A1", "A2", "A3", "A4", "A6", "A6"};
    // Unfiltered total: 100,10 + 200 + 0,05 + 1 + 5,50 + 5,50 = 312,15.
    QTest::newRow("no filter") << allTypes << ""
                               << ""
                               << ""
                               << "" << false << all << "312,15";
    // Cheque: A1 and the doubled A6, 100,10 + 5,50 + 5,50 = 111,10.
    QTest::newRow("Cheque") << int(BillsListing::Cheque) << ""
                            << ""
                            << ""
                            << "" << false << QStringList{"A1", "A6", "A6"} << "111,10";
    QTest::newRow("Duplicata") << int(BillsListing::Duplicata) << ""
                               << ""
                               << ""
                               << "" << false << QStringList{"A2"} << "200,00";
    QTest::newRow("Nota Promissória") << int(BillsListing::PromissoryNote) << ""
                                      << ""
                                      << ""
                                      << "" << false << QStringList{"A3"} << "0,05";
    // A lone lower entry bound filters nothing: A4 (05/05/2024) and A6 (31/12/2023) still print.
    // The "entry to only" and "due to only" rows show the same for a lone upper bound.
    QTest::newRow("entry from only") << allTypes << "01/06/2024"
                                     << ""
                                     << ""
                                     << "" << false << all << "312,15";
    QTest::newRow("entry to only") << allTypes << ""
                                   << "01/06/2024"
                                   << ""
                                   << "" << false << all << "312,15";
    // Both ends included: A1 entered on 01/06 and A2 on 10/06 give 100,10 + 200 = 300,10.
    QTest::newRow("entry range inclusive") << allTypes << "01/06/2024"
                                           << "10/06/2024"
                                           << ""
                                           << "" << false << QStringList{"A1", "A2"} << "300,10";
    // A range that crosses the year boundary: A6 on 31/12/2023 is inside, and A4 plus two A6 rows
    // come to 1 + 5,50 + 5,50 = 12,00.
    QTest::newRow("entry range over the year") << allTypes << "31/12/2023"
                                               << "05/05/2024"
                                               << ""
                                               << "" << false << QStringList{"A4", "A6", "A6"} << "12,00";
    QTest::newRow("due range inclusive") << allTypes << ""
                                         << ""
                                         << "14/06/2024"
                                         << "15/06/2024" << false << QStringList{"A1", "A2"} << "300,10";
    QTest::newRow("due to only") << allTypes << ""
                                 << ""
                                 << ""
                                 << "15/06/2024" << false << all << "312,15";
    // Overdue means a due date strictly before today, 15/06/2024. A2, due that very day, is out;
    // A1 (14/06), A4 (01/05) and both A6 rows give 100,10 + 1 + 11 = 112,10.
    QTest::newRow("Vencidos strict at today")
        << allTypes << ""
        << ""
        << ""
        << "" << true << QStringList{"A1", "A4", "A6", "A6"} << "112,10";
    // Overdue is combined with the due range: of the bills due between 01/06 and 30/06, only A1 is
    // also before today.
    QTest::newRow("Vencidos inside a due range") << allTypes << ""
                                                 << ""
                                                 << "01/06/2024"
                                                 << "30/06/2024" << true << QStringList{"A1"} << "100,10";
    // Every cheque is already overdue, so adding the flag changes nothing compared with the Cheque
    // row.
    QTest::newRow("Cheque and Vencidos") << int(BillsListing::Cheque) << ""
                                         << ""
                                         << ""
                                         << "" << true << QStringList{"A1", "A6", "A6"} << "111,10";
}

void TestListings::billsFilter()
{
    QFETCH(int, type);
    QFETCH(QString, entryFrom);
    QFETCH(QString, entryTo);
    QFETCH(QString, dueFrom);
    QFETCH(QString, dueTo);
    QFETCH(bool, overdueOnly);
    QFETCH(QStringList, numbers);
    QFETCH(QString, total);
    billsFixture();
    // Empty text does not parse as dd/MM/yyyy, so it yields an invalid QDate, which the listing
    // reads as a missing bound.
    const auto date = [](const QString& t) { return QDate::fromString(t, QStringLiteral("dd/MM/yyyy")); };
    BillsListing l(&dm->connection, dm->parameters);
    l.filters.type = BillsListing::Type(type);
    l.filters.entryFrom = date(entryFrom);
    l.filters.entryTo = date(entryTo);
    l.filters.dueFrom = date(dueFrom);
    l.filters.dueTo = date(dueTo);
    l.filters.overdueOnly = overdueOnly;
    // Fixed "today" so that the overdue cut-off does not depend on the day the test runs.
    l.filters.today = QDate(2024, 6, 15);
    const auto pages = render(l, QStringLiteral("Títulos"));
    QCOMPARE(detailColumn(pages, 2.1), numbers);
    QCOMPARE(summaryValue(pages), total);
    // The dates travel as bound values, never inside the SQL text.
    QVERIFY(!l.query()->sqlText().contains(QLatin1String("2024")));
    // The bills query always has fifteen parts, whatever the filters, so a filter left empty still
    // occupies its slot.
    QCOMPARE(l.query()->sql().size(), 15);
}

// Checks how each column prints: type codes become names (CH, DP, NP), an unknown code prints as
// stored, and dates print as dd/MM/yyyy. Columns start at 24.3, 52.9 and 99.5 mm.
void TestListings::typeNamesAndAmountsAsPrinted()
{
    billsFixture();
    BillsListing l(&dm->connection, dm->parameters);
    const auto pages = render(l, QStringLiteral("Títulos"));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(detailColumn(pages, 24.3),
             (QStringList{"Cheque", "Duplicata", "Nota Promissória", "XX", "Cheque", "Cheque"}));
    QCOMPARE(detailColumn(pages, 52.9), (QStringList{"01/06/2024", "10/06/2024", "20/06/2024", "05/05/2024",
                                                     "31/12/2023", "31/12/2023"}));
    QCOMPARE(detailColumn(pages, 99.5), (QStringList{"Ana", "Bia", "Ana", "Ana", "Gemeo Um", "Gemeo Dois"}));
    // Amounts end at the band's right edge.
    const PdfText::Word* amount = pages[0].word(QStringLiteral("100,10"));
    QVERIFY(amount);
    // Amounts are right aligned: the right edge of 100,10 must be at 5 + 198.4 = 203.4 mm.
    QVERIFY2(near(amount->xMax, kLeft + 198.4), qPrintable(QString::number(amount->xMax)));
    // The stored "5,5" prints with two decimals.
    QVERIFY(pages[0].word(QStringLiteral("5,50")));
    for (const char* caption : {"Número", "Tipo", "Data", "Entrada", "Vencimento", "Sacado", "Valor"})
        QVERIFY(pages[0].word(QString::fromUtf8(caption)));
}

// The total is summed as integer cents, so binary floating-point error cannot reach the printed
// figure, and a second rendering does not add onto the first.
void TestListings::totalSummedInCents()
{
    Connection& c = dm->connection;
    drawee(c, QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("12345678909"));
    // 0,10 eleven times and 0,70 in double precision come to 1,7999999999999998.
    for (int i = 1; i <= 11; ++i)
        bill(c, QString::number(i), QStringLiteral("N%1").arg(i), "DP", "01/06/2024", "01/07/2024", "0,1",
             "12345678909");
    // 11 × 0,10 + 9.999.999,99 + 0,70 = 10.000.001,79, which is 1000000179 cents.
    bill(c, "12", "N12", "DP", "01/06/2024", "01/07/2024", "9999999,99", "12345678909");
    bill(c, "13", "N13", "DP", "01/06/2024", "01/07/2024", "0,7", "12345678909");
    BillsListing l(&dm->connection, dm->parameters);
    l.open();
    l.check();
    l.prepare(kRunTime);
    const QString first = ws->workFile(QStringLiteral("first.pdf"));
    const QString second = ws->workFile(QStringLiteral("second.pdf"));
    // Rendering the report is what accumulates totalCents, so it is read only after WritePdf.
    WritePdf(l.report, first);
    QCOMPARE(l.totalCents(), qint64(1000000179));
    // A second rendering (the printer after the preview) starts the total again.
    WritePdf(l.report, second);
    QCOMPARE(l.totalCents(), qint64(1000000179));
    QCOMPARE(summaryValue(PdfText::read(first)), QStringLiteral("10.000.001,79"));
    QCOMPARE(summaryValue(PdfText::read(second)), QStringLiteral("10.000.001,79"));
}

// Stored amounts that must be rejected: trailing letters, an empty value, and a thousands dot,
// which the parser does not accept even though the report prints such dots.
void TestListings::amountThatIsNoNumberStopsTheRun_data()
{
    QTest::addColumn<QString>("valor");
    QTest::newRow("letters") << "12,3x";
    QTest::newRow("empty") << "";
    QTest::newRow("thousands dot") << "1.234,56";
}

void TestListings::amountThatIsNoNumberStopsTheRun()
{
    QFETCH(QString, valor);
    Connection& c = dm->connection;
    drawee(c, QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("12345678909"));
    bill(c, "1", "B1", "DP", "01/06/2024", "01/07/2024", "10", "12345678909");
    // B1 is valid and B7 is not; the error must name B7 by number and code.
    bill(c, "7", "B7", "DP", "01/06/2024", "01/07/2024", valor, "12345678909");
    BillsListing l(&dm->connection, dm->parameters);
    l.open();
    try {
        // The check raises AppError; reaching QFAIL means the invalid amount was accepted.
        l.check();
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("O valor \"%1\" do título B7 (código 7) não é um número.").arg(valor));
    }
}

// Each row puts a bad value into one date column of bill B7 and gives the exact message expected.
// A NULL is quoted as '' like an empty string, and the ISO form is rejected because only
// day/month/year text is read.
void TestListings::dateThatIsNoDateStopsTheRun_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("message");
    const QString bill = QStringLiteral("Título B7 (código 7): ");
    QTest::newRow("31 February due") << "VENCIMENTO" << QVariant("31/02/2026")
                                     << bill + "'31/02/2026' não é uma data válida";
    QTest::newRow("no day at all") << "VENCIMENTO" << QVariant("99/99/9999")
                                   << bill + "'99/99/9999' não é uma data válida";
    QTest::newRow("ISO form") << "VENCIMENTO" << QVariant("2026-02-01") << bill + "'2026-02-01' não é uma data válida";
    QTest::newRow("empty due date") << "VENCIMENTO" << QVariant("") << bill + "'' não é uma data válida";
    QTest::newRow("NULL due date") << "VENCIMENTO" << QVariant() << bill + "'' não é uma data válida";
    QTest::newRow("entry date") << "DATA_ENTRADA" << QVariant("30/02/2024")
                                << bill + "'30/02/2024' não é uma data válida";
}

// The remittance refuses these dates naming the bill; printed, they would read as real dates.
void TestListings::dateThatIsNoDateStopsTheRun()
{
    QFETCH(QString, column);
    QFETCH(QVariant, stored);
    QFETCH(QString, message);
    Connection& c = dm->connection;
    drawee(c, QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("12345678909"));
    bill(c, "1", "B1", "DP", "01/06/2024", "01/07/2024", "10", "12345678909");
    bill(c, "7", "B7", "DP", "01/06/2024", "01/07/2024", "10", "12345678909");
    // The bad value is written after insertion with a bound parameter, so that a NULL can be
    // stored, and only bill 7 is touched.
    c.exec(QStringLiteral("UPDATE TITULO SET %1 = ? WHERE COD_TITULO = '7'").arg(column), {stored});
    BillsListing l(&dm->connection, dm->parameters);
    l.open();
    // open() still returns the rows; the invalid date is detected only in check().
    QVERIFY(!l.isEmpty());
    try {
        l.check();
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.message(), message);
    }
}

// The amount boxes grow to the left as the total does: a digit cut off would print another number.
void TestListings::longAmountsPrintWhole()
{
    Connection& c = dm->connection;
    drawee(c, QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("12345678909"));
    bill(c, "1", "B1", "DP", "01/06/2024", "01/07/2024", "999999999999,99", "12345678909");
    bill(c, "2", "B2", "DP", "01/06/2024", "01/07/2024", "1000000000", "12345678909");
    bill(c, "3", "B3", "DP", "1/6/2024", "1/7/2024", "-5", "12345678909");
    BillsListing l(&dm->connection, dm->parameters);
    const auto pages = render(l, QStringLiteral("Títulos"));
    QCOMPARE(pages.size(), 1);
    QStringList amounts;
    for (const PdfText::Line& line : pages[0].lines)
        for (const PdfText::Word& w : line.words)
            if (w.yMin > kDetailTop - 0.5 && w.xMin > 150 && w.text != QLatin1String("Total")) {
                amounts << w.text;
                QVERIFY2(near(w.xMax, kLeft + 198.4), qPrintable(w.text + " " + QString::number(w.xMax)));
            }
    QCOMPARE(amounts, (QStringList{"999.999.999.999,99", "1.000.000.000,00", "-5,00", "1.000.999.999.994,99"}));
    // Dates stored with one-digit days print in full.
    QCOMPARE(detailColumn(pages, 52.9), (QStringList{"01/06/2024", "01/06/2024", "01/06/2024"}));
    QCOMPARE(detailColumn(pages, 80.4), (QStringList{"01/07/2024", "01/07/2024", "01/07/2024"}));
}

// A character that no font holds prints as U+FFFD instead of vanishing; ESC and other control
// characters are not printed at all.
void TestListings::unprintableCharacters()
{
    Connection& c = dm->connection;
    // U+1FAE8 came after every font installed here was made.
    drawee(c, QStringLiteral("1"), QStringLiteral("ANA\U0001FAE8SILVA"), QStringLiteral("12345678909"));
    // ESC and BEL are dropped, but the "[1m" that followed ESC is ordinary text and stays in the
    // name.
    drawee(c, QStringLiteral("2"), QStringLiteral("BIA\x1B[1mSOUZA\x07"), QStringLiteral("11222333000181"));
    DraweeStatusListing l(&dm->connection, dm->parameters);
    const auto pages = render(l, QStringLiteral("Sacados"));
    QCOMPARE(pages.size(), 1);
    QCOMPARE(detailColumn(pages, 14.8), (QStringList{"ANA\uFFFDSILVA", "BIA[1mSOUZA"}));
    // PrintableText turns a tab into a space, keeps the newline, drops DEL, and replaces the
    // character the font lacks with U+FFFD.
    QCOMPARE(PrintableText(QStringLiteral("A\tB\nC\x7F\U0001FAE8"), ReportFont(QStringLiteral("Arial"), 8)),
             QStringLiteral("A B\nC\uFFFD"));
}

// isEmpty() after open() tells whether the query returned rows: there are no bills at all, and no
// drawee is inactive.
void TestListings::emptyResult()
{
    drawee(dm->connection, QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("12345678909"));
    BillsListing l(&dm->connection, dm->parameters);
    l.open();
    QVERIFY(l.isEmpty());
    DraweeStatusListing s(&dm->connection, dm->parameters);
    s.status = DraweeStatusListing::Inactive;
    s.open();
    QVERIFY(s.isEmpty());
}

// Header layout: each text must be present and sit at its offset from the band origin (5, 3)
// within near()'s tolerance.
void TestListings::headerElementsWhereTheLayoutPutsThem()
{
    company(dm->connection, dm->parameters, QStringLiteral("Empresa Teste Ltda"),
            QStringLiteral("11222333000181"), QStringLiteral("Rua das Flores, 10"), QStringLiteral("Centro"),
            QStringLiteral("01001000"), QStringLiteral("São Paulo"), QStringLiteral("SP"));
    draweesFixture();
    DraweeStatusListing l(&dm->connection, dm->parameters);
    const auto pages = render(l, QStringLiteral("Sacados por Status"));
    QCOMPARE(pages.size(), 1);
    const PdfText::Page& p = pages[0];
    const QStringList t = p.texts();
    // The company line joins the name and the CNPJ, masked as 11.222.333/0001-81, with " - ".
    QVERIFY2(t.contains(QStringLiteral("Empresa Teste Ltda - 11.222.333/0001-81")), qPrintable(t.join('|')));
    QVERIFY(t.contains(QStringLiteral("Rua das Flores, 10")));
    QVERIFY(t.contains(QStringLiteral("Centro")));
    QVERIFY(t.contains(QStringLiteral("Cep: 01001000 São Paulo-SP")));
    QVERIFY(t.contains(QStringLiteral("Cnpj: 11.222.333/0001-81")));
    // Emission date and time come from kRunTime, not from the clock.
    QVERIFY(t.contains(QStringLiteral("Emissão: 15/06/2024 09:30:05")));
    QVERIFY(t.contains(QStringLiteral("Pag: 1")));

    const PdfText::Line* empresa = p.lineStarting(QStringLiteral("Empresa Teste"));
    QVERIFY(near(empresa->xMin(), kLeft + 29.6) && near(empresa->yMin(), kTop + 1.6));
    const PdfText::Line* endereco = p.lineStarting(QStringLiteral("Rua das"));
    QVERIFY(near(endereco->xMin(), kLeft + 29.6) && near(endereco->yMin(), kTop + 6.9));
    const PdfText::Line* emissao = p.lineStarting(QStringLiteral("Emissão"));
    // Right aligned: the line must end at 5 + 164.6 + 33.9 = 203.5 mm.
    QVERIFY2(near(emissao->xMax(), kLeft + 164.6 + 33.9) && near(emissao->yMin(), kTop + 1.1),
             qPrintable(QString::number(emissao->xMax())));
    const PdfText::Line* pag = p.lineStarting(QStringLiteral("Pag:"));
    // The page number also ends at 5 + 183.9 + 14.6 = 203.5 mm.
    QVERIFY(near(pag->xMax(), kLeft + 183.9 + 14.6) && near(pag->yMin(), kTop + 5.3));
    const PdfText::Line* title = p.lineStarting(QStringLiteral("Sacados por Status"));
    QVERIFY(title);
    // The title is centred in its band: the midpoint of the line must be 5 + 4.2 + 191.3 / 2 =
    // 104.85 mm.
    QVERIFY(near((title->xMin() + title->xMax()) / 2, kLeft + 4.2 + 191.3 / 2));
    QVERIFY(near(title->yMin(), kTop + 28.0 + 0.5));
    const PdfText::Word* codigo = p.word(QStringLiteral("Código"));
    QVERIFY(near(codigo->xMin, kLeft + 2.1) && near(codigo->yMin, kTop + 28.0 + 5.8 + 0.5));
    const PdfText::Word* cpf = p.word(QStringLiteral("Cpf/Cnpj"));
    QVERIFY(near(cpf->xMin, kLeft + 88.9));
    const PdfText::Word* first = p.word(QStringLiteral("Ana"));
    // The first detail word sits 0.5 mm below kDetailTop, at the name column, 14.8 mm.
    QVERIFY(near(first->xMin, kLeft + 14.8) && near(first->yMin, kDetailTop + 0.5));
}

// Names short enough to print whole, and names long enough that they must be shortened to leave
// room for the CNPJ.
void TestListings::longCompanyNameShortenedBeforeTheCnpj_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shortened");
    QTest::newRow("short, whole") << "Empresa Teste Ltda" << false;
    // 33 characters: the length that used to cut the CNPJ.
    QTest::newRow("33 characters") << "COMERCIAL DE ALIMENTOS SANTA LTDA" << true;
    QTest::newRow("60 characters") << "DISTRIBUIDORA DE PRODUTOS ALIMENTICIOS E BEBIDAS DO SUL LTDA" << true;
}

// The header's company line always ends in " - " and the whole CNPJ, inside its box; a long name
// gives way, ending in "…".
void TestListings::longCompanyNameShortenedBeforeTheCnpj()
{
    QFETCH(QString, name);
    QFETCH(bool, shortened);
    company(dm->connection, dm->parameters, name, QStringLiteral("11222333000181"), QStringLiteral("Rua A"),
            QStringLiteral("Centro"), QStringLiteral("01001000"), QStringLiteral("São Paulo"),
            QStringLiteral("SP"));
    draweesFixture();
    DraweeStatusListing l(&dm->connection, dm->parameters);
    const auto pages = render(l, QStringLiteral("Sacados por Status"));
    QCOMPARE(pages.size(), 1);
    // The first ten characters are enough to find the line, whether or not the name was shortened.
    const PdfText::Line* line = pages[0].lineStarting(name.left(10));
    QVERIFY(line);
    const QString text = line->text();
    const QString cnpj = QStringLiteral(" - 11.222.333/0001-81");
    if (shortened) {
        // As much of the name as fits, then the ellipsis right before " - ".
        QVERIFY2(text.endsWith(QChar(0x2026) + cnpj), qPrintable(text));
        // Removes " - CNPJ" and the ellipsis before it; what remains must be a prefix of the name
        // at least 15 characters long.
        const QString start = text.chopped(cnpj.size() + 1);
        QVERIFY2(start.size() >= 15 && name.startsWith(start), qPrintable(text));
    } else {
        QCOMPARE(text, name + cnpj);
    }
    // The whole line must fit the company box, ending no further right than 5 + 29.6 + 81.2, plus
    // 0.3 mm of slack.
    QVERIFY2(line->xMax() <= kLeft + 29.6 + 81.2 + 0.3, qPrintable(QString::number(line->xMax())));
    QVERIFY(near(line->xMin(), kLeft + 29.6));
}

// With every company field empty, the fixed words of the header still print, and the address block
// keeps its line structure.
void TestListings::companyBlockEmpty()
{
    company(dm->connection, dm->parameters, QString(), QString(), QString(), QString(), QString(), QString(),
            QString());
    draweesFixture();
    DraweeStatusListing l(&dm->connection, dm->parameters);
    QCOMPARE(ListingReport::companyLine(dm->parameters), QStringLiteral(" - "));
    // The block is four lines joined with "\r": address, district, "Cep:" with postcode, city and
    // state, then "Cnpj:". The blank fields leave only the separators.
    QCOMPARE(ListingReport::companyAddress(dm->parameters), QStringLiteral("\r\rCep:   -\rCnpj: "));
    const auto pages = render(l, QStringLiteral("Sacados por Status"));
    const QStringList t = pages[0].texts();
    QVERIFY2(t.contains(QStringLiteral("-")) && t.contains(QStringLiteral("Cep: -")) &&
                 t.contains(QStringLiteral("Cnpj:")),
             qPrintable(t.join('|')));
    // The fixed parts keep their lines: "Cep:" is the third line of the block.
    const PdfText::Line* cep = pages[0].lineStarting(QStringLiteral("Cep:"));
    // The two empty lines above still take their height, so "Cep:" starts more than 5 mm below the
    // address line at 6.9 mm.
    QVERIFY(cep->yMin() > kTop + 6.9 + 5.0);
}

// The CNPJ mask groups 2.3.3/4-2 characters and applies to letters as well as to digits.
void TestListings::alphanumericCnpjPrintedWithItsMask()
{
    company(dm->connection, dm->parameters, QStringLiteral("Alfa"), QStringLiteral("12ABC34501DE35"),
            QString(), QString(), QString(), QString(), QString());
    draweesFixture();
    DraweeStatusListing l(&dm->connection, dm->parameters);
    const QStringList t = render(l, QStringLiteral("Sacados por Status"))[0].texts();
    QVERIFY2(t.contains(QStringLiteral("Alfa - 12.ABC.345/01DE-35")), qPrintable(t.join('|')));
    QVERIFY(t.contains(QStringLiteral("Cnpj: 12.ABC.345/01DE-35")));
}

void TestListings::everyPageRepeatsHeaderAndTitle()
{
    Connection& c = dm->connection;
    drawee(c, QStringLiteral("1"), QStringLiteral("Ana"), QStringLiteral("12345678909"));
    // The 120 inserts run in one transaction, committed before the listing opens.
    c.begin();
    for (int i = 1; i <= 120; ++i)
        bill(c, QString::number(i), QStringLiteral("T%1").arg(i), "DP", "01/06/2024", "01/07/2024", "1",
             "12345678909");
    c.commit();
    BillsListing l(&dm->connection, dm->parameters);
    const auto pages = render(l, QStringLiteral("Títulos"));
    // 120 detail rows need three pages.
    QCOMPARE(pages.size(), 3);
    QStringList all;
    for (int i = 0; i < pages.size(); ++i) {
        const QStringList t = pages[i].texts();
        // Every page repeats the header and the title, and the page number follows the page's
        // position.
        QVERIFY(t.contains(QStringLiteral("Pag: %1").arg(i + 1)));
        QVERIFY(t.contains(QStringLiteral("Títulos")));
        QVERIFY(t.contains(QStringLiteral("Emissão: 15/06/2024 09:30:05")));
        // Columns are collected page by page, and rows continue without loss or repetition from T1
        // to T120.
        all += detailColumn({pages[i]}, 2.1);
    }
    QCOMPARE(all.size(), 120);
    QCOMPARE(all.first(), QStringLiteral("T1"));
    QCOMPARE(all.last(), QStringLiteral("T120"));
    // The total sums all 120 rows of 1,00 and appears on the last page.
    QCOMPARE(summaryValue(pages), QStringLiteral("120,00"));
}

void TestListings::logo_data()
{
    // The empty key and the missing file must both produce no image and no warning; only the
    // unreadable file produces a warning.
    QTest::addColumn<QString>("setting"); // "" no key, "missing", "unreadable", "good"
    QTest::newRow("empty key") << "";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("unreadable file") << "unreadable";
    QTest::newRow("readable") << "good";
}

void TestListings::logo()
{
    QFETCH(QString, setting);
    const QString file = ws->appFile(QStringLiteral("logo.png"));
    // The unreadable case writes plain text under a .png name, so the file exists but does not
    // decode as an image.
    if (setting == QLatin1String("unreadable")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("isto nao e uma imagem");
    } else if (setting == QLatin1String("good")) {
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(file));
    }
    // An empty setting leaves the logo key without a path in the settings file; every other case
    // points it at the file.
    logoSetting(Paths::iniFile(), setting.isEmpty() ? QString() : file);
    draweesFixture();
    DraweeStatusListing l(&dm->connection, dm->parameters);
    QString warning;
    const auto pages = render(l, QStringLiteral("Sacados por Status"), &warning);
    QCOMPARE(pages.size(), 1);
    if (setting == QLatin1String("unreadable")) {
        // The warning names the file in the platform's native path form.
        QVERIFY2(warning.contains(QDir::toNativeSeparators(file)), qPrintable(warning));
        QVERIFY(warning.startsWith(QStringLiteral("Não foi possível carregar a imagem")));
    } else {
        QCOMPARE(warning, QString());
    }
    QProcess p;
    // pdfimages -list prints one line per embedded image after two heading lines, hence the
    // subtraction of 2.
    p.start(QStringLiteral("pdfimages"),
            {QStringLiteral("-list"), ws->workFile(QStringLiteral("listagem.pdf"))});
    // Up to 30 seconds for the external tool; it fails the test if pdfimages does not finish.
    QVERIFY(p.waitForFinished(30000));
    const int images =
        QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size() - 2;
    // Only a readable logo is embedded, as exactly one image.
    QCOMPARE(images, setting == QLatin1String("good") ? 1 : 0);
}

QTEST_MAIN(TestListings)
#include "tst_listings.moc"
