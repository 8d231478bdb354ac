#include "store/StoreCopy.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "core/WholeFile.h"
#include "store/Connection.h"
#include "store/ServerSettings.h"
#include "store/Statement.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char* const kTables[] = {"PARAMETROS", "SACADO", "TITULO", "REMESSA"};
// The values one statement binds: under SQLite's limit of 32 766 (since 3.32) and the server's 65 535.
constexpr int kBatchValues = 3600;

} // namespace

namespace StoreCopy {

Totals totals(Connection& store)
{
    Totals t;
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const char* name : kTables) {
        const QString table = QLatin1String(name);
        const QStringList columns = Connection::tableColumns(table);
        const qsizetype amount =
            table == QLatin1String("TITULO") ? columns.indexOf(QLatin1String("VALOR_TITULO")) : -1;
        Statement read(
            store,
            QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columns.join(QLatin1String(", ")), table));
        qint64 count = 0;
        while (read.step()) {
            ++count;
            // Each value with its length, NULL apart from an empty text: a text the target cut or
            // changed on the way gives another digest though counts and sums agree.
            for (int i = 0; i < columns.size(); ++i) {
                const QByteArrayView v = read.columnUtf8(i);
                const qint64 length = v.isNull() ? -1 : qint64(v.size());
                digest.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
                digest.addData(v);
            }
            if (amount < 0)
                continue;
            // Summed here, in cents, with the program's own reading of an amount: the same on both
            // engines.
            const QString v = read.columnText(int(amount));
            if (v.trimmed().isEmpty())
                continue;
            try {
                t.amountCents += Locale::parseAmount(v);
            } catch (const ConversionError&) {
                // An amount that does not convert is copied as it is and left out of the sum on both sides.
            }
        }
        t.rows.insert(table, count);
    }
    t.digest = digest.result();
    return t;
}

Totals copy(Connection& from, Connection& to)
{
    const Totals source = totals(from);
    Transaction unit(to);
    for (const char* table : {"SACADO", "TITULO", "REMESSA"})
        if (!to.scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(table))).isNull())
            throw AppError(
                QStringLiteral("O banco de destino %1 já tem dados; a cópia só é feita num banco vazio.")
                    .arg(to.path()));
    to.exec(QStringLiteral("DELETE FROM PARAMETROS"));
    for (const char* name : kTables) {
        const QString table = QLatin1String(name);
        const QStringList columns = Connection::tableColumns(table);
        const QString list = columns.join(QLatin1String(", "));
        // Rows go in batches of one statement each: on the server a statement is a round trip, and
        // one per row made a copy of 100 000 bills take most of a minute.
        const auto insert = [&](int rows) {
            const QString row = QLatin1Char('(') +
                                QStringList(columns.size(), QStringLiteral("?")).join(QLatin1String(", ")) +
                                QLatin1Char(')');
            return Statement(to, QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                     .arg(table, list, QStringList(rows, row).join(QLatin1String(", "))));
        };
        const int batchRows = kBatchValues / int(columns.size());
        Statement batch = insert(batchRows);
        QStringList pending;
        const auto flush = [&pending](Statement& write) {
            write.reset();
            for (int i = 0; i < pending.size(); ++i)
                write.bind(i + 1, pending.at(i));
            write.run();
            pending.clear();
        };
        Statement read(from, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(list, table));
        while (read.step()) {
            for (int i = 0; i < columns.size(); ++i)
                pending << read.columnText(i);
            if (pending.size() == batchRows * columns.size())
                flush(batch);
        }
        if (!pending.isEmpty()) {
            Statement rest = insert(int(pending.size() / columns.size()));
            flush(rest);
        }
    }
    const Totals copied = totals(to);
    if (!(copied == source)) {
        QString text =
            QStringLiteral("A cópia não confere com a origem e foi desfeita.\nOrigem:\n%1\nDestino:\n%2")
                .arg(describe(source), describe(copied));
        if (copied.rows == source.rows && copied.amountCents == source.amountCents)
            text += QStringLiteral("\nOs textos copiados não são iguais aos da origem.");
        throw AppError(text);
    }
    unit.commit();
    return copied;
}

Totals fileToServer(const QString& file, const ServerSettings& server, const PasswordSource& ask)
{
    if (!QFileInfo(file).isFile())
        throw AppError(QStringLiteral("O arquivo %1 não existe.").arg(QDir::toNativeSeparators(file)));
    // The file first: a damaged one is said before the server is reached.
    Connection fileStore;
    fileStore.open(file);
    Connection serverStore;
    serverStore.openServer(server, ask);
    return copy(fileStore, serverStore);
}

Totals serverToFile(const ServerSettings& server, const QString& file, const PasswordSource& ask)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    const auto exists = [&path] {
        return AppError(QStringLiteral("O arquivo %1 já existe.").arg(QDir::toNativeSeparators(path)));
    };
    // Said before the server is even reached: the copy never replaces a file.
    if (QFileInfo::exists(path))
        throw exists();
    Connection serverStore;
    serverStore.openServer(server, ask);
    const QString side = path + QStringLiteral(".copiando");
    QFile::remove(side);
    Connection::createStore(side);
    Totals copied;
    try {
        Connection fileStore;
        fileStore.open(side);
        copied = copy(serverStore, fileStore);
    } catch (...) {
        QFile::remove(side);
        throw;
    }
    // A file put there meanwhile is kept.
    if (!WholeFile::placeNew(side, path)) {
        QFile::remove(side);
        throw exists();
    }
    return copied;
}

QString describe(const Totals& totals)
{
    QString out;
    for (const char* table : kTables) {
        const qint64 n = totals.rows.value(QLatin1String(table));
        out += QStringLiteral("%1: %2 %3\n")
                   .arg(QLatin1String(table))
                   .arg(n)
                   .arg(n == 1 ? QLatin1String("linha") : QLatin1String("linhas"));
    }
    out += QStringLiteral("Soma dos valores dos títulos: %1").arg(Locale::displayAmount(totals.amountCents));
    return out;
}

} // namespace StoreCopy
