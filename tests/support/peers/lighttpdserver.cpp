/*
 * Runs lighttpd on a free loopback port as the peer account, serving a fixture folder with
 * optional URL rewrites. start() makes up to kPeerStartAttempts tries. Each try picks a new port,
 * writes its own numbered config and console file, launches the server in the foreground, and
 * counts it as up once a TCP connect to the port succeeds. The access log is read back by
 * requests() and accessLog().
 */
#include "support/peers/lighttpdserver.h"

#include "support/peers/freeport.h"
#include "support/peers/peerfiles.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

namespace quillon::test {

namespace {

// lighttpd takes a string's backslashes as they stand (regular expressions
// keep theirs); only a quote needs one.
QString Quoted(QString text)
{
    // For example, a"b becomes "a\"b", quotes included.
    return QLatin1Char('"') + text.replace(QLatin1String("\""), QLatin1String("\\\"")) + QLatin1Char('"');
}

} // namespace

LighttpdServer::LighttpdServer(Options options)
    : m_options(std::move(options)), m_dir(QDir::tempPath() + QStringLiteral("/quillon-lighttpd-XXXXXX")),
      m_process(QStringLiteral("lighttpd"))
{}

LighttpdServer::~LighttpdServer()
{
    stop();
}

bool LighttpdServer::start(std::chrono::milliseconds timeout)
{
    m_error.clear();
    // As root it would serve as root; it runs as the peers' account instead.
    if (!m_process.setUser(QString::fromLatin1(kPeerAccount))) {
        m_error = QStringLiteral("lighttpd: the account %1 is missing; run scripts/install-deps").arg(kPeerAccount);
        return false;
    }
    if (!m_dir.isValid() || !OpenToPeers(m_dir.path())) {
        m_error = QStringLiteral("lighttpd: cannot prepare %1").arg(m_dir.path());
        return false;
    }
    for (int attempt = 0; attempt < kPeerStartAttempts; ++attempt) {
        // Must be set before config(), which writes m_port into the server.port line.
        m_port = FreePort();
        const QString configFile = m_dir.filePath(QStringLiteral("lighttpd-%1.conf").arg(attempt));
        m_process.setConsoleFile(m_dir.filePath(QStringLiteral("console-%1.log").arg(attempt)));
        m_process.setLogFile(m_dir.filePath(QStringLiteral("error.log")));
        // The empty logs are created before GiveToUser so the peer account owns them and can write
        // them.
        if (!WriteFile(configFile, config()) || !WriteFile(m_dir.filePath(QStringLiteral("access.log")), {}) ||
            !WriteFile(m_dir.filePath(QStringLiteral("error.log")), {})) {
            m_error = QStringLiteral("lighttpd: cannot write its files in %1").arg(m_dir.path());
            return false;
        }
        GiveToUser(m_dir.path(), QString::fromLatin1(kPeerAccount));
        // -D keeps lighttpd in the foreground, so the process started here is the server itself.
        if (!m_process.start(QStringLiteral("/usr/sbin/lighttpd"), {QStringLiteral("-D"), QStringLiteral("-f"), configFile}))
            return false;
        const quint16 port = m_port;
        // Readiness is polled with a fresh connect attempt of up to 200 ms each time, until the
        // overall timeout. The port is copied into the lambda by value.
        if (m_process.waitUntil(
                [port] {
                    QTcpSocket probe;
                    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
                    return probe.waitForConnected(200);
                },
                timeout))
            return true;
        // A try that never accepted a connection is stopped before the next try picks another
        // port.
        m_process.stop();
    }
    return false;
}

void LighttpdServer::stop()
{
    m_process.stop();
}

QString LighttpdServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QByteArray LighttpdServer::accessLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("access.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList LighttpdServer::requests() const
{
    QFile file(m_dir.filePath(QStringLiteral("access.log")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    // Common log format: the request line is the first quoted field.
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype open = line.indexOf('"');
        const qsizetype close = line.indexOf('"', open + 1);
        if (open >= 0 && close > open) lines.append(QString::fromUtf8(line.mid(open + 1, close - open - 1)));
    }
    return lines;
}

QByteArray LighttpdServer::config() const
{
    QString text;
    text += QStringLiteral("server.document-root = %1\n").arg(Quoted(m_options.documentRoot));
    text += QStringLiteral("server.bind = \"127.0.0.1\"\n");
    text += QStringLiteral("server.port = %1\n").arg(m_port);
    // mod_rewrite serves the rewrite rules, and mod_accesslog writes the log that requests()
    // reads.
    text += QStringLiteral("server.modules = ( \"mod_rewrite\", \"mod_accesslog\" )\n");
    text += QStringLiteral("server.errorlog = %1\n").arg(Quoted(m_dir.filePath(QStringLiteral("error.log"))));
    text += QStringLiteral("accesslog.filename = %1\n").arg(Quoted(m_dir.filePath(QStringLiteral("access.log"))));
    // Only .html and .txt get a content type.
    text += QStringLiteral("mimetype.assign = ( \".html\" => \"text/html\", \".txt\" => \"text/plain\" )\n");
    if (!m_options.rewrites.isEmpty()) {
        // Rules are written in the order given. rewrite-once means a rewritten path is not
        // rewritten again.
        text += QStringLiteral("url.rewrite-once = (\n");
        for (const auto& [pattern, target] : m_options.rewrites)
            text += QStringLiteral("  %1 => %2,\n").arg(Quoted(pattern), Quoted(target));
        text += QStringLiteral(")\n");
    }
    return text.toUtf8();
}

} // namespace quillon::test
