// Several clerks at once on one store: four processes register drawees and bills, edit them and
// generate remittances for QUELVARIS_CLERKS_SECONDS (8), on the SQLite file of one PC or, in the
// server run, each from a folder of its own (a PC of its own) on one database. Afterwards nothing
// may have been handed out twice, lost or overwritten.
#include "TestSupport.h"
#include "core/Paths.h"
#include "remittance/RemittanceFixture.h"
#include "store/Connection.h"
#include "store/Query.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace RemittanceFixture;

namespace {

// Runs kClerks copies of the clerk program at once against one seeded store, then judges the store
// by what each clerk logged. prepareStore seeds five drawees, twelve bills and the matching
// counters. clerksAtOnceLoseNothing starts every process before waiting on any, so they overlap,
// and reads the logs with readLogs once all have exited. Only then does it open its own connection
// and run checkCodes, checkRemittances and the two checkEdits in that order, each wrapped in
// CHECKED so the first failing check ends the test. The logs are the only record of what each
// clerk believes it did, and every check compares that record with the rows actually stored.
constexpr int kClerks = 4;

// The clerks' log lines split by their first field. Every kind except error is kept under its
// name, so values("remessa") yields one field list per generated remittance. Error lines go to
// errors, already labelled with the clerk's number.
struct Logs
{
    QMultiHash<QString, QStringList> byKind; // kind -> fields after it
    // Also gets a note when a clerk's log cannot be opened, so a clerk that never started is
    // reported instead of adding nothing unnoticed.
    QStringList errors;
};

// The tokens of a text the clerks appended to, each once.
QStringList tokens(const QString& text, const QString& prefix)
{
    // Each clerk appends "ID.N;", so splitting the text after the shared prefix on ';' yields the
    // tokens, and the ';' is put back to match the marks as logged. SkipEmptyParts drops the empty
    // piece after the final ';'. Sorting lets checkEdits compare the lists as sets while a
    // duplicate still shows up. Example: prefix "NF" and stored "NF2.1;1.3;" give {"1.3;",
    // "2.1;"}. Text that is only the prefix gives an empty list.
    QStringList out = text.mid(prefix.size()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& t : out)
        t += QLatin1Char(';');
    out.sort();
    return out;
}

} // namespace

// Holds one test function. init makes a new Workspace and cleanup drops it, so the folders, store
// and logs of one run never reach another.
class TestClerks : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::Workspace> ws;

    // This value is the APP_DIR argument each clerk gets. In the server run, caixa1 to caixa4 each
    // get output folders of their own and a copy of Quelvaris.ini, so checkRemittances has to look
    // in every one of them for Pendentes.
    QString clerkDir(int i) const
    {
        // On the server each clerk is a PC with its own folders; on one file they share the PC's.
        return TestSupport::onServer() ? ws->appFile(QStringLiteral("caixa%1").arg(i)) : ws->appDir();
    }

    static int seconds()
    {
        // qEnvironmentVariableIntValue answers 0 for an unset or non-numeric variable, so those
        // cases, like zero or a negative value, fall back to 8 seconds. The same value also sets
        // the wait for the clerks to finish.
        const int s = qEnvironmentVariableIntValue("QUELVARIS_CLERKS_SECONDS");
        return s > 0 ? s : 8;
    }

    // Five drawees and twelve bills over three months, and the company's CNPJ.
    void prepareStore()
    {
        Connection c;
        TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
        Transaction t(c);
        company(c, "11222333000181");
        const QStringList cpfs{"12345678909", "52998224725", "11144477735", "39053344705", "98765432100"};
        // COMPLEMENTO starts empty. That is the prefix checkEdits expects for drawees, as "NF" in
        // NOTA_FISCAL is for bills.
        for (int i = 0; i < cpfs.size(); ++i)
            drawee(c, QString::number(i + 1), QStringLiteral("SACADO %1").arg(i + 1), cpfs.at(i),
                   {{"COMPLEMENTO", ""}});
        // (i - 1) % 3 + 1 cycles the entry months through 01, 02 and 03, the three months the
        // clerks' generate() searches. For example, bill 4 is dated 10/01/2024. i % 5 spreads the
        // bills over the drawees, so bill 5 goes to the first CPF. Each month therefore has bills
        // to remit from the first moment.
        for (int i = 1; i <= 12; ++i)
            bill(c, QString::number(i), QStringLiteral("INICIAL-%1").arg(i),
                 QStringLiteral("10/%1/2024").arg((i - 1) % 3 + 1, 2, 10, QLatin1Char('0')),
                 cpfs.at(i % cpfs.size()), {{"NOTA_FISCAL", "NF"}});
        // The counters start at the seeded codes, 5 and 12, so new codes follow on from them.
        // checkCodes expects each counter to end at the seeded count plus the number of codes
        // logged.
        c.exec("UPDATE PARAMETROS SET COD_SACADO = '5', COD_TITULO = '12'");
        t.commit();
    }

    // Reads caixa1.log to caixa4.log from the working folder, where each clerk appended its lines.
    // Fields are split on tabs as the clerk's write() joins them. write() also turns newlines into
    // spaces, so one outcome is always one line. The empty piece after the final newline is
    // skipped.
    Logs readLogs()
    {
        Logs logs;
        for (int i = 1; i <= kClerks; ++i) {
            QFile f(ws->workFile(QStringLiteral("caixa%1.log").arg(i)));
            if (!f.open(QIODevice::ReadOnly)) {
                logs.errors << QStringLiteral("clerk %1 wrote no log").arg(i);
                continue;
            }
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (line.isEmpty())
                    continue;
                QStringList fields = QString::fromUtf8(line).split(QLatin1Char('\t'));
                const QString kind = fields.takeFirst();
                if (kind == QLatin1String("error"))
                    logs.errors << QStringLiteral("clerk %1: %2").arg(i).arg(fields.join(' '));
                else
                    logs.byKind.insert(kind, fields);
            }
        }
        return logs;
    }

    // Every remittance a clerk generated is one number, given once, whose file holds exactly the
    // bills marked with it, as the store holds them; no other file and nothing staged is left.
    void checkRemittances(Connection& c, const Logs& logs)
    {
        // Each row element of a standard file, and its name='value' attributes. Only NUM_TITULO
        // and NOTA_FISCAL are taken from them, to compare with the store.
        static const QRegularExpression rowRe(QStringLiteral("<z:row ([^>]*)/>"));
        static const QRegularExpression attrRe(QStringLiteral("(\\w+)='([^']*)'"));
        QStringList numbers;
        QSet<QString> files;
        QHash<QString, QString> fileOfBill;
        for (const QStringList& r : logs.byKind.values("remessa")) {
            // A remessa line holds NUMBER, BILLS and FILE, as the clerk writes them.
            QCOMPARE(r.size(), 3);
            const QString number = r.at(0), path = r.at(2);
            QVERIFY2(!numbers.contains(number), qPrintable("remittance number given twice: " + number));
            numbers << number;
            // Kept as absolute paths, so they can be matched at the end against the files found in
            // each clerk's Pendentes folder.
            files.insert(QFileInfo(path).absoluteFilePath());
            const QByteArray xml = readAll(path);
            // The file must end with its closing tags. A file cut short, or one that was never
            // written, stops here.
            QVERIFY2(xml.endsWith("</rs:data>\r\n</xml>"), qPrintable("incomplete or missing file " + path));
            QStringList inFile;
            for (auto it = rowRe.globalMatch(QString::fromUtf8(xml)); it.hasNext();) {
                const QString attrs = it.next().captured(1);
                QString num, nota;
                for (auto a = attrRe.globalMatch(attrs); a.hasNext();) {
                    const auto m = a.next();
                    if (m.captured(1) == QLatin1String("NUM_TITULO"))
                        num = m.captured(2);
                    else if (m.captured(1) == QLatin1String("NOTA_FISCAL"))
                        nota = m.captured(2);
                }
                // A bill listed in two files would have been sent twice.
                QVERIFY2(
                    !fileOfBill.contains(num),
                    qPrintable(QStringLiteral("bill %1 in %2 and %3").arg(num, fileOfBill.value(num), path)));
                fileOfBill.insert(num, path);
                // The note travels with the bill number, so a save that changed NOTA_FISCAL on one
                // side only, the file or the store, makes the pair differ.
                inFile << num + QLatin1Char('=') + nota;
            }
            // The bill count the clerk reported must equal the number of rows actually written.
            QCOMPARE(QString::number(inFile.size()), r.at(1));
            // The store as the file has it: a save after the generation would show here.
            const QStringList marked =
                column(c, "SELECT NUM_TITULO || '=' || NOTA_FISCAL FROM TITULO WHERE REMESSA = '" + number +
                              "' AND STATUS = 'E' ORDER BY rowid");
            // Compared as ordered lists, so the file must list its bills in rowid order. A bill
            // that is marked but not written, or written but not marked, fails here.
            QCOMPARE(inFile, marked);
        }
        // Sorted by value rather than text, so "10" comes after "9". The numbers must then run
        // 1..n exactly.
        std::sort(numbers.begin(), numbers.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QStringList expected;
        for (int n = 1; n <= numbers.size(); ++n)
            expected << QString::number(n);
        // No number was spent without a file, none skipped.
        QCOMPARE(numbers, expected);
        // The remittance counter is compared as text with the highest number given. With numbers
        // 1..3 it must read "3", and with no remittance it must be empty.
        QCOMPARE(sequencialNow(c), numbers.isEmpty() ? QString() : numbers.last());
        // Every number found on a bill must be one a clerk logged, and every logged number must
        // mark at least one bill.
        QStringList used = column(c, "SELECT DISTINCT REMESSA FROM TITULO WHERE REMESSA IS NOT NULL");
        std::sort(used.begin(), used.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        QCOMPARE(used, numbers);
        // Status E and a remittance number must go together. A bill sent without a number, or
        // numbered but still active, is counted here.
        QCOMPARE(c.scalar("SELECT count(*) FROM TITULO WHERE (STATUS = 'E') <> (REMESSA IS NOT NULL)"),
                 QString("0"));
        // Every name filesIn lists under each clerk's Pendentes must be a logged file. When all
        // clerks share one folder, that folder is simply checked four times.
        for (int i = 1; i <= kClerks; ++i) {
            const QString dir = QDir(clerkDir(i)).filePath("Pendentes");
            for (const QString& name : filesIn(dir))
                QVERIFY2(files.contains(QDir(dir).absoluteFilePath(name)),
                         qPrintable("file no clerk wrote: " + name));
        }
    }

    // Codes come from the counters once each; drawees' numbers are never registered twice.
    void checkCodes(Connection& c, const Logs& logs)
    {
        // Done twice: for drawees against SACADO and for bills against TITULO. No code may appear
        // twice in the table or be logged twice. Each logged code must be stored with the CPF or
        // bill number the clerk gave it. The row count and the counter in PARAMETROS must both
        // equal the seeded rows plus the codes logged, so no code was lost or handed out without a
        // row.
        for (const auto& [kindName, tableName] :
             {std::pair{"drawee", "SACADO"}, std::pair{"bill", "TITULO"}}) {
            const QString kind = QLatin1String(kindName), table = QLatin1String(tableName);
            const QString codeColumn = QStringLiteral("COD_%1").arg(table);
            QCOMPARE(column(c, QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 HAVING count(*) > 1")
                                   .arg(codeColumn, table)),
                     QStringList());
            QSet<QString> logged;
            for (const QStringList& r : logs.byKind.values(kind)) {
                QVERIFY2(!logged.contains(r.at(0)),
                         qPrintable(QStringLiteral("%1 code given twice: %2").arg(kind, r.at(0))));
                logged.insert(r.at(0));
                // The lookup is by code. For a logged bill the second field is its NUM_TITULO, and
                // for a logged drawee its CPF.
                const QString stored =
                    c.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                                 .arg(kind == QLatin1String("bill") ? QStringLiteral("NUM_TITULO")
                                                                    : QStringLiteral("CPF_CNPJ"),
                                      table, codeColumn),
                             {r.at(0)});
                QCOMPARE(stored, r.at(1));
            }
            // The rows prepareStore seeded: 12 bills and 5 drawees.
            const int before = kind == QLatin1String("bill") ? 12 : 5;
            QCOMPARE(c.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(),
                     before + logged.size());
            QCOMPARE(c.scalar(QStringLiteral("SELECT %1 FROM PARAMETROS").arg(codeColumn)).toInt(),
                     before + logged.size());
        }
        // Clerks often pick the same new CPF in the same quarter second. Each non-empty CPF may
        // still appear only once, so every duplicate must have ended as drawee-refused.
        QCOMPARE(
            column(c,
                   "SELECT CPF_CNPJ FROM SACADO WHERE CPF_CNPJ <> '' GROUP BY CPF_CNPJ HAVING count(*) > 1"),
            QStringList());
    }

    // Each row holds the tokens of the saves that were accepted, each once: none was overwritten by
    // a clerk who had read the row before it, and none that was refused got in.
    void checkEdits(Connection& c, const Logs& logs, const char* kind, const char* table, const char* column,
                    const QString& prefix)
    {
        // Groups the accepted marks by row code. A row no one edited gets an empty list, so its
        // column must hold the seeded prefix and nothing else.
        QHash<QString, QStringList> accepted;
        for (const QStringList& r : logs.byKind.values(QStringLiteral("edit-") + QLatin1String(kind)))
            accepted[r.at(0)] << r.at(1);
        Query q(&c);
        q.setSql(
            QStringLiteral("SELECT COD_%1, %2 FROM %1").arg(QLatin1String(table), QLatin1String(column)));
        q.open();
        // Every row of the table is checked, including rows the clerks added. Those start with the
        // same prefix, because the clerk writes "NF" and an empty COMPLEMENTO too.
        for (int r = 0; r < q.recordCount(); ++r) {
            const QString code = q.value(r, 0);
            QStringList expected = accepted.value(code);
            expected.sort();
            const QString stored = q.value(r, 1);
            // Checked first because tokens() cuts off the prefix by its length alone.
            QCOMPARE(stored.left(prefix.size()), prefix);
            // A save lost to another clerk's older read fails here as a missing token. The mark of
            // a refused save that still got in fails as an extra one.
            QCOMPARE(tokens(stored, prefix), expected);
        }
    }

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void init() { ws = std::make_unique<TestSupport::Workspace>(); }
    void cleanup() { ws.reset(); }

    void clerksAtOnceLoseNothing()
    {
        prepareStore();
        std::vector<std::unique_ptr<QProcess>> clerks;
        for (int i = 1; i <= kClerks; ++i) {
            const QString dir = clerkDir(i);
            // Each clerk needs its own output folders, including Pendentes, where its files are
            // written.
            QDir().mkpath(dir);
            makeOutputFolders(dir);
            // In the server run, each clerk folder gets the ini so the clerk reaches the
            // workspace's database. When the clerk folder is the application folder itself, the
            // ini is already there.
            if (TestSupport::onServer() && dir != ws->appDir())
                QVERIFY(QFile::copy(Paths::iniFile(), QDir(dir).filePath("Quelvaris.ini")));
            auto p = std::make_unique<QProcess>();
            // Every clerk runs in the working folder, because the clerk's main opens Quelvaris.db
            // from its current folder.
            p->setWorkingDirectory(ws->workDir());
            // The clerks' output goes straight to the test's own output and is not held unread in
            // a buffer.
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QStringLiteral(QUELVARIS_CLERK), {QString::number(i), QString::number(seconds()), dir,
                                                       ws->workFile(QStringLiteral("caixa%1.log").arg(i))});
            QVERIFY(p->waitForStarted());
            clerks.push_back(std::move(p));
        }
        for (auto& p : clerks) {
            // Allows the run length plus 90 seconds for the last action and for startup. A clerk
            // still running after that fails the test.
            QVERIFY(p->waitForFinished((seconds() + 90) * 1000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            // Only 0 is accepted. The clerk's main returns 2 for bad arguments or a log it cannot
            // open, and 3 when opening or recovering the store throws.
            QCOMPARE(p->exitCode(), 0);
        }
        const Logs logs = readLogs();
        // Error lines include bills or edits refused by their records' rules and any store error
        // other than a conflicting edit. Any one of them fails the run.
        QVERIFY2(logs.errors.isEmpty(), qPrintable(logs.errors.join('\n')));
        qInfo("%lld drawees, %lld bills, %lld remittances, %lld bill and %lld drawee saves, %lld saves "
              "refused, "
              "%lld duplicate numbers refused",
              qint64(logs.byKind.count("drawee")), qint64(logs.byKind.count("bill")),
              qint64(logs.byKind.count("remessa")), qint64(logs.byKind.count("edit-bill")),
              qint64(logs.byKind.count("edit-drawee")), qint64(logs.byKind.count("edit-refused")),
              qint64(logs.byKind.count("drawee-refused")));
        // Each kind of work happened, or the checks below would prove little.
        for (const char* kind : {"drawee", "bill", "remessa", "edit-bill", "edit-drawee"})
            QVERIFY2(logs.byKind.contains(kind), kind);

        // Opened only after every clerk has exited, so the checks see the final store.
        Connection c;
        TestSupport::openStore(c, ws->workFile("Quelvaris.db"));
        CHECKED(checkCodes(c, logs));
        CHECKED(checkRemittances(c, logs));
        // Bills start with NOTA_FISCAL "NF" and drawees with an empty COMPLEMENTO, both in
        // prepareStore and in the records the clerks add.
        CHECKED(checkEdits(c, logs, "bill", "TITULO", "NOTA_FISCAL", "NF"));
        CHECKED(checkEdits(c, logs, "drawee", "SACADO", "COMPLEMENTO", ""));
    }
};

QTEST_GUILESS_MAIN(TestClerks)
#include "tst_clerks.moc"
