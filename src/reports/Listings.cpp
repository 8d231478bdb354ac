/*
 * Builds report frames for listings. ListingReport owns the query and the report data built on it,
 * and adds a page header (logo, company block, issue time, page number) and a title band. Each
 * listing adds its own SQL lines, bands and writeFilters(). open() closes the query, clears its
 * parameters, lets writeFilters() rewrite the filter lines and bind new parameters, then reopens
 * it. DraweeStatusListing lists SACADO rows by status and counts the rows it prints. BillsListing
 * joins SACADO with TITULO, filters by type and dates, and totals the amounts. Both listings reset
 * their counter in the report's beforePrint, so each rendering starts again from zero.
 */
#include "reports/Listings.h"

#include "core/AppError.h"
#include "core/BillType.h"
#include "core/Locale.h"
#include "core/Picture.h"
#include "store/Query.h"

namespace Reports {

namespace {

// The listings' only typeface, by point size.
QFont arial(double points, bool bold = false)
{
    return ReportFont(QStringLiteral("Arial"), points, bold);
}

// Answers an empty text, rather than failing, when there is no query, the query is closed or
// empty, or the column is missing. The header then prints blanks. It reads the query's current
// row.
QString parameter(Query* q, const QString& column)
{
    if (!q || !q->isOpen() || q->isEmpty() || q->fieldIndex(column) < 0)
        return QString();
    return q->field(column).asString();
}

} // namespace

// ---- frame -----------------------------------------------------------------------------------

ListingReport::ListingReport(Connection* connection, Query* parameters)
    : m_parameters(parameters), m_query(std::make_unique<Query>(connection)),
      m_data(std::make_unique<QueryReportData>(m_query.get()))
{
    // The report reads its rows through m_data, so whatever query text open() last ran is what
    // prints.
    report.setData(m_data.get());
    Band& head = report.addBand(BandKind::PageHeader, QStringLiteral("pageHeader"), 28.0);
    head.add(Element::rectangle(QStringLiteral("headerFrame"), {0.8, 0.3, 198.2, 27.0}));
    // The logo box is drawn with a dotted border.
    head.add(Element::rectangle(QStringLiteral("logoFrame"), {2.9, 1.3, 25.7, 24.6}, Qt::DotLine));
    head.add(Element::picture(QStringLiteral("logo"), {4.0, 2.4, 22.8, 22.2}));
    head.add(Element::label(QStringLiteral("company"), {29.6, 1.6, 81.2, 4.5}, QStringLiteral("Empresa:"),
                            arial(10, true)));
    head.add(Element::memo(QStringLiteral("companyAddress"), {29.6, 6.9, 81.2, 19.3}, QString(), arial(8)));
    // The divider that separates the company block from the right part of the header.
    head.add(Element::line(QStringLiteral("headerDivider"), {111.1, 0.8, 2.6, 26.5}));
    head.add(Element::dateTime(QStringLiteral("issuedAt"), {174.1, 1.1, 24.3, 3.4},
                               QStringLiteral("Emissão: "), arial(7), Qt::AlignRight));
    head.add(Element::pageNumber(QStringLiteral("pageNumber"), {183.9, 5.3, 14.6, 3.4},
                                 QStringLiteral("Pag: "), arial(7), Qt::AlignRight));
    // The company block is read again for every page, as the PARAMETROS row stands then.
    head.beforePrint = [this](const PrintContext&) {
        // A long name is shortened so that " - " and the whole CNPJ always print.
        Element* company = report.element(QStringLiteral("company"));
        company->text = parameter(m_parameters, QStringLiteral("NOME_EMPRESA"));
        company->tail =
            QStringLiteral(" - ") + MaskDocument(parameter(m_parameters, QStringLiteral("CNPJ_EMPRESA")));
        // Four lines separated by '\r', as companyAddress() builds them.
        report.element(QStringLiteral("companyAddress"))->text = companyAddress(m_parameters);
        return true;
    };

    // Printed after the page header; "Titulo" stays there until setTitle() replaces it.
    Band& title = report.addBand(BandKind::Child, QStringLiteral("titleBand"), 5.8);
    title.add(Element::label(QStringLiteral("title"), {4.2, 0.5, 191.3, 4.5}, QStringLiteral("Titulo"),
                             arial(10, true), Qt::AlignHCenter));
}

ListingReport::~ListingReport() = default;

void ListingReport::setTitle(const QString& caption)
{
    report.element(QStringLiteral("title"))->text = caption;
}

// Parameters are cleared before writeFilters(), so values bound for an earlier filter cannot reach
// a filter line that is now blank.
void ListingReport::open()
{
    m_query->close();
    m_query->clearParams();
    writeFilters();
    m_query->open();
}

// A query that was never opened counts as empty, just like one that returned no rows.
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
    const QString warning = Picture::loadReportLogoOrWarning(logo);
    report.element(QStringLiteral("logo"))->image = logo;
    return warning;
}

// For example, company "Alfa" gives "Alfa - " followed by the masked CNPJ. With no PARAMETROS row,
// only " - " and the mask of an empty text remain.
QString ListingReport::companyLine(Query* p)
{
    return parameter(p, QStringLiteral("NOME_EMPRESA")) + QStringLiteral(" - ") +
           MaskDocument(parameter(p, QStringLiteral("CNPJ_EMPRESA")));
}

// The lines are address; district; "Cep: " plus CEP, two spaces, then city, a hyphen and state;
// and "Cnpj: " plus the masked CNPJ.
QString ListingReport::companyAddress(Query* p)
{
    const QString cnpj = MaskDocument(parameter(p, QStringLiteral("CNPJ_EMPRESA")));
    return parameter(p, QStringLiteral("ENDERECO")) + QLatin1Char('\r') +
           parameter(p, QStringLiteral("BAIRRO")) + QLatin1Char('\r') + QStringLiteral("Cep: ") +
           parameter(p, QStringLiteral("CEP")) + QStringLiteral("  ") +
           parameter(p, QStringLiteral("CIDADE")) + QLatin1Char('-') +
           parameter(p, QStringLiteral("ESTADO")) + QLatin1Char('\r') + QStringLiteral("Cnpj: ") + cnpj;
}

// ---- drawees by status -----------------------------------------------------------------------

DraweeStatusListing::DraweeStatusListing(Connection* connection, Query* parameters)
    : ListingReport(connection, parameters)
{
    report.title = QStringLiteral("Relatório Sacados");
    Element* date = report.element(QStringLiteral("issuedAt"));
    // The box now spans from 164.6 to 198.5 mm. It keeps nearly the same right edge as before
    // (174.1 + 24.3 = 198.4) and grows 9.5 mm to the left.
    date->box.left = 164.6;
    date->box.width = 33.9;

    // The text's lines are: 0 SELECT, 1 WHERE, 2–7 blank slots for filters, and 8 ORDER BY.
    // writeFilters() uses slot 2 only.
    Query* q = query();
    q->addLine(QStringLiteral("SELECT * FROM SACADO"));
    // "0=0" is always true, so each filter slot can begin with AND.
    q->addLine(QStringLiteral("WHERE 0=0"));
    for (int i = 2; i <= 7; ++i)
        q->addLine(QString());
    q->addLine(QStringLiteral("ORDER BY COD_SACADO"));

    Band& columns = report.addBand(BandKind::ColumnHeader, QStringLiteral("columnHeader"), 6.1);
    columns.topLine = true;
    columns.add(Element::label(QStringLiteral("codeCaption"), {2.1, 0.5, 10.6, 4.0}, QStringLiteral("Código"),
                               arial(8, true)));
    columns.add(Element::label(QStringLiteral("nameCaption"), {14.8, 0.5, 8.7, 4.0}, QStringLiteral("Nome"),
                               arial(8, true)));
    columns.add(Element::label(QStringLiteral("cpfCnpjCaption"), {88.9, 0.5, 12.7, 4.0},
                               QStringLiteral("Cpf/Cnpj"), arial(8, true)));
    columns.add(Element::line(QStringLiteral("columnHeaderLine"), {0.8, 5.0, 198.4, 0.8}, Qt::DotLine));

    Band& detail = report.addBand(BandKind::Detail, QStringLiteral("detail"), 5.0);
    detail.add(Element::field(QStringLiteral("codSacado"), {2.1, 0.5, 10.8, 4.0},
                              QStringLiteral("COD_SACADO"), arial(8)));
    detail.add(Element::field(QStringLiteral("nomeSacado"), {14.8, 0.5, 72.2, 4.0},
                              QStringLiteral("NOME_SACADO"), arial(8)));
    detail.add(Element::field(QStringLiteral("cpfCnpj"), {88.9, 0.5, 40.5, 4.0}, QStringLiteral("CPF_CNPJ"),
                              arial(8)));
    // Rows without a code are neither printed nor counted.
    detail.beforePrint = [this](const PrintContext& c) {
        // The band's row is read through the report data, which is the listing's own query.
        if (report.data()->value(c.row, QStringLiteral("COD_SACADO")).isEmpty())
            return false;
        // Only printed rows are counted, so the total matches the lines on paper.
        ++m_count;
        return true;
    };

    Band& summary = report.addBand(BandKind::Summary, QStringLiteral("summary"), 5.3);
    summary.topLine = true;
    summary.add(Element::label(QStringLiteral("totalCaption"), {2.1, 0.5, 7.4, 4.0}, QStringLiteral("Total"),
                               arial(8, true)));
    Element& count = summary.add(
        Element::label(QStringLiteral("count"), {188.4, 0.5, 9.5, 4.0}, QString(), arial(8), Qt::AlignRight));
    count.autoSize = true;
    summary.beforePrint = [this](const PrintContext&) {
        report.element(QStringLiteral("count"))->text = QString::number(m_count);
        return true;
    };

    // Without this reset, a second rendering would add its rows to the first rendering's count.
    report.beforePrint = [this] { m_count = 0; };
}

void DraweeStatusListing::writeFilters()
{
    Query* q = query();
    // Cleared first, so a status of any other value lists every drawee, active or not.
    q->setLine(2, QString());
    if (status == Active)
        q->setLine(2, QStringLiteral(" AND STATUS = 'A' "));
    else if (status == Inactive)
        q->setLine(2, QStringLiteral(" AND STATUS = 'I' "));
}

// ---- bills -----------------------------------------------------------------------------------

BillsListing::BillsListing(Connection* connection, Query* parameters) : ListingReport(connection, parameters)
{
    // The issue date and time need the width the drawees report gives them.
    Element* date = report.element(QStringLiteral("issuedAt"));
    date->box.left = 164.6;
    date->box.width = 33.9;
    // The inner join lists only bills whose CPF_CNPJ matches a drawee. The text's lines are: 0
    // SELECT, 1 WHERE, 2–11 filter slots, 12 ORDER BY, then two blank lines.
    Query* q = query();
    q->addLine(QStringLiteral("SELECT *  FROM SACADO , TITULO"));
    q->addLine(QStringLiteral("WHERE SACADO.CPF_CNPJ = TITULO.CPF_CNPJ"));
    for (int i = 2; i <= 11; ++i)
        q->addLine(QString());
    q->addLine(QStringLiteral("ORDER BY COD_TITULO"));
    q->addLine(QString());
    q->addLine(QString());

    Band& columns = report.addBand(BandKind::ColumnHeader, QStringLiteral("columnHeader"), 6.1);
    columns.topLine = true;
    columns.add(Element::label(QStringLiteral("numberCaption"), {2.1, 0.5, 21.0, 4.0},
                               QStringLiteral("Número"), arial(8, true)));
    columns.add(Element::label(QStringLiteral("typeCaption"), {24.3, 0.5, 27.0, 4.0}, QStringLiteral("Tipo"),
                               arial(8, true)));
    columns.add(Element::label(QStringLiteral("entryDateCaption"), {52.9, 0.5, 26.0, 4.0},
                               QStringLiteral("Data Entrada"), arial(8, true)));
    columns.add(Element::label(QStringLiteral("dueDateCaption"), {80.4, 0.5, 19.0, 4.0},
                               QStringLiteral("Vencimento"), arial(8, true)));
    columns.add(Element::label(QStringLiteral("draweeCaption"), {100.0, 0.5, 72.0, 4.0},
                               QStringLiteral("Sacado"), arial(8, true)));
    Element& amountCaption =
        columns.add(Element::label(QStringLiteral("amountCaption"), {190.5, 0.5, 7.9, 4.0},
                                   QStringLiteral("Valor"), arial(8, true), Qt::AlignRight));
    amountCaption.autoSize = true;
    // A dotted rule under the captions.
    columns.add(Element::hline(QStringLiteral("columnHeaderLine"), 0.8, 5.0, 198.4, Qt::DotLine));

    Band& detail = report.addBand(BandKind::Detail, QStringLiteral("detail"), 5.0);
    detail.add(Element::field(QStringLiteral("numTitulo"), {2.1, 0.3, 20.6, 4.0},
                              QStringLiteral("NUM_TITULO"), arial(8)));
    Element& type = detail.add(Element::field(QStringLiteral("tipoTitulo"), {24.3, 0.3, 16.9, 4.0},
                                              QStringLiteral("TIPO_TITULO"), arial(8)));
    // Shows the name of the type code in place of the code itself.
    type.format = [](const QString& code) { return BillType::name(code); };
    // "Nota Promissória" is wider than the box; it may take the room before the next column.
    type.autoSize = true;
    // The box can grow to 28.0 mm (52.9 − 24.3 − 0.6), which stops 0.6 mm short of the entry date
    // column.
    type.maxWidth = 52.9 - 24.3 - 0.6;
    // check() has made sure every date converts; it prints in full (01/02/2026, not 1/2/2026).
    const auto fullDate = [](const QString& v) { return Locale::formatDate(Locale::parseDate(v)); };
    detail
        .add(Element::field(QStringLiteral("dataEntrada"), {52.9, 0.3, 22.5, 4.0},
                            QStringLiteral("DATA_ENTRADA"), arial(8)))
        .format = fullDate;
    detail
        .add(Element::field(QStringLiteral("vencimento"), {80.4, 0.3, 17.5, 4.0},
                            QStringLiteral("VENCIMENTO"), arial(8)))
        .format = fullDate;
    detail.add(Element::field(QStringLiteral("nomeSacado"), {99.5, 0.5, 72.2, 4.0},
                              QStringLiteral("NOME_SACADO"), arial(8)));
    Element& amount = detail.add(Element::field(QStringLiteral("valorTitulo"), {177.5, 0.3, 20.9, 4.0},
                                                QStringLiteral("VALOR_TITULO"), arial(8), Qt::AlignRight));
    // check() has made sure every amount converts. Long amounts grow to the left, as the total
    // does: a digit cut off would print another number.
    amount.format = [](const QString& v) { return Locale::displayAmount(Locale::parseAmount(v)); };
    amount.autoSize = true;
    // Every row prints and adds its amount.
    detail.beforePrint = [this](const PrintContext& c) {
        // Adds the amount to the total as integer cents. The parse throws for a text that does not
        // convert, which is why check() must run first.
        m_total += Locale::parseAmount(report.data()->value(c.row, QStringLiteral("VALOR_TITULO")));
        return true;
    };

    Band& summary = report.addBand(BandKind::Summary, QStringLiteral("summary"), 5.3);
    summary.topLine = true;
    summary.add(Element::label(QStringLiteral("totalCaption"), {2.1, 0.5, 10.0, 4.0}, QStringLiteral("Total"),
                               arial(8, true)));
    Element& total = summary.add(Element::label(QStringLiteral("total"), {190.5, 0.5, 7.9, 4.0},
                                                QStringLiteral("Valor"), arial(8, true), Qt::AlignRight));
    total.autoSize = true;
    summary.beforePrint = [this](const PrintContext&) {
        // The summary shows the accumulated cents in the same display form as each row.
        report.element(QStringLiteral("total"))->text = Locale::displayAmount(m_total);
        return true;
    };
    // The total starts again with every rendering.
    report.beforePrint = [this] { m_total = 0; };
}

// Slots 2–6 are cleared first, so a filter dropped since the last open() leaves nothing behind.
// Slot 2 is not set again here.
void BillsListing::writeFilters()
{
    Query* q = query();
    for (int i = 2; i <= 6; ++i)
        q->setLine(i, QString());
    switch (filters.type) {
    case Cheque:
        q->setLine(3, QStringLiteral(" AND TIPO_TITULO = 'CH' "));
        break;
    case Duplicata:
        q->setLine(3, QStringLiteral(" AND TIPO_TITULO = 'DP' "));
        break;
    case PromissoryNote:
        q->setLine(3, QStringLiteral(" AND TIPO_TITULO = 'NP' "));
        break;
    case AllTypes:
        break;
    }
    // An eight-digit yyyyMMdd text compares correctly as plain text: for example, "20260131" sorts
    // below "20260201", just as the dates do.
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")); };
    // The dates reach the engine as bound parameters in the shape of the eight-digit texts.
    if (filters.entryFrom.isValid() && filters.entryTo.isValid()) {
        q->setLine(4, QStringLiteral("   and (format(data_entrada,\"yyyymmdd\") >= :ENTRADA_DE and "
                                     "format(data_entrada,\"yyyymmdd\") <= :ENTRADA_ATE ) "));
        q->setParam(QStringLiteral("ENTRADA_DE"), day(filters.entryFrom));
        q->setParam(QStringLiteral("ENTRADA_ATE"), day(filters.entryTo));
    }
    if (filters.dueFrom.isValid() && filters.dueTo.isValid()) {
        q->setLine(5, QStringLiteral("   and (format(vencimento,\"yyyymmdd\") >= :VENC_DE and "
                                     "format(vencimento,\"yyyymmdd\") <= :VENC_ATE ) "));
        q->setParam(QStringLiteral("VENC_DE"), day(filters.dueFrom));
        q->setParam(QStringLiteral("VENC_ATE"), day(filters.dueTo));
    }
    // The overdue filter has its own slot, so it can combine with the due-date range. It keeps
    // only due dates strictly before today.
    if (filters.overdueOnly) {
        q->setLine(6, QStringLiteral("   and (format(vencimento,\"yyyymmdd\") < :HOJE ) "));
        q->setParam(QStringLiteral("HOJE"),
                    day(filters.today.isValid() ? filters.today : QDate::currentDate()));
    }
}

// Reads every fetched row before anything prints: first the amount, then the entry date, then the
// due date. The first failure throws and names the bill's number and code as stored.
void BillsListing::check()
{
    Query* q = query();
    const int amountColumn = q->fieldIndex(QStringLiteral("VALOR_TITULO"));
    const int numberColumn = q->fieldIndex(QStringLiteral("NUM_TITULO"));
    const int codeColumn = q->fieldIndex(QStringLiteral("COD_TITULO"));
    const int entryColumn = q->fieldIndex(QStringLiteral("DATA_ENTRADA"));
    const int dueColumn = q->fieldIndex(QStringLiteral("VENCIMENTO"));
    for (int row = 0; row < q->recordCount(); ++row) {
        const QString text = q->value(row, amountColumn);
        try {
            Locale::parseAmount(text);
        } catch (const ConversionError&) {
            throw AppError(QStringLiteral("O valor \"%1\" do título %2 (código %3) não é um número.")
                               .arg(text, q->value(row, numberColumn), q->value(row, codeColumn)));
        }
        // A date printed as stored ("31/02/2026", "2026-02-01", blank) would be read as a real one;
        // the remittance refuses the same values with the same message.
        for (const int column : {entryColumn, dueColumn})
            BillType::storedDate(q->value(row, column), q->value(row, numberColumn),
                                 q->value(row, codeColumn));
    }
}

} // namespace Reports
