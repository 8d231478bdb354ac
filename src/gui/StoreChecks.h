#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

class DataModule;
class QWidget;

// What the program does with the store once the main window shows, on a worker thread so that
// the window paints first: PRAGMA quick_check (a damaged store is said, naming the file, and the
// newest good copy is offered), then the day's backup when the day has none yet. A backup that
// fails warns once and the work goes on.
class StoreChecks : public QObject
{
    Q_OBJECT
public:
    StoreChecks(DataModule& data, QWidget* window);
    // Waits for the worker: a copy is never left half made by the program's own exit.
    ~StoreChecks() override;

    void start();
    // start() once the window has painted for the first time: the check and the copy never
    // delay what the user sees first.
    void startAfterFirstPaint();
    bool running() const { return m_worker && m_worker->isRunning(); }

    // A backup failure, shown once per run of the program however many backups fail.
    static void warnOnce(const QString& text, QWidget* parent);
    // As at a new start of the program: the next failure warns again.
    static void resetWarning();
    // The copy taken before an import or a copy of the store; a failure only warns (once).
    static void backupBeforeChange(const QString& storePath, QWidget* parent);

Q_SIGNALS:
    // After the worker's results were shown (and a restore run, when the user asked for it).
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const QString& damage, const QString& goodCopy, const QString& backupFailure);

    DataModule& m_data;
    QPointer<QWidget> m_window;
    QThread* m_worker = nullptr;
    bool m_waitingForPaint = false;
};
