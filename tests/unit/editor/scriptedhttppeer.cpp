/*
 * Runs a local TCP listener whose replies are scripted per request. Each accepted socket gets its
 * own buffer that collects bytes until a blank line ends the request head; then the first line is
 * recorded and handed, with the socket, to the script. listen() must succeed before url() gives a
 * usable port. Reply and Drip are helpers for scripts: Reply sends one complete response and
 * closes, and Drip feeds a chunk on a timer until the client goes or a byte cap is reached.
 */
#include "scriptedhttppeer.h"

#include <memory>

namespace quillon::veldtan::test {

ScriptedHttpPeer::ScriptedHttpPeer(Script script) : m_script(std::move(script))
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // The buffer is shared with the readyRead lambda so it lives as long as that
            // connection, and a request head split over several reads is joined before it is
            // parsed.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // One request per connection is all a script answers; more is kept waiting.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || buffer->isNull()) return;
                const QByteArray line = buffer->left(buffer->indexOf("\r\n"));
                buffer->remove(0, end + 4);
                m_requests.append(line);
                m_script(socket, line);
            });
        }
    });
}

bool ScriptedHttpPeer::listen()
{
    // Port 0 lets the system pick a free port, which serverPort() in url() then reports.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString ScriptedHttpPeer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void ScriptedHttpPeer::Reply(QTcpSocket* socket, const QByteArray& status, const QByteArray& headers,
                             const QByteArray& body)
{
    QByteArray reply = "HTTP/1.1 " + status + "\r\n" + headers;
    reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(reply);
    socket->write(body);
    socket->disconnectFromHost();
}

void ScriptedHttpPeer::Drip(QTcpSocket* socket, const QByteArray& chunk, int intervalMs, qint64 maxBytes)
{
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qint64>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, chunk, maxBytes, sent] {
        // Either condition ends the drip for good: the timer stops and the connection is cut, so a
        // client that reads too slowly never receives more than maxBytes.
        if (socket->state() != QAbstractSocket::ConnectedState || *sent >= maxBytes) {
            timer->stop();
            socket->abort();
            return;
        }
        // Keep the peer's own buffer small, so "endless" stays bounded here too.
        if (socket->bytesToWrite() > 4 * chunk.size()) return;
        socket->write(chunk);
        *sent += chunk.size();
    });
    timer->start(intervalMs);
}

} // namespace quillon::veldtan::test
