#pragma once

#include "support/peers/peerprocess.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <chrono>

namespace quillon::test {

// A real HTTP proxy (tinyproxy) on loopback, for CONNECT tunnels. With a user
// it demands Basic authentication (407 without credentials, 401 with wrong
// ones). Its log shows each CONNECT request and the connection it opened, e.g.
//   Request (file descriptor 5): CONNECT 127.0.0.1:6667 HTTP/1.1
//   Established connection to host "127.0.0.1" using file descriptor 6.
class TinyProxy
{
public:
    struct Options
    {
        quint16 port = 0;                                // 0: a free port
        QString user = QStringLiteral("quillon");        // empty: no authentication
        QString password = QStringLiteral("proxy-test"); // no spaces
        QList<quint16> connectPorts;                     // ports CONNECT may reach; empty: any port
    };

    TinyProxy();
    explicit TinyProxy(Options options);
    ~TinyProxy();

    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void stop();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    QString user() const { return m_options.user; }
    QString password() const { return m_options.password; }
    // True when the log shows a CONNECT to host:port that got its connection.
    bool logShowsTunnelTo(const QString& host, quint16 port) const;
    PeerProcess& process() { return m_process; }
    const PeerProcess& process() const { return m_process; }
    QString errorString() const { return m_error.isEmpty() ? m_process.errorString() : m_error; }

private:
    bool filesFailed();
    QByteArray config() const;

    Options m_options;
    QTemporaryDir m_dir;
    PeerProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace quillon::test
