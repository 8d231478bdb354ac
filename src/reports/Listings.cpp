#include "reports/Listings.h"

#include "core/AppError.h"
#include "core/BillType.h"
#include "core/Locale.h"
#include "core/Picture.h"
#include "store/Query.h"

namespace Reports {

namespace {

QFont arial(double points, bool bold = false)
{
    return ReportFont(QStringLiteral("Arial"), points, bold);
}

QString parametro(Query* q, const QString& column)
{
    if (!q || !q->isOpen() || q->isEmpty() || q->fieldIndex(column) < 0)
        return QString();
    return q->field(column).asString();
}

} // namespace

// ---- frame -----------------------------------------------------------------------------------

ListingReport::ListingReport(Connection* connection, Query* parametros)
    : m_parametros(parametros), m_query(std::make_unique<Query>(connection)),
      m_data(std::make_unique<QueryReportData>(m_query.get()))
{
    report.setData(m_data.get());
    Band& head = report.addBand(BandKind::PageHeader, QStringLiteral("PageHeaderBand1"), 28.0);
    head.add(Element::rectangle(QStringLiteral("QRShape2"), {0.8, 0.3, 198.2, 27.0}));
    head.add(Element::rectangle(QStringLiteral("QRShape1"), {2.9, 1.3, 25.7, 24.6}, Qt::DotLine));
    head.add(Element::picture(QStringLiteral("QRImage1"), {4.0, 2.4, 22.8, 22.2}));
    head.add(Element::label(QStringLiteral("QrEmpresa"), {29.6, 1.6, 81.2, 4.5}, QStringLiteral("Empresa:"),
                            arial(10, true)));
    head.add(Element::memo(QStringLiteral("QrDadosEmpresa"), {29.6, 6.9, 81.2, 19.3}, QString(), arial(8)));
    head.add(Element::line(QStringLiteral("QRShape3"), {111.1, 0.8, 2.6, 26.5}));
    head.add(Element::dateTime(QStringLiteral("QRSysData1"), {174.1, 1.1, 24.3, 3.4},
                               QStringLiteral("Emissão: "), arial(7), Qt::AlignRight));
    head.add(Element::pageNumber(QStringLiteral("QRSysData2"), {183.9, 5.3, 14.6, 3.4},
                                 QStringLiteral("Pag: "), arial(7), Qt::AlignRight));
    // The company block is read again for every page, as the PARAMETROS row stands then.
    head.beforePrint = [this](const PrintContext&) {
        report.element(QStringLiteral("QrEmpresa"))->text = companyLine(m_parametros);
        report.element(QStringLiteral("QrDadosEmpresa"))->text = companyAddress(m_parametros);
        return true;
    };

    Band& title = report.addBand(BandKind::Child, QStringLiteral("ChildBand1"), 5.8);
    title.add(Element::label(QStringLiteral("QrTitulo"), {4.2, 0.5, 191.3, 4.5}, QStringLiteral("Titulo"),
                             arial(10, true), Qt::AlignHCenter));
}

ListingReport::~ListingReport() = default;

void ListingReport::setTitle(const QString& caption)
{
    report.element(QStringLiteral("QrTitulo"))->text = caption;
}

void ListingReport::open()
{
    m_query->close();
    m_query->clearParams();
    writeFilters();
    m_query->open();
}

bool ListingReport::isEmpty() const
{
    return !m_query->isOpen() || m_query->isEmpty();
}

void ListingReport::close()
{
    m_query->close();
}

QString ListingReport::prepare(const QDateTime& now)
{
    report.setRunTime(now);
    QImage logo;
    const QString warning = LoadReportLogoOrWarning(logo);
    report.element(QStringLiteral("QRImage1"))->image = logo;
    return warning;
}

QString ListingReport::companyLine(Query* p)
{
    return parametro(p, QStringLiteral("NOME_EMPRESA")) + QStringLiteral(" - ") +
           MaskDocument(parametro(p, QStringLiteral("CNPJ_EMPRESA")));
}

QString ListingReport::companyAddress(Query* p)
{
    const QString cnpj = MaskDocument(parametro(p, QStringLiteral("CNPJ_EMPRESA")));
    return parametro(p, QStringLiteral("ENDERECO")) + QLatin1Char('\r') +
           parametro(p, QStringLiteral("BAIRRO")) + QLatin1Char('\r') + QStringLiteral("Cep: ") +
           parametro(p, QStringLiteral("CEP")) + QStringLiteral("  ") +
           parametro(p, QStringLiteral("CIDADE")) + QLatin1Char('-') +
           parametro(p, QStringLiteral("ESTADO")) + QLatin1Char('\r') + QStringLiteral("Cnpj: ") + cnpj;
}

// ---- drawees by status -----------------------------------------------------------------------

StatusSacadoListing::StatusSacadoListing(Connection* connection, Query* parametros)
    : ListingReport(connection, parametros)
{
    report.title = QStringLiteral("Relatório Sacados");
    Element* date = report.element(QStringLiteral("QRSysData1"));
    date->box.left = 164.6;
    date->box.width = 33.9;

    Query* q = query();
    q->addLine(QStringLiteral("SELECT * FROM SACADO"));
    q->addLine(QStringLiteral("WHERE 0=0"));
    for (int i = 2; i <= 7; ++i)
        q->addLine(QString());
    q->addLine(QStringLiteral("ORDER BY COD_SACADO"));

    Band& cols = report.addBand(BandKind::ColumnHeader, QStringLiteral("ColumnHeaderBand1"), 6.1);
    cols.topLine = true;
    cols.add(Element::label(QStringLiteral("QRLabel1"), {2.1, 0.5, 10.6, 4.0}, QStringLiteral("Código"),
                            arial(8, true)));
    cols.add(Element::label(QStringLiteral("QRLabel3"), {14.8, 0.5, 8.7, 4.0}, QStringLiteral("Nome"),
                            arial(8, true)));
    cols.add(Element::label(QStringLiteral("QRLabel4"), {88.9, 0.5, 12.7, 4.0}, QStringLiteral("Cpf/Cnpj"),
                            arial(8, true)));
    cols.add(Element::line(QStringLiteral("QRShape4"), {0.8, 5.0, 198.4, 0.8}, Qt::DotLine));

    Band& detail = report.addBand(BandKind::Detail, QStringLiteral("DetailBand1"), 5.0);
    detail.add(Element::field(QStringLiteral("QRDBText1"), {2.1, 0.5, 10.8, 4.0},
                              QStringLiteral("COD_SACADO"), arial(8)));
    detail.add(Element::field(QStringLiteral("QRDBText2"), {14.8, 0.5, 72.2, 4.0},
                              QStringLiteral("NOME_SACADO"), arial(8)));
    detail.add(Element::field(QStringLiteral("QRDBText3"), {88.9, 0.5, 40.5, 4.0}, QStringLiteral("CPF_CNPJ"),
                              arial(8)));
    // DetailBand1BeforePrint: rows without a code are neither printed nor counted.
    detail.beforePrint = [this](const PrintContext& c) {
        if (report.data()->value(c.row, QStringLiteral("COD_SACADO")).isEmpty())
            return false;
        ++m_count;
        return true;
    };

    Band& summary = report.addBand(BandKind::Summary, QStringLiteral("SummaryBand1"), 5.3);
    summary.topLine = true;
    summary.add(Element::label(QStringLiteral("QRLabel2"), {2.1, 0.5, 7.4, 4.0}, QStringLiteral("Total"),
                               arial(8, true)));
    Element& count = summary.add(Element::label(QStringLiteral("QRExpr1"), {188.4, 0.5, 9.5, 4.0}, QString(),
                                                arial(8), Qt::AlignRight));
    count.autoSize = true;
    summary.beforePrint = [this](const PrintContext&) {
        report.element(QStringLiteral("QRExpr1"))->text = QString::number(m_count);
        return true;
    };

    report.beforePrint = [this] { m_count = 0; };
}

void StatusSacadoListing::writeFilters()
{
    Query* q = query();
    q->setLine(2, QString());
    if (status == Ativo)
        q->setLine(2, QStringLiteral(" AND STATUS = 'A' "));
    else if (status == Inativo)
        q->setLine(2, QStringLiteral(" AND STATUS = 'I' "));
}

// ---- bills -----------------------------------------------------------------------------------

TitulosListing::TitulosListing(Connection* connection, Query* parametros)
    : ListingReport(connection, parametros)
{
    // The issue date and time need the width the drawees report gives them.
    Element* date = report.element(QStringLiteral("QRSysData1"));
    date->box.left = 164.6;
    date->box.width = 33.9;
    Query* q = query();
    q->addLine(QStringLiteral("SELECT *  FROM SACADO , TITULO"));
    q->addLine(QStringLiteral("WHERE SACADO.CPF_CNPJ = TITULO.CPF_CNPJ"));
    for (int i = 2; i <= 11; ++i)
        q->addLine(QString());
    q->addLine(QStringLiteral("ORDER BY COD_TITULO"));
    q->addLine(QString());
    q->addLine(QString());

    Band& cols = report.addBand(BandKind::ColumnHeader, QStringLiteral("ColumnHeaderBand1"), 6.1);
    cols.topLine = true;
    cols.add(Element::label(QStringLiteral("QRLabel1"), {2.1, 0.5, 21.0, 4.0}, QStringLiteral("Número"),
                            arial(8, true)));
    cols.add(Element::label(QStringLiteral("QRLabel2"), {24.3, 0.5, 27.0, 4.0}, QStringLiteral("Tipo"),
                            arial(8, true)));
    cols.add(Element::label(QStringLiteral("QRLabel3"), {52.9, 0.5, 26.0, 4.0},
                            QStringLiteral("Data Entrada"), arial(8, true)));
    cols.add(Element::label(QStringLiteral("QRLabel4"), {80.4, 0.5, 19.0, 4.0}, QStringLiteral("Vencimento"),
                            arial(8, true)));
    cols.add(Element::label(QStringLiteral("QRLabel5"), {100.0, 0.5, 72.0, 4.0}, QStringLiteral("Sacado"),
                            arial(8, true)));
    Element& valor = cols.add(Element::label(QStringLiteral("QRLabel6"), {190.5, 0.5, 7.9, 4.0},
                                             QStringLiteral("Valor"), arial(8, true), Qt::AlignRight));
    valor.autoSize = true;
    cols.add(Element::hline(QStringLiteral("QRShape4"), 0.8, 5.0, 198.4, Qt::DotLine));

    Band& detail = report.addBand(BandKind::Detail, QStringLiteral("DetailBand1"), 5.0);
    detail.add(Element::field(QStringLiteral("QRDBText1"), {2.1, 0.3, 20.6, 4.0},
                              QStringLiteral("NUM_TITULO"), arial(8)));
    Element& tipo = detail.add(Element::field(QStringLiteral("QRDBText2"), {24.3, 0.3, 16.9, 4.0},
                                              QStringLiteral("TIPO_TITULO"), arial(8)));
    tipo.format = [](const QString& code) { return BillType::name(code); }; // QRDBText2Print
    // "Nota Promissória" is wider than the box; it may take the room before the next column.
    tipo.autoSize = true;
    tipo.maxWidth = 52.9 - 24.3 - 0.6;
    detail.add(Element::field(QStringLiteral("QRDBText3"), {52.9, 0.3, 22.5, 4.0},
                              QStringLiteral("DATA_ENTRADA"), arial(8)));
    detail.add(Element::field(QStringLiteral("QRDBText4"), {80.4, 0.3, 17.5, 4.0},
                              QStringLiteral("VENCIMENTO"), arial(8)));
    detail.add(Element::field(QStringLiteral("QRDBText6"), {99.5, 0.5, 72.2, 4.0},
                              QStringLiteral("NOME_SACADO"), arial(8)));
    Element& amount = detail.add(Element::field(QStringLiteral("QRDBText5"), {177.5, 0.3, 20.9, 4.0},
                                                QStringLiteral("VALOR_TITULO"), arial(8), Qt::AlignRight));
    // QRDBText5Print; check() has made sure every amount converts.
    amount.format = [](const QString& v) { return Locale::displayAmount(Locale::parseAmount(v)); };
    // DetailBand1BeforePrint: every row prints and adds its amount.
    detail.beforePrint = [this](const PrintContext& c) {
        m_total += Locale::parseAmount(report.data()->value(c.row, QStringLiteral("VALOR_TITULO")));
        return true;
    };

    Band& summary = report.addBand(BandKind::Summary, QStringLiteral("SummaryBand1"), 5.3);
    summary.topLine = true;
    summary.add(Element::label(QStringLiteral("QRLabel7"), {2.1, 0.5, 10.0, 4.0}, QStringLiteral("Total"),
                               arial(8, true)));
    Element& total = summary.add(Element::label(QStringLiteral("QRLabel8"), {190.5, 0.5, 7.9, 4.0},
                                                QStringLiteral("Valor"), arial(8, true), Qt::AlignRight));
    total.autoSize = true;
    summary.beforePrint = [this](const PrintContext&) {
        report.element(QStringLiteral("QRLabel8"))->text = Locale::displayAmount(m_total); // QRLabel8Print
        return true;
    };
    // QuickRep1BeforePrint: the total starts again with every rendering.
    report.beforePrint = [this] { m_total = 0; };
}

void TitulosListing::writeFilters()
{
    Query* q = query();
    for (int i = 2; i <= 6; ++i)
        q->setLine(i, QString());
    switch (filters.tipo) {
    case Cheque:
        q->setLine(3, QStringLiteral(" AND TIPO_TITULO = 'CH' "));
        break;
    case Duplicata:
        q->setLine(3, QStringLiteral(" AND TIPO_TITULO = 'DP' "));
        break;
    case NotaPromissoria:
        q->setLine(3, QStringLiteral(" AND TIPO_TITULO = 'NP' "));
        break;
    case TodosTipos:
        break;
    }
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")); };
    // The dates reach the engine as bound parameters in the shape of the eight-digit texts.
    if (filters.entradaDe.isValid() && filters.entradaAte.isValid()) {
        q->setLine(4, QStringLiteral("   and (format(data_entrada,\"yyyymmdd\") >= :ENTRADA_DE and "
                                     "format(data_entrada,\"yyyymmdd\") <= :ENTRADA_ATE ) "));
        q->setParam(QStringLiteral("ENTRADA_DE"), day(filters.entradaDe));
        q->setParam(QStringLiteral("ENTRADA_ATE"), day(filters.entradaAte));
    }
    if (filters.vencimentoDe.isValid() && filters.vencimentoAte.isValid()) {
        q->setLine(5, QStringLiteral("   and (format(vencimento,\"yyyymmdd\") >= :VENC_DE and "
                                     "format(vencimento,\"yyyymmdd\") <= :VENC_ATE ) "));
        q->setParam(QStringLiteral("VENC_DE"), day(filters.vencimentoDe));
        q->setParam(QStringLiteral("VENC_ATE"), day(filters.vencimentoAte));
    }
    if (filters.vencidos) {
        q->setLine(6, QStringLiteral("   and (format(vencimento,\"yyyymmdd\") < :HOJE ) "));
        q->setParam(QStringLiteral("HOJE"),
                    day(filters.today.isValid() ? filters.today : QDate::currentDate()));
    }
}

void TitulosListing::check()
{
    Query* q = query();
    const int valor = q->fieldIndex(QStringLiteral("VALOR_TITULO"));
    const int numero = q->fieldIndex(QStringLiteral("NUM_TITULO"));
    const int codigo = q->fieldIndex(QStringLiteral("COD_TITULO"));
    for (int row = 0; row < q->recordCount(); ++row) {
        const QString text = q->value(row, valor);
        try {
            Locale::parseAmount(text);
        } catch (const ConversionError&) {
            throw AppError(QStringLiteral("O valor \"%1\" do título %2 (código %3) não é um número.")
                               .arg(text, q->value(row, numero), q->value(row, codigo)));
        }
    }
}

} // namespace Reports
