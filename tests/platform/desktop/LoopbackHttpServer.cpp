/*
 * A small HTTP server on the loopback address for tests of network code. Accepted sockets collect
 * their request until its headers are complete, and m_response then decides between a full reply,
 * silence and a body that trickles in. It works through signals, so its thread needs a running
 * event loop.
 */
#include "LoopbackHttpServer.h"

#include <QHostAddress>

namespace velmora::test {

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system pick a free one, so the number is known only after listening; the
    // copy keeps url() unchanged after close().
    m_server.listen(QHostAddress::LocalHost, 0);
    m_port = m_server.serverPort();
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
    m_drip.setInterval(50);
    connect(&m_drip, &QTimer::timeout, this, [this] {
        for (const QPointer<QTcpSocket> &socket : m_sockets) {
            // Closed sockets are deleted but stay in the list, where their QPointer reads as null.
            if (socket && socket->property("dripping").toBool())
                socket->write("x");
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    close();
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

void LoopbackHttpServer::close()
{
    m_drip.stop();
    m_server.close();
    for (const QPointer<QTcpSocket> &socket : m_sockets) {
        if (socket)
            socket->abort();
    }
    m_sockets.clear();
}

void LoopbackHttpServer::accept()
{
    // One newConnection signal may stand for several waiting clients, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_sockets << socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // A request can arrive in pieces; the "answered" mark stops later data from being
            // counted as another request.
            QByteArray request = socket->property("request").toByteArray() + socket->readAll();
            socket->setProperty("request", request);
            if (request.contains("\r\n\r\n") && !socket->property("answered").toBool()) {
                socket->setProperty("answered", true);
                ++m_requests;
                answer(socket);
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackHttpServer::answer(QTcpSocket *socket)
{
    switch (m_response.behaviour) {
    case Behaviour::silent:
        return;
    case Behaviour::drip:
        // At one byte every 50 ms, the promised 1000 bytes would take about 50 seconds.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n");
        socket->setProperty("dripping", true);
        m_drip.start();
        return;
    case Behaviour::respond:
        break;
    }
    const QByteArray head = "HTTP/1.1 " + QByteArray::number(m_response.status) + " Status\r\n"
        + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(m_response.body.size())
        + "\r\nConnection: close\r\n\r\n";
    socket->write(head + m_response.body);
    // Closes only after the pending bytes are written, unlike abort().
    socket->disconnectFromHost();
}

} // namespace velmora::test
