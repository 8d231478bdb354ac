/*
 * Tests of DuplicataForm, which turns the DP bills of a filtered TITULO query into duplicata forms
 * of a report laid out two to an A4 page. Each test fills the store from the fixture with a drawee
 * (SACADO), bills (TITULO) and, through setCompany, the issuer's PARAMETROS row. It then builds
 * the form over the query that list opens, and print runs check, prepare and Reports::WritePdf.
 * The PDF is read back as words with positions in millimetres, and the tests compare those
 * positions with offsets from the page's printable corner and the form's top. Lines are measured
 * on the page rasterised by pdftoppm, pictures are counted with pdfimages and fonts are listed
 * with pdffonts, so these tools must be on the path.
 */
#include "PdfText.h"
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/IniFile.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "reports/DuplicataForm.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QtTest>

using Values = QHash<QString, QString>;

namespace {

// The page's printable area begins 10 mm from the left and 5 mm from the top; each form is
// 138.4 mm high.
constexpr double kLeft = 10.0;
constexpr double kTop = 5.0;
constexpr double kForm = 138.4;
// The largest gap allowed between a measured edge and its expected place, in millimetres; the
// number's vertical place and the line checks use their own bounds.
constexpr double kTolerance = 0.6; // mm

// Written into PARAMETROS by setCompany; the form prints it in the issuer block and inside the
// declaration.
const QString kEmpresa = QStringLiteral("QUELVARIS DISTRIBUIDORA LTDA");

// The words of the page inside the rectangle (mm from the page's corner), in reading order. A
// glyph's ink may begin a little before the point it is drawn at.
QStringList wordsIn(const PdfText::Page& page, double left, double top, double right, double bottom)
{
    QStringList out;
    // A word counts only when its whole box lies inside the rectangle; only the left side gets the
    // 0.3 mm allowance for ink.
    for (const PdfText::Word& w : page.words())
        if (w.xMin >= left - 0.3 && w.xMax <= right && w.yMin >= top && w.yMax <= bottom)
            out << w.text;
    return out;
}

// The first word of the page with that text whose top is within the form that starts at formTop.
const PdfText::Word* wordInForm(const PdfText::Page& page, const QString& text, double formTop)
{
    // The pointer points into page, so it is valid only while that page lives.
    for (const PdfText::Line& l : page.lines)
        for (const PdfText::Word& w : l.words)
            if (w.text == text && w.yMin >= formTop && w.yMin < formTop + kForm)
                return &w;
    return nullptr;
}

// The box of the words of phrase, one after the other on a line of the form that starts at
// formTop; a null box when there is none.
PdfText::Word phraseInForm(const PdfText::Page& page, const QString& phrase, double formTop)
{
    // The phrase is matched one word per space-separated part, so it must use single spaces.
    const QStringList parts = phrase.split(QLatin1Char(' '));
    for (const PdfText::Line& l : page.lines)
        for (qsizetype i = 0; i + parts.size() <= l.words.size(); ++i) {
            const PdfText::Word& first = l.words[i];
            // Only the first word's top is tested against the form's band of kForm millimetres.
            if (first.yMin < formTop || first.yMin >= formTop + kForm)
                continue;
            bool match = true;
            for (qsizetype k = 0; k < parts.size() && match; ++k)
                match = l.words[i + k].text == parts[k];
            if (match) {
                const PdfText::Word& last = l.words[i + parts.size() - 1];
                // The box runs from the first word's left and top to the last word's right and
                // bottom.
                return {phrase, first.xMin, first.yMin, last.xMax, last.yMax};
            }
        }
    // An empty text marks a miss; callers compare the returned text with the phrase, so a miss
    // fails there.
    return {QString(), 0, 0, 0, 0};
}

} // namespace

class TestDuplicataForm : public TestSupport::StoreFixture
{
    Q_OBJECT

    std::unique_ptr<Query> bills;

    // Runs SQL on the data module's connection with positional parameters.
    void exec(const QString& sql, const QVariantList& params = {}) { dm->connection.exec(sql, params); }

    void addDrawee(const Values& v) { insert(QStringLiteral("SACADO"), v); }
    void addBill(const Values& v) { insert(QStringLiteral("TITULO"), v); }
    // Builds one INSERT with a column and a "?" per entry. Names and values are collected in the
    // same pass over the hash, so they stay paired whatever order the hash yields.
    void insert(const QString& table, const Values& v)
    {
        QStringList names;
        QStringList marks;
        QVariantList values;
        for (auto it = v.begin(); it != v.end(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
            values << it.value();
        }
        exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), marks.join(',')),
             values);
    }
    // The code also makes the bill's number NUM-code and its invoice NFcode, which the tests
    // search for. The default amount of 1500 prints as "1.500,00" and as "mil e quinhentos Reais".
    Values bill(const QString& code, const QString& type, const QString& cpf, const QString& amount = "1500")
    {
        return {{"COD_TITULO", code},
                {"NUM_TITULO", "NUM-" + code},
                {"TIPO_TITULO", type},
                {"DATA_ENTRADA", "05/01/2026"},
                {"VENCIMENTO", "05/02/2026"},
                {"VALOR_TITULO", amount},
                {"NOTA_FISCAL", "NF" + code},
                {"STATUS", "A"},
                {"CPF_CNPJ", cpf}};
    }
    void setCompany()
    {
        // With no WHERE, every row of PARAMETROS gets the issuer's values.
        exec("UPDATE PARAMETROS SET NOME_EMPRESA = ?, ENDERECO = ?, BAIRRO = ?, CEP = ?, CIDADE = ?, "
             "CNPJ_EMPRESA = ?, ESTADO = ?",
             {kEmpresa, "RUA DAS FLORES, 10", "CENTRO", "01310100", "SAO PAULO", "11222333000181", "SP"});
        // Closing and reopening the parameters query makes it read the row just updated.
        dm->parameters->close();
        dm->parameters->open();
    }
    // The active bills in the window's order.
    Query* list()
    {
        // The query is kept in a member so it outlives the form built on it; cleanup drops it
        // before the store is torn down.
        bills = std::make_unique<Query>(&dm->connection);
        bills->setSql(QStringLiteral("SELECT * FROM TITULO"));
        // Only rows with STATUS 'A' are listed, once setFiltered turns the filter on.
        bills->setFilter(QStringLiteral("STATUS = 'A'"));
        bills->setFiltered(true);
        bills->open();
        return bills.get();
    }
    QVector<PdfText::Page> print(DuplicataForm& b)
    {
        const QString pdf = ws->workFile(QStringLiteral("duplicatas.pdf"));
        // check throws AppError for a bill whose amount cannot be written, and it runs before the
        // report is built. prepare returns a warning text, which is non-empty when the logo file
        // cannot be read.
        b.check();
        if (!b.prepare().isEmpty())
            qWarning() << "logo not loaded";
        Reports::WritePdf(b.report(), pdf);
        QString error;
        // An empty result is only logged; the caller's page-count check then fails.
        const QVector<PdfText::Page> pages = PdfText::read(pdf, &error);
        if (pages.isEmpty())
            qWarning() << "pdftotext:" << error;
        return pages;
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init() { setUpStore(); }
    // The query is reset before tearDownStore, so it is never left on a connection that is gone.
    void cleanup()
    {
        bills.reset();
        tearDownStore();
    }

    void declarationJoinsTheCompanyName()
    {
        // The exact text is pinned, including the two spaces before "a," and the name joined to
        // the comma and the full stop.
        QCOMPARE(
            DuplicataForm::declaration(QStringLiteral("ACME")),
            QStringLiteral("Reconheço(emos) a exatidão desta DUPLICATA DE VENDA MERCANTIL, na importância "
                           "acima que pagarei(emos)  a,ACME. ou a sua ordem na praça e vencimentos "
                           "indicados."));
    }

    // A cheque between the duplicatas gets no form; three forms fill two pages, two to a page.
    void threeDuplicatasOnTwoPages()
    {
        setCompany();
        addDrawee(
            {{"COD_SACADO", "1"}, {"NOME_SACADO", "ALFA"}, {"CPF_CNPJ", "11222333000181"}, {"STATUS", "A"}});
        // Only the three DP bills get forms: the CH and NP bills give none, as the search for
        // NUM-2 and NUM-4 at the end confirms.
        addBill(bill("1", "DP", "11222333000181"));
        addBill(bill("2", "CH", "11222333000181"));
        addBill(bill("3", "DP", "11222333000181"));
        addBill(bill("4", "NP", "11222333000181"));
        addBill(bill("5", "DP", "11222333000181"));
        DuplicataForm b(dm.get(), list());
        QCOMPARE(b.formCount(), 3);
        const QVector<PdfText::Page> pages = print(b);
        QCOMPARE(pages.size(), 2);
        // An A4 page, 210 by 297 mm, within 1 mm.
        QVERIFY(qAbs(pages[0].widthMm - 210) < 1 && qAbs(pages[0].heightMm - 297) < 1);

        const struct
        {
            int page;
            double formTop;
            QString number;
        } forms[] = {{0, kTop, "NUM-1"}, {0, kTop + kForm, "NUM-3"}, {1, kTop, "NUM-5"}};
        for (const auto& f : forms) {
            const PdfText::Page& p = pages[f.page];
            const PdfText::Word* heading = wordInForm(p, QStringLiteral("DUPLICATA"), f.formTop);
            QVERIFY2(heading, qPrintable(f.number));
            // The heading's left edge is expected at 10 + 76.2 = 86.2 mm from the page's edge.
            QVERIFY2(qAbs(heading->xMin - (kLeft + 76.2)) < kTolerance, qPrintable(f.number));
            QVERIFY2(qAbs(heading->yMin - (f.formTop + 29.9)) < kTolerance, qPrintable(f.number));
            const PdfText::Word* number = wordInForm(p, f.number, f.formTop);
            QVERIFY2(number, qPrintable(f.number));
            // Centred in its 25.9 mm column at 31.5 mm.
            QVERIFY2(qAbs((number->xMin + number->xMax) / 2 - (kLeft + 31.5 + 25.9 / 2)) < kTolerance,
                     qPrintable(f.number));
            // The vertical check for the number allows 1 mm, more than kTolerance.
            QVERIFY2(qAbs(number->yMin - (f.formTop + 45.2)) < 1.0, qPrintable(f.number));
        }
        for (const PdfText::Page& p : pages) {
            QVERIFY(!p.word(QStringLiteral("NUM-2")));
            QVERIFY(!p.word(QStringLiteral("NUM-4")));
        }
    }

    // Where the texts of the form print, from the top-left corner of the first form: the left edge
    // of left-aligned texts, the right edge of right-aligned ones, the middle of centred ones.
    void textsAtTheirPositions_data()
    {
        QTest::addColumn<QString>("text");
        // 'L', 'R' or 'C', choosing which point of the text's box is compared with x.
        QTest::addColumn<char>("edge");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("top");
        // A right-aligned text's x is the left of its box plus the box's width: 170.4 + 15.9 =
        // 186.3 mm.
        QTest::newRow("Data de Emissão") << "Data de Emissão:" << 'R' << 170.4 + 15.9 << 4.8;
        QTest::newRow("Via") << "Via" << 'R' << 165.1 + 19.6 << 21.2;
        QTest::newRow("company") << "QUELVARIS" << 'L' << 44.2 << 4.8;
        QTest::newRow("street") << "RUA" << 'L' << 44.2 << 8.7;
        QTest::newRow("district") << "CENTRO" << 'L' << 44.2 << 13.0;
        QTest::newRow("CEP") << "01310100" << 'R' << 106.1 + 27.5 << 13.0;
        QTest::newRow("city") << "SAO" << 'L' << 44.2 << 16.9;
        QTest::newRow("company CNPJ") << "11.222.333/0001-81" << 'L' << 44.2 << 20.6;
        QTest::newRow("FATURA") << "FATURA" << 'L' << 22.8 << 29.9;
        QTest::newRow("DUPLICATA") << "DUPLICATA" << 'L' << 76.2 << 29.9;
        QTest::newRow("VENCIMENTO") << "VENCIMENTO" << 'L' << 121.2 << 33.9;
        QTest::newRow("Valor R$") << "Valor" << 'L' << 9.0 << 37.3;
        QTest::newRow("Número") << "Número" << 'L' << 36.5 << 37.3;
        // A centred text's x is the middle of its column: 3.7 + 24.6 / 2 = 16.0 mm.
        QTest::newRow("amount") << "1.500,00" << 'C' << 3.7 + 24.6 / 2 << 45.2;
        QTest::newRow("nota fiscal") << "NF1" << 'C' << 87.8 + 29.1 / 2 << 45.2;
        QTest::newRow("due date") << "05/02/2026" << 'C' << 120.7 + 24.6 / 2 << 45.2;
        QTest::newRow("Instituição Financeira")
            << "Instituição Financeira" << 'C' << 152.4 + 31.0 / 2 << 39.7 + 3.3;
        QTest::newRow("Desconto de") << "Desconto" << 'L' << 29.6 << 53.7;
        QTest::newRow("Condições Especiais") << "Condições" << 'L' << 29.6 << 59.0;
        QTest::newRow("Nome do Sacado") << "Nome" << 'L' << 31.8 << 66.9;
        QTest::newRow("drawee name") << "ALFA" << 'L' << 56.1 << 67.2;
        QTest::newRow("Endereço") << "Endereço:" << 'L' << 31.8 << 73.0;
        QTest::newRow("Bairro") << "Bairro:" << 'L' << 31.8 << 78.6;
        QTest::newRow("Município/UF") << "Município/UF:" << 'L' << 118.5 << 78.3;
        QTest::newRow("Praça de Pgto") << "Praça" << 'L' << 31.8 << 83.9;
        QTest::newRow("Fone") << "Fone:" << 'L' << 118.5 << 83.9;
        QTest::newRow("Cep") << "Cep:" << 'R' << 168.6 << 83.9;
        QTest::newRow("Cnpj/Cpf") << "Cnpj/Cpf:" << 'L' << 31.8 << 89.4;
        QTest::newRow("Insc.Est/RG") << "Insc.Est/RG:" << 'L' << 118.5 << 89.4;
        QTest::newRow("VALOR") << "VALOR" << 'C' << 31.2 + 25.9 / 2 << 96.8;
        QTest::newRow("POR") << "POR" << 'C' << 31.2 + 25.9 / 2 << 96.8 + 3.3;
        QTest::newRow("EXTENSO") << "EXTENSO" << 'C' << 31.2 + 25.9 / 2 << 96.8 + 6.5;
        // "mil" is the first word of the default amount of 1500 written out.
        QTest::newRow("amount in words") << "mil" << 'L' << 60.6 << 97.1;
        QTest::newRow("declaration") << "Reconheço(emos)" << 'L' << 29.9 << 111.9;
        QTest::newRow("Em") << "Em:" << 'L' << 29.6 << 122.8;
        QTest::newRow("DATA DO ACEITE") << "DATA DO ACEITE" << 'C' << 29.6 + 38.6 / 2 << 127.8;
        QTest::newRow("ASSINATURA DO SACADO") << "ASSINATURA DO SACADO" << 'C' << 100.5 + 87.0 / 2 << 127.8;
    }
    void textsAtTheirPositions()
    {
        QFETCH(QString, text);
        QFETCH(char, edge);
        QFETCH(double, x);
        QFETCH(double, top);
        // One form, printed once for all the rows.
        static QVector<PdfText::Page> pages;
        if (pages.isEmpty()) {
            setCompany();
            addDrawee({{"COD_SACADO", "1"},
                       {"NOME_SACADO", "ALFA"},
                       {"CPF_CNPJ", "11222333000181"},
                       {"STATUS", "A"}});
            addBill(bill("1", "DP", "11222333000181"));
            DuplicataForm b(dm.get(), list());
            pages = print(b);
        }
        QCOMPARE(pages.size(), 1);
        // The phrase is searched in the first form, which starts at kTop.
        const PdfText::Word w = phraseInForm(pages[0], text, kTop);
        QCOMPARE(w.text, text);
        const double at = edge == 'L' ? w.xMin : edge == 'R' ? w.xMax : (w.xMin + w.xMax) / 2;
        // On failure the message shows the measured offset from the printable area's left edge.
        QVERIFY2(qAbs(at - (kLeft + x)) < kTolerance, qPrintable(QString::number(at - kLeft)));
        QVERIFY2(qAbs(w.yMin - (kTop + top)) < kTolerance, qPrintable(QString::number(w.yMin - kTop)));
    }

    // The issuer block, the amounts, the amount in words, the declaration and today's date.
    void formTexts()
    {
        setCompany();
        addDrawee({{"COD_SACADO", "1"},
                   {"NOME_SACADO", "ALFA COMERCIO"},
                   {"CPF_CNPJ", "11222333000181"},
                   {"ENDERECO", "AV BRASIL 5"},
                   {"COMPLEMENTO", "SALA 2"},
                   {"BAIRRO", "JARDIM"},
                   {"CIDADE", "CAMPINAS"},
                   {"FONE", "1933334444"},
                   {"CEP", "13000000"},
                   {"INSCEST", "123456"},
                   {"STATUS", "A"}});
        // The amount is stored with a comma as the decimal mark.
        addBill(bill("1", "DP", "11222333000181", "1234,56"));
        DuplicataForm b(dm.get(), list());
        const QVector<PdfText::Page> pages = print(b);
        QCOMPARE(pages.size(), 1);
        const PdfText::Page& p = pages[0];
        // All the page's texts are joined with single spaces so that phrases can be searched
        // across words.
        const QString all = p.texts().join(QLatin1Char(' '));

        // Both amounts, in their columns.
        const QStringList amounts = wordsIn(p, kLeft, kTop + 44, kLeft + 87, kTop + 50);
        QCOMPARE(amounts, (QStringList{"1.234,56", "NUM-1", "1.234,56"}));
        QCOMPARE(wordsIn(p, kLeft + 87, kTop + 44, kLeft + 147, kTop + 50),
                 (QStringList{"NF1", "05/02/2026"}));
        QVERIFY2(all.contains("mil duzentos e trinta e quatro Reais e cinquenta e seis Centavos"),
                 qPrintable(all));
        // The company name follows "a," and is followed by ". ou" with no space.
        QVERIFY2(
            all.contains("a,QUELVARIS DISTRIBUIDORA LTDA. ou a sua ordem na praça e vencimentos indicados."),
            qPrintable(all));
        // The name is joined to "a," so the reader takes the two as one word.
        QVERIFY(p.word(QStringLiteral("a,QUELVARIS")));
        // The issue date is the day of printing, under its caption, right-aligned at 186.3 mm.
        const PdfText::Word* date = p.word(Locale::formatDate(QDate::currentDate()));
        QVERIFY(date);
        // The right edge is expected at 10 + 170.7 + 15.6 = 196.3 mm.
        QVERIFY2(qAbs(date->xMax - (kLeft + 170.7 + 15.6)) < kTolerance,
                 qPrintable(QString::number(date->xMax)));
        QVERIFY2(qAbs(date->yMin - (kTop + 7.9)) < kTolerance, qPrintable(QString::number(date->yMin)));
        // The drawee's values, each after its label.
        QCOMPARE(wordsIn(p, kLeft + 56, kTop + 66.5, kLeft + 188, kTop + 71),
                 (QStringList{"ALFA", "COMERCIO"}));
        QCOMPARE(wordsIn(p, kLeft + 46, kTop + 72.5, kLeft + 118, kTop + 77),
                 (QStringList{"AV", "BRASIL", "5"}));
        // The caption ends where the value begins, so the reader takes the two as one word.
        QVERIFY(p.word(QStringLiteral("Complemento:SALA")));
        QCOMPARE(wordsIn(p, kLeft + 45.5, kTop + 78, kLeft + 118, kTop + 82), QStringList{"JARDIM"});
        QCOMPARE(wordsIn(p, kLeft + 137, kTop + 78, kLeft + 188, kTop + 82), QStringList{"CAMPINAS"});
        // The city prints twice: as Município/UF and again as the place of payment.
        QCOMPARE(wordsIn(p, kLeft + 51, kTop + 83.5, kLeft + 118, kTop + 88), QStringList{"CAMPINAS"});
        QCOMPARE(wordsIn(p, kLeft + 126, kTop + 83.5, kLeft + 162, kTop + 88), QStringList{"1933334444"});
        QCOMPARE(wordsIn(p, kLeft + 169, kTop + 83.5, kLeft + 188, kTop + 88), QStringList{"13000000"});
        QCOMPARE(wordsIn(p, kLeft + 49, kTop + 89, kLeft + 118, kTop + 93.5),
                 QStringList{"11.222.333/0001-81"});
        QCOMPARE(wordsIn(p, kLeft + 136, kTop + 89, kLeft + 188, kTop + 93.5), QStringList{"123456"});
        // ESTADO of PARAMETROS is not on the form.
        QVERIFY(!p.word(QStringLiteral("SP")));
    }

    // The mask follows the length of the drawee's number: up to 11 characters a CPF, more a CNPJ.
    void documentMask_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("printed");
        // The mask is filled in order, so a value shorter than 14 characters leaves the tail
        // empty: 12 characters end at "-" with no check digits.
        QTest::newRow("CPF, 11") << "12345678909"
                                 << "123.456.789-09";
        QTest::newRow("12 characters") << "123456789012"
                                       << "12.345.678/9012-";
        QTest::newRow("13 characters") << "1234567890123"
                                       << "12.345.678/9012-3";
        QTest::newRow("CNPJ, 14") << "11222333000181"
                                  << "11.222.333/0001-81";
        // Letters pass through the mask like digits.
        QTest::newRow("alphanumeric CNPJ") << "12ABC34501DE35"
                                           << "12.ABC.345/01DE-35";
        // Blanks around the number are dropped before the length chooses the mask.
        QTest::newRow("blanks around") << "  12345678909 "
                                       << "123.456.789-09";
    }
    void documentMask()
    {
        QFETCH(QString, stored);
        QFETCH(QString, printed);
        setCompany();
        addDrawee({{"COD_SACADO", "1"}, {"NOME_SACADO", "SACADO"}, {"CPF_CNPJ", stored}, {"STATUS", "A"}});
        addBill(bill("1", "DP", stored));
        DuplicataForm b(dm.get(), list());
        const QVector<PdfText::Page> pages = print(b);
        QCOMPARE(pages.size(), 1);
        // The band right of the Cnpj/Cpf label holds just the masked number, one word.
        QCOMPARE(wordsIn(pages[0], kLeft + 49, kTop + 89, kLeft + 118, kTop + 93.5), QStringList{printed});
    }

    // A bill whose drawee was deleted (its CPF_CNPJ emptied) prints the labels with empty values.
    void draweeGone()
    {
        setCompany();
        addDrawee({{"COD_SACADO", "1"},
                   {"NOME_SACADO", "EXCLUIDO"},
                   {"CPF_CNPJ", ""},
                   {"STATUS", "E"},
                   {"CIDADE", "NENHUMA"}});
        addBill(bill("1", "DP", "11222333000181"));
        DuplicataForm b(dm.get(), list());
        const QVector<PdfText::Page> pages = print(b);
        QCOMPARE(pages.size(), 1);
        // The drawee block, 65 to 95 mm down, must hold the labels and no value at all, not even
        // the deleted drawee's city; both lists are sorted because reading order is not the order
        // of the label list.
        QStringList words = wordsIn(pages[0], kLeft + 30, kTop + 65, kLeft + 188, kTop + 95);
        words.sort();
        QStringList labels{
            "Nome", "do",    "Sacado:", "Endereço:", "Complemento:", "Bairro:", "Município/UF:", "Praça",
            "de",   "Pgto:", "Fone:",   "Cep:",      "Cnpj/Cpf:",    "Nº:",     "Insc.Est/RG:"};
        labels.sort();
        QCOMPARE(words, labels);
        // The rest of the form prints as usual.
        QVERIFY(pages[0].word(QStringLiteral("NUM-1")));
        // The bill's default amount of 1500 is still written out.
        QVERIFY(pages[0].texts().join(' ').contains(QStringLiteral("mil e quinhentos Reais")));
    }

    // A bill with an empty CPF_CNPJ does not take the deleted drawees, whose CPF_CNPJ is empty too.
    void billWithoutDocumentNumberFindsNoDrawee()
    {
        setCompany();
        // Both the deleted drawee and the bill have an empty CPF_CNPJ, and the empty value must
        // not pair them.
        addDrawee({{"COD_SACADO", "1"}, {"NOME_SACADO", "EXCLUIDO"}, {"CPF_CNPJ", ""}, {"STATUS", "E"}});
        addBill(bill("1", "DP", ""));
        DuplicataForm b(dm.get(), list());
        const QVector<PdfText::Page> pages = print(b);
        QCOMPARE(pages.size(), 1);
        QVERIFY(!pages[0].word(QStringLiteral("EXCLUIDO")));
    }

    // Amounts that cannot be written out stop the run with a message naming the bill.
    void badAmounts_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number") << "12a"
                                      << "O valor \"12a\" do título NUM-2 (código 2) não é um número.";
        QTest::newRow("empty") << ""
                               << "O valor \"\" do título NUM-2 (código 2) não é um número.";
        QTest::newRow("negative") << "-0,01"
                                  << "O valor \"-0,01\" do título NUM-2 (código 2) é negativo.";
        QTest::newRow("too large") << "1000000000000"
                                   << "O valor \"1000000000000\" do título NUM-2 (código 2) passa de "
                                      "999.999.999.999,99 e não pode ser escrito por extenso.";
    }
    void badAmounts()
    {
        QFETCH(QString, amount);
        QFETCH(QString, message);
        // A valid bill comes first, so check has to pass over it and stop at bill 2.
        addBill(bill("1", "DP", "11222333000181"));
        addBill(bill("2", "DP", "11222333000181", amount));
        DuplicataForm b(dm.get(), list());
        try {
            b.check();
            // Reached only if check returns without throwing.
            QFAIL("no error");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // A cheque's amount is not checked: it gets no form.
    void chequeAmountNotChecked()
    {
        addBill(bill("1", "CH", "11222333000181", "abc"));
        // 999999999999,99 is the largest writable amount and is accepted; the cheque's "abc" is
        // never read.
        addBill(bill("2", "DP", "11222333000181", "999999999999,99"));
        DuplicataForm b(dm.get(), list());
        b.check();
        QCOMPARE(b.formCount(), 1);
    }

    // The codes given choose the forms; the list's order holds.
    void chosenCodes()
    {
        for (const char* code : {"1", "2", "3"})
            addBill(bill(code, "DP", "11222333000181"));
        // The codes are given in the opposite order to the list, yet NUM-1 prints above NUM-3 on
        // the same page.
        DuplicataForm b(dm.get(), list(), {"3", "1"});
        const QVector<PdfText::Page> pages = print(b);
        QCOMPARE(pages.size(), 1);
        const PdfText::Word* first = pages[0].word("NUM-1");
        const PdfText::Word* third = pages[0].word("NUM-3");
        QVERIFY(first && third);
        QVERIFY(first->yMin < third->yMin);
        QVERIFY(!pages[0].word("NUM-2"));
    }

    // The logo box shows the picture the settings name; a missing file leaves it empty without a
    // word, an unreadable one with a warning naming it. The signature strip is the other picture.
    void logo_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<bool>("warns");
        // A 40 by 20 red picture, encoded as PNG in memory, serves as a readable logo.
        QImage red(40, 20, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        red.save(&buffer, "PNG");
        // pictures counts the images in the PDF: the logo and the signature strip, or the strip
        // alone when there is no logo.
        QTest::newRow("picture") << "logo.png" << png << 2 << false;
        QTest::newRow("missing file") << "nenhum.png" << QByteArray() << 1 << false;
        // The file exists but holds text, so it cannot be loaded and prepare returns a warning
        // naming its path.
        QTest::newRow("not a picture") << "logo.jpg" << QByteArray("texto") << 1 << true;
        // An empty name writes no setting at all.
        QTest::newRow("no setting") << QString() << QByteArray() << 1 << false;
    }
    void logo()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(int, pictures);
        QFETCH(bool, warns);
        if (!file.isEmpty()) {
            const QString path = ws->appFile(file);
            // With no bytes nothing is written, so the missing-file row names a path that does not
            // exist.
            if (!bytes.isEmpty()) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(bytes);
            }
            // The logo's path is read from the LOGO key of the Hambiente section of the
            // application's ini file.
            IniFile::write(Paths::iniFile(), QStringLiteral("Hambiente"), QStringLiteral("LOGO"), path);
        }
        addBill(bill("1", "DP", "11222333000181"));
        DuplicataForm b(dm.get(), list());
        const QString pdf = ws->workFile(QStringLiteral("logo.pdf"));
        const QString warning = b.prepare();
        // Only the unreadable file gives a warning; a missing file or no setting gives none.
        QCOMPARE(!warning.isEmpty(), warns);
        if (warns)
            QVERIFY2(warning.contains(QDir::toNativeSeparators(ws->appFile(file))), qPrintable(warning));
        Reports::WritePdf(b.report(), pdf);
        // The logo element's picture is null exactly when the PDF is expected to hold only the
        // strip.
        QCOMPARE(b.report().element(QStringLiteral("logo"))->image.isNull(), pictures == 1);
        QProcess p;
        p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        // Two heading lines, then one line per picture.
        const QStringList lines =
            QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // pdfimages -list prints two heading lines before one line per image.
        QCOMPARE(lines.size() - 2, pictures);
        // No dialog is shown, even for the unreadable file; the warning is only returned.
        QVERIFY(dialogs->shown.isEmpty());
    }

    // Lines and rectangle sides at their places with the pen of width 2 (0.53 mm), read from the page
    // rasterised at 300 dots per inch: each is sampled across, 0.8 mm either side, at a point of its
    // length that no other line crosses.
    void linesAtTheirPositions_data()
    {
        QTest::addColumn<bool>("vertical");
        QTest::addColumn<double>("at");   // x of a vertical line, y of a horizontal one (form mm)
        QTest::addColumn<double>("from"); // where it begins along its length
        QTest::addColumn<double>("length");
        // Positions are in form millimetres; the right and bottom sides add the frame's width or
        // height, as in 0.8 + 188.4.
        QTest::newRow("formFrame left") << true << 0.8 << 2.4 << 132.3;
        QTest::newRow("formFrame right") << true << 0.8 + 188.4 << 2.4 << 132.3;
        QTest::newRow("formFrame bottom") << false << 2.4 + 132.3 << 0.8 << 188.4;
        QTest::newRow("logoFrame right") << true << 2.1 + 38.4 << 3.7 << 23.8;
        QTest::newRow("faturaDivider") << true << 58.7 << 27.8 << 23.0;
        QTest::newRow("duplicataDivider") << true << 118.5 << 27.3 << 23.0;
        QTest::newRow("headingLine") << false << 36.0 << 2.4 << 116.2;
        QTest::newRow("faturaColumnDivider") << true << 29.9 << 36.2 << 14.6;
        QTest::newRow("duplicataColumnDivider") << true << 86.3 << 36.2 << 14.6;
        QTest::newRow("subheadingLine") << false << 43.4 << 2.4 << 144.5;
        QTest::newRow("institutionFrame right") << true << 148.2 + 39.7 << 28.6 << 34.9;
        QTest::newRow("signatureLine") << true << 21.4 << 56.1 << 71.2;
        QTest::newRow("draweeFrame top") << false << 64.8 << 29.6 << 158.2;
        QTest::newRow("amountInWordsLine") << false << 95.2 << 29.9 << 158.0;
        QTest::newRow("amountInWordsCaptionFrame right") << true << 29.9 + 29.1 << 95.2 << 15.1;
        QTest::newRow("draweeSignatureLine") << false << 126.7 << 100.5 << 87.0;
    }
    void linesAtTheirPositions()
    {
        QFETCH(bool, vertical);
        QFETCH(double, at);
        QFETCH(double, from);
        QFETCH(double, length);
        // One form, printed and rasterised once for all the rows.
        static QImage page;
        if (page.isNull()) {
            addBill(bill("1", "DP", "11222333000181"));
            DuplicataForm b(dm.get(), list());
            const QString pdf = ws->workFile(QStringLiteral("linhas.pdf"));
            Reports::WritePdf(b.report(), pdf);
            QProcess p;
            // With -singlefile pdftoppm writes the one page to linhas.png, in grey at 300 dots per
            // inch.
            p.start(QStringLiteral("pdftoppm"),
                    {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-gray"),
                     QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf,
                     ws->workFile(QStringLiteral("linhas"))});
            QVERIFY(p.waitForFinished(60000));
            QCOMPARE(p.exitCode(), 0);
            page = QImage(ws->workFile(QStringLiteral("linhas.png")));
        }
        QVERIFY(!page.isNull());
        // 300 dots per inch is about 11.81 pixels per millimetre.
        const double dpmm = 300 / 25.4;
        // Samples at 30% of the line's length, converted to page millimetres. For the frame's left
        // side: along = 5 + 2.4 + 132.3 × 0.3 ≈ 47.1 mm and across = 10 + 0.8 = 10.8 mm.
        const double along = (vertical ? kTop : kLeft) + from + length * 0.3;
        const double across = (vertical ? kLeft : kTop) + at;
        QVector<int> dark;
        // Scans pixels from 0.8 mm before to 0.8 mm after the expected place; for 10.8 mm that is
        // pixels 109 to 146.
        for (int i = qRound((across - 0.8) * dpmm); i <= qRound((across + 0.8) * dpmm); ++i) {
            const QPoint px = vertical ? QPoint(i, qRound(along * dpmm)) : QPoint(qRound(along * dpmm), i);
            if (qGray(page.pixel(px)) < 128)
                dark << i;
        }
        QVERIFY(!dark.isEmpty());
        // Each pixel covers [i, i + 1), so the +1 makes this the middle of the dark run, in
        // millimetres.
        const double centre = (dark.first() + dark.last() + 1) / 2.0 / dpmm;
        const double width = (dark.last() - dark.first() + 1) / dpmm;
        QVERIFY2(qAbs(centre - across) < 0.3, qPrintable(QString::number(centre - across)));
        // A pen of width 2 at 96 dots per inch is 2 × 25.4 / 96 ≈ 0.53 mm; the dark run must be
        // within 0.2 mm of that.
        QVERIFY2(qAbs(width - 2 * 25.4 / 96) < 0.2, qPrintable(QString::number(width)));
    }

    // Arial, Times New Roman and Lucida Console are drawn with the Liberation families.
    void fontsAreTheLiberationFamilies()
    {
        setCompany();
        addBill(bill("1", "DP", "11222333000181"));
        DuplicataForm b(dm.get(), list());
        const QString pdf = ws->workFile(QStringLiteral("fontes.pdf"));
        Reports::WritePdf(b.report(), pdf);
        QProcess p;
        p.start(QStringLiteral("pdffonts"), {pdf});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString list = QString::fromLocal8Bit(p.readAllStandardOutput());
        for (const char* font :
             {"LiberationSans", "LiberationSerif", "LiberationMono-Bold", "LiberationMono"})
            QVERIFY2(list.contains(QLatin1String(font)), qPrintable(list));
    }

    // The signature strip is a picture: dark caption on white, taller than wide.
    void signatureStrip()
    {
        const QImage img = DuplicataForm::signatureStrip();
        // The strip must be more than five times taller than it is wide.
        QVERIFY(img.height() > img.width() * 5);
        int dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    ++dark;
        QVERIFY(dark > 0);
        // Dark pixels must cover under a quarter of the picture, so most of it is white.
        QVERIFY(dark < img.width() * img.height() / 4);
    }
};

// Unlike the words test, this one runs with a Qt application object, which QTEST_MAIN creates
// before the slots run.
QTEST_MAIN(TestDuplicataForm)
#include "tst_duplicataform.moc"
