#pragma once

#include <QByteArray>
#include <QString>

#include "core/settings.h"
#include <chrono>

namespace quillon {

class BlockingSocket;

struct ProxyResult
{
    bool Ok = false;
    QString Error; // for the user and the logs: what went wrong, never the password
};

// Opens a tunnel through a proxy: given a socket already connected to the
// proxy, it asks the proxy to connect on to host:port and waits for its
// answer. When it succeeds the socket carries the tunnelled connection and
// nothing of it has been read. SOCKS4 needs an IPv4 target and falls back to
// SOCKS4a (the proxy resolves the name) for anything else; SOCKS5 logs in
// with user name and password (RFC 1929) when a user is given and takes IPv4,
// IPv6 or a name as the target; HTTP sends CONNECT with Basic authentication
// when a user is given and accepts any 2xx answer. Each answer of the proxy
// must come within the read time-out. Error texts never contain the password.
class ProxyConnector
{
public:
    enum class Type {
        Socks4,
        Socks5,
        Http,
    };

    static constexpr int kDefaultReadTimeoutMs = 30000;
    // An HTTP proxy's answer header longer than this is refused.
    static constexpr qsizetype kMaxHttpHeaderBytes = 16384;

    explicit ProxyConnector(BlockingSocket& socket);

    // The connector's type for the "firewalltype" setting.
    static Type TypeOf(FirewallType type);
    // The proxy's own address: literals and "localhost" as they are, names
    // through the system's resolver (the user's DNS list is for IRC
    // servers); "" when the name does not resolve.
    static QString ResolveProxyHost(const QString& host);

    void SetReadTimeout(int timeoutMs);

    ProxyResult Connect(Type type, const QString& host, quint16 port, const QString& user,
                        const QString& password);
    // userId goes into the request as SOCKS4 has no passwords.
    ProxyResult ConnectSocks4(const QString& host, quint16 port, const QString& userId);
    ProxyResult ConnectSocks5(const QString& host, quint16 port, const QString& user,
                              const QString& password);
    ProxyResult ConnectHttp(const QString& host, quint16 port, const QString& user, const QString& password);

private:
    using Deadline = std::chrono::steady_clock::time_point;

    Deadline NextDeadline() const;
    bool Send(const QByteArray& bytes, ProxyResult& result);
    // Exactly `count` bytes before the deadline; false with result.Error set.
    bool ReadExact(qsizetype count, Deadline deadline, QByteArray& bytes, ProxyResult& result);
    // The answer header up to and including its blank line, never more.
    bool ReadHttpHeader(QByteArray& header, ProxyResult& result);
    QString SocketFailure() const;

    BlockingSocket& m_socket;
    int m_readTimeoutMs = kDefaultReadTimeoutMs;
};

} // namespace quillon
