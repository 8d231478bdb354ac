/*
 * Checks and stores bills (TITULO rows) whose drawee is a SACADO row matched by CPF_CNPJ. check
 * runs the field tests in a fixed order and returns the first refusal met. save runs that check
 * inside the dataset's post callback, so the check and the write share one unit. add hands the
 * same check to Records::insert, along with a completion step. That step is copyDraweeCode, which
 * fills COD_SACADO from activeDraweeCode, the lookup check also uses. checkDraweeNumber is
 * lighter: there a drawee of any status counts.
 */
#include "records/BillRecord.h"

#include "store/DataModule.h"

#include "core/DocumentNumber.h"
#include "core/Locale.h"
#include "store/Query.h"

namespace BillRecord {

namespace {

const QString kNumber = QStringLiteral("CPF_CNPJ");
const QString kCheque = QStringLiteral("CH");
const QString kDuplicata = QStringLiteral("DP");

// The code of the first active drawee holding number; no value when none does.
std::optional<QString> activeDraweeCode(Connection& connection, const QString& number)
{
    Query drawee(&connection);
    drawee.addLine(QStringLiteral("SELECT COD_SACADO FROM SACADO"));
    drawee.addLine(QStringLiteral(" WHERE CPF_CNPJ = :CPF_CNPJ AND STATUS = 'A'"));
    // Ordering by rowid makes "first" the same row on every call when several active drawees share
    // a number. That way check and copyDraweeCode settle on one drawee.
    drawee.addLine(QStringLiteral(" ORDER BY rowid"));
    drawee.setParam(kNumber, number);
    drawee.open();
    if (drawee.isEmpty())
        return std::nullopt;
    drawee.first();
    return drawee.field(QStringLiteral("COD_SACADO")).asString();
}

// The code of the bill's own drawee into its COD_SACADO, however the drawee was identified.
void copyDraweeCode(Connection& connection, Query& bill)
{
    const QString number = bill.field(kNumber).asString();
    // With no active drawee, COD_SACADO is set to an empty text. In save and add, check has
    // already refused such a bill in the same unit.
    bill.field(QStringLiteral("COD_SACADO"))
        .setValue(activeDraweeCode(connection, number).value_or(QString()));
}

Refusal missing(const char* message, const char* field)
{
    return Refusal{QString::fromUtf8(message), QLatin1String(field)};
}

} // namespace

CheckResult checkDraweeNumber(Connection& connection, const QString& number)
{
    // Records::exists does not filter on STATUS, so an inactive drawee passes here. An empty
    // number skips the lookup but still goes to DocumentNumber::warning.
    if (!number.isEmpty() && !Records::exists(connection, QStringLiteral("SACADO"), kNumber, number))
        return Refusal{QStringLiteral("CPF ou CNPJ Não Cadastrado"), kNumber, Refusal::Kind::Warning};
    const QString warning = DocumentNumber::warning(number);
    if (!warning.isEmpty())
        return Refusal{warning, kNumber, Refusal::Kind::Warning};
    return std::nullopt;
}

CheckResult check(Connection& connection, const Record& bill)
{
    auto text = [&bill](const char* column) { return bill.value(QLatin1String(column)); };

    const QString number = text("CPF_CNPJ");
    const QString type = text("TIPO_TITULO");
    // The drawee is tested first, so a bill lacking both drawee and type is refused for the
    // drawee. The number must also belong to an active drawee, not merely exist.
    if (number.isEmpty() || !activeDraweeCode(connection, number))
        return missing("Informe o Sacado!", "CPF_CNPJ");
    if (type.isEmpty())
        return missing("Informe o Tipo do Título!", "TIPO_TITULO");
    // A cheque may leave NUM_TITULO empty; its cheque number is asked for below instead.
    if (text("NUM_TITULO").isEmpty() && type != kCheque)
        return missing("Informe o nùmero do Título!", "NUM_TITULO");
    // A date that is incomplete or not a real day would stop every later search over its period.
    if (!Locale::isValidDate(text("DATA_ENTRADA")))
        return missing("Informe a Data de Entrada do Título!", "DATA_ENTRADA");
    if (!Locale::isValidDate(text("VENCIMENTO")))
        return missing("Informe o Vencimento do Título!", "VENCIMENTO");
    const QString amount = text("VALOR_TITULO");
    // Blank or spaces-only text is refused before parsing. Text that parses to zero, such as "0",
    // is refused as well.
    if (amount.trimmed().isEmpty() || Locale::parseAmount(amount) == 0)
        return missing("Informe o Valor do Título!", "VALOR_TITULO");
    if (type == kCheque) {
        // The rows are tested in this order, so with several fields empty the first one listed,
        // COMP, is named.
        const char* const chequeFields[][2] = {
            {"COMP", "Informe o COMP do Cheque!"},     {"BANCO", "Informe o Banco!"},
            {"AGENCIA", "Informe a Agência!"},         {"CONTA", "Informe a Conta!"},
            {"CHEQUE", "Informe o Número do Cheque!"}, {"C3", "Informe o C3 do Cheque!"}};
        for (const auto& [field, message] : chequeFields)
            if (text(field).isEmpty())
                return missing(message, field);
    }
    if (type == kDuplicata && text("NOTA_FISCAL").isEmpty())
        return missing("Informe a Nota Fiscal!", "NOTA_FISCAL");
    return std::nullopt;
}

CheckResult save(Query& bills)
{
    Connection& connection = *bills.connection();
    // Checked in the unit of the write: the drawee found active is the one the bill is stored with.
    CheckResult refused;
    // refused is assigned inside the callback and read once post returns. The callback answers
    // false on refusal and true only after COD_SACADO is filled.
    bills.post([&] {
        refused = check(connection, Records::currentRecord(bills));
        if (refused)
            return false;
        copyDraweeCode(connection, bills);
        return true;
    });
    return refused;
}

CheckResult add(DataModule& data, const Record& bill, QString* code)
{
    Connection& connection = data.connection;
    // Both lambdas hold connection by reference. They are used only during the Records::insert
    // call, while data is alive.
    const auto checkBill = [&connection](const Record& r) { return check(connection, r); };
    const auto completeBill = [&connection](Query& row) { copyDraweeCode(connection, row); };
    return Records::insert(data, QStringLiteral("TITULO"), bill, checkBill, completeBill, code);
}

} // namespace BillRecord
