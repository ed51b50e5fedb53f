#pragma once

#include <QString>

namespace quillon {

// The system's DNS servers: the addresses of the "nameserver" lines of a
// resolv.conf file (IPv4 and IPv6), in file order, joined by ",". Comments,
// other options and lines whose address is not a valid IP address are
// skipped; a missing or unreadable file gives "".
QString DetectDNSServers(const QString& resolvConfPath = QStringLiteral("/etc/resolv.conf"));

} // namespace quillon
