/*
 * Checks the Locale conversions between text and values in Brazilian form: amounts held as qint64
 * cents, dd/MM/yyyy dates, times and whole numbers. A failed parse must throw ConversionError with
 * a fixed Portuguese message that embeds the input. conversionErrorOf turns that message into text
 * so rows can compare it directly. Amount and date parsers are run both on QString and on the
 * UTF-8 bytes that parseStoredAmount and parseStoredDate take, and the two must agree on result
 * and error.
 */
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/Locale.h"

#include <QTest>
#include <QTime>
#include <functional>

namespace {
// The error text f throws, or a null text when it throws nothing.
QString conversionErrorOf(const std::function<void()>& f)
{
    // Only ConversionError is caught; any other exception escapes into the calling test slot and
    // fails it.
    try {
        f();
    } catch (const ConversionError& e) {
        return e.message();
    }
    // A null QString compares equal to an empty one, so rows that expect no error use "".
    return QString();
}
} // namespace

class TestLocale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    // Rounding works on the decimal digits and goes half away from zero. 1,235 is 123.5 cents and
    // gives 124, and -1,235 gives -124. 1,2349 leaves 0.49 of a cent and gives 123.
    void parseAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("two decimals") << "1234,56" << qint64(123456);
        QTest::newRow("negative whole") << "-10" << qint64(-1000);
        QTest::newRow("one decimal") << "0,5" << qint64(50);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("third decimal half rounds up") << "1,235" << qint64(124);
        QTest::newRow("third decimal below half") << "1,2349" << qint64(123);
        QTest::newRow("half a cent") << "0,005" << qint64(1);
        QTest::newRow("negative half away from zero") << "-1,235" << qint64(-124);
        QTest::newRow("negative half a cent") << "-0,005" << qint64(-1);
        // As a double, 0.29 * 100 is just below 29 and would truncate to 28; the parse must not
        // lose the cent this way.
        QTest::newRow("no float drift") << "0,29" << qint64(29);
        // This is the largest qint64, 9223372036854775807 cents; one cent more is in the reject
        // rows.
        QTest::newRow("large") << "92233720368547758,07" << qint64(9223372036854775807LL);
        QTest::newRow("blanks around") << " 12,5\t" << qint64(1250);
        // U+00A0 counts as a blank to trim, not only ASCII spaces and tabs.
        QTest::newRow("no-break space around") << QString::fromUtf16(u"\u00A012,5\u00A0") << qint64(1250);
    }
    void parseAmount()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QCOMPARE(Locale::parseAmount(text), cents);
        // Read from the stored bytes the same way.
        QCOMPARE(Locale::parseStoredAmount(text.toUtf8()), cents);
    }

    // Each rejected text must produce the same message from the QString and the byte entry points.
    void parseAmountRejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        // The stored form has ',' as its only decimal mark and no grouping, so any '.' is rejected
        // here even though display parsing accepts it.
        QTest::newRow("point as decimal") << "12.5";
        QTest::newRow("thousands separator in stored form") << "1.234,56";
        QTest::newRow("two commas") << "1,2,3";
        QTest::newRow("trailing letter") << "12a";
        QTest::newRow("sign only") << "-";
        // One cent past the largest qint64 must fail and not wrap around.
        QTest::newRow("overflow") << "92233720368547758,08";
        QTest::newRow("accented letter") << QString::fromUtf16(u"12\u00e9");
        // U+0661 is a digit to Unicode, but only ASCII digits are accepted.
        QTest::newRow("arabic-indic digit") << QString::fromUtf16(u"1\u0661,50");
    }
    void parseAmountRejects()
    {
        QFETCH(QString, text);
        const QString expected = QStringLiteral("'%1' não é um valor numérico válido").arg(text);
        QCOMPARE(conversionErrorOf([&] { Locale::parseAmount(text); }), expected);
        QCOMPARE(conversionErrorOf([&] { Locale::parseStoredAmount(text.toUtf8()); }), expected);
    }

    // A null byte view reads as empty text, so both messages quote an empty string.
    void storedNullIsEmptyText()
    {
        QCOMPARE(conversionErrorOf([] { Locale::parseStoredAmount(QByteArrayView()); }),
                 QStringLiteral("'' não é um valor numérico válido"));
        QCOMPARE(conversionErrorOf([] { Locale::parseStoredDate(QByteArrayView()); }),
                 QStringLiteral("'' não é uma data válida"));
    }

    // The stored form drops trailing decimal zeros and has no grouping. The display form always
    // has two decimals and a '.' every three integer digits. Each form must parse back to the same
    // cents.
    void amountForms_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("display");
        QTest::newRow("thousands") << qint64(123456) << "1234,56"
                                   << "1.234,56";
        QTest::newRow("trailing zero dropped") << qint64(123450) << "1234,5"
                                               << "1.234,50";
        QTest::newRow("whole") << qint64(1000) << "10"
                               << "10,00";
        QTest::newRow("zero") << qint64(0) << "0"
                              << "0,00";
        QTest::newRow("negative") << qint64(-1000) << "-10"
                                  << "-10,00";
        QTest::newRow("negative cents") << qint64(-5) << "-0,05"
                                        << "-0,05";
        QTest::newRow("millions") << qint64(123456789) << "1234567,89"
                                  << "1.234.567,89";
        // Exactly three integer digits take no group separator.
        QTest::newRow("exactly three digits") << qint64(99900) << "999"
                                              << "999,00";
    }
    void amountForms()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, stored);
        QFETCH(QString, display);
        QCOMPARE(Locale::storedAmount(cents), stored);
        QCOMPARE(Locale::displayAmount(cents), display);
        QCOMPARE(Locale::parseAmount(stored), cents);
        QCOMPARE(Locale::parseDisplayAmount(display), cents);
    }

    // Display parsing accepts grouped or plain text, and empty text gives zero instead of an
    // error. Groups must hold three digits, so '1.23,4' fails.
    void parseDisplayAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("error");
        const QString numeric = QStringLiteral("'%1' não é um valor numérico válido");
        QTest::newRow("grouped") << "1.234,56" << qint64(123456) << "";
        QTest::newRow("plain") << "1234,5" << qint64(123450) << "";
        QTest::newRow("empty") << "" << qint64(0) << "";
        QTest::newRow("negative grouped") << "-1.234" << qint64(-123400) << "";
        QTest::newRow("misplaced group") << "1.23,4" << qint64(0) << numeric.arg(QStringLiteral("1.23,4"));
        QTest::newRow("letters") << "abc" << qint64(0) << numeric.arg(QStringLiteral("abc"));
    }
    void parseDisplayAmount()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QFETCH(QString, error);
        // got starts at 0, and a throwing parse leaves it so; failing rows therefore expect 0.
        qint64 got = 0;
        QCOMPARE(conversionErrorOf([&] { got = Locale::parseDisplayAmount(text); }), error);
        QCOMPARE(got, cents);
    }

    // Only day/month/year is accepted, with a four-digit year and a day and month of one or two
    // digits. Impossible dates, date-edit mask placeholders, other orders, extra or missing
    // slashes and non-ASCII digits all fail.
    void parseDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("full") << "01/02/2026" << QDate(2026, 2, 1);
        QTest::newRow("one-digit day and month") << "1/2/2026" << QDate(2026, 2, 1);
        QTest::newRow("leap day") << "29/02/2024" << QDate(2024, 2, 29);
        QTest::newRow("last day of year") << "31/12/1999" << QDate(1999, 12, 31);
        QTest::newRow("no such day") << "31/02/2026" << QDate();
        QTest::newRow("no leap day") << "29/02/2025" << QDate();
        QTest::newRow("partly typed mask") << "1_/__/____" << QDate();
        QTest::newRow("untouched date edit") << "  /  /    " << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("month 13") << "01/13/2026" << QDate();
        QTest::newRow("iso form") << "2026-02-01" << QDate();
        QTest::newRow("two-digit year") << "01/02/26" << QDate();
        QTest::newRow("third slash in the year") << "1/2/20/4" << QDate();
        QTest::newRow("third slash after the year") << "01/02/2026/" << QDate();
        QTest::newRow("one slash") << "0102/2026" << QDate();
        QTest::newRow("empty day") << "/02/2026" << QDate();
        QTest::newRow("empty month") << "01//2026" << QDate();
        QTest::newRow("three-digit day") << "001/02/2026" << QDate();
        QTest::newRow("arabic-indic digit") << QString::fromUtf16(u"0\u0661/02/2026") << QDate();
        QTest::newRow("day zero") << "00/02/2026" << QDate();
        QTest::newRow("accented letter") << QString::fromUtf16(u"01/02/2\u00e926") << QDate();
    }
    void parseDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QDate got;
        const QString error = conversionErrorOf([&] { got = Locale::parseDate(text); });
        // The expected error follows from the row: none for a valid date, otherwise the date
        // message quoting the input.
        QCOMPARE(error, date.isValid() ? QString() : QStringLiteral("'%1' não é uma data válida").arg(text));
        // A default QDate is invalid, so on failure got keeps the invalid date the failing rows
        // expect.
        QCOMPARE(got, date);
        // Read from the stored bytes the same way.
        QDate stored;
        // The byte entry point must give the same error text, not merely some error.
        QCOMPARE(conversionErrorOf([&] { stored = Locale::parseStoredDate(text.toUtf8()); }), error);
        QCOMPARE(stored, date);
        // Only the full ten-character form counts as a complete date.
        QCOMPARE(Locale::isValidDate(text), date.isValid() && text.size() == 10);
    }

    // Every field is padded to two digits, and time uses the 24-hour clock.
    void formatDateAndTime()
    {
        QCOMPARE(Locale::formatDate(QDate(2026, 3, 5)), QStringLiteral("05/03/2026"));
        QCOMPARE(Locale::formatTime(QTime(21, 4, 9)), QStringLiteral("21:04:09"));
        QCOMPARE(Locale::formatTime(QTime(0, 0, 0)), QStringLiteral("00:00:00"));
    }

    // This is stricter than amount parsing: no blanks are trimmed and no decimals are allowed. A
    // leading '+' and leading zeros pass, and the largest qint64 passes while one more fails.
    void toInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("zero") << "0" << qint64(0) << true;
        QTest::newRow("plain") << "42" << qint64(42) << true;
        QTest::newRow("negative") << "-7" << qint64(-7) << true;
        QTest::newRow("plus sign") << "+7" << qint64(7) << true;
        QTest::newRow("leading zeros") << "007" << qint64(7) << true;
        QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807LL) << true;
        QTest::newRow("empty") << "" << qint64(0) << false;
        QTest::newRow("letters") << "abc" << qint64(0) << false;
        QTest::newRow("leading blank") << " 5" << qint64(0) << false;
        QTest::newRow("trailing blank") << "5 " << qint64(0) << false;
        QTest::newRow("decimal") << "1,0" << qint64(0) << false;
        QTest::newRow("overflow") << "9223372036854775808" << qint64(0) << false;
        QTest::newRow("arabic-indic digit") << QStringLiteral("\u0663") << qint64(0) << false;
    }
    void toInteger()
    {
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QFETCH(bool, valid);
        qint64 got = 0;
        QCOMPARE(conversionErrorOf([&] { got = Locale::toInteger(text); }),
                 valid ? QString() : QStringLiteral("'%1' não é um valor inteiro válido").arg(text));
        QCOMPARE(got, value);
    }

    // Checks the process-wide default that a default-constructed QLocale returns, including the
    // comma as decimal point.
    void defaultLocaleIsBrazilian()
    {
        QCOMPARE(QLocale().language(), QLocale::Portuguese);
        QCOMPARE(QLocale().territory(), QLocale::Brazil);
        QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    }
};

QTEST_GUILESS_MAIN(TestLocale)
#include "tst_locale.moc"
