/*
 * Table-driven tests of the Text helpers: trimming, repeating, right and left padding, zero fill
 * and punctuation stripping. Each helper has a data function whose rows feed one comparison. The
 * padding rows carry a Pad value that chooses which of the three padding helpers is called.
 */
#include "TestSupport.h"
#include "core/Text.h"

#include <QTest>

namespace {

// Chooses, for each padding row, whether padRight, padLeft or zeroFill is called.
enum class Pad
{
    Right,
    Left,
    Zero
};

} // namespace

// Needed so that QTest::addColumn<Pad> can hold the enum in a data column.
Q_DECLARE_METATYPE(Pad)

class TestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    // At both ends, tab, CR, LF, 0x01 and 0x1f are removed while DEL (0x7f) and the no-break space
    // stay. Blanks inside the text are left alone, and text made only of blanks becomes empty.
    void trimAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("spaces") << "  AB "
                                << "AB";
        QTest::newRow("control characters") << QStringLiteral("\t\r\n\x01"
                                                              "A B\x7f\x1f")
                                            << QStringLiteral("A B\x7f");
        QTest::newRow("inner blanks stay") << "A  \t B"
                                           << "A  \t B";
        QTest::newRow("no-break space is no blank")
            << QStringLiteral("\u00a0A ") << QStringLiteral("\u00a0A");
        QTest::newRow("only blanks") << " \t "
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void trimAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(Text::trimAll(text), trimmed);
    }

    // A count of zero or below gives an empty string rather than an error.
    void replicate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("result");
        QTest::newRow("three") << "ab" << 3 << "ababab";
        QTest::newRow("once") << "x" << 1 << "x";
        QTest::newRow("zero") << "x" << 0 << "";
        QTest::newRow("negative") << "x" << -4 << "";
    }
    void replicate()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, result);
        QCOMPARE(Text::replicate(text, count), result);
    }

    // All three helpers trim first, then pad up to the width, and never cut longer text. zeroFill
    // adds at most 50 zeros, so "7" at width 60 gives 51 characters, not 60.
    void padding_data()
    {
        QTest::addColumn<Pad>("pad");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("result");
        QTest::newRow("right, trimmed first") << Pad::Right << "  AB " << 5 << "AB   ";
        QTest::newRow("right, never cut") << Pad::Right << "ABCDEF" << 3 << "ABCDEF";
        QTest::newRow("right, empty") << Pad::Right << "" << 2 << "  ";
        QTest::newRow("left") << Pad::Left << "AB" << 5 << "   AB";
        QTest::newRow("left, trimmed first") << Pad::Left << "\tAB  " << 4 << "  AB";
        QTest::newRow("left, never cut") << Pad::Left << "ABCDEF" << 3 << "ABCDEF";
        QTest::newRow("zero fill") << Pad::Zero << "123" << 6 << "000123";
        QTest::newRow("zero fill, empty") << Pad::Zero << "" << 14 << "00000000000000";
        QTest::newRow("zero fill, never cut") << Pad::Zero << "1234567" << 3 << "1234567";
        QTest::newRow("zero fill, exact width") << Pad::Zero << "123" << 3 << "123";
        QTest::newRow("zero fill, trimmed first") << Pad::Zero << " 12 " << 4 << "0012";
        QTest::newRow("zero fill, fifty zeros at most")
            << Pad::Zero << "7" << 60 << QString(50, QLatin1Char('0')) + "7";
    }
    void padding()
    {
        QFETCH(Pad, pad);
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, result);
        const QString got = pad == Pad::Right  ? Text::padRight(text, width)
                            : pad == Pad::Left ? Text::padLeft(text, width)
                                               : Text::zeroFill(text, width);
        QCOMPARE(got, result);
    }

    // Only dots, slashes, hyphens, colons and commas go, so "11.222.333/0001-81" becomes
    // "11222333000181". Brackets, spaces, underscores and semicolons stay.
    void stripPunctuation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("cnpj") << "11.222.333/0001-81"
                              << "11222333000181";
        QTest::newRow("colon and comma") << "A B:C,D"
                                         << "A BCD";
        QTest::newRow("others stay") << "(11) 9_8;x"
                                     << "(11) 9_8;x";
        QTest::newRow("empty") << ""
                               << "";
    }
    void stripPunctuation()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(Text::stripPunctuation(text), result);
    }
};

QTEST_MAIN(TestText)
#include "tst_text.moc"
