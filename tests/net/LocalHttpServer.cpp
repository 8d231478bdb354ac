#include "net/LocalHttpServer.h"

#include <QList>
#include <QMutex>

#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

struct LocalHttpServer::Server
{
    struct Route
    {
        QByteArray prefix;
        int status = 404;
        QByteArray body;
    };

    int wake[2] = {-1, -1}; // written once on shutdown; stays readable, so it wakes every thread
    int listener = -1;
    quint16 port = 0;
    std::thread acceptor;
    std::vector<std::thread> handlers; // touched by the acceptor thread only, until it is joined
    mutable QMutex mutex;
    QList<Route> routes;
    QStringList requests;

    // Waits until fd is readable; false when the server is shutting down.
    bool waitReadable(int fd) const
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
            if (errno != EINTR)
                return false;
        }
        return !(fds[1].revents & POLLIN);
    }

    void acceptLoop()
    {
        while (waitReadable(listener)) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client >= 0)
                handlers.emplace_back([this, client] {
                    serve(client);
                    ::close(client);
                });
        }
    }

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

    void serve(int client)
    {
        QByteArray request;
        while (!request.contains("\r\n\r\n")) {
            if (!waitReadable(client))
                return;
            char chunk[1024];
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            request.append(chunk, n);
        }
        const Route answer = answerFor(request.left(request.indexOf("\r\n")).split(' ').value(1));
        if (answer.status == 0) {
            // Hold the connection until the client gives up or the server stops.
            char chunk[256];
            while (waitReadable(client) && ::recv(client, chunk, sizeof chunk, 0) > 0) {
            }
            return;
        }
        const QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) +
                                    (answer.status == 200 ? " OK" : " Scripted Error") +
                                    "\r\nContent-Type: application/json\r\nContent-Length: " +
                                    QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                                    answer.body;
        for (qsizetype sent = 0; sent < response.size();) {
            const ssize_t n =
                ::send(client, response.constData() + sent, size_t(response.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += n;
        }
        ::shutdown(client, SHUT_WR);
    }
};

LocalHttpServer::LocalHttpServer() : d(std::make_unique<Server>())
{
    if (::pipe(d->wake) != 0)
        return;
    d->listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (d->listener < 0 || ::bind(d->listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(d->listener, 32) != 0 ||
        ::getsockname(d->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    d->port = ntohs(address.sin_port);
    d->acceptor = std::thread([this] { d->acceptLoop(); });
}

LocalHttpServer::~LocalHttpServer()
{
    if (d->wake[1] >= 0)
        (void)!::write(d->wake[1], "x", 1);
    if (d->acceptor.joinable())
        d->acceptor.join();
    for (std::thread& handler : d->handlers)
        handler.join();
    for (int fd : {d->listener, d->wake[0], d->wake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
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
