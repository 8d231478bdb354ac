#pragma once

#include "reports/Report.h"

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <memory>

class Connection;
class Query;

namespace Reports {

// What the two listings share: the listing query, the page header with the company block (logo,
// company line, four address lines, issue date and time, page number) and the title band. The
// windows and the command line run a listing the same way:
//
//     listing.setTitle(caption); listing.open();      // filter lines written, query open
//     if (listing.isEmpty()) ...                       // "Não há registro para Visualização!"
//     listing.check();                                  // rows that cannot be printed throw AppError
//     QString warning = listing.prepare();             // the run's moment and the logo
//     listing.report.render(device) / WritePdf(listing.report, path)
//     listing.close();
class ListingReport
{
public:
    // parameters: the PARAMETROS row the company block prints (the data module's parameters).
    ListingReport(Connection* connection, Query* parameters);
    virtual ~ListingReport();
    ListingReport(const ListingReport&) = delete;
    ListingReport& operator=(const ListingReport&) = delete;

    Report report;
    Query* query() const { return m_query.get(); }

    // The title band's text: the window's caption when the run starts.
    void setTitle(const QString& caption);
    // Closes the query, clears and writes the filter lines, opens it.
    void open();
    bool isEmpty() const;
    void close();
    // Stops a run whose rows cannot be printed, with a message naming the row.
    virtual void check() {}
    // Starts a run: fixes the moment the header prints and loads the logo. A logo file that exists
    // but cannot be read leaves the logo box empty; the answer then names the file and the loader's
    // error (empty otherwise).
    QString prepare(const QDateTime& now = QDateTime::currentDateTime());

    // The company line and the four address lines, from the PARAMETROS row.
    static QString companyLine(Query* parameters);
    static QString companyAddress(Query* parameters);

protected:
    virtual void writeFilters() = 0;
    Query* m_parameters;

private:
    std::unique_ptr<Query> m_query;
    std::unique_ptr<QueryReportData> m_data;
};

// Drawees by status: code, name and CPF/CNPJ of SACADO, all or by status; counts the listed rows.
class DraweeStatusListing : public ListingReport
{
public:
    enum Status
    {
        NoStatus = -1,
        Active = 0,
        Inactive = 1,
        All = 2
    };
    DraweeStatusListing(Connection* connection, Query* parameters);

    Status status = NoStatus;
    int printedCount() const { return m_count; }

protected:
    void writeFilters() override;

private:
    int m_count = 0;
};

// Bills with their drawee's name, by type, entry and due date ranges and overdue state, with the
// sum of their amounts in integer cents.
class BillsListing : public ListingReport
{
public:
    enum Type
    {
        Cheque = 0,
        Duplicata = 1,
        PromissoryNote = 2,
        AllTypes = 3
    };
    struct Filters
    {
        Type type = AllTypes;
        QDate entryFrom, entryTo; // a range with one bound only is ignored
        QDate dueFrom, dueTo;
        bool overdueOnly = false;
        QDate today; // the "Vencidos" limit; invalid means the current date
    };
    BillsListing(Connection* connection, Query* parameters);

    Filters filters;
    // Every VALOR_TITULO must be a number: 'O valor "TEXTO" do título NÚMERO (código CÓDIGO) não é
    // um número.'
    void check() override;
    qint64 totalCents() const { return m_total; }

protected:
    void writeFilters() override;

private:
    qint64 m_total = 0;
};

} // namespace Reports
