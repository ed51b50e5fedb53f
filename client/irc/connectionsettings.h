#pragma once

#include "core/settings.h"

#include <QString>
#include <QStringList>

namespace quillon {

// The settings a connection thread works with, copied when the thread is
// created so that a settings change on the main thread never races a running
// connection; the next connect picks the new values up.
struct ConnectionSettings
{
    // DNS servers in order; an entry may name a port as "address:port".
    QStringList dnsServers;
    int dnsTimeoutMs = 30000;
    int connectTimeoutMs = 30000;
    int readTimeoutMs = 360000;
    // The last field of the USER line, and the name FINGER answers.
    QString fullName;
    // What CTCP VERSION and FINGER answer, and whether PINGs are shown.
    QString versionReply;
    QString email;
    bool showPingPong = false;

    // Proxy for server connections ("Server" or "Both").
    bool useProxy = false;
    FirewallType proxyType = FirewallType::Socks4;
    QString proxyHost;
    quint16 proxyPort = 1080;
    QString proxyUser;
    QString proxyPassword;

    static ConnectionSettings FromSettings(const Settings& settings, const QStringList& dnsServers);
};

} // namespace quillon
