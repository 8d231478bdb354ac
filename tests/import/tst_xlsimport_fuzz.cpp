// Damaged workbooks, made by mutating the fixtures at random: the import either brings every row
// the undamaged workbook holds or refuses with its message and leaves no store. Any other end (a
// crash, an exception of another kind, a sanitizer report) fails the run.
//
// The loop stops after QUELVARIS_FUZZ_SECONDS (20 by default) and draws from QUELVARIS_FUZZ_SEED
// (fixed by default, so a failure is found again); a failure names the fixture, the seed and the
// damage done.
#include "TestSupport.h"
#include "core/AppError.h"
#include "core/Paths.h"
#include "import/Biff8Workbook.h"
#include "import/CompoundFile.h"
#include "import/LittleEndian.h"
#include "import/XlsImport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The tables whose sheets the workbook names, and the column names in each one's first row. A
// damaged byte in a sheet's name or a column's name makes that sheet or column no table's, which
// the import takes as a table or a column the workbook does not have (as for a workbook made
// without it), and a row whose values were all in that column as an empty row: the one change of
// counts a damaged workbook may bring.
QString layout(const QString& path)
{
    Biff8::Workbook wb(path);
    QStringList out;
    for (const char* table : {"PARAMETROS", "SACADO", "TITULO", "REMESSA"}) {
        const int sheet = wb.findSheet(QLatin1String(table));
        if (sheet < 0)
            continue;
        QStringList names;
        for (const Biff8::Cell& c : wb.cells(sheet))
            if (c.row == 0 && c.type == Biff8::Cell::Text)
                names << wb.text(c.text).trimmed().toUpper();
        out << QLatin1String(table) + QLatin1Char(':') + names.join(QLatin1Char(','));
    }
    return out.join(QLatin1Char(';'));
}

QString counts(const XlsImportResult& r)
{
    return QStringLiteral("%1 parâmetros, %2 sacados, %3 títulos, %4 remessas")
        .arg(r.parametros)
        .arg(r.sacados)
        .arg(r.titulos)
        .arg(r.remessas);
}

// Where in the file the length field of each record of the workbook stream lies: the lies the
// import most has to catch. The stream's sectors are found in the file by their bytes; a field cut
// by a sector's end is left out.
QVector<qsizetype> recordLengthFields(const QByteArray& file)
{
    constexpr qsizetype kSector = 512;
    const QByteArray stream = CompoundFile::stream(file, QStringLiteral("Workbook"));
    QVector<qsizetype> sectorAt;
    for (qsizetype at = 0; at < stream.size(); at += kSector)
        sectorAt << file.indexOf(stream.mid(at, kSector));
    QVector<qsizetype> out;
    const auto* p = reinterpret_cast<const uchar*>(stream.constData());
    for (qsizetype pos = 0; pos + 4 <= stream.size(); pos += 4 + le16(p + pos + 2)) {
        const qsizetype field = pos + 2;
        const qsizetype base = sectorAt.at(field / kSector);
        if (base >= 0 && field % kSector != kSector - 1)
            out << base + field % kSector;
    }
    return out;
}

// One random damage, described for the failure message.
QByteArray mutate(const QByteArray& good, const QVector<qsizetype>& lengths, QRandomGenerator& rng,
                  QString& what)
{
    QByteArray bad = good;
    const auto pick = [&](qsizetype n) { return qsizetype(rng.bounded(quint32(n))); };
    switch (rng.bounded(6)) {
    case 0: { // a byte anywhere
        const qsizetype at = pick(bad.size());
        bad[at] = char(rng.bounded(256));
        what = QStringLiteral("byte %1 = %2").arg(at).arg(quint8(bad.at(at)));
        break;
    }
    case 1: { // a bit anywhere
        const qsizetype at = pick(bad.size());
        const int bit = int(rng.bounded(8));
        bad[at] = char(quint8(bad.at(at)) ^ (1u << bit));
        what = QStringLiteral("bit %1 of byte %2 flipped").arg(bit).arg(at);
        break;
    }
    case 2:
    case 3: { // a record that lies about its length, a little or a lot
        if (lengths.isEmpty())
            return mutate(good, lengths, rng, what);
        const qsizetype at = lengths.at(pick(lengths.size()));
        const auto* p = reinterpret_cast<const uchar*>(bad.constData());
        const int delta = rng.bounded(2) ? int(rng.bounded(1, 9)) : int(rng.bounded(1, 2049));
        const quint32 length = (le16(p + at) + quint32(rng.bounded(2) ? delta : -delta)) & 0xFFFF;
        bad[at] = char(length & 0xFF);
        bad[at + 1] = char(length >> 8);
        what = QStringLiteral("record length at %1 = %2").arg(at).arg(length);
        break;
    }
    case 4: { // a 32-bit field anywhere turned huge or small
        const qsizetype at = pick(bad.size() - 4);
        const quint32 v = rng.bounded(2) ? rng.generate() : rng.bounded(16);
        for (int i = 0; i < 4; ++i)
            bad[at + i] = char(v >> (8 * i));
        what = QStringLiteral("32 bits at %1 = %2").arg(at).arg(v);
        break;
    }
    default: { // a copy cut short
        const qsizetype size = 512 + pick(bad.size() - 512);
        bad.truncate(size);
        what = QStringLiteral("cut at %1 bytes").arg(size);
        break;
    }
    }
    return bad;
}

} // namespace

class TstXlsImportFuzz : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { TestSupport::initEnvironment(); }
    void bringsEveryRowOrRefuses();
};

void TstXlsImportFuzz::bringsEveryRowOrRefuses()
{
    const QStringList fixtures{
        QStringLiteral("xlsimport_legacy.xls"),          QStringLiteral("xlsimport_long_sst.xls"),
        QStringLiteral("xlsimport_typed.xls"),           QStringLiteral("xlsimport_mixed_string_forms.xls"),
        QStringLiteral("xlsimport_builtin_formats.xls"), QStringLiteral("xlsimport_empty_texts.xls"),
        QStringLiteral("xlsimport_remessa_only.xls"),
    };
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUELVARIS_FUZZ_SECONDS", &ok);
    const qint64 budget = (ok && seconds > 0 ? seconds : 20) * qint64(1000) / fixtures.size();
    const quint32 seed = qEnvironmentVariableIsSet("QUELVARIS_FUZZ_SEED")
                             ? quint32(qEnvironmentVariableIntValue("QUELVARIS_FUZZ_SEED"))
                             : 20240117u;
    qInfo("seed %u, %lld ms per workbook", seed, budget);

    TestSupport::Workspace ws;
    for (const QString& name : fixtures) {
        const QByteArray good = readAll(QStringLiteral(QUELVARIS_TEST_DATA "/") + name);
        QVERIFY2(!good.isEmpty(), qPrintable(name));
        QVERIFY(writeAll(Paths::workbookFile(), good));
        QFile::remove(Paths::storeFile());
        const QString expected = counts(XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile()));
        const QString tables = layout(Paths::workbookFile());
        const QVector<qsizetype> lengths = recordLengthFields(good);
        QVERIFY2(!lengths.isEmpty(), qPrintable(name));

        QRandomGenerator rng(seed);
        int tries = 0, refused = 0, renamed = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < budget) {
            QString what;
            const QByteArray bad = mutate(good, lengths, rng, what);
            ++tries;
            const QString where = QStringLiteral("%1, try %2 (%3)").arg(name).arg(tries).arg(what);
            QFile::remove(Paths::storeFile());
            QVERIFY(writeAll(Paths::workbookFile(), bad));
            try {
                const XlsImportResult r =
                    XlsImport::importWorkbook(Paths::workbookFile(), Paths::storeFile());
                if (counts(r) != expected && layout(Paths::workbookFile()) != tables)
                    ++renamed;
                else
                    QVERIFY2(counts(r) == expected, qPrintable(where + QStringLiteral(": ") + counts(r)));
            } catch (const AppError& e) {
                ++refused;
                QVERIFY2(!e.message().isEmpty(), qPrintable(where));
                QVERIFY2(!QFile::exists(Paths::storeFile()),
                         qPrintable(where + QStringLiteral(": ") + e.message()));
            } catch (const std::exception& e) {
                QFAIL(qPrintable(where + QStringLiteral(": ") + QString::fromLocal8Bit(e.what())));
            }
        }
        qInfo("%s: %d damaged copies, %d refused, %d with a sheet or column renamed", qPrintable(name), tries,
              refused, renamed);
        QVERIFY(tries > 0);
    }
    QCOMPARE(QDir(ws.workDir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("importando")),
             QStringList());
}

QTEST_GUILESS_MAIN(TstXlsImportFuzz)
#include "tst_xlsimport_fuzz.moc"
