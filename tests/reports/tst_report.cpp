/*
 * Each test builds a Report in code, writes it with WritePdf to a file in a temporary folder,
 * reads the file back with PdfText::read as pages of words and lines measured in millimetres, and
 * compares what it finds with the layout. An expected position is the element's box inside its
 * band, plus the heights of the bands printed above it, plus the page margins kLeft and kTop.
 * TableData feeds rows to detail bands through setData. The beforePrint hooks can skip a band or
 * change an element's text just before it is drawn. The last test checks MaskDocument without any
 * PDF.
 */
#include "PdfText.h"
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/Locale.h"
#include "reports/Report.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Reports;

namespace {

// Rows held in memory: one column per name.
class TableData : public ReportData
{
public:
    QStringList columns;
    QVector<QStringList> rows;
    int rowCount() const override { return int(rows.size()); }
    // The name is upper-cased before the lookup, so the names in columns must be stored in upper
    // case: the field "n" in pagesRepeatTheirHeadersAndCount finds column "N". A name not in the
    // list gives -1.
    int column(const QString& name) const override { return int(columns.indexOf(name.toUpper())); }
    // QStringList::value gives an empty string for a column outside the row, so an unknown column
    // prints nothing.
    QString value(int row, int column) const override { return rows.at(row).value(column); }
};

// Each expected coordinate adds these to the layout value: a label at x 29.6 in the band is looked
// for at 34.6 mm on the page.
constexpr double kLeft = 5.0; // page margins
constexpr double kTop = 3.0;

} // namespace

class TestReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void elementsWhereTheLayoutPutsThem();
    void textLongerThanItsBoxIsCut();
    void pagesRepeatTheirHeadersAndCount();
    void skippedRowsTakeNoSpace();
    void multiLineTextKeepsItsLines();
    void secondRenderingPrintsTheSameTime_data();
    void secondRenderingPrintsTheSameTime();
    void fontsAreEmbedded();
    void unwritablePdfIsReported();
    void documentMasks_data();
    void documentMasks();

private:
    // Each PDF is put in m_dir, so every test writes to its own file in the same temporary folder.
    QString pdfPath(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Runs once before every other slot: a temporary folder that could not be created would make each
// pdfPath point nowhere.
void TestReport::initTestCase()
{
    TestSupport::initEnvironment();
    QVERIFY(m_dir.isValid());
}

// Checks each alignment against the page within 0.5 mm. A left label's xMin is its box's left
// edge, a right label's xMax is its box's right edge, and a centred label's middle is the middle
// of its box.
void TestReport::elementsWhereTheLayoutPutsThem()
{
    Report r;
    Band& h = r.addBand(BandKind::PageHeader, QStringLiteral("head"), 20.0);
    h.add(Element::label(QStringLiteral("left"), {29.6, 1.6, 81.2, 4.5}, QStringLiteral("Esquerda"),
                         ReportFont(QStringLiteral("Arial"), 10, true)));
    h.add(Element::label(QStringLiteral("right"), {174.1, 1.1, 24.3, 3.4}, QStringLiteral("Direita"),
                         ReportFont(QStringLiteral("Arial"), 7), Qt::AlignRight));
    h.add(Element::label(QStringLiteral("centre"), {4.2, 10.5, 191.3, 4.5}, QStringLiteral("Meio"),
                         ReportFont(QStringLiteral("Arial"), 10, true), Qt::AlignHCenter));
    Band& c = r.addBand(BandKind::Child, QStringLiteral("child"), 6.0);
    c.add(Element::label(QStringLiteral("times"), {50.0, 1.0, 40.0, 4.0}, QStringLiteral("Serifa"),
                         ReportFont(QStringLiteral("Times New Roman"), 8)));
    const QString pdf = pdfPath(QStringLiteral("positions.pdf"));
    // A single header band with one child band fits on one page, so the page count returned is 1.
    QCOMPARE(WritePdf(r, pdf), 1);

    const auto pages = PdfText::read(pdf);
    QCOMPARE(pages.size(), 1);
    // The paper is A4, 210 by 297 mm, in the reader's millimetres.
    QVERIFY(qAbs(pages[0].widthMm - 210.0) < 0.5);
    QVERIFY(qAbs(pages[0].heightMm - 297.0) < 0.5);
    const PdfText::Word* left = pages[0].word(QStringLiteral("Esquerda"));
    const PdfText::Word* right = pages[0].word(QStringLiteral("Direita"));
    const PdfText::Word* centre = pages[0].word(QStringLiteral("Meio"));
    const PdfText::Word* times = pages[0].word(QStringLiteral("Serifa"));
    QVERIFY(left && right && centre && times);
    QVERIFY2(qAbs(left->xMin - (kLeft + 29.6)) < 0.5, qPrintable(QString::number(left->xMin)));
    QVERIFY2(qAbs(left->yMin - (kTop + 1.6)) < 0.5, qPrintable(QString::number(left->yMin)));
    // The right-aligned text ends at the box's right edge: 5 + 174.1 + 24.3 = 203.4 mm.
    QVERIFY2(qAbs(right->xMax - (kLeft + 174.1 + 24.3)) < 0.5, qPrintable(QString::number(right->xMax)));
    QVERIFY2(qAbs(right->yMin - (kTop + 1.1)) < 0.5, qPrintable(QString::number(right->yMin)));
    const double middle = (centre->xMin + centre->xMax) / 2;
    // The middle of the centred word is compared with the middle of its box: 5 + 4.2 + 191.3 / 2 =
    // 104.85 mm.
    QVERIFY2(qAbs(middle - (kLeft + 4.2 + 191.3 / 2)) < 0.5, qPrintable(QString::number(middle)));
    // The child band starts where the header ends.
    QVERIFY2(qAbs(times->yMin - (kTop + 20.0 + 1.0)) < 0.5, qPrintable(QString::number(times->yMin)));
    // The child band starts at x 0 like any other band, so only the element's own x of 50 mm is
    // added to the margin.
    QVERIFY2(qAbs(times->xMin - (kLeft + 50.0)) < 0.5, qPrintable(QString::number(times->xMin)));
}

// The narrow box spans 15 to 35 mm on the page and the neighbour starts at 38 mm. No word of the
// long text may pass the box's right edge, and the words that do not fit must be left out, not
// wrapped into view.
void TestReport::textLongerThanItsBoxIsCut()
{
    Report r;
    Band& h = r.addBand(BandKind::PageHeader, QStringLiteral("head"), 10.0);
    h.add(Element::label(QStringLiteral("narrow"), {10.0, 1.0, 20.0, 4.0},
                         QStringLiteral("AAAA BBBB CCCC DDDD EEEE FFFF GGGG"),
                         ReportFont(QStringLiteral("Arial"), 10)));
    h.add(Element::label(QStringLiteral("neighbour"), {33.0, 1.0, 30.0, 4.0}, QStringLiteral("Vizinho"),
                         ReportFont(QStringLiteral("Arial"), 10)));
    const QString pdf = pdfPath(QStringLiteral("cut.pdf"));
    // The page count is not checked here; the read-back below checks it.
    WritePdf(r, pdf);
    const auto pages = PdfText::read(pdf);
    QCOMPARE(pages.size(), 1);
    const PdfText::Line* line = pages[0].lineStarting(QStringLiteral("AAAA"));
    QVERIFY(line);
    // The neighbour is printed at the same height, so it lands on the same text line and has to be
    // skipped.
    for (const PdfText::Word& w : line->words) {
        if (w.text == QLatin1String("Vizinho"))
            continue;
        // kLeft + 30 is the box's right edge, 5 + 10 + 20, with 0.1 mm of slack.
        QVERIFY2(w.xMax <= kLeft + 30.0 + 0.1,
                 qPrintable(w.text + QLatin1Char(' ') + QString::number(w.xMax)));
    }
    // The last word lies far past the box, so it must be missing from the page's text altogether.
    QVERIFY(!pages[0].texts().join(QLatin1Char(' ')).contains(QLatin1String("GGGG")));
    QVERIFY(pages[0].word(QStringLiteral("Vizinho")));
}

// 130 rows at 50 per page make three pages of 50, 50 and 30 rows. The header, its child and the
// column header repeat on every page, and the summary follows the last row on page three.
void TestReport::pagesRepeatTheirHeadersAndCount()
{
    TableData data;
    // The field below names "n" in lower case; TableData upper-cases it to find this column.
    data.columns = {QStringLiteral("N")};
    for (int i = 1; i <= 130; ++i)
        data.rows.append({QStringLiteral("Linha%1").arg(i)});
    Report r;
    r.setData(&data);
    Band& h = r.addBand(BandKind::PageHeader, QStringLiteral("head"), 28.0);
    // The page number prints after its prefix, so each page should show "Pag: " followed by its
    // own number, from 1 to 3.
    h.add(Element::pageNumber(QStringLiteral("page"), {183.9, 5.3, 14.6, 3.4}, QStringLiteral("Pag: "),
                              ReportFont(QStringLiteral("Arial"), 7), Qt::AlignRight));
    Band& c = r.addBand(BandKind::Child, QStringLiteral("title"), 5.8);
    c.add(Element::label(QStringLiteral("t"), {4.2, 0.5, 191.3, 4.5}, QStringLiteral("Cabeçalho"),
                         ReportFont(QStringLiteral("Arial"), 10, true), Qt::AlignHCenter));
    r.addBand(BandKind::ColumnHeader, QStringLiteral("cols"), 6.1)
        .add(Element::label(QStringLiteral("c"), {2.1, 0.5, 20, 4}, QStringLiteral("Coluna"),
                            ReportFont(QStringLiteral("Arial"), 8, true)));
    r.addBand(BandKind::Detail, QStringLiteral("det"), 5.0)
        .add(Element::field(QStringLiteral("f"), {2.1, 0.3, 20.6, 4.0}, QStringLiteral("n"),
                            ReportFont(QStringLiteral("Arial"), 8)));
    r.addBand(BandKind::Summary, QStringLiteral("sum"), 5.3)
        .add(Element::label(QStringLiteral("s"), {2.1, 0.5, 20, 4}, QStringLiteral("Fim"),
                            ReportFont(QStringLiteral("Arial"), 8, true)));
    const QString pdf = pdfPath(QStringLiteral("pages.pdf"));
    // 291 mm of paper minus 39.9 mm of headers leaves room for 50 rows of 5 mm per page.
    QCOMPARE(WritePdf(r, pdf), 3);
    const auto pages = PdfText::read(pdf);
    QCOMPARE(pages.size(), 3);
    for (int p = 0; p < 3; ++p) {
        const QStringList t = pages[p].texts();
        QVERIFY2(t.contains(QStringLiteral("Pag: %1").arg(p + 1)), qPrintable(t.join(QLatin1Char('|'))));
        QVERIFY(t.contains(QStringLiteral("Cabeçalho")));
        QVERIFY(t.contains(QStringLiteral("Coluna")));
    }
    // Rows 50 and 51 fall on either side of the first page break.
    QVERIFY(pages[0].texts().contains(QStringLiteral("Linha50")));
    QVERIFY(!pages[0].texts().contains(QStringLiteral("Linha51")));
    QVERIFY(pages[1].texts().contains(QStringLiteral("Linha51")));
    QVERIFY(pages[2].texts().contains(QStringLiteral("Linha130")));
    QVERIFY(pages[2].texts().contains(QStringLiteral("Fim")));
    // First detail row of a page sits right under the column header.
    const PdfText::Word* first = pages[1].word(QStringLiteral("Linha51"));
    QVERIFY(first);
    // The row's top is at 3 + 28 + 5.8 + 6.1 + 0.3 = 43.2 mm: margin, header, child, column
    // header, then the field's own y.
    QVERIFY2(qAbs(first->yMin - (kTop + 28.0 + 5.8 + 6.1 + 0.3)) < 0.5,
             qPrintable(QString::number(first->yMin)));
}

// The middle row's code is empty. Its beforePrint returns false, so the band is not drawn for that
// row and the next row moves up to take its place. printed counts only the rows that are drawn.
void TestReport::skippedRowsTakeNoSpace()
{
    TableData data;
    data.columns = {QStringLiteral("COD")};
    data.rows = {{QStringLiteral("1")}, {QString()}, {QStringLiteral("3")}};
    Report r;
    r.setData(&data);
    int printed = 0;
    Band& d = r.addBand(BandKind::Detail, QStringLiteral("det"), 5.0);
    d.add(Element::field(QStringLiteral("f"), {2.1, 0.3, 20, 4}, QStringLiteral("COD"),
                         ReportFont(QStringLiteral("Arial"), 8)));
    // The hook reads data and printed by reference, so both must outlive WritePdf; c.row is the
    // index of the row being printed.
    d.beforePrint = [&](const PrintContext& c) {
        if (data.rows.at(c.row).first().isEmpty())
            return false;
        ++printed;
        return true;
    };
    Band& s = r.addBand(BandKind::Summary, QStringLiteral("sum"), 5.0);
    s.add(Element::label(QStringLiteral("count"), {2.1, 0.3, 20, 4}, QString(),
                         ReportFont(QStringLiteral("Arial"), 8)));
    s.beforePrint = [&](const PrintContext&) {
        // The summary's hook runs after every detail row, so printed is final here. Setting the
        // label's text before it is drawn prints "Total2".
        r.element(QStringLiteral("count"))->text = QStringLiteral("Total%1").arg(printed);
        return true;
    };
    const QString pdf = pdfPath(QStringLiteral("skip.pdf"));
    WritePdf(r, pdf);
    const auto pages = PdfText::read(pdf);
    QCOMPARE(pages.size(), 1);
    const PdfText::Word* one = pages[0].word(QStringLiteral("1"));
    const PdfText::Word* three = pages[0].word(QStringLiteral("3"));
    QVERIFY(one && three);
    // Row 3 sits one band height, 5 mm, below row 1, not the 10 mm it would take if the skipped
    // row had kept its space.
    QVERIFY2(qAbs(three->yMin - one->yMin - 5.0) < 0.3, qPrintable(QString::number(three->yMin - one->yMin)));
    QVERIFY(pages[0].word(QStringLiteral("Total2")));
}

// Each \r in a memo's text starts a new line. The read-back lines keep that split, and the two
// spaces in the third line come back as one between words.
void TestReport::multiLineTextKeepsItsLines()
{
    Report r;
    Band& h = r.addBand(BandKind::PageHeader, QStringLiteral("head"), 30.0);
    h.add(Element::memo(QStringLiteral("m"), {29.6, 6.9, 81.2, 19.3},
                        QStringLiteral("Rua Um\rCentro\rCep: 01000000  Cidade-SP\rCnpj: 1"),
                        ReportFont(QStringLiteral("Arial"), 8)));
    h.add(Element::memo(QStringLiteral("small"), {120, 1, 40, 4.0}, QStringLiteral("Primeira\rSegunda"),
                        ReportFont(QStringLiteral("Arial"), 8)));
    const QString pdf = pdfPath(QStringLiteral("memo.pdf"));
    WritePdf(r, pdf);
    const auto pages = PdfText::read(pdf);
    QCOMPARE(pages.size(), 1);
    const QStringList t = pages[0].texts();
    QVERIFY2(t.contains(QStringLiteral("Rua Um")) && t.contains(QStringLiteral("Centro")) &&
                 t.contains(QStringLiteral("Cep: 01000000 Cidade-SP")) &&
                 t.contains(QStringLiteral("Cnpj: 1")),
             qPrintable(t.join(QLatin1Char('|'))));
    const double y1 = pages[0].lineStarting(QStringLiteral("Rua"))->yMin();
    const double y2 = pages[0].lineStarting(QStringLiteral("Centro"))->yMin();
    // Consecutive lines must be at least 2.5 mm apart, so the lines are stacked and not drawn over
    // each other.
    QVERIFY(y2 > y1 + 2.5);
    // The first line starts at the top of the memo's box, 3 + 6.9 = 9.9 mm.
    QVERIFY2(qAbs(y1 - (kTop + 6.9)) < 0.5, qPrintable(QString::number(y1)));
    // A second line that does not fit the box's height is not drawn.
    QVERIFY(t.contains(QStringLiteral("Primeira")));
    // The small box is 4 mm high, room for only one line of 8 point text.
    QVERIFY(!t.contains(QStringLiteral("Segunda")));
}

// One row sets the run time. The other leaves it null, so the time printed is the clock's first
// reading, with the date as day/month/year.
void TestReport::secondRenderingPrintsTheSameTime_data()
{
    QTest::addColumn<QDateTime>("runTime");
    QTest::addColumn<QString>("printed");
    QTest::newRow("run time set") << QDateTime(QDate(2023, 2, 1), QTime(8, 0, 0))
                                  << QStringLiteral("Emissão: 01/02/2023 08:00:00");
    QTest::newRow("run time from the clock") << QDateTime() << QStringLiteral("Emissão: 05/03/2024 14:07:09");
}

void TestReport::secondRenderingPrintsTheSameTime()
{
    QFETCH(QDateTime, runTime);
    QFETCH(QString, printed);
    Report r;
    // Every reading of the clock is a minute later, as the wall clock is by the next rendering.
    QDateTime now(QDate(2024, 3, 5), QTime(14, 7, 9));
    // The clock moves on 60 seconds at each call. If the second rendering read it again, it would
    // print a later minute than the first.
    r.setClock([&now] {
        const QDateTime t = now;
        now = now.addSecs(60);
        return t;
    });
    r.setRunTime(runTime);
    r.addBand(BandKind::PageHeader, QStringLiteral("head"), 10.0)
        .add(Element::dateTime(QStringLiteral("d"), {100, 1, 98, 4}, QStringLiteral("Emissão: "),
                               ReportFont(QStringLiteral("Arial"), 7), Qt::AlignRight));
    const QString a = pdfPath(QStringLiteral("t1.pdf"));
    const QString b = pdfPath(QStringLiteral("t2.pdf"));
    WritePdf(r, a);
    WritePdf(r, b);
    const auto pa = PdfText::read(a);
    const auto pb = PdfText::read(b);
    QCOMPARE(pa.size(), 1);
    QCOMPARE(pb.size(), 1);
    // The header holds only the date element, so each page's text is exactly that one string.
    QCOMPARE(pa[0].texts(), QStringList{printed});
    // Both files print the same time, so the time found at the first rendering is kept for later
    // renderings of the same Report.
    QCOMPARE(pb[0].texts(), pa[0].texts());
}

// Three families are asked for. pdffonts must find each font embedded, and the three embedded
// names must differ, so no family falls back to another's font.
void TestReport::fontsAreEmbedded()
{
    Report r;
    Band& h = r.addBand(BandKind::PageHeader, QStringLiteral("head"), 10.0);
    h.add(Element::label(QStringLiteral("a"), {1, 1, 50, 5}, QStringLiteral("Arial"),
                         ReportFont(QStringLiteral("Arial"), 8)));
    h.add(Element::label(QStringLiteral("b"), {60, 1, 50, 5}, QStringLiteral("Times"),
                         ReportFont(QStringLiteral("Times New Roman"), 8)));
    h.add(Element::label(QStringLiteral("c"), {120, 1, 50, 5}, QStringLiteral("Lucida"),
                         ReportFont(QStringLiteral("Lucida Console"), 8)));
    const QString pdf = pdfPath(QStringLiteral("fonts.pdf"));
    WritePdf(r, pdf);
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {pdf});
    // Waits up to 30 seconds. If pdffonts cannot be started or does not finish, the test fails
    // here.
    QVERIFY(p.waitForFinished(30000));
    const QStringList lines =
        QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n')).mid(2);
    QStringList fonts;
    for (const QString& l : lines) {
        if (l.trimmed().isEmpty())
            continue;
        const QStringList cols = l.simplified().split(QLatin1Char(' '));
        // An embedded subset is named with a prefix up to "+"; section keeps only what follows the
        // last "+".
        fonts << cols.first().section(QLatin1Char('+'), -1);
        // name type encoding emb sub uni object ID: "emb" is the fourth column from the end of five.
        QCOMPARE(cols.at(cols.size() - 5), QStringLiteral("yes"));
    }
    fonts.sort();
    QCOMPARE(fonts, (QStringList{QStringLiteral("LiberationMono"), QStringLiteral("LiberationSans"),
                                 QStringLiteral("LiberationSerif")}));
}

// The parent folder of the target is never created, so writing must fail with an AppError. Its
// message gives both paths with native separators, then the system's error text on a new line.
void TestReport::unwritablePdfIsReported()
{
    Report r;
    r.addBand(BandKind::PageHeader, QStringLiteral("head"), 10.0);
    const QString path = m_dir.filePath(QStringLiteral("nao-existe/relatorio.pdf"));
    try {
        WritePdf(r, path);
        QFAIL("no error");
    } catch (const AppError& e) {
        QCOMPARE(e.message(),
                 QStringLiteral("Não foi possível gravar o PDF em %1: a pasta %2 não existe.\n"
                                "No such file or directory")
                     .arg(QDir::toNativeSeparators(path),
                          QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("nao-existe")))));
    }
    // The failure leaves no partial file behind.
    QVERIFY(!QFile::exists(path));
}

// Up to 11 characters take the CPF mask, 3.3.3-2, and 12 or more take the CNPJ mask, 2.3.3/4-2.
// Letters are kept in place. Missing characters become spaces, so "123" gives "123." followed by
// blank groups. Blanks around the number are trimmed before masking, and an empty number gives
// empty text.
void TestReport::documentMasks_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("printed");
    QTest::newRow("cpf") << "12345678909"
                         << "123.456.789-09";
    QTest::newRow("cnpj") << "11222333000181"
                          << "11.222.333/0001-81";
    QTest::newRow("alphanumeric cnpj") << "12ABC34501DE35"
                                       << "12.ABC.345/01DE-35";
    QTest::newRow("12 characters take the cnpj mask") << "112223330001"
                                                      << "11.222.333/0001-  ";
    QTest::newRow("short") << "123"
                           << "123.   .   -  ";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("blanks around") << " 12345678909 "
                                   << "123.456.789-09";
}

void TestReport::documentMasks()
{
    QFETCH(QString, number);
    QFETCH(QString, printed);
    QCOMPARE(MaskDocument(number), printed);
}

// Starts an application object before the slots run, then runs every private slot in declaration
// order.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
