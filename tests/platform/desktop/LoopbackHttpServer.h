#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace velmora::test {

// A tiny HTTP/1.1 server on 127.0.0.1 that answers every GET with one configured response.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT

public:
    enum class Behaviour {
        respond, // status line, headers and the body at once
        silent, // reads the request and never answers
        drip, // headers announcing a large body, then one byte every 50 ms, forever
    };
    struct Response
    {
        int status = 200;
        QByteArray body;
        Behaviour behaviour = Behaviour::respond;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer() override;

    void setResponse(Response response) { m_response = std::move(response); }
    // http://127.0.0.1:<port><path>
    QUrl url(const QString &path = QStringLiteral("/feed.json")) const;
    int requestCount() const { return m_requests; }
    // Stops listening and drops every connection; url() keeps naming the port, which now refuses.
    void close();

private:
    void accept();
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    quint16 m_port = 0;
    Response m_response;
    int m_requests = 0;
    QList<QPointer<QTcpSocket>> m_sockets;
    QTimer m_drip;
};

} // namespace velmora::test
