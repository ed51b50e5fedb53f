#include "support/peers/dnsmasqserver.h"

#include "support/peers/freeport.h"
#include "support/peers/peerfiles.h"

#include <QDir>

namespace quillon::test {

DnsmasqServer::DnsmasqServer(Options options)
    : m_options(std::move(options)), m_dir(QDir::tempPath() + QStringLiteral("/quillon-dnsmasq-XXXXXX")),
      m_process(QStringLiteral("dnsmasq"))
{}

DnsmasqServer::~DnsmasqServer()
{
    stop();
}

bool DnsmasqServer::start(std::chrono::milliseconds timeout)
{
    m_error.clear();
    if (!m_dir.isValid() || !OpenToPeers(m_dir.path())) return filesFailed();
    // A restart keeps address and port.
    const bool restart = m_port != 0;
    const bool fixed = restart || (!m_options.onPort53 && m_options.port != 0);
    for (int attempt = 0; attempt < (fixed ? 1 : kPeerStartAttempts); ++attempt) {
        // Someone may take the address or port between this check and dnsmasq's bind.
        if (!restart && m_options.onPort53) {
            m_address = FreeLoopbackAddressForPort53();
            m_port = 53;
        } else if (!restart) {
            m_address = m_options.listenAddress;
            m_port = fixed ? m_options.port : FreeTcpUdpPort(m_address);
        }
        if (m_address.isEmpty() || m_port == 0) {
            m_error =
                m_options.onPort53
                    ? QStringLiteral("dnsmasq: no 127.0.53.N with a free port 53 (binding it needs root)")
                    : QStringLiteral("dnsmasq: no free port on %1").arg(m_address);
            continue;
        }
        const QString log = m_dir.filePath(QStringLiteral("dnsmasq-%1.log").arg(attempt));
        m_process.setLogFile(log);
        m_process.setConsoleFile(m_dir.filePath(QStringLiteral("console-%1.log").arg(attempt)));
        if (!m_process.start(QStringLiteral("/usr/sbin/dnsmasq"), arguments())) return false;
        // It logs "started" once its sockets are bound.
        if (m_process.waitForLog(QRegularExpression(QStringLiteral("started, version")), timeout,
                                 m_process.logSizeAtStart()))
            return true;
        m_process.stop();
    }
    if (!restart) m_port = 0;
    return false;
}

bool DnsmasqServer::filesFailed()
{
    m_error = QStringLiteral("dnsmasq: cannot write its files in %1").arg(m_dir.path());
    return false;
}

void DnsmasqServer::stop()
{
    m_process.stop();
}

int DnsmasqServer::queryCount(const QString& name) const
{
    const QRegularExpression query(
        QStringLiteral("query\\[A\\] %1 from ").arg(QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QString log = QString::fromUtf8(m_process.log());
    int count = 0;
    for (auto it = query.globalMatch(log); it.hasNext(); it.next())
        ++count;
    return count;
}

QStringList DnsmasqServer::arguments() const
{
    QStringList args{
        // Foreground, no pid file, no change of user, logs to stderr as well.
        QStringLiteral("--no-daemon"),
        // Nothing from the machine's own resolver setup.
        QStringLiteral("--no-resolv"),
        QStringLiteral("--no-hosts"),
        QStringLiteral("--conf-file=/dev/null"),
        QStringLiteral("--listen-address=%1").arg(m_address),
        QStringLiteral("--port=%1").arg(m_port),
        // Bind only our address, so several servers (and a system one) can share a port number.
        QStringLiteral("--bind-interfaces"),
        QStringLiteral("--log-queries"),
        QStringLiteral("--log-facility=%1").arg(m_process.logPath()),
    };
    for (const auto& [name, ip] : m_options.hosts)
        args << QStringLiteral("--host-record=%1,%2").arg(name, ip);
    for (const auto& [domain, ip] : m_options.domains)
        args << QStringLiteral("--address=/%1/%2").arg(domain, ip);
    // The most specific entry wins, so the records above still answer.
    if (m_options.unknownNamesNxdomain) args << QStringLiteral("--address=/#/");
    return args;
}

} // namespace quillon::test
