#include "support/peers/danteproxy.h"

#include "support/peers/freeport.h"
#include "support/peers/peerfiles.h"

#include <QDir>
#include <pwd.h>

namespace quillon::test {

DanteProxy::DanteProxy() : DanteProxy(Options{}) {}

DanteProxy::DanteProxy(Options options)
    : m_options(options), m_dir(QDir::tempPath() + QStringLiteral("/quillon-dante-XXXXXX")),
      m_process(QStringLiteral("danted"))
{}

DanteProxy::~DanteProxy()
{
    stop();
}

bool DanteProxy::start(std::chrono::milliseconds timeout)
{
    m_error.clear();
    if (m_options.auth != Auth::None && ::getpwnam(kUser) == nullptr) {
        m_error = QStringLiteral("danted: the account %1 is missing; run scripts/install-deps").arg(kUser);
        return false;
    }
    if (!m_dir.isValid() || !OpenToPeers(m_dir.path())) return filesFailed();
    const bool fixed = m_options.port != 0;
    for (int attempt = 0; attempt < (fixed ? 1 : kPeerStartAttempts); ++attempt) {
        m_port = fixed ? m_options.port : FreePort();
        m_process.setLogFile(m_dir.filePath(QStringLiteral("danted-%1.log").arg(attempt)));
        m_process.setConsoleFile(m_dir.filePath(QStringLiteral("console-%1.log").arg(attempt)));
        const QString configFile = m_dir.filePath(QStringLiteral("danted.conf"));
        if (!WriteFile(configFile, config())) return filesFailed();
        // Without -D it stays in the foreground; -N 1: one process per role is plenty.
        if (!m_process.start(QStringLiteral("/usr/sbin/danted"),
                             {QStringLiteral("-f"), configFile, QStringLiteral("-N"), QStringLiteral("1"),
                              QStringLiteral("-p"), m_dir.filePath(QStringLiteral("danted.pid"))}))
            return false;
        if (m_process.waitForLog(
                QRegularExpression(QStringLiteral("Dante/server\\[\\d+/\\d+\\] v\\S+ running")), timeout,
                m_process.logSizeAtStart()))
            return true;
        m_process.stop();
    }
    return false;
}

bool DanteProxy::filesFailed()
{
    m_error = QStringLiteral("danted: cannot write its files in %1").arg(m_dir.path());
    return false;
}

void DanteProxy::stop()
{
    m_process.stop();
}

bool DanteProxy::logShowsTunnelTo(const QString& host, quint16 port, const QString& user) const
{
    // "[: <client> <proxy> -> <proxy's outgoing address> <target>"; the client carries "username%USER@".
    const QString client = user.isEmpty()
                               ? QStringLiteral("\\S+")
                               : QStringLiteral("username%%1@\\S+").arg(QRegularExpression::escape(user));
    const QRegularExpression tunnel(QStringLiteral("tcp/connect \\[: %1 \\S+ -> \\S+ %2\\.%3\\b")
                                        .arg(client, QRegularExpression::escape(host))
                                        .arg(port));
    return m_process.logContains(tunnel);
}

QByteArray DanteProxy::config() const
{
    QString methods;
    switch (m_options.auth) {
    case Auth::None:
        methods = QStringLiteral("none");
        break;
    case Auth::Password:
        methods = QStringLiteral("username");
        break;
    case Auth::NoneOrPassword:
        // Order matters: dante picks the first method of this list that the client offers.
        methods = QStringLiteral("username none");
        break;
    }
    QString text;
    text += QStringLiteral("logoutput: %1\n").arg(m_process.logPath());
    text += QStringLiteral("internal: 127.0.0.1 port = %1\n").arg(m_port);
    text += QStringLiteral("external: 127.0.0.1\n");
    text += QStringLiteral("clientmethod: none\n");
    text += QStringLiteral("socksmethod: %1\n").arg(methods);
    // No user.* lines: danted stays root all along. Logins need root to read the
    // shadow file, and a switch of user would clear the parent-death signal.
    text += QStringLiteral(
        "client pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  log: connect disconnect error\n}\n");
    // Tunnels to loopback only: a test never reaches out through the proxy.
    text += QStringLiteral("socks pass {\n  from: 127.0.0.0/8 to: 127.0.0.0/8\n  command: connect\n"
                           "  log: connect disconnect error\n}\n");
    text += QStringLiteral("socks block {\n  from: 0.0.0.0/0 to: 0.0.0.0/0\n  log: connect error\n}\n");
    return text.toUtf8();
}

} // namespace quillon::test
