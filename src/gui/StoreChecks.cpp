/*
 * Checks the local store file on a worker thread once the main window has first painted, and takes
 * the day's backup when the file is sound. The thread sends its findings back, queued, to report
 * on the GUI thread, which warns, offers to restore the latest good copy, and emits finished.
 * startAfterFirstPaint installs an application-wide filter, and eventFilter removes it and queues
 * start. g_warned is shared by every caller of warnOnce, so a backup failure is shown once until
 * resetWarning.
 */
#include "gui/StoreChecks.h"

#include "core/AppError.h"
#include "core/Locale.h"
#include "core/Paths.h"
#include "gui/Dialogs.h"
#include "gui/ErrorReport.h"
#include "store/Backup.h"
#include "store/DataModule.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace {
// Set by the first warnOnce; only resetWarning clears it.
bool g_warned = false;
}

StoreChecks::StoreChecks(DataModule& data, QWidget* window) : m_data(data), m_window(window)
{}

StoreChecks::~StoreChecks()
{
    // The thread's function captures this, so the thread is finished before it is deleted.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

void StoreChecks::start()
{
    const QString store = Paths::storeFile();
    // No store file: nothing to check or copy (opening has said why). A register on a database
    // server is the server's to check and back up (pg_dump, copiar-banco --para-arquivo).
    if (!QFileInfo(store).isFile() || running() || m_data.connection.isServer())
        return;
    delete m_worker;
    m_worker = QThread::create([this, store] {
        const QString damage = Backup::check(store, false);
        QString goodCopy;
        QString failure;
        if (!damage.isEmpty()) {
            // A damaged store is never copied over the good copies.
            goodCopy = Backup::latestGoodCopy(store);
        } else if (!QFileInfo::exists(Backup::dailyPath(store, QDate::currentDate()))) {
            try {
                Backup::take(store);
            } catch (const std::exception& e) {
                // The failure travels back as text, since an exception leaving the thread's
                // function would end the program.
                failure = errorText(e);
            }
        }
        // The strings are captured by value, because the thread's locals are gone when the queued
        // call runs on the GUI thread.
        QMetaObject::invokeMethod(
            this, [this, damage, goodCopy, failure] { report(damage, goodCopy, failure); },
            Qt::QueuedConnection);
    });
    // The idle class on Linux: the copy takes only the processor time the window leaves.
    m_worker->start(QThread::IdlePriority);
}

void StoreChecks::startAfterFirstPaint()
{
    if (!m_window) {
        start();
        return;
    }
    // Any widget's paint passes through the application-wide filter, so the window's first paint
    // is caught whichever child paints.
    m_waitingForPaint = true;
    qApp->installEventFilter(this);
}

bool StoreChecks::eventFilter(QObject* watched, QEvent* event)
{
    // The flag keeps a later paint from starting the check twice.
    if (m_waitingForPaint && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == m_window) {
        m_waitingForPaint = false;
        qApp->removeEventFilter(this);
        // Queued: the paint in progress finishes and reaches the screen first.
        QTimer::singleShot(0, this, &StoreChecks::start);
    }
    return QObject::eventFilter(watched, event);
}

void StoreChecks::report(const QString& damage, const QString& goodCopy, const QString& backupFailure)
{
    const QString store = Paths::storeFile();
    if (!backupFailure.isEmpty())
        warnOnce(backupFailure, m_window);
    if (!damage.isEmpty()) {
        const QString text = Backup::damagedText(store, damage);
        if (goodCopy.isEmpty()) {
            Dialogs::warning(QStringLiteral("Quelvaris"),
                             text + QStringLiteral("\nNão há cópia de segurança em bom estado em %1.")
                                        .arg(QDir::toNativeSeparators(Backup::folder(store))),
                             m_window);
        } else {
            // The date is read from the copy's base name, in yyyy-MM-dd form, from its eleventh
            // character on.
            const QString day = Locale::formatDate(QDate::fromString(
                QFileInfo(goodCopy).completeBaseName().mid(10), QStringLiteral("yyyy-MM-dd")));
            const QString question =
                text +
                QStringLiteral("\nA cópia de segurança mais recente em bom estado é a de %1 (%2). "
                               "Deseja restaurá-la agora? O banco de dados atual será guardado na pasta "
                               "Backup.")
                    .arg(day, QDir::toNativeSeparators(goodCopy));
            if (Dialogs::question(QStringLiteral("Quelvaris"), question, m_window)) {
                // The query and connection are closed before the file is replaced, then the store
                // is reopened. Any failure is reported, and finished still follows.
                ErrorReport::run([&] {
                    m_data.parameters->close();
                    m_data.connection.close();
                    const QString kept = Backup::restore(store, goodCopy);
                    m_data.openStore(store);
                    Dialogs::showMessage(
                        QStringLiteral(
                            "A cópia de %1 foi restaurada. O banco de dados danificado foi guardado em %2.")
                            .arg(day, QDir::toNativeSeparators(kept)),
                        m_window);
                });
            }
        }
    }
    Q_EMIT finished();
}

void StoreChecks::warnOnce(const QString& text, QWidget* parent)
{
    if (g_warned)
        return;
    g_warned = true;
    Dialogs::warning(QStringLiteral("Quelvaris"), text, parent);
}

void StoreChecks::resetWarning()
{
    g_warned = false;
}

void StoreChecks::backupBeforeChange(const QString& storePath, QWidget* parent)
{
    // With no file there is nothing to copy. A failed copy is only warned about, so the caller
    // goes on with its change.
    if (!QFileInfo(storePath).isFile())
        return;
    try {
        Backup::take(storePath);
    } catch (const std::exception& e) {
        warnOnce(errorText(e), parent);
    }
}
