/*
 * Turns a list of NF-e files into a plan and registers the ticked part of it. build reads every
 * source through NfeSources and NfeReader into entries marked Import, LeftOut or Cancellation.
 * With everything read, it leaves out cancelled, already imported and repeated keys and compares
 * each buyer with the drawee already stored. registerTicked writes drawees, bills and the
 * NFE_IMPORTADA and NFE_CANCELADA rows inside one transaction, so one refused NF-e leaves none
 * imported. columnCaptions, columns, resultText and draweeText show an entry as six text columns.
 */
#include "nfe/NfeImport.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Text.h"
#include "nfe/AccessKey.h"
#include "nfe/NfeReader.h"
#include "nfe/NfeSources.h"
#include "records/BillRecord.h"
#include "records/DraweeRecord.h"
#include "store/Connection.h"
#include "store/DataModule.h"
#include "store/Query.h"
#include "store/Statement.h"

#include <QHash>
#include <optional>

namespace NfeImport {

namespace {

// The drawee window's widths, and the caption each value is known by.
struct DraweeField
{
    // The SACADO column the value is stored under and looked up by, in both the invoice's values
    // and the stored record.
    const char* column;
    // Shown in the cut and difference lists.
    const char* caption;
    // The most characters kept; a longer value is cut and its caption noted.
    int width;
    // Whether the value is uppercased before the width check.
    bool upper;
};
// The same order drives filling and comparing; CPF_CNPJ is kept out of this table, so it is never
// cut or compared.
const DraweeField kDraweeFields[] = {
    {"NOME_SACADO", "Nome", 100, true},
    {"ENDERECO", "Endereço", 100, true},
    {"COMPLEMENTO", "Complemento", 255, true},
    {"BAIRRO", "Bairro", 80, true},
    {"CEP", "CEP", 8, false},
    {"CIDADE", "Cidade", 80, true},
    {"ESTADO", "UF", 2, true},
    {"FONE", "Fone", 11, false},
    {"EMAIL", "E-mail", 255, false},
};
// The bill window's widths of the number and the invoice.
constexpr int kBillNumberWidth = 15;

// QChar::isDigit also accepts non-ASCII decimal digits.
QString digitsOf(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

// The phone as the drawee window takes it: 10 digits (a landline) or 11 (a mobile), area code
// first; the country code some programs put in front is dropped. Empty when it is neither.
QString phoneOf(const QString& text)
{
    QString digits = digitsOf(text);
    // For example, "+55 (11) 91234-5678" gives 13 digits starting with 55 and becomes 11912345678;
    // an 11-digit number starting with 55 keeps all its digits.
    if ((digits.size() == 12 || digits.size() == 13) && digits.startsWith(QLatin1String("55")))
        digits = digits.mid(2);
    return digits.size() == 10 || digits.size() == 11 ? digits : QString();
}

void fillDrawee(Entry& e, const NfeReader::Buyer& b)
{
    // The house number follows the street after a comma, as in "RUA A, 120" once uppercased.
    QString street = b.street.trimmed();
    if (!b.number.trimmed().isEmpty())
        street += QStringLiteral(", ") + b.number.trimmed();
    const QString phone = phoneOf(b.phone);
    const QHash<QString, QString> values = {
        {QStringLiteral("NOME_SACADO"), b.name},
        {QStringLiteral("ENDERECO"), street},
        {QStringLiteral("COMPLEMENTO"), b.complement},
        {QStringLiteral("BAIRRO"), b.district},
        {QStringLiteral("CEP"), digitsOf(b.cep)},
        {QStringLiteral("CIDADE"), b.city},
        {QStringLiteral("ESTADO"), b.state},
        {QStringLiteral("FONE"), phone},
        {QStringLiteral("EMAIL"), b.email},
    };
    // The document number is uppercased but neither trimmed nor cut: it is the value drawees are
    // looked up by.
    e.drawee.insert(QStringLiteral("CPF_CNPJ"), b.document.toUpper());
    for (const DraweeField& f : kDraweeFields) {
        QString value = values.value(QLatin1String(f.column)).trimmed();
        if (f.upper)
            value = value.toUpper();
        // For example, a CEP given as 9 digits keeps 8 and puts "CEP" in e.cut.
        if (value.size() > f.width) {
            value.truncate(f.width);
            e.cut << QString::fromUtf8(f.caption);
        }
        e.drawee.insert(QLatin1String(f.column), value);
    }
    // A phone that phoneOf rejected is stored empty, so a note with the original text takes the
    // place of a caption.
    if (phone.isEmpty() && !b.phone.trimmed().isEmpty())
        e.cut << QStringLiteral("Fone %1 não tem 10 ou 11 dígitos").arg(b.phone.trimmed());
    // The name from the invoice after trimming, uppercasing and cutting; build puts the stored
    // name in its place when the drawee exists.
    e.draweeName = e.drawee.value(QStringLiteral("NOME_SACADO"));
}

void fillBills(Entry& e, const NfeReader::Invoice& invoice)
{
    for (const NfeReader::Instalment& i : invoice.instalments) {
        // Invoice "1234" and instalment "001" give "1234/001"; past 15 characters the end is cut,
        // and "Título" is listed once however many bills were cut.
        QString number = invoice.number + QLatin1Char('/') + i.number;
        if (number.size() > kBillNumberWidth) {
            number.truncate(kBillNumberWidth);
            if (!e.cut.contains(QStringLiteral("Título")))
                e.cut << QStringLiteral("Título");
        }
        e.bills.append({number, i.due, i.cents});
    }
    // The total shown is the instalments' sum. When the invoice says otherwise, the warning leaves
    // the entry unticked in build, and a negative invoice total is shown as 0.
    e.total = invoice.instalmentTotal;
    if (invoice.instalmentTotal != invoice.invoiceTotal)
        e.warning = QStringLiteral("as duplicatas somam %1 e a fatura, %2")
                        .arg(Locale::displayAmount(invoice.instalmentTotal),
                             Locale::displayAmount(qMax<qint64>(invoice.invoiceTotal, 0)));
}

// The invoice number a key holds, without its zeros.
QString numberOfKey(const QString& key)
{
    // The nine characters at offset 25 of the key: "000001234" gives "1234", and all zeros keep a
    // single "0".
    QString n = AccessKey::split(key).number;
    while (n.size() > 1 && n.startsWith(QLatin1Char('0')))
        n.remove(0, 1);
    return n.trimmed();
}

// A drawee of the store, by number.
struct StoredDrawee
{
    QString code;
    QString status;
    Record record;
};

// The drawee that holds number: an active one before an inactive one (deleted ones hold none).
std::optional<StoredDrawee> findDrawee(Connection& connection, const QString& number)
{
    Query q(&connection);
    q.addLine(QStringLiteral("SELECT * FROM SACADO"));
    q.addLine(QStringLiteral(" WHERE CPF_CNPJ = :CPF_CNPJ AND (STATUS = 'A' OR STATUS = 'I')"));
    // STATUS sorts 'A' before 'I', then the lowest code comes first, and only the first row is
    // taken.
    q.addLine(QStringLiteral(" ORDER BY STATUS, COD_SACADO"));
    q.setParam(QStringLiteral("CPF_CNPJ"), number);
    q.open();
    if (q.isEmpty())
        return std::nullopt;
    q.first();
    return StoredDrawee{q.field(QStringLiteral("COD_SACADO")).asString(),
                        q.field(QStringLiteral("STATUS")).asString(), Records::currentRecord(q)};
}

// The keys recorded before, asked through statements prepared once: thousands of NF-e are looked
// up one after the other.
class RecordedKeys
{
public:
    // Both statements are prepared here and reused for every key.
    explicit RecordedKeys(Connection& connection)
        : m_imported(connection, QStringLiteral("SELECT DATA_IMPORTACAO FROM NFE_IMPORTADA WHERE CHAVE = ?")),
          m_cancelled(connection, QStringLiteral("SELECT DATA_REGISTRO FROM NFE_CANCELADA WHERE CHAVE = ?"))
    {}
    // The day the key was imported or its cancellation seen; empty when it was not.
    QString importedOn(const QString& key) { return dayOf(m_imported, key); }
    QString cancelledOn(const QString& key) { return dayOf(m_cancelled, key); }

private:
    static QString dayOf(Statement& st, const QString& key)
    {
        // Resetting first clears the previous look-up, whether or not it found a row.
        st.reset(true);
        st.bind(1, key);
        if (!st.step())
            return {};
        const QString day = st.columnText(0);
        st.reset(true);
        // A recorded key with an empty date still yields "?", so the callers' isEmpty test sees it
        // as recorded.
        return day.isEmpty() ? QStringLiteral("?") : day;
    }
    Statement m_imported;
    Statement m_cancelled;
};

// Marks the entry as not imported and shows the reason after "Fora: "; the tick is cleared as
// well.
void leaveOut(Entry& e, const QString& reason)
{
    e.result = Entry::Result::LeftOut;
    e.reason = reason;
    e.ticked = false;
}

} // namespace

// Counts every Import entry, ticked or not.
int Plan::importable() const
{
    int n = 0;
    for (const Entry& e : entries)
        n += e.result == Entry::Result::Import;
    return n;
}

QString Plan::totals() const
{
    int invoices = 0, bills = 0, leftOut = 0;
    qint64 cents = 0;
    for (const Entry& e : entries) {
        if (e.result == Entry::Result::LeftOut)
            ++leftOut;
        // Left-out entries are counted whatever their tick; invoices, bills and the amount come
        // only from ticked Import entries, and cancellations count nowhere.
        if (e.result != Entry::Result::Import || !e.ticked)
            continue;
        ++invoices;
        bills += int(e.bills.size());
        cents += e.total;
    }
    return QStringLiteral("Total: %1 NF-e a importar, %2 títulos, R$ %3; %4 fora.")
        .arg(invoices)
        .arg(bills)
        .arg(Locale::displayAmount(cents))
        .arg(leftOut);
}

// IF NOT EXISTS makes repeated calls harmless; CHAVE as primary key keeps each key at most once in
// each table.
void ensureTables(Connection& connection)
{
    connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS NFE_IMPORTADA (CHAVE VARCHAR(44) NOT NULL "
                                   "PRIMARY KEY, DATA_IMPORTACAO VARCHAR(10), COD_SACADO INTEGER)"));
    connection.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS NFE_CANCELADA (CHAVE VARCHAR(44) NOT NULL "
                                   "PRIMARY KEY, DATA_REGISTRO VARCHAR(10))"));
}

Plan build(DataModule& data, const QStringList& paths)
{
    Connection& connection = data.connection;
    // The company's CNPJ without punctuation and uppercased, passed to NfeReader::read; without it
    // nothing is read, and AppError asks the user to fill it in.
    const QString company =
        Text::stripPunctuation(data.parameter(QStringLiteral("CNPJ_EMPRESA")).asString()).trimmed().toUpper();
    if (company.isEmpty())
        throw AppError(QStringLiteral("Informe o CNPJ da Empresa em Configurações!"));
    ensureTables(connection);

    Plan plan;
    // Called once per source item; an item carrying a reason is added with that reason, and
    // nothing else of it is read.
    NfeSources::read(paths, [&](const NfeSources::Item& item) {
        Entry e;
        e.source = item.name;
        if (!item.reason.isEmpty()) {
            e.reason = item.reason;
            plan.entries.append(e);
            return;
        }
        const NfeReader::Result r = NfeReader::read(item.bytes, company);
        e.key = r.key;
        switch (r.kind) {
        case NfeReader::Result::Kind::LeftOut:
            e.reason = r.reason;
            // A left-out file still shows its invoice number when its key is valid.
            if (AccessKey::isValid(r.key))
                e.invoiceNumber = numberOfKey(r.key);
            break;
        case NfeReader::Result::Kind::Cancellation:
            e.result = Entry::Result::Cancellation;
            e.invoiceNumber = numberOfKey(r.key);
            e.reason = QStringLiteral("Cancelamento da NF-e %1").arg(e.invoiceNumber);
            // Remembered so that the second pass leaves this NF-e out even when it came before its
            // cancellation.
            plan.cancelledKeys.insert(r.key);
            break;
        case NfeReader::Result::Kind::Invoice:
            e.result = Entry::Result::Import;
            e.invoiceNumber = r.invoice.number;
            fillDrawee(e, r.invoice.buyer);
            fillBills(e, r.invoice);
            break;
        }
        plan.entries.append(e);
    });

    // Once everything was read: a cancellation may come after its NF-e, in another file.
    RecordedKeys recorded(connection);
    // Maps a key to the source of the first entry that passed the checks, so repeats can name it.
    QHash<QString, QString> firstSource;
    // Maps a document number to its stored drawee or to none, so each number is queried once.
    QHash<QString, std::optional<StoredDrawee>> drawees;
    for (Entry& e : plan.entries) {
        if (e.result == Entry::Result::Cancellation) {
            const QString imported = recorded.importedOn(e.key);
            // A cancellation of an NF-e imported earlier only gets a note; its bills stay
            // registered.
            if (!imported.isEmpty())
                e.reason +=
                    QStringLiteral(", importada em %1: os títulos dela continuam cadastrados").arg(imported);
            continue;
        }
        if (e.result != Entry::Result::Import)
            continue;
        // The order of the checks decides the reason shown: cancelled before already imported
        // before repeated. Only an entry that passes all three becomes the first of its key.
        if (plan.cancelledKeys.contains(e.key) || !recorded.cancelledOn(e.key).isEmpty()) {
            leaveOut(e, QStringLiteral("NF-e cancelada"));
            continue;
        }
        const QString imported = recorded.importedOn(e.key);
        if (!imported.isEmpty()) {
            leaveOut(e, QStringLiteral("NF-e já importada em %1").arg(imported));
            continue;
        }
        if (firstSource.contains(e.key)) {
            leaveOut(e, QStringLiteral("NF-e repetida: a mesma de %1").arg(firstSource.value(e.key)));
            continue;
        }
        firstSource.insert(e.key, e.source);

        const QString number = e.drawee.value(QStringLiteral("CPF_CNPJ"));
        auto known = drawees.find(number);
        if (known == drawees.end())
            known = drawees.insert(number, findDrawee(connection, number));
        // A stored drawee sets the state: Existing when active, Reactivate when inactive.
        if (const std::optional<StoredDrawee>& stored = known.value()) {
            e.draweeState =
                stored->status == QLatin1String("A") ? DraweeState::Existing : DraweeState::Reactivate;
            e.draweeName = stored->record.value(QStringLiteral("NOME_SACADO")).trimmed();
            for (const DraweeField& f : kDraweeFields) {
                const QString fromInvoice = e.drawee.value(QLatin1String(f.column));
                const QString held = stored->record.value(QLatin1String(f.column)).trimmed();
                // Only non-empty invoice values unlike the stored, trimmed ones are listed, as in
                // "Bairro: CENTRO (NF-e: CENTRO NORTE)"; an empty stored value shows as "vazio".
                if (!fromInvoice.isEmpty() && fromInvoice != held)
                    e.differences << QStringLiteral("%1: %2 (NF-e: %3)")
                                         .arg(QString::fromUtf8(f.caption),
                                              held.isEmpty() ? QStringLiteral("vazio") : held, fromInvoice);
            }
        }
        // Entries with a warning or an inactive drawee start unticked and are imported only if the
        // user ticks them.
        e.ticked = e.warning.isEmpty() && e.draweeState != DraweeState::Reactivate;
    }
    return plan;
}

Record billRecord(const Entry& e, const Bill& bill, const QDate& today)
{
    // Each bill becomes a "DP" title with status "A", entered today, with the invoice number cut
    // to the bill window's width.
    return {{QStringLiteral("TIPO_TITULO"), QStringLiteral("DP")},
            {QStringLiteral("NUM_TITULO"), bill.number},
            {QStringLiteral("NOTA_FISCAL"), e.invoiceNumber.left(kBillNumberWidth)},
            {QStringLiteral("DATA_ENTRADA"), Locale::formatDate(today)},
            {QStringLiteral("VENCIMENTO"), Locale::formatDate(bill.due)},
            {QStringLiteral("VALOR_TITULO"), Locale::storedAmount(bill.cents)},
            {QStringLiteral("CPF_CNPJ"), e.drawee.value(QStringLiteral("CPF_CNPJ"))},
            {QStringLiteral("STATUS"), QStringLiteral("A")}};
}

QString Summary::text() const
{
    return QStringLiteral("Importadas %1 NF-e: %2 títulos, %3 sacados novos.")
        .arg(invoices)
        .arg(bills)
        .arg(newDrawees);
}

namespace {

// The active drawee's code for an entry, registering or reactivating it as the plan said.
QString registeredDrawee(DataModule& data, const Entry& e, Summary& summary)
{
    Connection& connection = data.connection;
    const QString number = e.drawee.value(QStringLiteral("CPF_CNPJ"));
    // The store is asked again here because the plan may be older than changes made since it was
    // built.
    const std::optional<StoredDrawee> stored = findDrawee(connection, number);
    if (!stored) {
        Record drawee = e.drawee;
        QString code;
        // A drawee not in the store is added from the invoice's values; add fills in its new code,
        // and a refusal aborts with its message.
        if (CheckResult refused = DraweeRecord::add(data, drawee, &code))
            throw AppError(refused->message);
        ++summary.newDrawees;
        return code;
    }
    if (stored->status == QLatin1String("A"))
        return stored->code;
    // A drawee inactive now but not marked for reactivation was inactivated after the list was
    // built.
    if (e.draweeState != DraweeState::Reactivate)
        throw AppError(QStringLiteral("O sacado %1 foi inativado depois da lista: liste os arquivos de novo.")
                           .arg(stored->record.value(QStringLiteral("NOME_SACADO")).trimmed()));
    Query drawee(&connection);
    drawee.setSql(QStringLiteral("SELECT * FROM SACADO WHERE COD_SACADO = :COD_SACADO"));
    drawee.setParam(QStringLiteral("COD_SACADO"), stored->code);
    drawee.open();
    drawee.first();
    drawee.edit();
    drawee.field(QStringLiteral("STATUS")).setValue(QStringLiteral("A"));
    // The row is reloaded by code and saved as active; on refusal the edit is cancelled before
    // throwing.
    if (CheckResult refused = DraweeRecord::save(drawee)) {
        drawee.cancel();
        throw AppError(refused->message);
    }
    return stored->code;
}

// Keeps the codes found in this run, so a drawee in several NF-e is registered or reactivated, and
// counted, only once.
QString draweeFor(DataModule& data, const Entry& e, Summary& summary, QHash<QString, QString>& active)
{
    const QString number = e.drawee.value(QStringLiteral("CPF_CNPJ"));
    // Inside the write lock a drawee found active or made active here stays so.
    if (const auto known = active.constFind(number); known != active.constEnd())
        return known.value();
    const QString code = registeredDrawee(data, e, summary);
    active.insert(number, code);
    return code;
}

} // namespace

Summary registerTicked(DataModule& data, const Plan& plan, const QDate& today)
{
    Connection& connection = data.connection;
    Summary summary;
    const QString day = Locale::formatDate(today);
    try {
        // The writes below are committed only at the end; any exception skips the commit.
        Transaction transaction(connection);
        ensureTables(connection);
        RecordedKeys recorded(connection);
        QHash<QString, QString> active; // drawee number -> code
        for (const Entry& e : plan.entries) {
            if (e.result != Entry::Result::Import || !e.ticked)
                continue;
            try {
                // Another program may have imported it since the list was made.
                const QString imported = recorded.importedOn(e.key);
                if (!imported.isEmpty())
                    throw AppError(QStringLiteral("NF-e já importada em %1").arg(imported));
                const QString code = draweeFor(data, e, summary, active);
                for (const Bill& bill : e.bills) {
                    // A refused bill aborts everything, naming the bill.
                    if (CheckResult refused = BillRecord::add(data, billRecord(e, bill, today)))
                        throw AppError(QStringLiteral("título %1: %2").arg(bill.number, refused->message));
                    ++summary.bills;
                }
                // Recording the key with the drawee's code makes later lists and runs see the NF-e
                // as imported.
                connection.exec(
                    QStringLiteral(
                        "INSERT INTO NFE_IMPORTADA (CHAVE, DATA_IMPORTACAO, COD_SACADO) VALUES (?, ?, ?)"),
                    {e.key, day, code});
                ++summary.invoices;
            } catch (const AppError& error) {
                // Every failure inside one NF-e is rethrown with its number and source, saying
                // that none was imported.
                throw AppError(QStringLiteral("NF-e %1 (%2): %3\nNenhuma NF-e foi importada.")
                                   .arg(e.invoiceNumber, e.source, error.message()));
            }
        }
        // Cancellations are recorded after the imports, skipping keys already recorded, since
        // CHAVE is the primary key.
        for (const QString& key : plan.cancelledKeys)
            if (recorded.cancelledOn(key).isEmpty())
                connection.exec(
                    QStringLiteral("INSERT INTO NFE_CANCELADA (CHAVE, DATA_REGISTRO) VALUES (?, ?)"),
                    {key, day});
        transaction.commit();
    } catch (...) {
        // The counters the rolled-back codes advanced went back with them: the shared row shows the
        // store again.
        if (data.parameters && data.parameters->isOpen() && !data.parameters->isEditing()) {
            // A failure while reloading is swallowed, so the original exception is the one
            // rethrown.
            try {
                data.parameters->close();
                data.parameters->open();
            } catch (...) {
            }
        }
        throw;
    }
    return summary;
}

QStringList columnCaptions()
{
    return {QStringLiteral("Arquivo"), QStringLiteral("Resultado"), QStringLiteral("NF-e"),
            QStringLiteral("Sacado"),  QStringLiteral("Títulos"),   QStringLiteral("Valor")};
}

QString resultText(const Entry& e)
{
    switch (e.result) {
    case Entry::Result::Import:
        // An Import with a warning shows it, and that it is imported only when ticked.
        return e.warning.isEmpty() ? QStringLiteral("Importar")
                                   : QStringLiteral("Importar só se marcada: ") + e.warning;
    case Entry::Result::LeftOut:
        return QStringLiteral("Fora: ") + e.reason;
    case Entry::Result::Cancellation:
        return e.reason;
    }
    return {};
}

QString draweeText(const Entry& e)
{
    if (e.result != Entry::Result::Import)
        return {};
    QString text;
    switch (e.draweeState) {
    case DraweeState::New:
        text = QStringLiteral("novo: %1 (%2)").arg(e.draweeName, e.drawee.value(QStringLiteral("CPF_CNPJ")));
        break;
    case DraweeState::Existing:
        text = QStringLiteral("cadastrado: ") + e.draweeName;
        break;
    case DraweeState::Reactivate:
        text = QStringLiteral("inativo, reativar: ") + e.draweeName;
        break;
    }
    // Cut captions and differences are appended to the drawee text, each group after its own
    // label.
    if (!e.cut.isEmpty())
        text += QStringLiteral("; cortado: ") + e.cut.join(QStringLiteral(", "));
    if (!e.differences.isEmpty())
        text += QStringLiteral("; difere da NF-e: ") + e.differences.join(QStringLiteral("; "));
    return text;
}

QStringList columns(const Entry& e)
{
    QStringList bills;
    for (const Bill& b : e.bills)
        bills << QStringLiteral("%1 %2 %3")
                     .arg(b.number, Locale::formatDate(b.due), Locale::displayAmount(b.cents));
    // Bills and total are shown only for Import entries, each bill as its number, due date and
    // amount.
    const bool importing = e.result == Entry::Result::Import;
    return {e.source,
            resultText(e),
            e.invoiceNumber,
            draweeText(e),
            importing ? bills.join(QStringLiteral("; ")) : QString(),
            importing ? Locale::displayAmount(e.total) : QString()};
}

} // namespace NfeImport
