/*
 * Checks the table export against a table built from lists and against report listings read from a
 * test store. CSV output is compared byte for byte, while XLSX output is read back through
 * SheetReader and compared as the text it prints. Each test gets its own store from StoreFixture
 * through init and cleanup, and writes its files into the workspace's work folder. ListTable can
 * be told to throw while one row is read, which lets the failure test check that a broken export
 * leaves the earlier file and the folder listing as they were. The last two tests pass real
 * listings through ListingTable, opening each listing before the export and closing it after.
 */
#include "core/AppError.h"
#include "export/ListingTable.h"
#include "export/TableExport.h"
#include "reports/Listings.h"
#include "store/DataModule.h"

#include "SheetReader.h"
#include "TestSupport.h"
#include "reports/ListingFixture.h"

#include <QDir>
#include <QtTest>

using Export::Kind;

namespace {

// A table from lists; throwsAtRow makes reading that row fail, as a store that breaks midway.
class ListTable : public Export::Table
{
public:
    // A throwsAtRow of -1 matches no row index, so the default table never throws; any index from
    // 0 up makes cell() throw AppError for every column of that row.
    ListTable(QVector<Export::Column> columns, QList<QStringList> rows, int throwsAtRow = -1)
        : m_columns(std::move(columns)), m_rows(std::move(rows)), m_throwsAt(throwsAtRow)
    {}
    QVector<Export::Column> columns() const override { return m_columns; }
    // The row count comes from the list, but the columns come only from m_columns, so each row
    // list must hold one entry per column because cell() reads it with at().
    int rowCount() const override { return int(m_rows.size()); }
    QString cell(int row, int column) const override
    {
        // The check comes before the lookup, so with throwsAtRow 2 and kRows the third row fails
        // on its first cell, after the first two rows read normally.
        if (row == m_throwsAt)
            throw AppError(QStringLiteral("falha de leitura"));
        return m_rows.at(row).at(column);
    }

private:
    QVector<Export::Column> m_columns;
    QList<QStringList> m_rows;
    int m_throwsAt;
};

// Holds one column of each Kind. The expected outputs show how each kind is written: Code and
// Document stay as text, Date becomes a date cell with dd/mm/yyyy, and Amount becomes a number
// with two decimals.
const QVector<Export::Column> kColumns = {{QStringLiteral("Código"), Kind::Code},
                                          {QStringLiteral("Nome"), Kind::Text},
                                          {QStringLiteral("CPF/CNPJ"), Kind::Document},
                                          {QStringLiteral("Vencimento"), Kind::Date},
                                          {QStringLiteral("Valor"), Kind::Amount}};

// Each row covers edge cases: a semicolon and quotes inside a name, a code with a leading zero
// (012), empty cells, a line break inside a value, amounts with a thousands point or a single
// decimal, and a date edit that holds only its mask, which is written as plain text.
const QList<QStringList> kRows = {
    {QStringLiteral("7"), QStringLiteral("JOSÉ; \"ZÉ\" DA SILVA"), QStringLiteral("00123456000190"),
     QStringLiteral("05/01/2024"), QStringLiteral("1.234,56")},
    {QStringLiteral("012"), QStringLiteral("ANA"), QString(), QString(), QStringLiteral("0,5")},
    {QStringLiteral("13"), QStringLiteral("LINHA\nDUPLA"), QStringLiteral("123.456.789-09"),
     QStringLiteral("  /  /    "), QStringLiteral("10")},
};

// Hidden files are listed too, so a hidden side file left behind by a failed write would make the
// before and after listings differ.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// A file that cannot be opened reads as empty bytes instead of failing, so a missing file shows up
// as a mismatch in QCOMPARE.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestTableExport : public TestSupport::StoreFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    // Each test sets up its own store and tears it down in cleanup, so rows written by one test
    // never reach another.
    void init() { setUpStore(); }
    void cleanup() { tearDownStore(); }

    // Traces each kind through CSV. The name with a semicolon and quotes is quoted, with its inner
    // quotes doubled. 012 keeps its zero. 1.234,56 loses its thousands point and becomes 1234,56,
    // 0,5 becomes 0,50 and 10 becomes 10,00. Every row ends in CR LF.
    void csvBytes()
    {
        const QString path = ws->workFile(QStringLiteral("lista.csv"));
        Export::writeCsv(path, ListTable(kColumns, kRows));
        QCOMPARE(readAll(path),
                 QByteArray("\xEF\xBB\xBF"
                            "Código;Nome;CPF/CNPJ;Vencimento;Valor\r\n"
                            "7;\"JOSÉ; \"\"ZÉ\"\" DA SILVA\";00123456000190;05/01/2024;1234,56\r\n"
                            "012;ANA;;;0,50\r\n"
                            "13;\"LINHA\nDUPLA\";123.456.789-09;  /  /    ;10,00\r\n"));
        // Only the finished file may carry the list's name; any side file named after it would
        // make this list longer.
        QCOMPARE(filesIn(ws->workDir()).filter(QStringLiteral("lista")),
                 QStringList{QStringLiteral("lista.csv")});
    }

    // The sheet is frozen at A2 under a bold caption row. A bold Total row ends with a SUM over
    // E2:E4, whose cached value 1245.06 is 1234.56 + 0.5 + 10. The reader's last lines check that
    // each column is at least as wide as its longest text. Splitting on newlines makes a failure
    // point at the one line that differs.
    void xlsxCells()
    {
        const QString path = ws->workFile(QStringLiteral("lista.xlsx"));
        Export::writeXlsx(path, ListTable(kColumns, kRows));
        QCOMPARE(
            SheetReader::read(path).split(QLatin1Char('\n')),
            QStringLiteral("Planilha1 A2\n"
                           "str:'Código':General:bold|str:'Nome':General:bold|str:'CPF/CNPJ':General:bold|"
                           "str:'Vencimento':General:bold|str:'Valor':General:bold\n"
                           "str:'7':General|str:'JOSÉ; \"ZÉ\" DA SILVA':General|str:'00123456000190':General|"
                           "datetime:'05/01/2024':dd/mm/yyyy|float:1234.56:#,##0.00\n"
                           "str:'012':General|str:'ANA':General|||float:0.5:#,##0.00\n"
                           "str:'13':General|str:'LINHA\\nDUPLA':General|str:'123.456.789-09':General|"
                           "str:'  /  /    ':General|int:10:#,##0.00\n"
                           "str:'Total':General:bold||||str:'=SUM(E2:E4)'=1245.06:#,##0.00:bold\n"
                           "A wide\nB wide\nC wide\nD wide\nE wide\n")
                .split(QLatin1Char('\n')));
    }

    void xlsxWithoutRowsHasCaptionsAndZeroTotal()
    {
        const QString path = ws->workFile(QStringLiteral("vazia.xlsx"));
        // With no data rows there is no range to sum, so the total is expected as the formula =0
        // instead of a SUM over an empty range.
        Export::writeXlsx(path, ListTable(kColumns, {}));
        const QString text = SheetReader::read(path);
        QVERIFY2(text.contains(QStringLiteral("str:'Total':General:bold||||str:'=0'=0:#,##0.00:bold")),
                 qPrintable(text));
    }

    // A failure midway leaves the file that was there as it was, and no side file behind.
    void failureLeavesFileAsItWas_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("xlsx") << int(Export::Format::Xlsx);
        QTest::newRow("csv") << int(Export::Format::Csv);
    }
    // A file holding antigo is put at the target before the export, and the table throws at row 2.
    // Afterwards the file's bytes and the folder listing, hidden files included, must both match
    // what was there before.
    void failureLeavesFileAsItWas()
    {
        QFETCH(int, format);
        // The data row picks the file's extension to match the format, so each writer is exercised
        // against a file it would itself replace.
        const QString path = ws->workFile(format == int(Export::Format::Xlsx) ? QStringLiteral("lista.xlsx")
                                                                              : QStringLiteral("lista.csv"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("antigo");
        }
        const QStringList before = filesIn(ws->workDir());
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 Export::write(path, ListTable(kColumns, kRows, 2), Export::Format(format)));
        QCOMPARE(readAll(path), QByteArray("antigo"));
        QCOMPARE(filesIn(ws->workDir()), before);
    }

    // The missing subfolder makes the write fail. The message must begin with the path in native
    // separators, and nothing may be left at that path.
    void unwritableFolderIsReported()
    {
        const QString path = ws->workFile(QStringLiteral("falta/lista.csv"));
        try {
            Export::writeCsv(path, ListTable(kColumns, kRows));
            QFAIL("no error");
        } catch (const AppError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Não foi possível gravar o arquivo %1: ")
                                                .arg(QDir::toNativeSeparators(path))),
                     qPrintable(e.message()));
        }
        QVERIFY(!QFile::exists(path));
    }

    // The suffix is matched regardless of case (XLSX) and regardless of the folder part; a suffix
    // the export does not write, such as xls, gives nullopt.
    void formatFromSuffix()
    {
        QCOMPARE(Export::formatOf(QStringLiteral("/a/Lista.XLSX")), std::optional(Export::Format::Xlsx));
        QCOMPARE(Export::formatOf(QStringLiteral("lista.csv")), std::optional(Export::Format::Csv));
        QCOMPARE(Export::formatOf(QStringLiteral("lista.xls")), std::nullopt);
    }

    // The rows the drawees report prints, with its status filter: those without a code left out.
    void draweesListingRows()
    {
        // BIA (code 2) goes in before ANA (code 1), there is one drawee without a code, and CAIO
        // has status I. Only ANA and then BIA are expected, so the Active filter drops CAIO and
        // the codeless row is left out.
        ListingFixture::drawee(dm->connection, QStringLiteral("2"), QStringLiteral("BIA"),
                               QStringLiteral("01222333000181"));
        ListingFixture::drawee(dm->connection, QStringLiteral("1"), QStringLiteral("ANA"),
                               QStringLiteral("12345678909"));
        ListingFixture::drawee(dm->connection, QString(), QStringLiteral("SEM CÓDIGO"), QStringLiteral("1"));
        ListingFixture::drawee(dm->connection, QStringLiteral("3"), QStringLiteral("CAIO"),
                               QStringLiteral("98765432100"), QStringLiteral("I"));
        // The status filter has to be set before open(), since the rows come from the opened
        // listing.
        Reports::DraweeStatusListing listing(&dm->connection, dm->parameters);
        listing.status = Reports::DraweeStatusListing::Active;
        listing.open();
        const QString path = ws->workFile(QStringLiteral("sacados.csv"));
        // ListingTable reads the listing while it is open, so the listing is closed only after the
        // export has finished.
        Export::writeCsv(path, Export::ListingTable(listing));
        listing.close();
        QCOMPARE(readAll(path), QByteArray("\xEF\xBB\xBF"
                                           "Código;Nome;Cpf/Cnpj\r\n"
                                           "1;ANA;12345678909\r\n"
                                           "2;BIA;01222333000181\r\n"));
    }

    void billsListingRows()
    {
        ListingFixture::drawee(dm->connection, QStringLiteral("1"), QStringLiteral("ANA"),
                               QStringLiteral("12345678909"));
        // There are three bills for one drawee, of types DP, CH and NP. With the type filter on
        // Duplicata only 0001 remains, so the Total sums the single row F2:F2 to 1234.5, and 0002
        // must not appear anywhere in the sheet.
        ListingFixture::bill(dm->connection, QStringLiteral("1"), QStringLiteral("0001"),
                             QStringLiteral("DP"), QStringLiteral("01/06/2024"), QStringLiteral("14/06/2024"),
                             QStringLiteral("1234,5"), QStringLiteral("12345678909"));
        ListingFixture::bill(dm->connection, QStringLiteral("2"), QStringLiteral("0002"),
                             QStringLiteral("CH"), QStringLiteral("02/06/2024"), QStringLiteral("15/06/2024"),
                             QStringLiteral("10"), QStringLiteral("12345678909"));
        ListingFixture::bill(dm->connection, QStringLiteral("3"), QStringLiteral("0003"),
                             QStringLiteral("NP"), QStringLiteral("03/06/2024"), QStringLiteral("16/06/2024"),
                             QStringLiteral("0,05"), QStringLiteral("12345678909"));
        Reports::BillsListing listing(&dm->connection, dm->parameters);
        listing.filters.type = Reports::BillsListing::Duplicata;
        listing.open();
        listing.check();
        const QString path = ws->workFile(QStringLiteral("titulos.xlsx"));
        Export::writeXlsx(path, Export::ListingTable(listing));
        listing.close();
        const QString text = SheetReader::read(path);
        QVERIFY2(text.contains(
                     QStringLiteral("str:'0001':General|str:'Duplicata':General|datetime:'01/06/2024':"
                                    "dd/mm/yyyy|datetime:'14/06/2024':dd/mm/yyyy|str:'ANA':General|"
                                    "float:1234.5:#,##0.00\n"
                                    "str:'Total':General:bold|||||str:'=SUM(F2:F2)'=1234.5:#,##0.00:bold\n")),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("0002")), qPrintable(text));
    }
};

QTEST_MAIN(TestTableExport)
#include "tst_tableexport.moc"
