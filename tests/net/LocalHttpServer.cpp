#include "net/LocalHttpServer.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>

// The server lives on a thread of its own with its own event loop, so a client that blocks the
// test's thread (a synchronous look-up) is answered as well as one on a worker thread.
struct LocalHttpServer::Server
{
    struct Route
    {
        QByteArray prefix;
        int status = 404;
        QByteArray body;
    };

    QThread thread;
    QTcpServer* listener = nullptr; // lives on thread
    quint16 port = 0;
    mutable QMutex mutex;
    QList<Route> routes;
    QStringList requests;

    Route answerFor(const QByteArray& target)
    {
        QMutexLocker lock(&mutex);
        requests.append(QString::fromLatin1(target));
        for (const Route& r : routes) {
            if (target.startsWith(r.prefix))
                return r;
        }
        return {};
    }

    void serve(QTcpSocket* client)
    {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, request] {
            if (request->contains("\r\n\r\n"))
                return; // answered or held already; anything more is ignored
            request->append(client->readAll());
            if (!request->contains("\r\n\r\n"))
                return;
            const Route answer = answerFor(request->left(request->indexOf("\r\n")).split(' ').value(1));
            if (answer.status == 0)
                return; // held until the client gives up or the server stops
            client->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                          (answer.status == 200 ? " OK" : " Scripted Error") +
                          "\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                          answer.body);
            client->disconnectFromHost();
        });
    }
};

LocalHttpServer::LocalHttpServer() : d(std::make_unique<Server>())
{
    QSemaphore started;
    d->thread.start();
    auto* listener = new QTcpServer;
    listener->moveToThread(&d->thread);
    QMetaObject::invokeMethod(
        listener,
        [this, listener, &started] {
            d->listener = listener;
            QObject::connect(listener, &QTcpServer::newConnection, listener, [this, listener] {
                while (QTcpSocket* client = listener->nextPendingConnection())
                    d->serve(client);
            });
            if (listener->listen(QHostAddress::LocalHost, 0))
                d->port = listener->serverPort();
            started.release();
        },
        Qt::QueuedConnection);
    started.acquire();
}

LocalHttpServer::~LocalHttpServer()
{
    // Closing the listener and its children (held connections included) on their own thread, then
    // stopping the loop, wakes every client still waiting.
    if (d->listener)
        QMetaObject::invokeMethod(
            d->listener, [this] { delete d->listener; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

bool LocalHttpServer::listening() const
{
    return d->port != 0;
}

QString LocalHttpServer::url(const QString& pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(pathAndQuery);
}

void LocalHttpServer::route(const QByteArray& prefix, int status, const QByteArray& body)
{
    QMutexLocker lock(&d->mutex);
    d->routes.append({prefix, status, body});
}

QStringList LocalHttpServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->requests;
}
