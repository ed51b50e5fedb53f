#include "support/peers/ngircdserver.h"

#include "support/peers/freeport.h"
#include "support/peers/peerfiles.h"

#include <QDir>
#include <atomic>

namespace quillon::test {

namespace {

std::atomic<int> g_instances{0};

} // namespace

NgircdServer::NgircdServer() : NgircdServer(Options{}) {}

NgircdServer::NgircdServer(Options options)
    : m_options(std::move(options)), m_dir(QDir::tempPath() + QStringLiteral("/quillon-ngircd-XXXXXX")),
      m_process(QStringLiteral("ngircd"))
{
    if (m_options.serverName.isEmpty())
        m_options.serverName = QStringLiteral("irc%1.quillon.test").arg(++g_instances);
}

NgircdServer::~NgircdServer()
{
    stop();
}

QString NgircdServer::configPath() const
{
    return m_dir.filePath(QStringLiteral("ngircd.conf"));
}

bool NgircdServer::start(std::chrono::milliseconds timeout)
{
    m_error.clear();
    // Started as root, ngircd would switch to another user by itself; start it as one.
    if (!m_process.setUser(QString::fromLatin1(kPeerAccount))) {
        m_error =
            QStringLiteral("ngircd: the account %1 is missing; run scripts/install-deps").arg(kPeerAccount);
        return false;
    }
    if (!m_dir.isValid() || !OpenToPeers(m_dir.path()) ||
        !QDir(m_dir.path()).mkpath(QStringLiteral("conf.d")))
        return filesFailed();
    // A restart keeps the port, so clients can come back to the same server.
    if (m_port == 0) m_port = m_options.port;
    // A port picked here may be taken by someone else before ngircd binds it.
    const bool fixedPort = m_port != 0;
    const int attempts = fixedPort ? 1 : kPeerStartAttempts;
    // ngircd writes IPv6 addresses with a leading zero group ("0::1").
    const QString logged = m_options.listenAddress.startsWith(QLatin1String("::"))
                               ? QLatin1Char('0') + m_options.listenAddress
                               : m_options.listenAddress;
    const auto listening = [&](quint16 port) {
        return m_process.waitForLog(QRegularExpression(QStringLiteral("Now listening on \\[%1\\]:%2 ")
                                                           .arg(QRegularExpression::escape(logged))
                                                           .arg(port)),
                                    timeout, m_process.logSizeAtStart());
    };
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!fixedPort) m_port = FreePort(m_options.listenAddress);
        if (tlsWanted() && (!fixedPort || m_tlsPort == 0)) {
            // Bounded: FreePort hands out different ports in turn.
            for (int pick = 0; pick < kPeerStartAttempts && (m_tlsPort == 0 || m_tlsPort == m_port); ++pick)
                m_tlsPort = FreePort(m_options.listenAddress);
        }
        if (!WriteFile(configPath(), config())) return filesFailed();
        m_process.setConsoleFile(m_dir.filePath(QStringLiteral("ngircd-%1.log").arg(attempt)));
        if (!m_process.start(QStringLiteral("/usr/sbin/ngircd"),
                             {QStringLiteral("-n"), QStringLiteral("-f"), configPath()}))
            return false;
        if (listening(m_port) && (!tlsWanted() || listening(m_tlsPort))) return true;
        m_process.stop();
        if (!fixedPort) m_tlsPort = 0;
    }
    if (!fixedPort) m_port = 0;
    m_tlsPort = 0;
    return false;
}

bool NgircdServer::filesFailed()
{
    m_error = QStringLiteral("ngircd: cannot write its files in %1").arg(m_dir.path());
    return false;
}

void NgircdServer::stop()
{
    m_process.stop();
}

QByteArray NgircdServer::config() const
{
    QString text;
    text += QStringLiteral("[Global]\n");
    text += QStringLiteral("Name = %1\n").arg(m_options.serverName);
    text += QStringLiteral("Info = Quillon integration test server\n");
    text += QStringLiteral("AdminInfo1 = Quillon integration tests\n");
    text += QStringLiteral("AdminInfo2 = loopback only\n");
    text += QStringLiteral("AdminEMail = tests@quillon.invalid\n");
    text += QStringLiteral("Listen = %1\n").arg(m_options.listenAddress);
    text += QStringLiteral("Ports = %1\n").arg(m_port);
    text += QStringLiteral("MotdPhrase = %1\n").arg(m_options.motd);
    text += QStringLiteral("[Limits]\n");
    text += QStringLiteral("MaxConnections = 0\nMaxConnectionsIP = 0\nMaxJoins = 0\n");
    // No flood penalties: tests send bursts that a real server would slow down.
    text += QStringLiteral("MaxPenaltyTime = 0\n");
    text += QStringLiteral("MaxNickLength = %1\n").arg(m_options.maxNickLength);
    text += QStringLiteral("PingTimeout = %1\n").arg(m_options.pingTimeoutSeconds);
    text += QStringLiteral("PongTimeout = %1\n").arg(m_options.pongTimeoutSeconds);
    text += QStringLiteral("[Options]\n");
    text += QStringLiteral("DNS = no\nIdent = no\nPAM = no\nRequireAuthPing = no\n");
    // DCC offers are CTCP: they must reach the client as sent.
    text += QStringLiteral("ScrubCTCP = no\n");
    // The default include folder is /etc/ngircd/ngircd.conf.d; use an empty one of our own.
    text += QStringLiteral("IncludeDir = %1\n").arg(m_dir.filePath(QStringLiteral("conf.d")));
    if (tlsWanted()) {
        text += QStringLiteral("[SSL]\n");
        text += QStringLiteral("CertFile = %1\nKeyFile = %2\n").arg(m_options.tlsCertFile, m_options.tlsKeyFile);
        text += QStringLiteral("Ports = %1\n").arg(m_tlsPort);
    }
    return text.toUtf8();
}

} // namespace quillon::test
