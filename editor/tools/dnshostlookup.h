#pragma once

#include "tools/hostlookup.h"

#include <QList>
#include <optional>
#include <utility>

namespace quillon::veldtan {

// Host look-ups through real DNS servers (A queries), asked in turn: the
// next server is tried when one times out, cannot be reached or fails, and
// an NXDOMAIN or empty answer ends the look-up. A literal IPv4 address is its
// own answer.
class DnsHostLookup : public HostLookup
{
public:
    using Server = std::pair<QString, quint16>; // address, port

    explicit DnsHostLookup(QList<Server> servers);
    // The system's servers (resolv.conf) on port 53.
    static QList<Server> SystemServers();
    // "ADDRESS" or "ADDRESS:PORT" ("[v6]:PORT" for IPv6); nothing when malformed.
    static std::optional<Server> ParseServer(const QString& text);

    Answer Lookup(const QString& host, int timeoutMs, const std::atomic<bool>& stop) override;

private:
    QList<Server> m_servers;
};

} // namespace quillon::veldtan
