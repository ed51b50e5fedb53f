#pragma once

#include "support/peers/peerprocess.h"

#include <QString>
#include <QTemporaryDir>
#include <chrono>

namespace quillon::test {

// A real SOCKS4/SOCKS5 proxy (dante's danted) on loopback that connects only
// to loopback addresses. User/password logins are checked by dante against the
// system's password file, so they use the account scripts/install-deps creates
// (DanteProxy::kUser with DanteProxy::kPassword). Its log shows every tunnel,
// with the user when one logged in, e.g.
//   pass(1): tcp/connect [: username%quillon-socks@127.0.0.1.40000 127.0.0.1.1080 -> 127.0.0.1.40001
//   127.0.0.1.6667
class DanteProxy
{
public:
    static constexpr const char* kUser = "quillon-socks";
    static constexpr const char* kPassword = "quillon-socks-test";

    enum class Auth {
        None,           // SOCKS4 and SOCKS5 without login
        Password,       // SOCKS5 with user/password only; SOCKS4 and SOCKS5 without login are refused
        NoneOrPassword, // user/password when the client offers it, else none
    };

    struct Options
    {
        quint16 port = 0; // 0: a free port
        Auth auth = Auth::NoneOrPassword;
    };

    DanteProxy();
    explicit DanteProxy(Options options);
    ~DanteProxy();

    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void stop();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    quint16 port() const { return m_port; }
    // True when the log shows a tunnel to host:port (made by `user`, when given).
    bool logShowsTunnelTo(const QString& host, quint16 port, const QString& user = {}) const;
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
