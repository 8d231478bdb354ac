#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Serves scripted answers over HTTP on 127.0.0.1 from a thread of its own, so that a client that
// blocks the test's thread and clients on worker threads are answered alike. The first route
// whose prefix starts the request target answers, 404 when none does; every request target is
// recorded in arrival order.
class LocalHttpServer
{
public:
    LocalHttpServer();
    ~LocalHttpServer(); // wakes and joins every thread, held connections included
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool listening() const;
    QString url(const QString& pathAndQuery) const;

    // Status 0 accepts the connection and never answers, until the client gives up.
    void route(const QByteArray& prefix, int status, const QByteArray& body = {});
    QStringList requests() const;

private:
    struct Server;
    std::unique_ptr<Server> d;
};
