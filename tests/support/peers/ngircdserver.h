#pragma once

#include "support/peers/peerprocess.h"

#include <QString>
#include <QTemporaryDir>
#include <chrono>

namespace quillon::test {

// A real IRC server (ngircd) on loopback with a private config: no flood
// penalties, no DNS/ident/PAM look-ups, CTCP passed through unchanged, nothing
// read from /etc/ngircd. Its console output is its log. Several may run at once;
// each gets its own server name. The first user to join a channel is its
// operator, so a test client that joins first can kick, set +k and so on.
class NgircdServer
{
public:
    struct Options
    {
        // Any 127/8 address works on Linux without setting it up first.
        QString listenAddress = QStringLiteral("127.0.0.1");
        quint16 port = 0;   // 0: a free port
        QString serverName; // empty: irc<N>.quillon.test, unique in this process
        // Seconds of silence before the server PINGs, and before it drops a
        // client that does not answer; ngircd raises values below 5 to 5.
        int pingTimeoutSeconds = 120;
        int pongTimeoutSeconds = 20;
        int maxNickLength = 30;
        QString motd = QStringLiteral("Quillon test server");
        // With both set, a second port speaks TLS with this certificate
        // (PEM files ngircd's user can read; see TestCertificates).
        QString tlsCertFile;
        QString tlsKeyFile;
    };

    NgircdServer();
    explicit NgircdServer(Options options);
    ~NgircdServer();

    // Starts it and waits until it listens. After stop(), start() again
    // brings it back on the same port.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void stop();

    QString host() const { return m_options.listenAddress; }
    quint16 port() const { return m_port; }
    // The TLS port; 0 without a certificate.
    quint16 tlsPort() const { return m_tlsPort; }
    QString serverName() const { return m_options.serverName; }
    QString configPath() const;
    PeerProcess& process() { return m_process; }
    const PeerProcess& process() const { return m_process; }
    QString errorString() const { return m_error.isEmpty() ? m_process.errorString() : m_error; }

private:
    bool filesFailed();
    QByteArray config() const;
    bool tlsWanted() const { return !m_options.tlsCertFile.isEmpty() && !m_options.tlsKeyFile.isEmpty(); }

    Options m_options;
    QTemporaryDir m_dir;
    PeerProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
    QString m_error;
};

} // namespace quillon::test
