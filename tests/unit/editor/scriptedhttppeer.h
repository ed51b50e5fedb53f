#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace quillon::veldtan::test {

// A web server played by the test, for what a real one will not do on demand:
// stall, drip, send without end, loop redirects. Each request's line is kept;
// the reply is up to the script, which gets the socket and the request line.
class ScriptedHttpPeer : public QObject
{
    Q_OBJECT
public:
    using Script = std::function<void(QTcpSocket* socket, const QByteArray& requestLine)>;

    explicit ScriptedHttpPeer(Script script);
    bool listen();
    QString url(const QString& path) const;
    const QList<QByteArray>& requestLines() const { return m_requests; }

    // Helpers for scripts.
    static void Reply(QTcpSocket* socket, const QByteArray& status, const QByteArray& headers, const QByteArray& body);
    // Sends `chunk` every `intervalMs` until the client goes or `maxBytes` were sent.
    static void Drip(QTcpSocket* socket, const QByteArray& chunk, int intervalMs, qint64 maxBytes);

private:
    QTcpServer m_server;
    Script m_script;
    QList<QByteArray> m_requests;
};

} // namespace quillon::veldtan::test
