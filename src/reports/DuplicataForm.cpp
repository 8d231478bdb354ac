/*
 * Builds the duplicata form as one report whose detail band is the whole form, and fills it while
 * the report renders. The constructor prepares the drawee lookup, lays out every element in
 * build(), then gives the report the Rows view of the bill list. During a render, the report's
 * beforePrint hook fills the issuer block and the declaration from the PARAMETROS row. The band's
 * beforePrint calls fillDrawee for each form, which looks up the drawee and writes the amount in
 * words. check() should pass before a render, because the field formats and fillDrawee parse
 * amounts and dates without catching, and prepare() puts the logo into its picture element.
 */
#include "reports/DuplicataForm.h"

#include "core/AppError.h"
#include "core/BillType.h"
#include "core/Locale.h"
#include "core/Picture.h"
#include "core/Text.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QPainter>

using namespace Reports;

namespace {

// Compared with TIPO_TITULO exactly as the query returns it.
const QString kDuplicata = QStringLiteral("DP");

// The form's lines are 2 screen pixels wide (96 per inch), as the printed form has always had them.
constexpr double kPen = 2 * 25.4 / 96;

// The form's three typefaces by point size; ReportFont builds each one.
QFont arial(double pt, bool bold = false)
{
    return ReportFont(QStringLiteral("Arial"), pt, bold);
}
QFont times(double pt)
{
    return ReportFont(QStringLiteral("Times New Roman"), pt);
}
QFont lucida(double pt, bool bold = false)
{
    return ReportFont(QStringLiteral("Lucida Console"), pt, bold);
}

// The drawee columns of the form, element by element.
struct DraweeValue
{
    // The name of the report element that receives the value.
    const char* element;
    // The SACADO column whose value goes into that element.
    const char* column;
};
// fillDrawee copies each entry's column into its element. CIDADE appears twice, so the payment
// place always prints the drawee's city.
const DraweeValue kDraweeValues[] = {
    {"draweeName", "NOME_SACADO"}, {"draweeAddress", "ENDERECO"}, {"draweeComplement", "COMPLEMENTO"},
    {"draweeDistrict", "BAIRRO"},  {"draweeCity", "CIDADE"},      {"paymentPlace", "CIDADE"},
    {"draweePhone", "FONE"},       {"draweeCep", "CEP"},          {"draweeStateRegistration", "INSCEST"},
};

} // namespace

// The rows of the bill list that get a form.
class DuplicataForm::Rows : public ReportData
{
public:
    // The matching row indices are collected once, here, in the query's order. After that, form r
    // of the report reads bill-list row m_rows[r].
    Rows(const Query* q, const QStringList& codes) : m_data(q)
    {
        const int type = q->fieldIndex(QStringLiteral("TIPO_TITULO"));
        const int code = q->fieldIndex(QStringLiteral("COD_TITULO"));
        for (int r = 0; r < q->recordCount(); ++r) {
            // Cheques, promissory notes and any other type are dropped here, before the codes
            // filter is applied.
            if (q->value(r, type) != kDuplicata)
                continue;
            // The bill's code is trimmed before the lookup, but the given codes are not. An empty
            // codes list keeps every duplicata.
            if (!codes.isEmpty() && !codes.contains(q->value(r, code).trimmed()))
                continue;
            m_rows.append(r);
        }
    }
    using ReportData::value;
    int rowCount() const override { return int(m_rows.size()); }
    int column(const QString& name) const override { return m_data.column(name); }
    // Maps the report's row to the bill-list row it stands for, so the column lookups and the
    // value reads go to the underlying query.
    QString value(int row, int column) const override { return m_data.value(m_rows.at(row), column); }

private:
    QueryReportData m_data;
    QVector<int> m_rows;
};

// build() runs before setData, so every element named by fillIssuer and fillDrawee exists before
// the rows are attached.
DuplicataForm::DuplicataForm(DataModule* dm, const Query* bills, const QStringList& codes)
    : draweeQuery(std::make_unique<Query>(&dm->connection)), m_dm(dm),
      m_rows(std::make_unique<Rows>(bills, codes))
{
    draweeQuery->setObjectName(QStringLiteral("draweeQuery"));
    // :CPF_CNPJ is bound in fillDrawee, and the query is reopened for each form.
    draweeQuery->clearSql();
    draweeQuery->addLine(QStringLiteral("SELECT * FROM SACADO"));
    draweeQuery->addLine(QStringLiteral(" where CPF_CNPJ = :CPF_CNPJ"));
    build();
    m_report.setData(m_rows.get());
}

DuplicataForm::~DuplicataForm() = default;

// Counts the duplicatas Rows kept, not every row of the bill list.
int DuplicataForm::formCount() const
{
    return m_rows->rowCount();
}

// The company name follows "a," with no space and is followed by ". ou". For company "Alfa", the
// middle reads "que pagarei(emos)  a,Alfa. ou a sua ordem".
QString DuplicataForm::declaration(const QString& company)
{
    return QStringLiteral(
               "Reconheço(emos) a exatidão desta DUPLICATA DE VENDA MERCANTIL, na importância acima "
               "que pagarei(emos)  a,") +
           company + QStringLiteral(". ou a sua ordem na praça e vencimentos indicados.");
}

// Goes through the forms in print order and stops at the first bad bill. The due date is checked
// first, then the amount.
void DuplicataForm::check() const
{
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        // The due date is printed on the form: one that is no date (or none) stops the run.
        BillType::storedDate(m_rows->value(r, QStringLiteral("VENCIMENTO")),
                             m_rows->value(r, QStringLiteral("NUM_TITULO")).trimmed(),
                             m_rows->value(r, QStringLiteral("COD_TITULO")).trimmed());
        // The stored text is kept so that the message quotes it exactly as it is in the store.
        const QString stored = m_rows->value(r, QStringLiteral("VALOR_TITULO"));
        const QString bill = QStringLiteral("do título %1 (código %2)")
                                 .arg(m_rows->value(r, QStringLiteral("NUM_TITULO")).trimmed(),
                                      m_rows->value(r, QStringLiteral("COD_TITULO")).trimmed());
        qint64 cents = 0;
        try {
            // A ConversionError becomes an AppError that names the bill.
            cents = Locale::parseAmount(stored);
        } catch (const ConversionError&) {
            throw AppError(QStringLiteral("O valor \"%1\" %2 não é um número.").arg(stored, bill));
        }
        // Negatives get their own message before the range test, even though inRange would also
        // reject them.
        if (cents < 0)
            throw AppError(QStringLiteral("O valor \"%1\" %2 é negativo.").arg(stored, bill));
        // For example, 1.000.000.000.000,00 is 100 000 000 000 000 cents. That is above MaxCents
        // (99 999 999 999 999), so the amount has no words.
        if (!AmountInWords::inRange(cents))
            throw AppError(QStringLiteral("O valor \"%1\" %2 passa de 999.999.999.999,99 e não pode ser "
                                          "escrito por extenso.")
                               .arg(stored, bill));
    }
}

// With 600 dots per inch, dpmm is about 23.62. That gives an image of 99 by 756 pixels, with a
// text height of 61 pixels.
QImage DuplicataForm::signatureStrip()
{
    // 4.2 by 32.0 mm at 600 dots per inch, so the caption stays sharp on paper.
    const double dpmm = 600 / 25.4;
    QImage img(qRound(4.2 * dpmm), qRound(32.0 * dpmm), QImage::Format_RGB32);
    img.fill(Qt::white);
    // The image's density is stored at about 23 622 dots per metre, so its physical size matches
    // the 4.2 by 32.0 mm box.
    img.setDotsPerMeterX(qRound(dpmm * 1000));
    img.setDotsPerMeterY(qRound(dpmm * 1000));
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = arial(7);
    f.setPixelSize(qRound(2.6 * dpmm));
    p.setFont(f);
    p.setPen(Qt::black);
    // Reading upwards: the text runs from the bottom of the strip to its top.
    p.translate(0, img.height());
    p.rotate(-90);
    p.drawText(QRectF(0, 0, img.height(), img.width()), Qt::AlignCenter,
               QStringLiteral("Assinatura do Emitente"));
    return img;
}

// The band is 138.4 mm high. A4 is 297 mm tall, and after 5 mm top and bottom margins it leaves
// 287 mm, which holds two forms (276.8 mm) per page.
void DuplicataForm::build()
{
    m_report.title = QStringLiteral("Duplicatas");
    m_report.page.size = QPageSize::A4;
    m_report.page.landscape = false;
    m_report.page.margins = QMarginsF(10, 5, 10, 5);
    // Issuer data is read when the report prints, not here, so it reflects the PARAMETROS row at
    // that time.
    m_report.beforePrint = [this] { fillIssuer(); };

    Band& b = m_report.addBand(BandKind::Detail, QStringLiteral("form"), 138.4);
    // fillDrawee always answers true, so every form prints.
    b.beforePrint = [this](const PrintContext& c) { return fillDrawee(c.row); };
    // Each element is taken by value, and rectangles and lines get the form's line width (about
    // 0.53 mm) in place of the width the factory gave them.
    const auto add = [&b](Element e) {
        if (e.kind == ElementKind::Rectangle || e.kind == ElementKind::Line)
            e.penWidth = kPen;
        b.add(e);
    };
    const auto label = [&](const char* name, MmRect box, const QString& text, const QFont& font,
                           Qt::Alignment align = Qt::AlignLeft) {
        add(Element::label(QLatin1String(name), box, text, font, align));
    };
    const auto rect = [&](const char* name, MmRect box) {
        add(Element::rectangle(QLatin1String(name), box));
    };
    const auto hline = [&](const char* name, double l, double t, double len) {
        add(Element::hline(QLatin1String(name), l, t, len));
    };
    const auto vline = [&](const char* name, double l, double t, double len) {
        add(Element::vline(QLatin1String(name), l, t, len));
    };
    const Qt::Alignment right = Qt::AlignRight;
    const Qt::Alignment centre = Qt::AlignHCenter;

    // Frame.
    rect("formFrame", {0.8, 2.4, 188.4, 132.3});

    // Issuer block.
    rect("logoFrame", {2.1, 3.7, 38.4, 23.8});
    // The picture has no image yet; prepare() puts the logo here.
    add(Element::picture(QStringLiteral("logo"), {3.7, 4.8, 33.6, 21.2}));
    rect("issuerFrame", {42.1, 3.7, 145.8, 23.8});
    // The company labels start empty; fillIssuer writes their text.
    label("companyName", {44.2, 4.8, 89.4, 3.4}, QString(), lucida(8, true));
    label("companyAddress", {44.2, 8.7, 89.4, 3.4}, QString(), lucida(8));
    label("companyDistrict", {44.2, 13.0, 59.8, 3.4}, QString(), lucida(8));
    label("companyCep", {106.1, 13.0, 27.5, 3.4}, QString(), lucida(8), right);
    label("companyCity", {44.2, 16.9, 89.4, 3.4}, QString(), lucida(8));
    label("companyCnpj", {44.2, 20.6, 89.4, 3.4}, QString(), lucida(8));
    // The caption grows to the left, as an auto-sized label does, when the font draws it wider.
    label("issueDateCaption", {166.3, 4.8, 20.0, 2.9}, QStringLiteral("Data de Emissão:"), arial(6), right);
    // Filled by fillIssuer with issueDate, or with today when issueDate is not set.
    label("issueDate", {170.7, 7.9, 15.6, 2.9}, QString(), times(6), right);
    label("copyCaption", {165.1, 21.2, 19.6, 2.9}, QStringLiteral("Via"), times(6), right);

    // Bill table. Captions without a width in the design take their room up to the next line.
    rect("billTableFrame", {2.1, 27.5, 145.3, 23.5});
    vline("faturaDivider", 58.7, 27.8, 23.0);
    vline("duplicataDivider", 118.5, 27.3, 23.0);
    hline("headingLine", 2.4, 36.0, 116.2);
    vline("faturaColumnDivider", 29.9, 36.2, 14.6);
    vline("duplicataColumnDivider", 86.3, 36.2, 14.6);
    hline("subheadingLine", 2.4, 43.4, 144.5);
    label("faturaCaption", {22.8, 29.9, 35.0, 4.5}, QStringLiteral("FATURA"), arial(10));
    label("duplicataCaption", {76.2, 29.9, 41.5, 4.5}, QStringLiteral("DUPLICATA"), arial(10));
    label("dueDateCaption", {121.2, 33.9, 26.0, 4.5}, QStringLiteral("VENCIMENTO"), arial(10));
    label("faturaAmountCaption", {9.0, 37.3, 20.5, 4.0}, QStringLiteral("Valor R$"), arial(9));
    label("faturaNumberCaption", {36.5, 37.3, 21.8, 4.0}, QStringLiteral("Número"), arial(9));
    label("duplicataAmountCaption", {66.1, 37.3, 19.8, 4.0}, QStringLiteral("Valor R$"), arial(9));
    label("duplicataNumberCaption", {93.7, 37.3, 24.4, 4.0}, QStringLiteral("Número"), arial(9));
    // Parses the stored text into cents and shows it in the display form. A value that does not
    // convert throws here, which check() is there to prevent.
    const auto amount = [](const QString& stored) {
        return Locale::displayAmount(Locale::parseAmount(stored));
    };
    // Both the fatura amount and the duplicata amount show VALOR_TITULO.
    Element amountField = Element::field(QStringLiteral("faturaAmount"), {3.7, 45.2, 24.6, 4.5},
                                         QStringLiteral("VALOR_TITULO"), times(8), centre);
    amountField.format = amount;
    add(amountField);
    add(Element::field(QStringLiteral("faturaNumber"), {31.5, 45.2, 25.9, 4.5}, QStringLiteral("NUM_TITULO"),
                       times(8), centre));
    // add took its own copy, so renaming and moving this element makes a second, separate element
    // that keeps the same column, font and format.
    amountField.name = QStringLiteral("duplicataAmount");
    amountField.box = {60.1, 45.2, 24.6, 4.5};
    add(amountField);
    // The duplicata number prints the bill's NOTA_FISCAL, not NUM_TITULO.
    add(Element::field(QStringLiteral("duplicataNumber"), {87.8, 45.2, 29.1, 4.5},
                       QStringLiteral("NOTA_FISCAL"), times(8), centre));
    Element dueDate = Element::field(QStringLiteral("dueDate"), {120.7, 45.2, 24.6, 4.5},
                                     QStringLiteral("VENCIMENTO"), times(8), centre);
    // Reparses the stored date and prints it in the locale's date format.
    dueDate.format = [](const QString& v) { return Locale::formatDate(Locale::parseDate(v)); };
    add(dueDate);

    // Financial institution box.
    rect("institutionFrame", {148.2, 28.6, 39.7, 34.9});
    add(Element::memo(QStringLiteral("institutionCaption"), {152.4, 39.7, 31.0, 11.4},
                      QStringLiteral("Para uso da     Instituição Financeira"), arial(8), true, centre));

    // Conditions lines.
    label("discountCaption", {29.6, 53.7, 84.4, 4.5},
          QStringLiteral("Desconto de") + QString(80, QLatin1Char(' ')) + QStringLiteral("Até"), arial(8));
    label("specialConditionsCaption", {29.6, 59.0, 26.7, 4.5}, QStringLiteral("Condições Especiais"),
          arial(8));

    // Issuer's signature strip.
    vline("signatureLine", 21.4, 56.1, 71.2);
    // The image is drawn in a box exactly its own size in mm, so the caption is not stretched.
    add(Element::picture(QStringLiteral("signatureStrip"), {22.0, 76.5, 4.2, 32.0}, signatureStrip()));

    // Drawee block: labels up to where their value begins.
    rect("draweeFrame", {29.6, 64.8, 158.2, 45.5});
    const QFont lbl = arial(8);
    const QFont val = times(8);
    label("draweeNameCaption", {31.8, 66.9, 24.3, 3.4}, QStringLiteral("Nome do Sacado:"), lbl);
    // Every drawee value label starts empty; fillDrawee fills it for each form.
    label("draweeName", {56.1, 67.2, 131.2, 3.4}, QString(), val);
    label("draweeAddressCaption", {31.8, 73.0, 14.8, 3.4}, QStringLiteral("Endereço:"), lbl);
    label("draweeAddress", {46.6, 73.0, 71.2, 3.4}, QString(), val);
    label("draweeComplementCaption", {118.5, 72.8, 18.6, 3.4}, QStringLiteral("Complemento:"), lbl);
    label("draweeComplement", {137.1, 72.8, 49.7, 3.4}, QString(), val);
    label("draweeDistrictCaption", {31.8, 78.6, 14.2, 3.4}, QStringLiteral("Bairro:"), lbl);
    label("draweeDistrict", {46.0, 78.6, 71.2, 3.4}, QString(), val);
    label("draweeCityCaption", {118.5, 78.3, 18.6, 3.4}, QStringLiteral("Município/UF:"), lbl);
    label("draweeCity", {137.1, 78.3, 49.7, 3.4}, QString(), val);
    label("paymentPlaceCaption", {31.8, 83.9, 19.5, 3.4}, QStringLiteral("Praça de Pgto:"), lbl);
    label("paymentPlace", {51.3, 83.9, 65.4, 3.4}, QString(), val);
    label("draweePhoneCaption", {118.5, 83.9, 8.0, 3.4}, QStringLiteral("Fone:"), lbl);
    label("draweePhone", {126.5, 83.9, 35.2, 3.4}, QString(), val);
    label("draweeCepCaption", {162.5, 83.9, 6.1, 3.4}, QStringLiteral("Cep:"), lbl, right);
    label("draweeCep", {169.1, 83.9, 17.5, 3.4}, QString(), val);
    label("draweeDocumentCaption", {31.8, 89.4, 17.4, 3.4}, QStringLiteral("Cnpj/Cpf: Nº:"), lbl);
    // Filled by fillDrawee with the drawee's masked CPF_CNPJ.
    label("draweeDocument", {49.2, 89.4, 46.3, 3.4}, QString(), val);
    label("draweeStateRegistrationCaption", {118.5, 89.4, 17.5, 3.4}, QStringLiteral("Insc.Est/RG:"), lbl);
    label("draweeStateRegistration", {136.0, 89.7, 50.3, 3.4}, QString(), val);

    // Amount in words. The caption's three words stand on three lines, centred.
    hline("amountInWordsLine", 29.9, 95.2, 158.0);
    rect("amountInWordsCaptionFrame", {29.9, 95.2, 29.1, 15.1});
    add(Element::memo(QStringLiteral("amountInWordsCaption"), {31.2, 96.8, 25.9, 12.2},
                      QStringLiteral("VALOR\nPOR\nEXTENSO"), arial(8), false, centre));
    // Grows downwards inside the drawee block's border.
    add(Element::memo(QStringLiteral("amountInWords"), {60.6, 97.1, 125.7, 12.9}, QString(), arial(8), true));

    // Declaration and acceptance; the declaration grows down to the acceptance date.
    add(Element::memo(QStringLiteral("declaration"), {29.9, 111.9, 157.7, 10.8}, QString(), arial(8), true));
    label("acceptanceDate", {29.6, 122.8, 38.6, 4.5}, QStringLiteral("Em:  ___/____/________"), arial(10));
    label("acceptanceDateCaption", {29.6, 127.8, 38.6, 3.4}, QStringLiteral("DATA DO ACEITE"), arial(7),
          centre);
    hline("draweeSignatureLine", 100.5, 126.7, 87.0);
    label("draweeSignatureCaption", {100.5, 127.8, 87.0, 3.4}, QStringLiteral("ASSINATURA DO SACADO"),
          arial(7), centre);
}

// Runs from the report's beforePrint and reads the current row of the PARAMETROS query.
void DuplicataForm::fillIssuer()
{
    const auto parameter = [this](const char* column) {
        return m_dm->parameters->value(m_dm->parameters->fieldIndex(QLatin1String(column)));
    };
    m_report.element(QStringLiteral("companyName"))->text = parameter("NOME_EMPRESA");
    m_report.element(QStringLiteral("companyAddress"))->text = parameter("ENDERECO");
    m_report.element(QStringLiteral("companyDistrict"))->text = parameter("BAIRRO");
    m_report.element(QStringLiteral("companyCep"))->text = parameter("CEP");
    m_report.element(QStringLiteral("companyCity"))->text = parameter("CIDADE");
    // Only the CNPJ is masked; the other company values print as stored.
    m_report.element(QStringLiteral("companyCnpj"))->text = MaskCnpj(parameter("CNPJ_EMPRESA"));
    // Reads the company name that was set just above, so this line must stay after it.
    m_report.element(QStringLiteral("declaration"))->text =
        declaration(m_report.element(QStringLiteral("companyName"))->text);
    m_report.element(QStringLiteral("issueDate"))->text =
        Locale::formatDate(issueDate.isValid() ? issueDate : QDate::currentDate());
}

// A logo that cannot be loaded leaves the image null, and the returned warning says why.
QString DuplicataForm::prepare()
{
    QImage logo;
    const QString warning = Picture::loadReportLogoOrWarning(logo);
    m_report.element(QStringLiteral("logo"))->image = logo;
    return warning;
}

bool DuplicataForm::fillDrawee(int row)
{
    // The drawee of this bill; none for a bill without a document number, since deleted drawees
    // keep an empty one.
    const QString cpfCnpj = m_rows->value(row, QStringLiteral("CPF_CNPJ"));
    // The query is closed before the new parameter is bound, so that open() runs with this form's
    // drawee.
    draweeQuery->close();
    draweeQuery->setParam(QStringLiteral("CPF_CNPJ"), cpfCnpj);
    bool found = false;
    // A blank CPF_CNPJ skips the lookup entirely; found stays false and the drawee block prints
    // empty.
    if (!cpfCnpj.trimmed().isEmpty()) {
        draweeQuery->open();
        draweeQuery->first();
        // A CPF_CNPJ with no SACADO row also leaves found false, and the form still prints with
        // blanks.
        found = !draweeQuery->isEmpty();
    }
    const auto drawee = [&](const char* column) {
        return found ? draweeQuery->value(draweeQuery->fieldIndex(QLatin1String(column))) : QString();
    };
    for (const DraweeValue& v : kDraweeValues)
        m_report.element(QLatin1String(v.element))->text = drawee(v.column);
    // The document printed is the drawee row's CPF_CNPJ, so it is blank when no drawee was found,
    // even if the bill has one.
    m_report.element(QStringLiteral("draweeDocument"))->text = MaskDocument(drawee("CPF_CNPJ"));

    // An amount that does not convert throws ConversionError here, and one beyond MaxCents makes
    // text() throw AppError. check() is what rules both out.
    const qint64 cents = Locale::parseAmount(m_rows->value(row, QStringLiteral("VALOR_TITULO")));
    m_report.element(QStringLiteral("amountInWords"))->text = amountInWords.text(cents);
    // Every form prints, whether or not its drawee was found.
    return true;
}
