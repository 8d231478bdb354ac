/*
 * Tests the CPF and CNPJ check-digit rules through data-driven Qt test slots. Each `_data` slot
 * lists inputs with the expected result, and the paired slot runs one `DocumentNumber` call per
 * row. The CPF rows separate inputs that return false from inputs that throw an `AppError`;
 * `errorOf` turns that throw into the message text compared in `cpfConversionError`.
 * `documentNumberWarning` checks the single text that `DocumentNumber::warning` picks from the
 * input's length.
 */
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/DocumentNumber.h"

#include <QTest>
#include <functional>

namespace {

// The text of the AppError (or subclass) f throws, or a null text when it throws nothing.
QString errorOf(const std::function<void()>& f)
{
    // Only `AppError` and its subclasses are caught, so any other exception escapes and fails the
    // test instead of being compared as text.
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    // A null `QString` compares equal to an empty one in `QCOMPARE`, so a row that expects no
    // error can use an empty string.
    return QString();
}

} // namespace

class TestDocumentNumber : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }

    void isValidCPF_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "12345678909" << true;
        QTest::newRow("wrong second digit") << "12345678900" << false;
        QTest::newRow("wrong first digit") << "12345678919" << false;
        QTest::newRow("another valid") << "52998224725" << true;
        // Both check digits are 0 here, so this row covers the rule that a remainder below two
        // gives digit zero.
        QTest::newRow("both remainders below two") << "98765432100" << true;
        // Repeated-digit numbers pass on their check digits alone; no rule rejects them.
        QTest::newRow("eleven ones") << "11111111111" << true;
        QTest::newRow("eleven zeros") << "00000000000" << true;
        QTest::newRow("usual separators") << "123.456.789-09" << true;
        // Dots, slashes and hyphens are dropped wherever they appear, so "1/2.3-456789.09" is read
        // as 12345678909.
        QTest::newRow("separators anywhere") << "1/2.3-456789.09" << true;
        // A letter in the two check-digit positions gives false. A letter among the first nine
        // throws; see `cpfConversionError`.
        QTest::newRow("letters in check digits") << "123456789AB" << false;
        QTest::newRow("a valid CNPJ is no CPF") << "11222333000181" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isValidCPF()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(DocumentNumber::isValidCpf(text), valid);
    }

    void isValidCNPJ_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "11222333000181" << true;
        QTest::newRow("wrong second digit") << "11222333000180" << false;
        QTest::newRow("another valid") << "11444777000161" << true;
        QTest::newRow("another, wrong digit") << "11444777000162" << false;
        QTest::newRow("usual separators") << "11.222.333/0001-81" << true;
        QTest::newRow("fourteen zeros") << "00000000000000" << true;
        QTest::newRow("a valid CPF is no CNPJ") << "12345678909" << false;
        // A CNPJ may hold letters in its first twelve positions, and lower case is accepted as
        // typed. Only the last two positions must be digits.
        QTest::newRow("alphanumeric") << "12ABC34501DE35" << true;
        QTest::newRow("alphanumeric, wrong check digit") << "12ABC34501DE36" << false;
        QTest::newRow("alphanumeric, lower case typed") << "12abc34501de35" << true;
        QTest::newRow("alphanumeric, with separators") << "12.ABC.345/01DE-35" << true;
        QTest::newRow("letter in a check-digit position") << "12ABC34501DE3A" << false;
        QTest::newRow("letter where digits are valid") << "11222X33000181" << false;
        QTest::newRow("other character") << "12ABC3450*DE35" << false;
        // An accented letter is outside the accepted characters and gives false rather than an
        // error.
        QTest::newRow("accented letter") << "12ÁBC34501DE35" << false;
    }
    void isValidCNPJ()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(DocumentNumber::isValidCnpj(text), valid);
    }

    void cpfConversionError_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("letter") << "123A5678909"
                                << "'A' não é um valor inteiro válido";
        QTest::newRow("blank") << "123456 78909"
                               << "' ' não é um valor inteiro válido";
        // Unlike '.', '/' and '-', a comma is not dropped. It reaches the integer conversion and
        // is named in the message.
        QTest::newRow("other separator") << "123,456,789-09"
                                         << "',' não é um valor inteiro válido";
    }
    void cpfConversionError()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QCOMPARE(errorOf([&] { DocumentNumber::isValidCpf(text); }), error);
    }

    // The one rule every window and the command line use: told apart by length.
    void documentNumberWarning_data()
    {
        QTest::addColumn<QString>("number");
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
        QTest::newRow("alphanumeric CNPJ") << "12ABC34501DE35"
                                           << "";
        QTest::newRow("alphanumeric CNPJ, wrong digit") << "12ABC34501DE36"
                                                        << "CNPJ Inválido";
        // Here the input gives a plain warning text, not an exception, even with a letter in the
        // first position.
        QTest::newRow("CPF with a letter") << "1234567890A"
                                           << "CPF Inválido";
        QTest::newRow("CPF with a lower-case letter") << "a2345678909"
                                                      << "CPF Inválido";
        // Length picks the rule: 11 characters use the CPF check, 14 use the CNPJ check, empty
        // gives no warning, and any other length gives this combined text.
        QTest::newRow("twelve characters") << "123456789012"
                                           << "CNPJ ou CPF Inválido";
        QTest::newRow("ten characters") << "1234567890"
                                        << "CNPJ ou CPF Inválido";
    }
    void documentNumberWarning()
    {
        QFETCH(QString, number);
        QFETCH(QString, warning);
        QCOMPARE(DocumentNumber::warning(number), warning);
    }
};

QTEST_MAIN(TestDocumentNumber)
#include "tst_documentnumber.moc"
