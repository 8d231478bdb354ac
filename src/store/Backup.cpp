/*
 * Keeps dated copies of the SQLite store in a Backup folder beside it, and checks, lists and
 * restores them. take copies the store into a hidden partial file through copyDatabase, runs check
 * on it, and only then puts it in place under the day's name; prune then deletes the copies
 * outside the kept set. prune, list and latestGoodCopy all read the folder through datedCopies,
 * which keeps only files whose names parse as a real day, sorted by date. restore checks the
 * chosen copy, keeps the current store file aside, and writes the copy in through the online
 * backup, falling back to replacing the whole file when the current store cannot be opened. Handle
 * wraps each SQLite connection so that it is closed even when a StoreError is thrown.
 */
#include "store/Backup.h"

#include "core/AppError.h"
#include "core/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <sqlite3.h>

namespace {

const QString kPrefix = QStringLiteral("Quelvaris-");

// A handle closed on every way out.
class Handle
{
public:
    Handle(const QString& path, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr);
        // When sqlite3_open_v2 fails, the message comes from the handle if one was allocated, else
        // from the result code alone; the half-open handle is closed before the throw, so the
        // destructor never sees it.
        if (rc != SQLITE_OK) {
            const QString why =
                m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw StoreError(why);
        }
        // A writer of the store (a generation) holds it for moments at a time: wait for it.
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~Handle() { sqlite3_close(m_db); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    sqlite3* get() const { return m_db; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    // Every row's first column, joined by new lines.
    QString text(const char* sql) const
    {
        // Throws StoreError when the statement fails to prepare or to step; a NULL first column
        // becomes an empty line.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw StoreError(error());
        QStringList rows;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // Finalized before rc is checked, so the statement is freed on the error path too.
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw StoreError(error());
        return rows.join(QLatin1Char('\n'));
    }

private:
    sqlite3* m_db = nullptr;
};

// Copies the database at from into to (created or overwritten) in one step of the online backup:
// the source is read in one read transaction, so the copy is the store as one commit left it.
void copyDatabase(const QString& from, const QString& to)
{
    Handle source(from, SQLITE_OPEN_READWRITE);
    Handle target(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A null backup object means init failed; the reason is recorded on the target handle.
    sqlite3_backup* b = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!b)
        throw StoreError(target.error());
    int rc;
    int waits = 0;
    // A step of -1 copies every page at once. BUSY or LOCKED sleeps 50 ms and retries, for at most
    // 400 rounds (about 20 s of sleeping on top of the busy timeout).
    do {
        rc = sqlite3_backup_step(b, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(50);
    } while ((rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 400);
    // Always finished so the backup object is released; afterwards the target's error code tells
    // whether the engine recorded a failure.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw StoreError(sqlite3_errcode(target.get()) != SQLITE_OK ? target.error()
                                                                    : QString::fromUtf8(sqlite3_errstr(rc)));
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

void removeWithSideFiles(const QString& path)
{
    // The database and its journal, WAL and shared-memory files; a missing one is simply not
    // removed.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

// The day of a dated copy's name; invalid for any other file.
QDate dateOfName(const QString& name)
{
    // Only an exact name matches; numbers such as a month of 13 give an invalid QDate, so that
    // file counts as undated.
    static const QRegularExpression dated(QStringLiteral("^Quelvaris-(\\d{4})-(\\d{2})-(\\d{2})\\.db$"));
    const QRegularExpressionMatch m = dated.match(name);
    return m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                        : QDate();
}

// The dated copies of the folder by day.
QMap<QDate, QString> datedCopies(const QString& backupFolder)
{
    QMap<QDate, QString> out;
    const QDir dir(backupFolder);
    // The filter also matches the files kept by restore (Quelvaris-antes-da-restauracao-...), but
    // dateOfName rejects them, so prune never deletes them.
    for (const QString& name : dir.entryList({kPrefix + QStringLiteral("*.db")}, QDir::Files)) {
        const QDate d = dateOfName(name);
        if (d.isValid())
            out.insert(d, dir.filePath(name));
    }
    return out;
}

} // namespace

namespace Backup {

QString folder(const QString& storePath)
{
    return QFileInfo(storePath).absoluteDir().filePath(QStringLiteral("Backup"));
}

QString dailyPath(const QString& storePath, const QDate& day)
{
    return QDir(folder(storePath))
        .filePath(kPrefix + day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".db"));
}

QString take(const QString& storePath, const QDate& day)
{
    const QString target = dailyPath(storePath, day);
    // The partial name starts with a dot and ends in .parcial, so datedCopies never lists it.
    const QString partial =
        QDir(folder(storePath))
            .filePath(QStringLiteral(".") + QFileInfo(target).fileName() + QStringLiteral(".parcial"));
    // Removes the partial copy and returns the AppError with the detail on its own line; each
    // caller throws it.
    const auto failed = [&](const QString& detail) {
        removeWithSideFiles(partial);
        return AppError(
            QStringLiteral("Não foi possível fazer a cópia de segurança do banco de dados %1 em %2. "
                           "O trabalho continua; verifique o espaço em disco e a pasta %2.\n%3")
                .arg(native(storePath), native(folder(storePath)), detail));
    };
    if (!QFileInfo(storePath).isFile())
        throw failed(QStringLiteral("o arquivo não existe"));
    if (!QDir().mkpath(folder(storePath)))
        throw failed(QStringLiteral("a pasta não pode ser criada"));
    // A partial file left by an earlier failed run is removed before copying into it.
    removeWithSideFiles(partial);
    try {
        copyDatabase(storePath, partial);
    } catch (const StoreError& e) {
        throw failed(e.message());
    }
    // A copy that does not pass the check never takes the place of one that did.
    const QString problem = check(partial, true);
    if (!problem.isEmpty())
        throw failed(problem);
    // The day's copy is replaced only here, after the new one passed the full check.
    if (!WholeFile::putInPlace(partial, target))
        throw failed(QStringLiteral("não foi possível dar o nome %1 à cópia").arg(native(target)));
    // The copy's day serves as today for pruning.
    prune(folder(storePath), day);
    return target;
}

void prune(const QString& backupFolder, const QDate& today)
{
    const QMap<QDate, QString> copies = datedCopies(backupFolder);
    QSet<QDate> keep;
    // The 7 newest days.
    auto it = copies.constEnd();
    // Walks back from the newest key, so the 7 latest days are kept (fewer when fewer copies
    // exist).
    while (it != copies.constBegin() && keep.size() < 7) {
        --it;
        keep.insert(it.key());
    }
    // The newest copy of each of the 12 months up to today's.
    const QDate firstMonth = QDate(today.year(), today.month(), 1).addMonths(-11);
    QMap<int, QDate> newestOfMonth;
    for (auto c = copies.constBegin(); c != copies.constEnd(); ++c) {
        if (c.key() >= firstMonth && c.key() <= today)
            newestOfMonth[c.key().year() * 12 + c.key().month()] = c.key();
    }
    for (const QDate& d : std::as_const(newestOfMonth))
        keep.insert(d);
    for (auto c = copies.constBegin(); c != copies.constEnd(); ++c)
        if (!keep.contains(c.key()))
            removeWithSideFiles(c.value());
}

QVector<Copy> list(const QString& storePath)
{
    QVector<Copy> out;
    const QMap<QDate, QString> copies = datedCopies(folder(storePath));
    // Walks from the end so the list comes out newest first.
    for (auto c = copies.constEnd(); c != copies.constBegin();) {
        --c;
        Copy copy;
        copy.path = c.value();
        copy.date = c.key();
        copy.bytes = QFileInfo(c.value()).size();
        // A copy that cannot be opened or lacks either table keeps the counts at -1.
        try {
            Handle h(c.value(), SQLITE_OPEN_READONLY);
            copy.drawees = h.text("SELECT count(*) FROM SACADO").toInt();
            copy.bills = h.text("SELECT count(*) FROM TITULO").toInt();
        } catch (const StoreError&) {
        }
        out << copy;
    }
    return out;
}

QString check(const QString& dbPath, bool full)
{
    if (!QFileInfo(dbPath).isFile())
        return QStringLiteral("o arquivo não existe");
    try {
        Handle h(dbPath, SQLITE_OPEN_READONLY);
        // A sound file answers exactly one row, "ok"; otherwise every problem line the check
        // reports is returned, joined by new lines.
        const QString answer = h.text(full ? "PRAGMA integrity_check" : "PRAGMA quick_check");
        if (answer != QLatin1String("ok"))
            return answer;
        // A sound SQLite file that is not a store of this program is no copy of one either.
        if (h.text(
                "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('SACADO', 'TITULO')") !=
            QLatin1String("2"))
            return QStringLiteral("o arquivo não tem as tabelas SACADO e TITULO");
        return {};
    } catch (const StoreError& e) {
        return e.message();
    }
}

QString latestGoodCopy(const QString& storePath)
{
    const QMap<QDate, QString> copies = datedCopies(folder(storePath));
    for (auto c = copies.constEnd(); c != copies.constBegin();) {
        --c;
        // Each candidate gets the full integrity check, from the newest down; the first one that
        // passes is answered.
        if (check(c.value(), true).isEmpty())
            return c.value();
    }
    return {};
}

QString restore(const QString& storePath, const QString& copyPath, const QDateTime& now)
{
    const QString problem = check(copyPath, true);
    if (!problem.isEmpty())
        throw AppError(
            QStringLiteral("A cópia %1 não pode ser restaurada: ela não é um banco de dados do Quelvaris "
                           "em bom estado. Escolha outra cópia.\n%2")
                .arg(native(copyPath), problem));
    // Stamped to the second and not in the dated pattern, so prune and list never touch it.
    const QString kept =
        QDir(folder(storePath))
            .filePath(QStringLiteral("Quelvaris-antes-da-restauracao-") +
                      now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".db"));
    const auto failed = [&](const QString& what, const QString& detail) {
        return AppError(QStringLiteral("Não foi possível restaurar a cópia %1: %2\n%3")
                            .arg(native(copyPath), what, detail));
    };
    if (!QDir().mkpath(folder(storePath)))
        throw failed(QStringLiteral("a pasta %1 não pode ser criada.").arg(native(folder(storePath))),
                     QString());
    if (QFileInfo(storePath).isFile()) {
        // The store as it is, damaged or not: the file itself, not what the engine can read of it.
        QFile::remove(kept);
        QFile current(storePath);
        // Failing here leaves the store untouched.
        if (!current.copy(kept))
            throw failed(
                QStringLiteral("o banco de dados atual não pôde ser guardado em %1; nada foi mudado.")
                    .arg(native(kept)),
                current.errorString());
        try {
            // Written through the online backup into the live store, with the current file already
            // kept aside.
            copyDatabase(copyPath, storePath);
            return kept;
        } catch (const StoreError&) {
            // A store the engine cannot open (not a database any more) gets the copy as a file.
        }
    }
    // Also reached when no store file exists yet; then nothing was kept and an empty path is
    // answered.
    const QString staged = storePath + QStringLiteral(".restaurando");
    removeWithSideFiles(staged);
    QFile copy(copyPath);
    if (!copy.copy(staged))
        throw failed(QStringLiteral("o arquivo não pôde ser copiado."), copy.errorString());
    // A leftover rollback journal is removed so that SQLite does not treat it as a hot journal of
    // the replaced file.
    QFile::remove(storePath + QStringLiteral("-journal"));
    if (!WholeFile::putInPlace(staged, storePath)) {
        QFile::remove(staged);
        throw failed(QStringLiteral("o banco de dados %1 não pôde ser substituído.").arg(native(storePath)),
                     QString());
    }
    return QFileInfo::exists(kept) ? kept : QString();
}

QString damagedText(const QString& storePath, const QString& detail)
{
    return QStringLiteral("O banco de dados %1 está danificado.\n%2").arg(native(storePath), detail);
}

} // namespace Backup
