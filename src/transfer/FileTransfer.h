#pragma once

#include "net/FtpClient.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// A file that could not be moved into Enviados; noSpace when the disk there is full.
class MoveError : public AppError
{
public:
    MoveError(const QString& message, bool noSpace) : AppError(message), m_noSpace(noSpace) {}
    bool noSpace() const { return m_noSpace; }

private:
    bool m_noSpace;
};

// The transfer of the files waiting in Pendentes, shared by the transfer window and the command
// line. Each file goes over a session of its own; a file the server holds whole under its final name
// moves into Enviados, any other stays in Pendentes for the next transfer. No widgets: run() blocks
// and calls the events on its own thread, so a window runs it on a worker thread. Callers hold the
// TransferLock while it runs, so two transfers never share the folders.
class FileTransfer
{
public:
    static inline const QString kTransferring = QStringLiteral("Transferindo Arquivo ");
    static inline const QString kSuccess = QStringLiteral("Tranferência realizada com sucesso");
    static inline const QString kWithFailures = QStringLiteral("Transferência concluída com falhas: ");
    static inline const QString kConnectionError = QStringLiteral("Ocorreu um erro na Conexão FTP!");
    static inline const QString kUploadError = QStringLiteral("Ocorreu um erro! no Envio do arquivo ");

    enum class Outcome
    {
        Sent,         // taken by the server and moved into Enviados
        SentNotMoved, // taken by the server, but still in Pendentes (the move failed)
        Failed,       // not taken: stays in Pendentes
    };

    struct Events
    {
        std::function<void(const QString& text)> status; // the window's status panel
        std::function<void(int index, int count, const QString& name)> fileStarted; // index from 0
        std::function<void(qint64 sent, qint64 total)> progress; // bytes of the whole transfer
        std::function<void(const QString& text)> message;        // a message the user must read (OK)
        std::function<void(const QString& text)> warning;        // a sent file that could not be moved
        std::function<void(const QString& name, Outcome outcome, const QString& detail)> fileDone;
    };

    struct Result
    {
        int listed = 0;            // files taken from Pendentes when the transfer started
        int sent = 0;              // taken by the server (moved or not)
        int left = 0;              // listed files still in Pendentes when it ended
        bool stopped = false;      // a connection or folder failure ended it before the last file
        bool loginRefused = false; // it stopped because the server refused the log-in (530)
        bool cancelled = false;    // the user stopped it
        // It stopped at a certificate or host key not trusted: what the server presented, and
        // what was accepted before ("" when nothing was).
        QString untrustedFingerprint;
        QString trustedBefore;
        QString trustSentence;  // what to tell the user about it
        bool connected = false; // a session got past the log-in (the server was trusted)
    };

    FileTransfer(const FtpClient& client, QString pendentesDir, QString enviadosDir);

    // The files to send, in listing order: plain files only. Hidden and system entries, sub-folders
    // and the side files of an export still being written are never offered.
    static QStringList pendingFiles(const QString& pendentesDir);

    // Moves the file into the folder without ever replacing a file there: a taken name becomes
    // "name (2).ext", "name (3).ext", … Returns the new path. Throws MoveError and leaves the file
    // where it was, and nothing in the folder, when it cannot be moved: across volumes the copy
    // goes under a side name that is removed on failure, and the search for a free name stops at
    // the first name that fails for a reason other than being taken.
    static QString moveInto(const QString& path, const QString& folder);

    // Set, the transfer stops within a second once it turns true; the file in flight stays.
    void setCancel(const std::atomic<bool>* cancel) { m_cancel = cancel; }

    // Sends the files of pendingFiles(), taken once now.
    Result run(const Events& events) const;
    // Sends the given names of Pendentes, in this order.
    Result run(const QStringList& names, const Events& events) const;

private:
    const FtpClient& m_client;
    QString m_pendentes;
    QString m_enviados;
    const std::atomic<bool>* m_cancel = nullptr;
};
