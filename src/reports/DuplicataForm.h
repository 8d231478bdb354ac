#pragma once

#include "reports/AmountInWords.h"
#include "reports/Report.h"

#include <QDate>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

class Query;
class DataModule;

// The duplicata form, a "DUPLICATA DE VENDA MERCANTIL" with the issuer, the bill, the drawee, the
// amount in words and the drawee's declaration: one form per duplicata (type "DP") of the bill
// list, in the list's order, two to an A4 page. Cheques and promissory notes get no form.
class DuplicataForm
{
public:
    // dm: the store and its PARAMETROS row; bills: the open bill list the forms are made of.
    // codes: only the bills with these COD_TITULO; every duplicata of the list when empty.
    DuplicataForm(DataModule* dm, const Query* bills, const QStringList& codes = {});
    ~DuplicataForm();
    DuplicataForm(const DuplicataForm&) = delete;
    DuplicataForm& operator=(const DuplicataForm&) = delete;

    Reports::Report& report() { return m_report; }
    // The number of forms the run prints.
    int formCount() const;

    // Throws AppError naming the first bill whose VENCIMENTO is not a date (or is empty), or whose
    // VALOR_TITULO is not a number, is negative or is beyond the amounts that can be written in
    // words: such a form cannot be completed.
    void check() const;
    // Starts a run: loads the logo. A logo file that exists but cannot be read leaves the logo box
    // empty; the answer then names the file and the loader's error (empty otherwise).
    QString prepare();

    // The drawee's declaration with the company name joined in, as every form of a run prints it.
    static QString declaration(const QString& company);
    // The sideways caption of the issuer's signature strip, drawn as a picture of the strip's size.
    static QImage signatureStrip();

    // The drawee of the form being printed; re-run for every form.
    std::unique_ptr<Query> draweeQuery;
    AmountInWords amountInWords;
    // The day printed as the issue date; today when not set (tests pin it).
    QDate issueDate;

private:
    class Rows;

    void build();
    void fillIssuer();
    bool fillDrawee(int row);

    DataModule* m_dm;
    std::unique_ptr<Rows> m_rows;
    Reports::Report m_report;
};
