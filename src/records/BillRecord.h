#pragma once

#include "records/Record.h"

class DataModule;

// The rules of a bill (TITULO), the same for every source of bills.
namespace BillRecord {

// The CPF_CNPJ typed for the bill's drawee, as its edit is left: an empty number passes; one no
// drawee holds (whatever the drawee's status) is refused with "CPF ou CNPJ Não Cadastrado", then one
// with wrong check digits or length; both are warnings. Throws StoreError when the store cannot
// answer.
CheckResult checkDraweeNumber(Connection& connection, const QString& number);

// Every test a save runs, in order: an active drawee, the type, the number (a cheque's is its cheque
// number), the dates, a non-zero amount, then the cheque's or the duplicata's own fields. Throws
// StoreError when the store cannot answer and ConversionError for a stored amount that is no amount.
CheckResult check(Connection& connection, const Record& bill);

// Stores the pending row of bills (TITULO, in Insert or Edit state) when it passes check, with the
// code of its active drawee copied into COD_SACADO.
CheckResult save(Query& bills);

// Registers a new bill from outside a window: checks it, copies its drawee's code, draws its own
// code from the counter and inserts it. code, when given, receives the code drawn.
CheckResult add(DataModule& data, const Record& bill, QString* code = nullptr);

} // namespace BillRecord
