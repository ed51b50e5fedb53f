#pragma once

#include "support/peers/peerprocess.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <utility>

namespace quillon::test {

// A real web server (lighttpd) on a free loopback port, serving a folder of
// fixture pages. Rewrite rules map request paths with their queries onto
// those files, so a test can serve "search.php?kw=x&page=2" from a plain file.
// Every request is written to its access log, which a test reads to see what
// a client asked for.
class LighttpdServer
{
public:
    struct Options
    {
        QString documentRoot;
        // (regular expression over path and query, target); the first that matches wins.
        QList<std::pair<QString, QString>> rewrites;
    };

    explicit LighttpdServer(Options options);
    ~LighttpdServer();

    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void stop();

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT" + path.
    QString url(const QString& path = QStringLiteral("/")) const;
    // The request lines of the access log ("GET /x?y HTTP/1.1"), in order.
    QStringList requests() const;
    // The access log as it stands (request lines with referrer and user agent).
    QByteArray accessLog() const;
    PeerProcess& process() { return m_process; }
    QString errorString() const { return m_error.isEmpty() ? m_process.errorString() : m_error; }

private:
    QByteArray config() const;

    Options m_options;
    QTemporaryDir m_dir;
    PeerProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace quillon::test
