#pragma once

#include "records/Record.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;
class DataModule;

// The import of authorised NF-e files as drawees and duplicatas: first a plan of what each file
// would register (nothing written), then the registration of the chosen NF-e through the rules of
// a drawee and a bill, in one transaction.
namespace NfeImport {

// What happens to the buyer of an NF-e.
enum class DraweeState
{
    New,        // no drawee has the number: registered from the NF-e
    Existing,   // an active drawee: kept as it is
    Reactivate, // an inactive drawee: made active again
};

// One duplicata of an NF-e to import: its TITULO row is made when it is registered, so that a list
// of thousands of NF-e holds only these.
struct Bill
{
    QString number; // "nNF/nDup", in the bill window's width
    QDate due;
    qint64 cents = 0;
};

// One file (or .zip member) of the plan.
struct Entry
{
    enum class Result
    {
        Import,       // an NF-e that may be registered
        LeftOut,      // reason says why not
        Cancellation, // a cancellation event, which leaves its NF-e out
    };
    QString source;
    Result result = Result::LeftOut;
    QString reason;  // LeftOut: why; Cancellation: what it cancels
    QString warning; // Import: the instalments do not add up to the invoice
    QString key;
    QString invoiceNumber;

    DraweeState draweeState = DraweeState::New;
    QString draweeName;      // the drawee as registered (existing) or to be registered
    Record drawee;           // the drawee as the NF-e gives it, in the drawee window's widths
    QStringList cut;         // captions of the drawee's values cut to their field's width
    QStringList differences; // an existing drawee's values that differ from the NF-e
    QList<Bill> bills;
    qint64 total = 0; // cents

    // Importable entries start ticked unless they need a look: instalments that do not add up, or a
    // drawee to reactivate.
    bool ticked = false;
};

struct Plan
{
    QList<Entry> entries;
    QSet<QString> cancelledKeys; // of the cancellation events given

    int importable() const;
    // "Total: 3 NF-e a importar, 5 títulos, R$ 1.234,50; 2 fora." over the ticked entries.
    QString totals() const;
};

// Creates the import's own tables when missing: NFE_IMPORTADA (the key of each NF-e imported, the
// day and its drawee's code) and NFE_CANCELADA (the keys of the cancellations seen).
void ensureTables(Connection& connection);

// Reads what paths name and plans each file against the store. Throws AppError when the company's
// CNPJ is not configured (every NF-e would be another company's) and StoreError when the store
// cannot answer.
Plan build(DataModule& data, const QStringList& paths);

struct Summary
{
    int invoices = 0, bills = 0, newDrawees = 0;
    // "Importadas N NF-e: M títulos, K sacados novos."
    QString text() const;
};

// The TITULO row of a bill of entry, as the bill window stores a typed duplicata, entered on today.
Record billRecord(const Entry& entry, const Bill& bill, const QDate& today);

// Registers the ticked Import entries of plan, all or none, in one immediate transaction (the write
// lock a remittance generation takes), with today as the bills' entry date; records the keys of the
// plan's cancellations too. Throws AppError with the reason when any NF-e cannot be registered (the
// store then holds none of them).
Summary registerTicked(DataModule& data, const Plan& plan, const QDate& today = QDate::currentDate());

// The columns of an entry as the window and the command line show them: Arquivo, Resultado, NF-e,
// Sacado, Títulos, Valor.
QStringList columns(const Entry& entry);
QStringList columnCaptions();
// The result column alone ("Importar", "Importar com aviso: ...", "Fora: ...").
QString resultText(const Entry& entry);
// "novo: NOME (número)", "cadastrado: NOME", "reativar: NOME", with the cut and differing fields.
QString draweeText(const Entry& entry);

} // namespace NfeImport
