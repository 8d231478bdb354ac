/*
 * Checks and stores drawees (SACADO rows). check asks for a name and a number, then defers to
 * checkNumber. checkNumber also runs alone, when the number's edit is left. save runs check inside
 * the dataset's post callback, so the duplicate search and the write share one unit. add passes
 * the same check, with no completion step, to Records::insert.
 */
#include "records/DraweeRecord.h"

#include "store/DataModule.h"

#include "core/DocumentNumber.h"
#include "core/Text.h"
#include "store/Query.h"

namespace DraweeRecord {

namespace {

const QString kNumber = QStringLiteral("CPF_CNPJ");

} // namespace

CheckResult checkNumber(Connection& connection, const Record& drawee)
{
    const QString number = drawee.value(kNumber);
    // A number made only of punctuation counts as empty here and passes. check refuses it
    // separately.
    if (Text::stripPunctuation(number).isEmpty())
        return std::nullopt;

    const QString warning = DocumentNumber::warning(Text::stripPunctuation(number));
    if (!warning.isEmpty())
        return Refusal{warning, kNumber, Refusal::Kind::Warning};

    // Inactive drawees take part; deleted ones have no number left to match.
    Query sameNumber(&connection);
    sameNumber.addLine(QStringLiteral("SELECT * FROM SACADO"));
    sameNumber.addLine(QStringLiteral(" where CPF_CNPJ = :CPF_CNPJ"));
    // This excludes the drawee's own row, so re-saving a drawee whose number did not change does
    // not find itself.
    sameNumber.addLine(QStringLiteral("   and COD_SACADO <> :COD_SACADO"));
    sameNumber.setParam(kNumber, number);
    sameNumber.setParam(QStringLiteral("COD_SACADO"), drawee.value(QStringLiteral("COD_SACADO")));
    sameNumber.open();
    if (sameNumber.isEmpty())
        return std::nullopt;
    // With several other holders, only the first row returned is named in the message.
    sameNumber.first();
    return Refusal{QStringLiteral("Já Existe um Sacado registrado com este Cpf/Cnpj!\nNome: ") +
                       sameNumber.field(QStringLiteral("NOME_SACADO")).asString(),
                   kNumber};
}

CheckResult check(Connection& connection, const Record& drawee)
{
    if (drawee.value(QStringLiteral("NOME_SACADO")).isEmpty())
        return Refusal{QStringLiteral("Informe o Nome!"), QStringLiteral("NOME_SACADO")};
    // Stripping punctuation means a value such as "./-" is refused as no number.
    if (Text::stripPunctuation(drawee.value(kNumber)).isEmpty())
        return Refusal{QStringLiteral("Informe um CPF ou CNPJ!"), kNumber};
    return checkNumber(connection, drawee);
}

CheckResult save(Query& drawees)
{
    // Checked in the unit of the write: two clerks saving one number at once cannot both pass.
    CheckResult refused;
    drawees.post([&] {
        refused = check(*drawees.connection(), Records::currentRecord(drawees));
        // The callback answers true only when check returned no refusal.
        return !refused;
    });
    return refused;
}

CheckResult add(DataModule& data, const Record& drawee, QString* code)
{
    Connection& connection = data.connection;
    // The empty function means insert has nothing to complete before drawing the code.
    return Records::insert(
        data, QStringLiteral("SACADO"), drawee,
        [&connection](const Record& r) { return check(connection, r); }, {}, code);
}

} // namespace DraweeRecord
