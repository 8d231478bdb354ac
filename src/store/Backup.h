#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

// Copies of the SQLite store in a folder Backup beside it: one a day (Quelvaris-AAAA-MM-DD.db),
// taken with SQLite's online backup (a consistent store even while another connection writes:
// never half a remittance), checked with PRAGMA integrity_check before it replaces the day's
// copy, and kept for the last 7 days plus one a month for 12 months.
namespace Backup {

struct Copy
{
    QString path;
    QDate date;
    qint64 bytes = 0;
    int drawees = -1; // -1 when the copy cannot be read
    int bills = -1;
};

// <folder of the store>/Backup
QString folder(const QString& storePath);
// The day's copy: <folder>/Quelvaris-AAAA-MM-DD.db
QString dailyPath(const QString& storePath, const QDate& day);

// Copies the store into the day's copy (replacing an earlier one of the same day only once the new
// one is checked) and prunes the folder. Answers the copy's path. Throws AppError: "Não foi
// possível fazer a cópia de segurança ..." with the engine's text on its own line.
QString take(const QString& storePath, const QDate& day = QDate::currentDate());

// Deletes the dated copies that are neither among the 7 newest nor the newest of one of the 12
// months up to today's. Other files in the folder are left alone.
void prune(const QString& backupFolder, const QDate& today);

// The dated copies, newest first, with their size and counts of drawees and bills.
QVector<Copy> list(const QString& storePath);

// Empty when the file is a sound SQLite store (PRAGMA quick_check, or integrity_check when full),
// else what the check or the engine said.
QString check(const QString& dbPath, bool full);

// The newest dated copy that passes integrity_check; empty when there is none.
QString latestGoodCopy(const QString& storePath);

// Puts the copy's content into the store after checking it, keeping the current store first as
// <folder>/Quelvaris-antes-da-restauracao-AAAA-MM-DD-HHMMSS.db (answered). No connection of this
// program may be open on the store meanwhile. Throws AppError.
QString restore(const QString& storePath, const QString& copyPath,
                const QDateTime& now = QDateTime::currentDateTime());

// "O banco de dados FILE está danificado." and the check's text on its own line.
QString damagedText(const QString& storePath, const QString& detail);

} // namespace Backup
