// One clerk of an office, for tst_clerks: for a given time it registers drawees and bills through
// their records' rules, edits bills and drawees the way a window does (read, type, save), and
// generates remittances, writing one line per outcome to its log. Several run at once on one store.
//
//   quelvaris_clerk ID SECONDS APP_DIR LOG
//
// Log lines (fields separated by tabs):
//   drawee CODE CPF | drawee-refused MESSAGE | bill CODE NUM_TITULO
//   edit-bill CODE TOKEN | edit-drawee CODE TOKEN | edit-refused TABLE CODE
//   remessa NUMBER BILLS FILE | error TEXT
#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "records/BillRecord.h"
#include "records/DraweeRecord.h"
#include "remittance/Remittance.h"
#include "store/DataModule.h"
#include "store/Query.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

namespace {

// The CPFs every clerk draws new drawees from: three new ones every quarter of a second, so that
// clerks often register the same new number at the same moment and the duplicate check is put to
// the test.
QString poolCpf(int i)
{
    QString digits = QStringLiteral("%1").arg(100000000 + i * 7919, 9, 10, QLatin1Char('0')).right(9);
    for (int len = 9; len <= 10; ++len) {
        int sum = 0;
        for (int k = 0; k < len; ++k)
            sum += digits.at(k).digitValue() * (len + 1 - k);
        const int rest = sum % 11;
        digits += QString::number(rest < 2 ? 0 : 11 - rest);
    }
    return digits;
}

class Clerk
{
public:
    Clerk(int id, QFile& log) : m_id(id), m_log(log), m_random(quint32(id) * 7717u + 13u) {}

    void run(DataModule& data, int seconds)
    {
        m_clock.start();
        const QDeadlineTimer deadline(qint64(seconds) * 1000);
        while (!deadline.hasExpired()) {
            const int pick = int(m_random.bounded(100));
            try {
                if (pick < 12)
                    addDrawee(data);
                else if (pick < 50)
                    addBill(data);
                else if (pick < 70)
                    editBill(data);
                else if (pick < 80)
                    editDrawee(data);
                else
                    generate(data);
            } catch (const AppError& e) {
                write({QStringLiteral("error"), e.message()});
            }
        }
    }

private:
    void write(const QStringList& fields)
    {
        QString line = fields.join(QLatin1Char('\t'));
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_log.write(line.toUtf8() + '\n');
        m_log.flush();
    }
    QString token() { return QStringLiteral("%1.%2;").arg(m_id).arg(++m_tokens); }

    void addDrawee(DataModule& data)
    {
        const QString cpf = poolCpf(int(m_clock.elapsed() / 250) * 3 + int(m_random.bounded(3)));
        const Record drawee{{QStringLiteral("NOME_SACADO"), QStringLiteral("SACADO DO CAIXA %1").arg(m_id)},
                            {QStringLiteral("CPF_CNPJ"), cpf},
                            {QStringLiteral("COMPLEMENTO"), QString()}};
        QString code;
        if (const CheckResult refused = DraweeRecord::add(data, drawee, &code))
            write({QStringLiteral("drawee-refused"), refused->message});
        else
            write({QStringLiteral("drawee"), code, cpf});
    }

    // An active drawee, among the first ones or any.
    QString someDraweeNumber(Connection& c)
    {
        Query q(&c);
        q.setSql(QStringLiteral("SELECT CPF_CNPJ FROM SACADO WHERE STATUS = 'A' ORDER BY rowid"));
        q.open();
        if (q.isEmpty())
            return {};
        return q.value(int(m_random.bounded(q.recordCount())), 0);
    }

    void addBill(DataModule& data)
    {
        const QString cpf = someDraweeNumber(data.connection);
        const QString num = QStringLiteral("C%1-%2").arg(m_id).arg(++m_bills);
        const int month = int(m_random.bounded(3)) + 1;
        const Record bill{
            {QStringLiteral("NUM_TITULO"), num},
            {QStringLiteral("TIPO_TITULO"), QStringLiteral("DP")},
            {QStringLiteral("NOTA_FISCAL"), QStringLiteral("NF")},
            {QStringLiteral("DATA_ENTRADA"), QStringLiteral("%1/%2/2024")
                                                 .arg(m_random.bounded(28) + 1, 2, 10, QLatin1Char('0'))
                                                 .arg(month, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("VENCIMENTO"), QStringLiteral("30/06/2024")},
            {QStringLiteral("VALOR_TITULO"),
             QStringLiteral("%1,%2").arg(m_random.bounded(1000) + 1).arg(m_random.bounded(90) + 10)},
            {QStringLiteral("CPF_CNPJ"), cpf}};
        QString code;
        if (const CheckResult refused = BillRecord::add(data, bill, &code))
            write({QStringLiteral("error"), QStringLiteral("bill refused: ") + refused->message});
        else
            write({QStringLiteral("bill"), code, num});
    }

    // Reads one of the first rows of table, appends a token of its own to column after a pause (a
    // clerk typing) and saves it: clerks on the same rows meet each other's changes.
    template <typename Save>
    void editRow(DataModule& data, const QString& table, const QString& column, const QString& where,
                 const Save& save)
    {
        const QString codeColumn = QStringLiteral("COD_") + table;
        Query hot(&data.connection);
        hot.setSql(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY rowid LIMIT 4")
                       .arg(codeColumn, table, where));
        hot.open();
        if (hot.isEmpty())
            return;
        const QString code = hot.value(int(m_random.bounded(hot.recordCount())), 0);
        Query row(&data.connection);
        row.setSql(QStringLiteral("SELECT * FROM %1 WHERE %2 = :CODE AND %3").arg(table, codeColumn, where));
        row.setParam(QStringLiteral("CODE"), code);
        row.open();
        if (row.isEmpty())
            return;
        row.edit();
        const QString mark = token();
        row.field(column).setValue(row.field(column).asString() + mark);
        QThread::msleep(m_random.bounded(20));
        try {
            if (const CheckResult refused = save(row)) {
                write({QStringLiteral("error"), QStringLiteral("edit refused: ") + refused->message});
                return;
            }
        } catch (const StoreError& e) {
            if (e.message() != Query::changedByAnotherUser())
                throw;
            write({QStringLiteral("edit-refused"), table, code});
            return;
        }
        write({QStringLiteral("edit-") +
                   (table == QLatin1String("TITULO") ? QStringLiteral("bill") : QStringLiteral("drawee")),
               code, mark});
    }

    void editBill(DataModule& data)
    {
        editRow(data, QStringLiteral("TITULO"), QStringLiteral("NOTA_FISCAL"), QStringLiteral("STATUS = 'A'"),
                [](Query& q) { return BillRecord::save(q); });
    }

    void editDrawee(DataModule& data)
    {
        editRow(data, QStringLiteral("SACADO"), QStringLiteral("COMPLEMENTO"), QStringLiteral("STATUS = 'A'"),
                [](Query& q) { return DraweeRecord::save(q); });
    }

    void generate(DataModule& data)
    {
        Remittance remittance(&data.connection);
        const int month = int(m_random.bounded(3)) + 1;
        SearchCriteria criteria;
        criteria.first = QDate(2024, month, 1);
        criteria.last = QDate(2024, month, 28);
        QVector<qint64> ids;
        remittance.searchIds(criteria, ids);
        if (ids.isEmpty())
            return;
        const GenerationResult r = remittance.generateBills(ids, RemittanceModel::Padrao);
        if (r.number.isEmpty())
            return;
        write({QStringLiteral("remessa"), r.number, QString::number(r.billsMarked), r.filePath});
    }

    int m_id;
    QFile& m_log;
    QRandomGenerator m_random;
    QElapsedTimer m_clock;
    int m_tokens = 0;
    int m_bills = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        qCritical("usage: quelvaris_clerk ID SECONDS APP_DIR LOG");
        return 2;
    }
    Locale::installDefault();
    Paths::setAppDir(args.at(3));
    QFile log(args.at(4));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return 2;
    try {
        DataModule data;
        data.openStore(QDir::current().absoluteFilePath(QStringLiteral("Quelvaris.db")));
        Remittance::recoverStagedFiles(&data.connection);
        Clerk(args.at(1).toInt(), log).run(data, args.at(2).toInt());
    } catch (const AppError& e) {
        log.write("error\t" + e.message().toUtf8() + '\n');
        return 3;
    }
    return 0;
}
