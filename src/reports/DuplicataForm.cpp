#include "reports/DuplicataForm.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Picture.h"
#include "core/Text.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QPainter>

using namespace Reports;

namespace {

const QString kDuplicata = QStringLiteral("DP");

// QuickReport draws a pen of width 2 in screen pixels (96 per inch).
constexpr double kPen = 2 * 25.4 / 96;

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
    const char* element;
    const char* column;
};
const DraweeValue kDraweeValues[] = {
    {"QRDBText9", "NOME_SACADO"}, {"QRDBText10", "ENDERECO"}, {"QRDBText14", "COMPLEMENTO"},
    {"QRDBText11", "BAIRRO"},     {"QRDBText15", "CIDADE"},   {"QRDBText12", "CIDADE"},
    {"QRDBText16", "FONE"},       {"QRDBText17", "CEP"},      {"QRDBText18", "INSCEST"},
};

} // namespace

// The rows of the bill list that get a form.
class DuplicataForm::Rows : public ReportData
{
public:
    Rows(const Query* q, const QStringList& codes) : m_data(q)
    {
        const int tipo = q->fieldIndex(QStringLiteral("TIPO_TITULO"));
        const int cod = q->fieldIndex(QStringLiteral("COD_TITULO"));
        for (int r = 0; r < q->recordCount(); ++r) {
            if (q->value(r, tipo) != kDuplicata)
                continue;
            if (!codes.isEmpty() && !codes.contains(q->value(r, cod).trimmed()))
                continue;
            m_rows.append(r);
        }
    }
    using ReportData::value;
    int rowCount() const override { return int(m_rows.size()); }
    int column(const QString& name) const override { return m_data.column(name); }
    QString value(int row, int column) const override { return m_data.value(m_rows.at(row), column); }

private:
    QueryReportData m_data;
    QVector<int> m_rows;
};

DuplicataForm::DuplicataForm(DataModule* dm, const Query* qyTitulo, const QStringList& codes)
    : ListaSacado(std::make_unique<Query>(&dm->Conexao)), m_dm(dm),
      m_rows(std::make_unique<Rows>(qyTitulo, codes))
{
    ListaSacado->setObjectName(QStringLiteral("ListaSacado"));
    ListaSacado->clearSql();
    ListaSacado->addLine(QStringLiteral("SELECT * FROM SACADO"));
    ListaSacado->addLine(QStringLiteral(" where CPF_CNPJ = :CPF_CNPJ"));
    build();
    m_report.setData(m_rows.get());
}

DuplicataForm::~DuplicataForm() = default;

int DuplicataForm::formCount() const
{
    return m_rows->rowCount();
}

QString DuplicataForm::declaration(const QString& empresa)
{
    return QStringLiteral(
               "Reconheço(emos) a exatidão desta DUPLICATA DE VENDA MERCANTIL, na importância acima "
               "que pagarei(emos)  a,") +
           empresa + QStringLiteral(". ou a sua ordem na praça e vencimentos indicados.");
}

void DuplicataForm::checkAmounts() const
{
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        const QString valor = m_rows->value(r, QStringLiteral("VALOR_TITULO"));
        const QString bill = QStringLiteral("do título %1 (código %2)")
                                 .arg(m_rows->value(r, QStringLiteral("NUM_TITULO")).trimmed(),
                                      m_rows->value(r, QStringLiteral("COD_TITULO")).trimmed());
        qint64 cents = 0;
        try {
            cents = Locale::parseAmount(valor);
        } catch (const ConversionError&) {
            throw AppError(QStringLiteral("O valor \"%1\" %2 não é um número.").arg(valor, bill));
        }
        if (cents < 0)
            throw AppError(QStringLiteral("O valor \"%1\" %2 é negativo.").arg(valor, bill));
        if (!AmountInWords::inRange(cents))
            throw AppError(QStringLiteral("O valor \"%1\" %2 passa de 999.999.999.999,99 e não pode ser "
                                          "escrito por extenso.")
                               .arg(valor, bill));
    }
}

QImage DuplicataForm::signatureStrip()
{
    // 4.2 by 32.0 mm at 600 dots per inch, so the caption stays sharp on paper.
    const double dpmm = 600 / 25.4;
    QImage img(qRound(4.2 * dpmm), qRound(32.0 * dpmm), QImage::Format_RGB32);
    img.fill(Qt::white);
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

void DuplicataForm::build()
{
    m_report.title = QStringLiteral("Duplicatas");
    m_report.page.size = QPageSize::A4;
    m_report.page.landscape = false;
    m_report.page.margins = QMarginsF(10, 5, 10, 5);
    m_report.beforePrint = [this] { QrBoletoBeforePrint(); };

    Band& b = m_report.addBand(BandKind::Detail, QStringLiteral("DetailBand2"), 138.4);
    b.beforePrint = [this](const PrintContext& c) { return DetailBand2BeforePrint(c.row); };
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
    rect("QRShape16", {0.8, 2.4, 188.4, 132.3});

    // Issuer block.
    rect("QRShape2", {2.1, 3.7, 38.4, 23.8});
    add(Element::picture(QStringLiteral("QRImage1"), {3.7, 4.8, 33.6, 21.2}));
    rect("QRShape3", {42.1, 3.7, 145.8, 23.8});
    label("QrEmpresa", {44.2, 4.8, 89.4, 3.4}, QString(), lucida(8, true));
    label("qrEndereco", {44.2, 8.7, 89.4, 3.4}, QString(), lucida(8));
    label("QrBairro", {44.2, 13.0, 59.8, 3.4}, QString(), lucida(8));
    label("QrCep", {106.1, 13.0, 27.5, 3.4}, QString(), lucida(8), right);
    label("QrCidade", {44.2, 16.9, 89.4, 3.4}, QString(), lucida(8));
    label("QrCnpj", {44.2, 20.6, 89.4, 3.4}, QString(), lucida(8));
    // The caption grows to the left, as an auto-sized label does, when the font draws it wider.
    label("QRLabel44", {166.3, 4.8, 20.0, 2.9}, QStringLiteral("Data de Emissão:"), arial(6), right);
    label("QRLabel45", {170.7, 7.9, 15.6, 2.9}, QString(), times(6), right);
    label("QRLabel46", {165.1, 21.2, 19.6, 2.9}, QStringLiteral("Via"), times(6), right);

    // Bill table. Captions without a width in the design take their room up to the next line.
    rect("QRShape4", {2.1, 27.5, 145.3, 23.5});
    vline("QRShape7", 58.7, 27.8, 23.0);
    vline("QRShape8", 118.5, 27.3, 23.0);
    hline("QRShape6", 2.4, 36.0, 116.2);
    vline("QRShape11", 29.9, 36.2, 14.6);
    vline("QRShape10", 86.3, 36.2, 14.6);
    hline("QRShape9", 2.4, 43.4, 144.5);
    label("QRLabel22", {22.8, 29.9, 35.0, 4.5}, QStringLiteral("FATURA"), arial(10));
    label("QRLabel21", {76.2, 29.9, 41.5, 4.5}, QStringLiteral("DUPLICATA"), arial(10));
    label("QRLabel20", {121.2, 33.9, 26.0, 4.5}, QStringLiteral("VENCIMENTO"), arial(10));
    label("QRLabel23", {9.0, 37.3, 20.5, 4.0}, QStringLiteral("Valor R$"), arial(9));
    label("QRLabel24", {36.5, 37.3, 21.8, 4.0}, QStringLiteral("Número"), arial(9));
    label("QRLabel25", {66.1, 37.3, 19.8, 4.0}, QStringLiteral("Valor R$"), arial(9));
    label("QRLabel26", {93.7, 37.3, 24.4, 4.0}, QStringLiteral("Número"), arial(9));
    const auto amount = [](const QString& stored) {
        return Locale::displayAmount(Locale::parseAmount(stored));
    };
    Element valor = Element::field(QStringLiteral("QRDBText4"), {3.7, 45.2, 24.6, 4.5},
                                   QStringLiteral("VALOR_TITULO"), times(8), centre);
    valor.format = amount;
    add(valor);
    add(Element::field(QStringLiteral("QRDBText5"), {31.5, 45.2, 25.9, 4.5}, QStringLiteral("NUM_TITULO"),
                       times(8), centre));
    valor.name = QStringLiteral("QRDBText6");
    valor.box = {60.1, 45.2, 24.6, 4.5};
    add(valor);
    add(Element::field(QStringLiteral("QRDBText7"), {87.8, 45.2, 29.1, 4.5}, QStringLiteral("NOTA_FISCAL"),
                       times(8), centre));
    add(Element::field(QStringLiteral("QRDBText8"), {120.7, 45.2, 24.6, 4.5}, QStringLiteral("VENCIMENTO"),
                       times(8), centre));

    // Financial institution box.
    rect("QRShape5", {148.2, 28.6, 39.7, 34.9});
    add(Element::memo(QStringLiteral("QRLabel43"), {152.4, 39.7, 31.0, 11.4},
                      QStringLiteral("Para uso da     Instituição Financeira"), arial(8), true, centre));

    // Conditions lines.
    label("QRLabel41", {29.6, 53.7, 84.4, 4.5},
          QStringLiteral("Desconto de") + QString(80, QLatin1Char(' ')) + QStringLiteral("Até"), arial(8));
    label("QRLabel42", {29.6, 59.0, 26.7, 4.5}, QStringLiteral("Condições Especiais"), arial(8));

    // Issuer's signature strip.
    vline("QRShape17", 21.4, 56.1, 71.2);
    add(Element::picture(QStringLiteral("QRImage2"), {22.0, 76.5, 4.2, 32.0}, signatureStrip()));

    // Drawee block: labels up to where their value begins.
    rect("QRShape12", {29.6, 64.8, 158.2, 45.5});
    const QFont lbl = arial(8);
    const QFont val = times(8);
    label("QRLabel27", {31.8, 66.9, 24.3, 3.4}, QStringLiteral("Nome do Sacado:"), lbl);
    label("QRDBText9", {56.1, 67.2, 131.2, 3.4}, QString(), val);
    label("QRLabel28", {31.8, 73.0, 14.8, 3.4}, QStringLiteral("Endereço:"), lbl);
    label("QRDBText10", {46.6, 73.0, 71.2, 3.4}, QString(), val);
    label("QRLabel32", {118.5, 72.8, 18.6, 3.4}, QStringLiteral("Complemento:"), lbl);
    label("QRDBText14", {137.1, 72.8, 49.7, 3.4}, QString(), val);
    label("QRLabel29", {31.8, 78.6, 14.2, 3.4}, QStringLiteral("Bairro:"), lbl);
    label("QRDBText11", {46.0, 78.6, 71.2, 3.4}, QString(), val);
    label("QRLabel33", {118.5, 78.3, 18.6, 3.4}, QStringLiteral("Município/UF:"), lbl);
    label("QRDBText15", {137.1, 78.3, 49.7, 3.4}, QString(), val);
    label("QRLabel30", {31.8, 83.9, 19.5, 3.4}, QStringLiteral("Praça de Pgto:"), lbl);
    label("QRDBText12", {51.3, 83.9, 65.4, 3.4}, QString(), val);
    label("QRLabel34", {118.5, 83.9, 8.0, 3.4}, QStringLiteral("Fone:"), lbl);
    label("QRDBText16", {126.5, 83.9, 35.2, 3.4}, QString(), val);
    label("QRLabel35", {162.5, 83.9, 6.1, 3.4}, QStringLiteral("Cep:"), lbl, right);
    label("QRDBText17", {169.1, 83.9, 17.5, 3.4}, QString(), val);
    label("QRLabel31", {31.8, 89.4, 17.4, 3.4}, QStringLiteral("Cnpj/Cpf: Nº:"), lbl);
    label("QRDBText13", {49.2, 89.4, 46.3, 3.4}, QString(), val);
    label("QRLabel36", {118.5, 89.4, 17.5, 3.4}, QStringLiteral("Insc.Est/RG:"), lbl);
    label("QRDBText18", {136.0, 89.7, 50.3, 3.4}, QString(), val);

    // Amount in words. The caption's three words stand on three lines, centred.
    hline("QRShape13", 29.9, 95.2, 158.0);
    rect("QRShape14", {29.9, 95.2, 29.1, 15.1});
    add(Element::memo(QStringLiteral("QRLabel37"), {31.2, 96.8, 25.9, 12.2},
                      QStringLiteral("VALOR\nPOR\nEXTENSO"), arial(8), false, centre));
    // Grows downwards inside the drawee block's border.
    add(Element::memo(QStringLiteral("QRMemo2"), {60.6, 97.1, 125.7, 12.9}, QString(), arial(8), true));

    // Declaration and acceptance; the declaration grows down to the acceptance date.
    add(Element::memo(QStringLiteral("QRMemo1"), {29.9, 111.9, 157.7, 10.8}, QString(), arial(8), true));
    label("QRLabel38", {29.6, 122.8, 38.6, 4.5}, QStringLiteral("Em:  ___/____/________"), arial(10));
    label("QRLabel39", {29.6, 127.8, 38.6, 3.4}, QStringLiteral("DATA DO ACEITE"), arial(7), centre);
    hline("QRShape15", 100.5, 126.7, 87.0);
    label("QRLabel40", {100.5, 127.8, 87.0, 3.4}, QStringLiteral("ASSINATURA DO SACADO"), arial(7), centre);
}

void DuplicataForm::QrBoletoBeforePrint()
{
    const auto parametro = [this](const char* column) {
        return m_dm->qyParametros->value(m_dm->qyParametros->fieldIndex(QLatin1String(column)));
    };
    m_report.element(QStringLiteral("QrEmpresa"))->text = parametro("NOME_EMPRESA");
    m_report.element(QStringLiteral("qrEndereco"))->text = parametro("ENDERECO");
    m_report.element(QStringLiteral("QrBairro"))->text = parametro("BAIRRO");
    m_report.element(QStringLiteral("QrCep"))->text = parametro("CEP");
    m_report.element(QStringLiteral("QrCidade"))->text = parametro("CIDADE");
    m_report.element(QStringLiteral("QrCnpj"))->text = MaskCnpj(parametro("CNPJ_EMPRESA"));
    m_report.element(QStringLiteral("QRMemo1"))->text =
        declaration(m_report.element(QStringLiteral("QrEmpresa"))->text);
    m_report.element(QStringLiteral("QRLabel45"))->text =
        Locale::formatDate(issueDate.isValid() ? issueDate : QDate::currentDate());
}

QString DuplicataForm::prepare()
{
    QImage logo;
    const QString warning = LoadReportLogoOrWarning(logo);
    m_report.element(QStringLiteral("QRImage1"))->image = logo;
    return warning;
}

bool DuplicataForm::DetailBand2BeforePrint(int row)
{
    // The drawee of this bill; none for a bill without a document number, since deleted drawees
    // keep an empty one.
    const QString cpfCnpj = m_rows->value(row, QStringLiteral("CPF_CNPJ"));
    ListaSacado->close();
    ListaSacado->setParam(QStringLiteral("CPF_CNPJ"), cpfCnpj);
    bool found = false;
    if (!cpfCnpj.trimmed().isEmpty()) {
        ListaSacado->open();
        ListaSacado->first();
        found = !ListaSacado->isEmpty();
    }
    const auto drawee = [&](const char* column) {
        return found ? ListaSacado->value(ListaSacado->fieldIndex(QLatin1String(column))) : QString();
    };
    for (const DraweeValue& v : kDraweeValues)
        m_report.element(QLatin1String(v.element))->text = drawee(v.column);
    m_report.element(QStringLiteral("QRDBText13"))->text = MaskDocument(drawee("CPF_CNPJ"));

    const qint64 cents = Locale::parseAmount(m_rows->value(row, QStringLiteral("VALOR_TITULO")));
    m_report.element(QStringLiteral("QRMemo2"))->text = m_amountInWords.text(cents);
    return true;
}
