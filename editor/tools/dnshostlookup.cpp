/*
 * Resolves host names to IPv4 addresses by asking a list of DNS servers in turn. It also builds
 * that list, either from the system's settings or from typed "address:port" text.
 */
#include "tools/dnshostlookup.h"

#include "core/dnsdetect.h"
#include "irc/dnsresolver.h"

#include <QHostAddress>
#include <optional>

namespace quillon::veldtan {

DnsHostLookup::DnsHostLookup(QList<Server> servers)
    : m_servers(std::move(servers))
{
}

QList<DnsHostLookup::Server> DnsHostLookup::SystemServers()
{
    QList<Server> servers;
    // The detected servers arrive as one comma-separated string; empty entries are skipped, and
    // each server gets the resolver's default port.
    for (const QString& address : DetectDNSServers().split(u',', Qt::SkipEmptyParts))
        servers.append({address, DnsResolver::kDefaultPort});
    return servers;
}

std::optional<DnsHostLookup::Server> DnsHostLookup::ParseServer(const QString& text)
{
    QString address = text.trimmed();
    quint16 port = DnsResolver::kDefaultPort;
    // Accepts only a number from 1 to 65535 after the colon, and on success cuts ":port" off the
    // address.
    const auto takePort = [&](qsizetype colon) {
        bool ok = false;
        const uint value = address.mid(colon + 1).toUInt(&ok);
        if (!ok || value == 0 || value > 65535) return false;
        port = quint16(value);
        address = address.left(colon);
        return true;
    };
    // "[::1]:5353" gives "::1" and port 5353, "[::1]" keeps the default port, and any other text
    // after the bracket is rejected.
    if (address.startsWith(u'[')) {
        const qsizetype close = address.indexOf(u']');
        if (close < 0) return std::nullopt;
        if (close + 1 < address.size()) {
            if (address[close + 1] != u':' || !takePort(close + 1)) return std::nullopt;
        }
        address = address.mid(1, close - 1);
    } else if (address.count(u':') == 1) {
        if (!takePort(address.indexOf(u':'))) return std::nullopt;
    }
    // Only a numeric address is accepted, never a host name.
    if (QHostAddress(address).isNull()) return std::nullopt;
    return Server{address, port};
}

HostLookup::Answer DnsHostLookup::Lookup(const QString& host, int timeoutMs, const std::atomic<bool>& stop)
{
    Answer answer;
    QHostAddress literal;
    // An IPv6 literal is not answered here; it goes on to an A query.
    if (literal.setAddress(host.trimmed()) && literal.protocol() == QAbstractSocket::IPv4Protocol) {
        answer.Result = Outcome::Addresses;
        answer.Addresses = {literal.toString()};
        return answer;
    }
    if (m_servers.isEmpty()) {
        answer.Error = QStringLiteral("no DNS server to ask");
        return answer;
    }
    DnsResolver resolver;
    resolver.SetTimeout(timeoutMs);
    resolver.SetStopFlag(&stop);
    bool timedOut = false;
    for (const Server& server : m_servers) {
        const DnsResolver::Result result = resolver.QueryA(server.first, host.trimmed(), server.second);
        if (result.Answered()) {
            answer.Addresses = result.Addresses;
            answer.Result = result.Addresses.isEmpty() ? Outcome::NoAddresses : Outcome::Addresses;
            // The resolver counts NXDOMAIN as an answer without addresses; both are authoritative.
            return answer;
        }
        // The error of the latest failed server is the one reported if no server answers.
        answer.Error = result.Error;
        if (result.Failure == DnsResolver::Failure::Stopped) {
            answer.Result = Outcome::Cancelled;
            return answer;
        }
        timedOut = timedOut || result.Failure == DnsResolver::Failure::Timeout;
    }
    // One time-out on any server makes the whole result TimedOut; otherwise it is Unreachable.
    answer.Result = timedOut ? Outcome::TimedOut : Outcome::Unreachable;
    return answer;
}

} // namespace quillon::veldtan
