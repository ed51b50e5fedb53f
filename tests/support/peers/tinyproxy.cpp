/*
 * Runs tinyproxy as a child through PeerProcess, with a config file and logs in its own temporary
 * folder, and reads the proxy's log to learn which tunnels it opened. start writes the config for
 * the chosen port, launches the proxy in the foreground and waits for its ready line in the log.
 * When no port was fixed, start retries on fresh ports. config reads m_port and the process's log
 * path, so start sets both before writing the file. stop and the destructor both end the process.
 */
#include "support/peers/tinyproxy.h"

#include "support/peers/freeport.h"
#include "support/peers/peerfiles.h"

#include <QDir>

namespace quillon::test {

// The default options ask for a free port, Basic authentication with the preset user and password,
// and CONNECT to any port.
TinyProxy::TinyProxy() : TinyProxy(Options{}) {}

TinyProxy::TinyProxy(Options options)
    : m_options(std::move(options)), m_dir(QDir::tempPath() + QStringLiteral("/quillon-tinyproxy-XXXXXX")),
      m_process(QStringLiteral("tinyproxy"))
{}

TinyProxy::~TinyProxy()
{
    stop();
}

bool TinyProxy::start(std::chrono::milliseconds timeout)
{
    // Cleared so that errorString falls back to the process's own error unless this run records a
    // file problem.
    m_error.clear();
    if (!m_dir.isValid() || !OpenToPeers(m_dir.path())) return filesFailed();
    const bool fixed = m_options.port != 0;
    // A fixed port gets one attempt. Otherwise each attempt asks FreePort for a new port, up to
    // kPeerStartAttempts times.
    for (int attempt = 0; attempt < (fixed ? 1 : kPeerStartAttempts); ++attempt) {
        m_port = fixed ? m_options.port : FreePort();
        // The file names carry the attempt number, so a retry writes new logs instead of
        // overwriting the failed attempt's.
        m_process.setLogFile(m_dir.filePath(QStringLiteral("tinyproxy-%1.log").arg(attempt)));
        m_process.setConsoleFile(m_dir.filePath(QStringLiteral("console-%1.log").arg(attempt)));
        // The config is rewritten on every attempt because the port can change between attempts.
        const QString configFile = m_dir.filePath(QStringLiteral("tinyproxy.conf"));
        if (!WriteFile(configFile, config())) return filesFailed();
        // -d keeps tinyproxy in the foreground as PeerProcess's child. On failure m_error stays
        // empty, so errorString reports the process's error.
        if (!m_process.start(QStringLiteral("/usr/bin/tinyproxy"),
                             {QStringLiteral("-d"), QStringLiteral("-c"), configFile}))
            return false;
        if (m_process.waitForLog(QRegularExpression(QStringLiteral("Accepting connections")), timeout,
                                 m_process.logSizeAtStart()))
            return true;
        // Stopped before the next attempt so that two proxies never run at once.
        m_process.stop();
    }
    return false;
}

bool TinyProxy::filesFailed()
{
    m_error = QStringLiteral("tinyproxy: cannot write its files in %1").arg(m_dir.path());
    return false;
}

void TinyProxy::stop()
{
    m_process.stop();
}

bool TinyProxy::logShowsTunnelTo(const QString& host, quint16 port) const
{
    // The connection a request opened is logged after it, before the next request.
    const QRegularExpression request(QStringLiteral("Request \\(file descriptor \\d+\\): CONNECT %1:%2 ")
                                         .arg(QRegularExpression::escape(host))
                                         .arg(port));
    const QString log = QString::fromUtf8(m_process.log());
    for (auto it = request.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qsizetype next = log.indexOf(QStringLiteral("Request (file descriptor"), match.capturedEnd());
        // With no later request, the slice runs to the end of the log.
        const QString after = log.mid(match.capturedEnd(), next < 0 ? -1 : next - match.capturedEnd());
        if (after.contains(QStringLiteral("Established connection to host \"%1\"").arg(host))) return true;
    }
    return false;
}

QByteArray TinyProxy::config() const
{
    QString text;
    text += QStringLiteral("Port %1\n").arg(m_port);
    // Listening and Allow are both limited to loopback, so only local clients get through.
    text += QStringLiteral("Listen 127.0.0.1\n");
    text += QStringLiteral("Allow 127.0.0.1\n");
    text += QStringLiteral("Timeout 600\n");
    text += QStringLiteral("MaxClients 100\n");
    text += QStringLiteral("LogFile \"%1\"\n").arg(m_process.logPath());
    // Info: every request and every opened connection is in the log.
    text += QStringLiteral("LogLevel Info\n");
    text += QStringLiteral("DisableViaHeader Yes\n");
    // BasicAuth is written only for a non-empty user. The user and password share one
    // space-separated line.
    if (!m_options.user.isEmpty())
        text += QStringLiteral("BasicAuth %1 %2\n").arg(m_options.user, m_options.password);
    // Writes one ConnectPort line per allowed port. With none listed, no ConnectPort line is
    // written.
    for (const quint16 port : m_options.connectPorts)
        text += QStringLiteral("ConnectPort %1\n").arg(port);
    return text.toUtf8();
}

} // namespace quillon::test
