/*
 * Tests importing a legacy workbook into a new SQLite store. Each test copies a fixture to
 * Paths::workbookFile() inside a fresh TestSupport::Workspace, runs XlsImport::importWorkbook to
 * write Paths::storeFile(), and reads the store back through raw sqlite3 calls on the Connection's
 * handle. The cases cover how cells become stored text, the counts and summary message, and the
 * rules for failure. A failed import leaves no store and no new file and never changes the
 * workbook. An import never overwrites a store, and it is needed only when there is a workbook
 * with no store and no server settings.
 */
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/Paths.h"
#include "import/XlsImport.h"
#include "store/Connection.h"
#include "store/ServerSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <sqlite3.h>

// Workbooks made by a real spreadsheet program (tests/data/make_xls_fixtures.py): mixed-case
// sheet and column names, a trailing "$", date and date-time cells, document numbers and postal
// codes turned into numbers, amounts with decimals, formulas, an empty row and missing sheets.
class TstXlsImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void convertsCells_data();
    void convertsCells();
    void keepsTheTablesShape();
    void longSharedStrings();
    void missingSheets();
    void summary_data();
    void summary();
    void failedImportLeavesNoStore_data();
    void failedImportLeavesNoStore();
    void damagedWorkbookFailsCleanly_data();
    void damagedWorkbookFailsCleanly();
    void neverReplacesAStore();
    void neededOnlyWithWorkbookAndNoStore();

private:
    // Fixture paths start from the folder the QUELVARIS_TEST_DATA string macro names.
    static QString fixture(const QString& name) { return QStringLiteral(QUELVARIS_TEST_DATA "/") + name; }
    // Returns the SHA-256 of a file's bytes, or an empty digest if the file can't be opened, so
    // equal digests before and after show a file unchanged or still missing.
    static QByteArray digest(const QString& path);
    // QFILE::copy does not overwrite an existing file, so each test needs a fresh workspace before
    // placing a workbook.
    static void placeWorkbook(const QString& fixtureName);
};

namespace {

// The first column of the first row: an invalid QVariant for NULL, so "empty" is told from "".
QVariant value(Connection& c, const QString& sql)
{
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(c.handle(), utf8.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(c.handle())));
    QVariant v;
    // A NULL first column leaves v invalid, which matches QVariant() in the data; any other value
    // is read as text whatever its stored type, so 41 and "41" compare the same.
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL)
        v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    else if (sqlite3_column_count(st) > 0 && sqlite3_data_count(st) == 0)
        v = QStringLiteral("<no row>");
    // A failed prepare has already thrown with st still null, so the only statement left to free
    // is the one finalized here.
    sqlite3_finalize(st);
    return v;
}

// Every row of a table as "col=value|..." lines, NULL shown as "∅", in rowid order.
QStringList dump(Connection& c, const QString& table)
{
    QStringList out;
    sqlite3_stmt* st = nullptr;
    // The table name is placed into the SQL text because SQLite can't bind identifiers, and
    // callers here pass only fixed names; ORDER BY rowid keeps the rows in the order they were
    // inserted.
    const QByteArray sql = QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table).toUtf8();
    if (sqlite3_prepare_v2(c.handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(c.handle())));
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList cells;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // NULL prints as ∅, so it differs from an empty text, which prints as nothing after
            // the =.
            const QString v =
                sqlite3_column_type(st, i) == SQLITE_NULL
                    ? QStringLiteral("∅")
                    : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            // Each cell is labelled with its column name, so a dump also checks which columns
            // exist and their order.
            cells << QString::fromUtf8(sqlite3_column_name(st, i)) + QLatin1Char('=') + v;
        }
        out << cells.join(QLatin1Char('|'));
    }
    sqlite3_finalize(st);
    return out;
}

// The first column of every row.
QStringList column(Connection& c, const QString& sql)
{
    QStringList out;
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(c.handle(), utf8.constData(), -1, &st, nullptr) != SQLITE_OK)
        throw StoreError(QString::fromUtf8(sqlite3_errmsg(c.handle())));
    // Only the first column of each row is taken, and any extra columns are ignored.
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

QStringList schema(Connection& c)
{
    QStringList out;
    // Gives the CREATE text of the four tables in a fixed order; a table that doesn't exist shows
    // as "<no row>".
    for (const char* t : {"PARAMETROS", "SACADO", "TITULO", "REMESSA"})
        out << value(c,
                     QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(QLatin1String(t)))
                   .toString();
    return out;
}

} // namespace

void TstXlsImport::initTestCase()
{
    TestSupport::initEnvironment();
}

QByteArray TstXlsImport::digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void TstXlsImport::placeWorkbook(const QString& fixtureName)
{
    QVERIFY(QFile::copy(fixture(fixtureName), Paths::workbookFile()));
}

void TstXlsImport::convertsCells_data()
{
    QTest::addColumn<QString>("workbook");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariant>("expected");

    // Wraps a UTF-8 literal as the text QVariant that value() returns for a non-NULL cell.
    const auto text = [](const char* s) { return QVariant(QString::fromUtf8(s)); };
    // The legacy workbook unless a row names another.
    const auto newRow = [](const char* name) -> QTestData& {
        return QTest::newRow(name) << QStringLiteral("xlsimport_legacy.xls");
    };
    // PARAMETROS comes from the sheet "Parametros" with its columns in another order and case.
    newRow("text cell") << "SELECT NOME_EMPRESA FROM PARAMETROS" << text("EMPRESA MODELO LTDA");
    newRow("text cell with accents") << "SELECT CIDADE FROM PARAMETROS" << text("SÃO PAULO");
    newRow("digits typed as text keep their zero") << "SELECT CEP FROM PARAMETROS" << text("01310100");
    // A CNPJ stored as a number loses its leading zeros, so 123456000190 (12 digits) is padded to
    // 00123456000190.
    newRow("numeric CNPJ with 12 digits padded to 14")
        << "SELECT CNPJ_EMPRESA FROM PARAMETROS" << text("00123456000190");
    newRow("numeric CNPJ with 14 digits")
        << "SELECT CNPJ_FACTORING FROM PARAMETROS" << text("11222333000181");
    newRow("counter without decimals") << "SELECT COD_TITULO FROM PARAMETROS" << text("41");
    // A column missing from the sheet stays NULL, an invalid QVariant, not an empty text.
    newRow("column absent from the sheet is empty") << "SELECT EMAIL FROM PARAMETROS" << QVariant();

    // SACADO comes from the sheet "sacado".
    newRow("numeric CPF with 10 digits padded to 11")
        << "SELECT CPF_CNPJ FROM SACADO WHERE NOME_SACADO = 'JOSÉ DA SILVA'" << text("01234567890");
    newRow("integer CPF with 8 digits padded to 11")
        << "SELECT CPF_CNPJ FROM SACADO WHERE NOME_SACADO = 'PEDRO LIMA'" << text("00098765432");
    newRow("numeric CNPJ with 13 digits padded to 14")
        << "SELECT CPF_CNPJ FROM SACADO WHERE NOME_SACADO = 'COMÉRCIO XYZ LTDA'" << text("01234567000108");
    newRow("CPF typed as text") << "SELECT CPF_CNPJ FROM SACADO WHERE NOME_SACADO = 'MARIA SOUZA'"
                                << text("00098765432");
    // A ten-digit phone number is not padded, since padding applies only to document columns.
    newRow("large whole number not a document")
        << "SELECT FONE FROM SACADO WHERE NOME_SACADO = 'JOSÉ DA SILVA'" << text("1933334444");
    newRow("empty cell") << "SELECT CIDADE FROM SACADO WHERE NOME_SACADO = 'MARIA SOUZA'" << QVariant();

    // TITULO comes from the sheet "Titulo$".
    newRow("date cell") << "SELECT DATA_ENTRADA FROM TITULO WHERE COD_TITULO = 1" << text("05/03/2024");
    newRow("leap-day date cell") << "SELECT VENCIMENTO FROM TITULO WHERE COD_TITULO = 3"
                                 << text("29/02/2024");
    newRow("date typed as text") << "SELECT DATA_ENTRADA FROM TITULO WHERE COD_TITULO = 2"
                                 << text("06/03/2024");
    // Amounts use a decimal comma and drop a zero fraction: 1234.56 is stored as "1234,56" and
    // 1500 as "1500".
    newRow("amount with decimals") << "SELECT VALOR_TITULO FROM TITULO WHERE COD_TITULO = 1"
                                   << text("1234,56");
    newRow("whole amount") << "SELECT VALOR_TITULO FROM TITULO WHERE COD_TITULO = 2" << text("1500");
    newRow("amount typed as text") << "SELECT VALOR_TITULO FROM TITULO WHERE COD_TITULO = 3" << text("99,9");
    // An amount below one keeps its leading zero: "0,1".
    newRow("amount below one") << "SELECT VALOR_TITULO FROM TITULO WHERE COD_TITULO = 4" << text("0,1");
    newRow("bill number typed as a number")
        << "SELECT NUM_TITULO FROM TITULO WHERE COD_TITULO = 2" << text("200");
    newRow("remittance number") << "SELECT REMESSA FROM TITULO WHERE COD_TITULO = 2" << text("7");
    newRow("remittance date") << "SELECT DATA_REMESSA FROM TITULO WHERE COD_TITULO = 2" << text("10/03/2024");
    newRow("numeric CPF of a bill") << "SELECT CPF_CNPJ FROM TITULO WHERE COD_TITULO = 1"
                                    << text("01234567890");
    newRow("numeric CNPJ of a bill") << "SELECT CPF_CNPJ FROM TITULO WHERE COD_TITULO = 3"
                                     << text("01234567000108");
    newRow("empty cell of a bill") << "SELECT REMESSA FROM TITULO WHERE COD_TITULO = 1" << QVariant();

    // The typed workbook: numbers where the legacy program wrote texts.
    const auto typedRow = [](const char* name) -> QTestData& {
        return QTest::newRow(name) << QStringLiteral("xlsimport_typed.xls");
    };
    // A CEP stored as a number is padded to 8 digits: 1001000 becomes 01001000.
    typedRow("numeric CEP with 7 digits padded to 8")
        << "SELECT CEP FROM SACADO WHERE COD_SACADO = 1" << text("01001000");
    typedRow("numeric CEP with 8 digits")
        << "SELECT CEP FROM SACADO WHERE COD_SACADO = 2" << text("13010100");
    // A CEP typed as text keeps its hyphen and is not reduced to digits.
    typedRow("CEP typed as text") << "SELECT CEP FROM SACADO WHERE COD_SACADO = 3" << text("01310-100");
    typedRow("numeric CEP of the company padded to 8") << "SELECT CEP FROM PARAMETROS" << text("01310100");
    // A formula in a column the import doesn't take does not stop it; the formula row of
    // failedImportLeavesNoStore_data puts one in a taken column, which is refused.
    typedRow("formula in a column not taken is no obstacle")
        << "SELECT group_concat(COD_SACADO, ',') FROM SACADO" << text("1,2,3");
    // In the date columns DATA_ENTRADA, VENCIMENTO and DATA_REMESSA, a date-time keeps only its
    // date; in another column such as NUM_TITULO it keeps "dd/MM/yyyy HH:mm:ss".
    typedRow("date-time cell in a date column keeps the date")
        << "SELECT DATA_ENTRADA FROM TITULO" << text("05/03/2024");
    typedRow("date-time cell at midnight") << "SELECT VENCIMENTO FROM TITULO" << text("05/04/2024");
    typedRow("date-time cell of the remittance date")
        << "SELECT DATA_REMESSA FROM TITULO" << text("10/03/2024");
    typedRow("date-time cell elsewhere keeps its time")
        << "SELECT NUM_TITULO FROM TITULO" << text("05/03/2024 14:30:00");

    // Empty texts in every table: stored as empty texts; a row holding nothing else is a gap.
    const auto emptyRow = [](const char* name) -> QTestData& {
        return QTest::newRow(name) << QStringLiteral("xlsimport_empty_texts.xls");
    };
    // Empty texts are stored as "", not as NULL, even in a number column such as FONE.
    emptyRow("empty text of the company") << "SELECT BAIRRO FROM PARAMETROS" << text("");
    emptyRow("values beside an empty text")
        << "SELECT NOME_EMPRESA || '|' || CNPJ_EMPRESA || '|' || COD_TITULO "
           "FROM PARAMETROS"
        << text("EMPRESA|11222333000181|2");
    emptyRow("empty text of a drawee") << "SELECT CIDADE FROM SACADO WHERE COD_SACADO = 1" << text("");
    emptyRow("empty text in a number column") << "SELECT FONE FROM SACADO WHERE COD_SACADO = 1" << text("");
    emptyRow("empty name of a drawee") << "SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = 2" << text("");
    // A truly empty cell next to empty texts is still NULL.
    emptyRow("empty cell beside empty texts") << "SELECT FONE FROM SACADO WHERE COD_SACADO = 2" << QVariant();
    // The drawee row made only of empty texts left no record, so the codes are just 1 and 2.
    emptyRow("row of empty texts left no record")
        << "SELECT group_concat(COD_SACADO, ',') FROM SACADO" << text("1,2");
    emptyRow("empty bill number") << "SELECT NUM_TITULO FROM TITULO WHERE COD_TITULO = 1" << text("");
    emptyRow("empty document of a bill") << "SELECT CPF_CNPJ FROM TITULO WHERE COD_TITULO = 1" << text("");
    emptyRow("empty text in a remittance column")
        << "SELECT REMESSA FROM TITULO WHERE COD_TITULO = 1" << text("");
    emptyRow("date beside empty texts")
        << "SELECT DATA_ENTRADA FROM TITULO WHERE COD_TITULO = 1" << text("05/03/2024");
    // A CNPJ with letters, typed as text, is neither padded nor refused.
    emptyRow("alphanumeric CNPJ typed as text kept as it is")
        << "SELECT CPF_CNPJ FROM TITULO WHERE COD_TITULO = 2" << text("12ABC34501DE35");
    emptyRow("remittance counter beside an empty text") << "SELECT SEQUENCIAL FROM REMESSA" << text("12");
    emptyRow("empty text of the remittance") << "SELECT TESTE FROM REMESSA" << text("");

    // Shared strings split as Excel splits them (made by hand: LibreOffice keeps each string in one form).
    const auto splitRow = [](const char* name) -> QTestData& {
        return QTest::newRow(name) << QStringLiteral("xlsimport_mixed_string_forms.xls");
    };
    // A shared string that starts in the 8-bit form and goes on in the 16-bit form must be joined
    // into one text.
    splitRow("text going on from the 8-bit form in the 16-bit one")
        << "SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = 1" << text("JOSÉ ŁUKASZ!");
    splitRow("text whose formatting runs and reading a record cuts")
        << "SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = 2" << text("ANA MARIA ");
    splitRow("text after a cut reading")
        << "SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = 3" << text("ÚLTIMO");
    splitRow("characters in the record after their header")
        << "SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = 4" << text("FINAL");
    // An empty shared string is stored as "", and the 16-bit string after it must still be read
    // from the right place.
    splitRow("empty shared string") << "SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = 5" << text("");
    splitRow("16-bit text after an empty one")
        << "SELECT NOME_SACADO FROM SACADO WHERE COD_SACADO = 6" << text("Ő€ŁŐ");

    // Built-in formats, days around the leap day the 1900 system counts but never was, LABEL texts.
    const auto builtInRow = [](const char* name) -> QTestData& {
        return QTest::newRow(name) << QStringLiteral("xlsimport_builtin_formats.xls");
    };
    // Day 59 is 28 February 1900 and day 61 is 1 March 1900; day 60, the 29 February that the 1900
    // system counts, is refused in failedImportLeavesNoStore.
    builtInRow("day 59 of the 1900 system")
        << "SELECT DATA_ENTRADA FROM TITULO WHERE COD_TITULO = 1" << text("28/02/1900");
    builtInRow("day 61 of the 1900 system")
        << "SELECT VENCIMENTO FROM TITULO WHERE COD_TITULO = 1" << text("01/03/1900");
    // Day 1 of the 1900 system is 1 January 1900.
    builtInRow("day 1 of the 1900 system")
        << "SELECT DATA_ENTRADA FROM TITULO WHERE COD_TITULO = 2" << text("01/01/1900");
    // The highest date tested, written with its four-digit year as dd/MM/yyyy.
    builtInRow("last day a workbook holds")
        << "SELECT VENCIMENTO FROM TITULO WHERE COD_TITULO = 2" << text("31/12/9999");
    // A built-in date-time format shows its time, but when the time is midnight only the date is
    // stored.
    builtInRow("built-in date and time format")
        << "SELECT NUM_TITULO FROM TITULO WHERE COD_TITULO = 1" << text("05/03/2024 14:30:00");
    builtInRow("built-in date and time format at midnight")
        << "SELECT NUM_TITULO FROM TITULO WHERE COD_TITULO = 2" << text("05/03/2024");
    // A built-in time format gives only HH:mm:ss.
    builtInRow("built-in time format")
        << "SELECT NOTA_FISCAL FROM TITULO WHERE COD_TITULO = 1" << text("18:00:00");
    // Quoted letters and bracketed parts of a custom number format don't make the cell a date, so
    // it is stored as the number 12.
    builtInRow("custom format with letters in quotes and brackets")
        << "SELECT REMESSA FROM TITULO WHERE COD_TITULO = 1" << text("12");
    // Boolean cells are stored as 1 for true and 0 for false.
    builtInRow("true") << "SELECT TIPO_TITULO FROM TITULO WHERE COD_TITULO = 1" << text("1");
    builtInRow("false") << "SELECT TIPO_TITULO FROM TITULO WHERE COD_TITULO = 2" << text("0");
    builtInRow("8-bit LABEL text") << "SELECT VALOR_TITULO FROM TITULO WHERE COD_TITULO = 1"
                                   << text("R$ 1,00 ÁÉ");
    builtInRow("16-bit LABEL text") << "SELECT NOTA_FISCAL FROM TITULO WHERE COD_TITULO = 2"
                                    << text("NOTA Ł€");
    builtInRow("empty LABEL text") << "SELECT REMESSA FROM TITULO WHERE COD_TITULO = 2" << text("");

    // The same cells in both date systems; read in the wrong one every date would move 1462 days.
    for (const char* workbook : {"xlsimport_dates_1900.xls", "xlsimport_dates_1904.xls"}) {
        // addRow puts the workbook's name in each row's name, so the rows of both workbooks stay
        // unique.
        const auto dateRow = [workbook](const char* name) -> QTestData& {
            return QTest::addRow("%s: %s", workbook, name) << QString::fromLatin1(workbook);
        };
        dateRow("date cell") << "SELECT DATA_ENTRADA FROM TITULO WHERE COD_TITULO = 1" << text("05/03/2024");
        dateRow("leap day") << "SELECT VENCIMENTO FROM TITULO WHERE COD_TITULO = 1" << text("29/02/2024");
        dateRow("date-time cell in a date column")
            << "SELECT DATA_REMESSA FROM TITULO WHERE COD_TITULO = 1" << text("10/03/2024");
        // A time-only cell gives just its time, even in NUM_TITULO.
        dateRow("time of day") << "SELECT NUM_TITULO FROM TITULO WHERE COD_TITULO = 1" << text("14:30:00");
        dateRow("date format with quoted words")
            << "SELECT NOTA_FISCAL FROM TITULO WHERE COD_TITULO = 1" << text("05/03/2024");
        dateRow("number format with a colour")
            << "SELECT REMESSA FROM TITULO WHERE COD_TITULO = 1" << text("7");
        // The cell whose custom format adds quoted letters is stored as its bare value "-3", and
        // this query finds the bill by that text.
        dateRow("number format with quoted letters")
            << "SELECT COD_TITULO FROM TITULO WHERE REMESSA = '-3'" << text("2");
        // 1 January 1904 is day 0 of the 1904 system; the 1900 workbook holds the same date under
        // its own serial number.
        dateRow("first day of the 1904 system")
            << "SELECT DATA_ENTRADA FROM TITULO WHERE COD_TITULO = 2" << text("01/01/1904");
        dateRow("second day of the 1904 system")
            << "SELECT NOTA_FISCAL FROM TITULO WHERE COD_TITULO = 2" << text("02/01/1904");
        dateRow("leap day of a century year")
            << "SELECT VENCIMENTO FROM TITULO WHERE COD_TITULO = 2" << text("29/02/2000");
        dateRow("last day of a century")
            << "SELECT DATA_REMESSA FROM TITULO WHERE COD_TITULO = 2" << text("31/12/2099");
        // A time one second before midnight must not round up to the next day.
        dateRow("date-time one second before midnight")
            << "SELECT NUM_TITULO FROM TITULO WHERE COD_TITULO = 2" << text("31/12/1999 23:59:59");
    }
}

void TstXlsImport::convertsCells()
{
    QFETCH(QString, workbook);
    QFETCH(QString, sql);
    QFETCH(QVariant, expected);

    // A fresh workspace for each row, because placeWorkbook can't overwrite a file and the store
    // must not exist yet.
    TestSupport::Workspace ws;
    placeWorkbook(workbook);
    // An import error fails this row with the program's own message instead of an uncaught
    // exception.
    try {
        XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
    } catch (const AppError& e) {
        QFAIL(qPrintable(e.message()));
    }

    Connection c;
    c.open(Paths::storeFile());
    QCOMPARE(value(c, sql), expected);
}

void TstXlsImport::keepsTheTablesShape()
{
    TestSupport::Workspace ws;
    placeWorkbook(QStringLiteral("xlsimport_legacy.xls"));
    // The workbook's digest before the import proves later that the import only reads it.
    const QByteArray before = digest(Paths::workbookFile());

    const XlsImportResult r = XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
    // The legacy fixture gives one parameter row, four drawees, four bills and no remittances.
    QCOMPARE(r.parametros, 1);
    QCOMPARE(r.sacados, 4);
    QCOMPARE(r.titulos, 4);
    QCOMPARE(r.remessas, 0);
    QCOMPARE(
        XlsImport::summary(r),
        QStringLiteral("Planilha Quelvaris.xls importada. Importados: 4 sacados, 4 títulos, 0 remessas."));
    QCOMPARE(digest(Paths::workbookFile()), before);

    Connection c;
    c.open(Paths::storeFile());
    // The empty row between the first and second bill left no record, and the order is kept.
    QCOMPARE(
        value(c, QStringLiteral("SELECT group_concat(COD_TITULO, ',') FROM (SELECT COD_TITULO FROM TITULO "
                                "ORDER BY rowid)")),
        QVariant(QStringLiteral("1,2,3,4")));

    // Extra columns of the sheets ("OBSERVACAO", "Anotacao", "Comentario") went nowhere.
    QString all;
    // Every table is dumped and searched for texts that only the extra columns hold.
    for (const char* t : {"PARAMETROS", "SACADO", "TITULO", "REMESSA"})
        all += dump(c, QLatin1String(t)).join(QLatin1Char('\n'));
    QVERIFY2(!all.contains(QStringLiteral("não importar")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("cliente antigo")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("primeiro")), qPrintable(all));

    // Same tables and column types as a store the program makes itself.
    TestSupport::Workspace other;
    Connection::createStore(Paths::storeFile());
    Connection fresh;
    fresh.open(Paths::storeFile());
    // The CREATE texts are compared, so table names, columns, types and their order must all
    // match.
    QCOMPARE(schema(c), schema(fresh));
}

// Built as make_xls_fixtures.py builds the long shared-string workbook.
static QString draweeName(int i)
{
    // Every third drawee gets characters that need the 16-bit form and the others get 8-bit ones,
    // so the two forms alternate through the strings.
    return QStringLiteral("SACADO %1 ").arg(i) +
           (i % 3 == 0 ? QStringLiteral("ŁUKASZ Ő €") : QStringLiteral("JOÃO D'ÁVILA ÇÉU"));
}

static QString longText(const QString& pattern, int length)
{
    // Repeats the pattern enough times to reach the length, then cuts it: an 11-character pattern
    // and length 9000 give 9000 / 11 + 1 = 819 copies, 9009 characters, cut to 9000.
    return pattern.repeated(length / pattern.size() + 1).left(length);
}

// The shared strings fill seven records: names in the 8-bit and the 16-bit form go on across
// CONTINUE records, and two texts longer than a record, one in each form, are split by them.
void TstXlsImport::longSharedStrings()
{
    TestSupport::Workspace ws;
    placeWorkbook(QStringLiteral("xlsimport_long_sst.xls"));
    XlsImportResult r;
    try {
        r = XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
    } catch (const AppError& e) {
        QFAIL(qPrintable(e.message()));
    }
    // 800 named drawees plus the two with long texts.
    QCOMPARE(r.sacados, 802);

    QStringList expected;
    for (int i = 1; i <= 800; ++i)
        expected << QStringLiteral("%1|%2|∅").arg(i).arg(draweeName(i));
    // The long texts are in ENDERECO, and at 9000 and 7000 characters each is longer than one
    // record.
    expected << QStringLiteral("801|TEXTO LONGO 8 BITS|") + longText(QStringLiteral("AÇÃO ÊXITO "), 9000);
    expected << QStringLiteral("802|TEXTO LONGO 16 BITS|") + longText(QStringLiteral("ŁÓDŹ € ŐRSÉG "), 7000);

    Connection c;
    c.open(Paths::storeFile());
    const QStringList got = column(c, QStringLiteral("SELECT COD_SACADO || '|' || NOME_SACADO || '|' || "
                                                     "ifnull(ENDERECO, '∅') FROM SACADO ORDER BY rowid"));
    // Sizes are compared first, then the rows one by one, so a failure names the first drawee that
    // differs instead of printing a huge list.
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(got.at(i), expected.at(i));
}

void TstXlsImport::missingSheets()
{
    TestSupport::Workspace ws;
    placeWorkbook(QStringLiteral("xlsimport_remessa_only.xls"));
    // Counts come only from the sheets present, so TITULO stays empty.
    const XlsImportResult r = XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
    QCOMPARE(r.sacados, 1);
    QCOMPARE(r.titulos, 0);
    QCOMPARE(r.remessas, 1);

    Connection c;
    c.open(Paths::storeFile());
    // The remittance row is kept column for column, with SEQUENCIAL 7 and TESTE x.
    QCOMPARE(dump(c, QStringLiteral("REMESSA")), QStringList{QStringLiteral("SEQUENCIAL=7|TESTE=x")});
    QCOMPARE(dump(c, QStringLiteral("TITULO")), QStringList());
    QCOMPARE(value(c, QStringLiteral("SELECT CPF_CNPJ FROM SACADO")),
             QVariant(QStringLiteral("12345678909")));
    // Without a PARAMETROS sheet the table gets the row of a new store, counters at "0".
    QCOMPARE(value(c, QStringLiteral("SELECT COD_TITULO || '/' || COD_SACADO FROM PARAMETROS")),
             QVariant(QStringLiteral("0/0")));
    // The PARAMETROS row is saved before the second workspace so it can be compared with that of a
    // store created new.
    const QStringList imported = dump(c, QStringLiteral("PARAMETROS"));

    TestSupport::Workspace other;
    Connection::createStore(Paths::storeFile());
    Connection fresh;
    fresh.open(Paths::storeFile());
    QCOMPARE(imported, dump(fresh, QStringLiteral("PARAMETROS")));
}

void TstXlsImport::summary_data()
{
    QTest::addColumn<int>("sacados");
    QTest::addColumn<int>("titulos");
    QTest::addColumn<int>("remessas");
    QTest::addColumn<QString>("expected");
    // Counts above one take the plural nouns.
    QTest::newRow("plural")
        << 12 << 340 << 3
        << "Planilha Quelvaris.xls importada. Importados: 12 sacados, 340 títulos, 3 remessas.";
    // A count of exactly one takes the singular; zero, in the next row, takes the plural.
    QTest::newRow("singular")
        << 1 << 1 << 1 << "Planilha Quelvaris.xls importada. Importados: 1 sacado, 1 título, 1 remessa.";
    QTest::newRow("none")
        << 0 << 0 << 0 << "Planilha Quelvaris.xls importada. Importados: 0 sacados, 0 títulos, 0 remessas.";
}

void TstXlsImport::summary()
{
    QFETCH(int, sacados);
    QFETCH(int, titulos);
    QFETCH(int, remessas);
    QFETCH(QString, expected);
    XlsImportResult r;
    r.workbook = QStringLiteral("Quelvaris.xls");
    r.sacados = sacados;
    r.titulos = titulos;
    r.remessas = remessas;
    QCOMPARE(XlsImport::summary(r), expected);
}

void TstXlsImport::failedImportLeavesNoStore_data()
{
    QTest::addColumn<QString>("fixtureName");
    QTest::addColumn<QString>("message");
    QTest::newRow("truncated workbook") << "xlsimport_truncated.xls"
                                        << "Não foi possível importar a planilha Quelvaris.xls: o arquivo "
                                           "está corrompido ou não é uma planilha "
                                           "do Excel 97-2003.";
    QTest::newRow("not a workbook") << "xlsimport_not_a_workbook.xls"
                                    << "Não foi possível importar a planilha Quelvaris.xls: o arquivo está "
                                       "corrompido ou não é uma planilha "
                                       "do Excel 97-2003.";
    // Rows of PARAMETROS and SACADO went in before the bad one: all of them must go.
    QTest::newRow("CPF with decimals")
        << "xlsimport_bad_cpf.xls"
        << "Planilha SACADO, linha 3: CPF_CNPJ 1234,5 não é um CPF nem um CNPJ.";
    QTest::newRow("CNPJ with 15 digits")
        << "xlsimport_bad_cnpj.xls"
        << "Planilha PARAMETROS, linha 2: CNPJ_EMPRESA 123456789012345 não é um CPF nem um CNPJ.";
    // Its records past the password are encrypted: no cell of it can be read.
    QTest::newRow("password-protected workbook")
        << "xlsimport_password.xls"
        << "Não foi possível importar a planilha Quelvaris.xls: ela está protegida por senha.";
    // Only the spreadsheet can compute a formula: the bill must not come in without its amount.
    QTest::newRow("formula where a value is taken")
        << "xlsimport_formula.xls"
        << "Planilha TITULO, linha 3: a coluna VALOR_TITULO tem uma fórmula, cujo valor não pode ser "
           "lido; troque a fórmula pelo valor.";
    // Serial 60 would be 29 February 1900, a day that never was, so the cell is refused instead of
    // being moved to another day.
    QTest::newRow("day 60 of the 1900 system")
        << "xlsimport_leap_day_1900.xls"
        << "Planilha TITULO, linha 2: a data 60 da coluna DATA_ENTRADA não é válida.";
    // An error value in a taken column is reported by its error text.
    QTest::newRow("error where a value is taken")
        << "xlsimport_error_cell.xls"
        << "Planilha TITULO, linha 3: a coluna VALOR_TITULO tem o erro #DIV/0!, não um valor.";
    // A text cell that points past the shared-string table is treated as a damaged file and gets
    // the same message as a truncated one.
    QTest::newRow("text cell past the shared strings")
        << "xlsimport_bad_string_index.xls"
        << "Não foi possível importar a planilha Quelvaris.xls: o arquivo está corrompido ou não é uma "
           "planilha do Excel 97-2003.";
    // An empty fixture name places no workbook at all.
    QTest::newRow("no workbook")
        << QString()
        << "Não foi possível importar a planilha Quelvaris.xls: o arquivo não existe ou "
           "não pode ser lido.";
}

void TstXlsImport::failedImportLeavesNoStore()
{
    QFETCH(QString, fixtureName);
    QFETCH(QString, message);

    TestSupport::Workspace ws;
    if (!fixtureName.isEmpty())
        placeWorkbook(fixtureName);
    // With no workbook the digest is empty both before and after, so the last comparison also
    // proves that nothing was created at the workbook path.
    const QByteArray before = digest(Paths::workbookFile());
    // Hidden files are listed too, so a temporary or journal file left beside the store would show
    // up.
    const QStringList filesBefore = QDir(ws.workDir()).entryList(QDir::Files | QDir::Hidden);

    QString error;
    try {
        XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
    } catch (const AppError& e) {
        error = e.message();
    }
    // A row that imports without an error leaves error empty and fails here.
    QCOMPARE(error, message);
    QVERIFY(!QFile::exists(Paths::storeFile()));
    QCOMPARE(QDir(ws.workDir()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    QCOMPARE(digest(Paths::workbookFile()), before);
}

void TstXlsImport::damagedWorkbookFailsCleanly_data()
{
    QTest::addColumn<QString>("fixtureName");
    QTest::newRow("shared strings over CONTINUE") << "xlsimport_long_sst.xls";
    QTest::newRow("strings split by hand") << "xlsimport_mixed_string_forms.xls";
    QTest::newRow("formats and LABEL records") << "xlsimport_builtin_formats.xls";
}

// A byte gone wrong anywhere (a bad sector, a copy cut short) may spoil a cell or make the file
// unreadable, but the import either completes or stops with its message, and leaves no store.
void TstXlsImport::damagedWorkbookFailsCleanly()
{
    QFETCH(QString, fixtureName);
    QFile f(fixture(fixtureName));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();

    TestSupport::Workspace ws;
    int refused = 0;
    // Each import that gets through writes a store, so the places are few and spread out.
    const qsizetype step = qMax<qsizetype>(1, good.size() / 50);
    // Damages positions 7, 7 + step, 7 + 2·step and so on, up to the end of the file.
    for (qsizetype at = 7; at < good.size(); at += step) {
        QByteArray damaged = good;
        // Odd positions get 0xFF and even ones 0x00, so the damage doesn't always go the same way.
        damaged[at] = at % 2 ? '\xFF' : '\x00';
        // Both files are removed before each round: the workbook so it can be written again, and
        // the store because one left by a successful round would make the next import refuse.
        QFile::remove(Paths::workbookFile());
        QFile::remove(Paths::storeFile());
        QFile out(Paths::workbookFile());
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(damaged) == damaged.size());
        out.close();
        try {
            XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
        } catch (const AppError& e) {
            ++refused;
            // A refused import must leave no store, and the message says why it refused.
            QVERIFY2(!QFile::exists(Paths::storeFile()), qPrintable(e.message()));
        }
    }
    // No file with "importando" in its name may be left in the workspace after all the rounds.
    QCOMPARE(QDir(ws.workDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("importando")),
             QStringList());
    // At least one damaged copy must be refused; otherwise the damage never reached anything the
    // import reads.
    QVERIFY(refused > 0);
}

void TstXlsImport::neverReplacesAStore()
{
    TestSupport::Workspace ws;
    placeWorkbook(QStringLiteral("xlsimport_legacy.xls"));
    // A store already exists, so the import must throw and leave the store's bytes as they were.
    Connection::createStore(Paths::storeFile());
    const QByteArray before = digest(Paths::storeFile());

    QVERIFY_THROWS_EXCEPTION(AppError, XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile()));
    QCOMPARE(digest(Paths::storeFile()), before);
    // Only the store and the workbook remain, listed by name, and no other file was left behind.
    QCOMPARE(QDir(ws.workDir()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("Quelvaris.db"), QStringLiteral("Quelvaris.xls")}));
}

void TstXlsImport::neededOnlyWithWorkbookAndNoStore()
{
    TestSupport::Workspace ws;
    // An empty workspace has no workbook, so no import is needed.
    QVERIFY(!XlsImport::needed());
    placeWorkbook(QStringLiteral("xlsimport_legacy.xls"));
    QVERIFY(XlsImport::needed());
    // A register on a server is not made from the workbook, nor is a store file beside it.
    ServerSettings server;
    server.type = QStringLiteral("postgresql");
    server.host = QStringLiteral("servidor.local");
    server.database = QStringLiteral("quelvaris");
    server.user = QStringLiteral("escritorio");
    // Server settings written to the ini file make the import unneeded even with a workbook
    // present.
    server.writeTo(Paths::iniFile());
    QVERIFY(!XlsImport::needed());
    // Removing the settings makes the import needed again.
    QVERIFY(QFile::remove(Paths::iniFile()));
    QVERIFY(XlsImport::needed());
    XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
    // Once the store exists, the import is no longer needed.
    QVERIFY(!XlsImport::needed());
}

QTEST_GUILESS_MAIN(TstXlsImport)
#include "tst_xlsimport.moc"
