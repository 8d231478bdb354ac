/*
 * Data-driven checks of AmountInWords, which writes an amount given in cents as Portuguese words
 * followed by the currency words. Each _data slot fills a table of rows, and its twin slot fetches
 * the row's columns and compares the result. The first table uses the default currency words, and
 * the second passes four lower-case words to the constructor. The third checks that inRange
 * rejects an amount and that text throws AppError for it. QTEST_APPLESS_MAIN runs the slots with
 * no application object, which AmountInWords does not need.
 */
#include "core/AppError.h"
#include "reports/AmountInWords.h"

#include <QTest>

class TestAmountInWords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void text_data();
    void text();
    void lowerCaseCurrencyWords_data();
    void lowerCaseCurrencyWords();
    void outOfRangeThrows_data();
    void outOfRangeThrows();
};

// The currency words as the duplicata form configures them.
void TestAmountInWords::text_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("expected");

    // Zero takes the plural currency word; a whole amount has no cents part, and an amount under
    // one real has no reais part.
    QTest::newRow("zero") << qint64(0) << "zero Reais";
    QTest::newRow("cents only") << qint64(50) << "cinquenta Centavos";
    QTest::newRow("one centavo only") << qint64(1) << "um Centavo";
    QTest::newRow("one real") << qint64(100) << "um Real";
    QTest::newRow("one real one centavo") << qint64(101) << "um Real e um Centavo";
    QTest::newRow("two reais two centavos") << qint64(202) << "dois Reais e dois Centavos";
    QTest::newRow("teens") << qint64(1'911) << "dezenove Reais e onze Centavos";
    // 32'300 cents is 323 reais with 00 cents, so nothing follows "Reais".
    QTest::newRow("tens and units") << qint64(32'300) << "trezentos e vinte e três Reais";
    QTest::newRow("100") << qint64(10'000) << "cem Reais";
    QTest::newRow("101") << qint64(10'100) << "cento e um Reais";
    QTest::newRow("199,99") << qint64(19'999) << "cento e noventa e nove Reais e noventa e nove Centavos";
    // 100'000 cents is 1000 reais, written "mil" with no "um" before it.
    QTest::newRow("1000 without um") << qint64(100'000) << "mil Reais";
    // These rows and the next one pin when "e" follows "mil": only when the group after it is
    // under 100 (um, dezenove, quarenta e cinco) or a round hundred (cem, quatrocentos,
    // trezentos); 234 takes none.
    QTest::newRow("mil e cem") << qint64(110'000) << "mil e cem Reais";
    QTest::newRow("mil e dezenove") << qint64(101'900) << "mil e dezenove Reais";
    QTest::newRow("mil e um") << qint64(100'100) << "mil e um Reais";
    QTest::newRow("round hundred after mil") << qint64(140'000) << "mil e quatrocentos Reais";
    QTest::newRow("round hundred after dois mil") << qint64(230'000) << "dois mil e trezentos Reais";
    QTest::newRow("cinco mil e quarenta e cinco") << qint64(504'500) << "cinco mil e quarenta e cinco Reais";
    QTest::newRow("no e before a group above 100")
        << qint64(123'456) << "mil duzentos e trinta e quatro Reais e cinquenta e seis Centavos";
    QTest::newRow("cem mil") << qint64(10'000'000) << "cem mil Reais";
    QTest::newRow("cento e um mil") << qint64(10'100'000) << "cento e um mil Reais";
    // "de" comes before the currency word when the last word written is milhão, milhões, bilhão or
    // bilhões; "quinhentos mil" or "um" after it drops the "de".
    QTest::newRow("um milhão de reais") << qint64(100'000'000) << "um milhão de Reais";
    QTest::newRow("um milhão e um reais") << qint64(100'000'100) << "um milhão e um Reais";
    QTest::newRow("um milhão e mil") << qint64(100'100'000) << "um milhão e mil Reais";
    QTest::newRow("um milhão e quinhentos mil") << qint64(150'000'000) << "um milhão e quinhentos mil Reais";
    QTest::newRow("milhão, mil and units without e")
        << qint64(123'456'789'00)
        << "cento e vinte e três milhões quatrocentos e cinquenta e seis mil "
           "setecentos e oitenta e nove Reais";
    QTest::newRow("cem milhões de reais") << qint64(10'000'000'000) << "cem milhões de Reais";
    QTest::newRow("um bilhão de reais") << qint64(100'000'000'000) << "um bilhão de Reais";
    QTest::newRow("dois bilhões de reais e um centavo")
        << qint64(200'000'000'001) << "dois bilhões de Reais e um Centavo";
    QTest::newRow("bilhão e milhões round")
        << qint64(150'000'000'000) << "um bilhão e quinhentos milhões de Reais";
    QTest::newRow("bilhão e cem") << qint64(100'000'010'000) << "um bilhão e cem Reais";
    QTest::newRow("largest")
        << AmountInWords::MaxCents
        << "novecentos e noventa e nove bilhões novecentos e noventa e nove milhões novecentos e noventa e "
           "nove mil novecentos e noventa e nove Reais e noventa e nove Centavos";
}

void TestAmountInWords::text()
{
    QFETCH(qint64, cents);
    QFETCH(QString, expected);
    // A default-constructed AmountInWords uses the capitalised words Real, Reais, Centavo and
    // Centavos.
    QCOMPARE(AmountInWords().text(cents), expected);
}

// The words follow the configuration: the examples of the written language, in lower case.
void TestAmountInWords::lowerCaseCurrencyWords_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1.234,56") << qint64(123'456)
                              << "mil duzentos e trinta e quatro reais e cinquenta e seis centavos";
    QTest::newRow("1,01") << qint64(101) << "um real e um centavo";
    QTest::newRow("1.000.000,00") << qint64(100'000'000) << "um milhão de reais";
    QTest::newRow("0,00") << qint64(0) << "zero reais";
}

void TestAmountInWords::lowerCaseCurrencyWords()
{
    QFETCH(qint64, cents);
    QFETCH(QString, expected);
    // The words go in this order: singular and plural of the whole unit, then singular and plural
    // of the cents; the rows show the singular is chosen for exactly one.
    const AmountInWords e(QStringLiteral("real"), QStringLiteral("reais"), QStringLiteral("centavo"),
                          QStringLiteral("centavos"));
    QCOMPARE(e.text(cents), expected);
}

void TestAmountInWords::outOfRangeThrows_data()
{
    QTest::addColumn<qint64>("cents");
    // MaxCents + 1 is the first amount past the range, and -1 is the first below it.
    QTest::newRow("one centavo above the largest") << AmountInWords::MaxCents + 1;
    QTest::newRow("negative") << qint64(-1);
}

void TestAmountInWords::outOfRangeThrows()
{
    QFETCH(qint64, cents);
    // inRange lets a caller test an amount before text, which throws AppError for anything inRange
    // rejects.
    QVERIFY(!AmountInWords::inRange(cents));
    QVERIFY_THROWS_EXCEPTION(AppError, AmountInWords().text(cents));
}

QTEST_APPLESS_MAIN(TestAmountInWords)
#include "tst_amountinwords.moc"
