#pragma once

#include "records/Record.h"

class DataModule;

// The rules of a drawee (SACADO), the same for every source of drawees.
namespace DraweeRecord {

// The test of the CPF_CNPJ number alone, run when its edit is left and again on saving: an empty
// number passes (the save asks for one); a number with wrong check digits or length is refused with
// a warning; a number another drawee holds (active or inactive: a deleted one holds none) is refused
// with that drawee's name. Throws StoreError when the store cannot answer.
CheckResult checkNumber(Connection& connection, const Record& drawee);

// Every test a save runs, in order: the name, a number, then checkNumber.
CheckResult check(Connection& connection, const Record& drawee);

// Stores the pending row of drawees (SACADO, in Insert or Edit state) when it passes check.
CheckResult save(Query& drawees);

// Registers a new drawee from outside a window: checks it, draws its code from the counter and
// inserts it. code, when given, receives the code drawn.
CheckResult add(DataModule& data, const Record& drawee, QString* code = nullptr);

} // namespace DraweeRecord
