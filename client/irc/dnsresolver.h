#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

namespace quillon {

// What one DNS reply says about an A query: its response code and the A
// addresses of its answer section in order, up to the first NS record.
struct DnsReply
{
    int Rcode = 0;
    QStringList Addresses;
};

// A-record queries of one chosen DNS server, the user's own list of servers
// being tried in turn by the caller. Each query runs on its own c-ares channel
// driven by a blocking poll loop, so any number of threads may query at once
// and no event loop is needed. Only DNS is asked (no hosts file, no search
// domains, no system resolver options); recursion is requested. A server that
// does not answer in time, cannot be reached, or answers SERVFAIL, REFUSED or
// another error code counts as a failure, so that the caller moves on to the
// next server; NXDOMAIN and an empty answer are answers without addresses.
class DnsResolver
{
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr quint16 kDefaultPort = 53;

    enum class Failure {
        None,
        Timeout,  // no answer within the time-out
        Network,  // the server could not be reached (e.g. ICMP port unreachable)
        Server,   // SERVFAIL, REFUSED, FORMERR, NOTIMP
        BadReply, // an answer that could not be read
        BadInput, // not a server address, or not a host name
        Stopped,  // the stop flag was raised
    };

    struct Result
    {
        bool Answered() const { return Failure == Failure::None; }

        enum Failure Failure = Failure::None;
        QString Error;         // why there is no answer
        QStringList Addresses; // A addresses in answer order, unfiltered
    };

    DnsResolver() = default;

    // Time for the whole query, retransmissions included (-1 is not allowed;
    // values below 1 ms count as 1 ms).
    void SetTimeout(int timeoutMs);
    int Timeout() const { return m_timeoutMs; }
    // A flag another thread raises to end a running query early.
    void SetStopFlag(const std::atomic<bool>* stop);

    // Asks `server` (an IPv4 or IPv6 literal) on `port` for the A records of `host`.
    Result QueryA(const QString& server, const QString& host, quint16 port = kDefaultPort) const;

    // Reads a reply to an A query (header, question and answer sections);
    // nullopt when it is not a well-formed reply.
    static std::optional<DnsReply> ParseReply(const QByteArray& reply);

private:
    int m_timeoutMs = kDefaultTimeoutMs;
    const std::atomic<bool>* m_stop = nullptr;
};

// The filter on resolved addresses that users' server lists rely on: false for
// addresses that begin with "0.", "10.", "192.168." or "172.16.", end with
// ".0", or are "127.0.0.1" or "255.255.255.255".
bool IsUsableResolvedAddress(const QString& address);
// True for an IPv4 (dotted quad) or IPv6 address literal.
bool IsLiteralAddress(const QString& host);
// True for "localhost" in any case; such a host is reached at kLocalhostAddress.
bool IsLocalhostName(const QString& host);
inline constexpr const char* kLocalhostAddress = "127.0.0.1";

} // namespace quillon
