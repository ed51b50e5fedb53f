/*
 * Resolves a host name to IPv4 addresses. It sends one A query through c-ares to a single given
 * DNS server and drives the channel with poll on the calling thread until an answer arrives, the
 * time-out passes or a stop flag is set. QueryA checks the server and the name, builds a fresh
 * channel for each call, waits, and maps c-ares statuses to Failure kinds. ParseReply then reads
 * the raw answer itself, keeping only IN A records that come before any NS record. Free functions
 * judge texts: whether a resolved address is used, whether a host is a literal address, and
 * whether it is localhost.
 */
#include "irc/dnsresolver.h"

#include <QUrl>
#include <algorithm>
#include <ares.h>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTypeA = 1;
constexpr int kTypeNs = 2;
constexpr int kClassIn = 1;
constexpr int kRcodeNoError = 0;
constexpr int kRcodeNxDomain = 3;
// With a stop flag the poll wakes this often to look at it.
constexpr int kStopCheckMs = 100;
// Tries of one query; c-ares doubles the wait of each retry, so the first
// waits 1/7 of the whole time-out.
constexpr int kTries = 3;

// Reads a big-endian 16-bit field, the byte order of DNS headers and records.
quint16 ReadU16(const uchar* at)
{
    return quint16((at[0] << 8) | at[1]);
}

// Offset just past a (possibly compressed) name, or -1 when it runs off the end.
qsizetype SkipName(const uchar* data, qsizetype size, qsizetype at)
{
    // A name has at most 127 labels; the bound also ends any pointer games.
    for (int labels = 0; labels < 128 && at < size; ++labels) {
        const uchar length = data[at];
        if (length == 0) return at + 1;
        // A compression pointer takes two bytes and ends the name where it stands. Its target is
        // not followed, because only the offset past the name is needed.
        if ((length & 0xC0) == 0xC0) return at + 2 <= size ? at + 2 : -1;
        if ((length & 0xC0) != 0) return -1; // reserved label types
        at += 1 + length;
    }
    return -1;
}

// OnReply fills this in. Until OnReply runs, the status reads as cancelled.
struct QueryState
{
    bool done = false;
    int status = ARES_ECANCELLED;
    QByteArray reply;
};

// The reply bytes are copied into the state so they are still there after the callback returns.
void OnReply(void* arg, int status, int /*timeouts*/, unsigned char* abuf, int alen)
{
    auto* state = static_cast<QueryState*>(arg);
    state->done = true;
    state->status = status;
    if (abuf != nullptr && alen > 0) state->reply = QByteArray(reinterpret_cast<const char*>(abuf), alen);
}

bool InitLibrary()
{
    // call_once runs ares_library_init a single time per process, even with several connection
    // threads, and keeps its status for every later call.
    static std::once_flag once;
    static int status = ARES_SUCCESS;
    std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
    return status == ARES_SUCCESS;
}

DnsResolver::Result Failed(DnsResolver::Failure failure, const QString& error)
{
    DnsResolver::Result result;
    result.Failure = failure;
    result.Error = error;
    return result;
}

// Owns one c-ares channel for the length of a query.
class Channel
{
public:
    ~Channel()
    {
        if (m_channel != nullptr) ares_destroy(m_channel);
    }
    int Init(int tryTimeoutMs)
    {
        ares_options options{};
        // NOCHECKRESP hands SERVFAIL and REFUSED answers to us: c-ares would
        // retry them and then report them as "could not contact".
        options.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOALIASES | ARES_FLAG_NOCHECKRESP;
        options.timeout = tryTimeoutMs;
        options.tries = kTries;
        // With no search domains, the name is asked exactly as given and never with a suffix
        // added.
        options.ndomains = 0;
        options.domains = nullptr;
        // The system's resolver options (attempts, rotate, search) must not apply.
        static char noConfig[] = "/dev/null";
        options.resolvconf_path = noConfig;
        const int mask =
            ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_DOMAINS | ARES_OPT_RESOLVCONF;
        return ares_init_options(&m_channel, &options, mask);
    }
    ares_channel Get() const { return m_channel; }

private:
    ares_channel m_channel = nullptr;
};

} // namespace

void DnsResolver::SetTimeout(int timeoutMs)
{
    // A time-out of zero or less becomes 1 ms, which keeps the deadline and the per-try time-out
    // positive.
    m_timeoutMs = std::max(timeoutMs, 1);
}

void DnsResolver::SetStopFlag(const std::atomic<bool>* stop)
{
    m_stop = stop;
}

DnsResolver::Result DnsResolver::QueryA(const QString& server, const QString& host, quint16 port) const
{
    ares_addr_port_node node{};
    const QByteArray serverText = server.trimmed().toLatin1();
    // The server text is trimmed and parsed as IPv4 first, then as IPv6. Anything else is
    // BadInput, so the server must be a literal address.
    if (inet_pton(AF_INET, serverText.constData(), &node.addr.addr4) == 1) {
        node.family = AF_INET;
    } else if (inet_pton(AF_INET6, serverText.constData(), &node.addr.addr6) == 1) {
        node.family = AF_INET6;
    } else {
        return Failed(Failure::BadInput, QStringLiteral("not a DNS server address: ") + server);
    }
    // The same port serves both UDP and TCP, so a query that goes over TCP reaches the same
    // server.
    node.udp_port = port;
    node.tcp_port = port;

    // International names go out in their ASCII form; plain ASCII names go as
    // they are (IDNA rules would refuse names like "irc_1.example.net").
    const QString trimmed = host.trimmed();
    bool ascii = true;
    for (const QChar c : trimmed)
        ascii = ascii && c.unicode() < 0x80;
    const QByteArray name = ascii ? trimmed.toLatin1() : QUrl::toAce(trimmed);
    // 254 bytes leaves room for a 253-character name with a trailing dot. An embedded NUL would
    // cut the name short when it is read as a C string.
    if (name.isEmpty() || name.size() > 253 + 1 || name.contains('\0'))
        return Failed(Failure::BadInput, QStringLiteral("not a host name"));

    if (!InitLibrary()) return Failed(Failure::Network, QStringLiteral("c-ares could not be initialised"));
    // Example: with the default 30000 ms, the first try waits 4285 ms, and tries of 4285, 8570 and
    // 17140 ms add up to 29995 ms, about the whole time-out.
    const int tryTimeoutMs = std::max(1, m_timeoutMs / 7);
    QueryState state; // outlives the channel, whose end may still call back
    Channel channel;
    int status = channel.Init(tryTimeoutMs);
    // The channel is pointed at this one server only, so no system-configured server is asked.
    if (status == ARES_SUCCESS) status = ares_set_servers_ports(channel.Get(), &node);
    if (status != ARES_SUCCESS) return Failed(Failure::Network, QString::fromLatin1(ares_strerror(status)));

    unsigned char* query = nullptr;
    int queryLength = 0;
    // The query uses class IN, type A and id 0, with recursion desired (1). The last 0 asks for no
    // larger UDP buffer.
    status = ares_create_query(name.constData(), kClassIn, kTypeA, 0, 1, &query, &queryLength, 0);
    if (status != ARES_SUCCESS) return Failed(Failure::BadInput, QString::fromLatin1(ares_strerror(status)));
    ares_send(channel.Get(), query, queryLength, OnReply, &state);
    ares_free_string(query);

    // The deadline covers the whole query, retries included. It is measured on the steady clock,
    // so changes to the wall clock do not move it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    bool overdue = false;
    bool stopped = false;
    while (!state.done) {
        // The stop flag is checked before every wait, and it wins over an answer that has not yet
        // been processed.
        if (m_stop != nullptr && m_stop->load()) {
            stopped = true;
            ares_cancel(channel.Get());
            break;
        }
        // The time left is rounded up, so 0.4 ms left means a 1 ms wait rather than a zero
        // time-out that would spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            overdue = true;
            ares_cancel(channel.Get());
            break;
        }
        int waitMs = int(std::min<long long>(left, INT_MAX));
        // With a stop flag, each wait is cut to 100 ms, so a stop is noticed within about that
        // long.
        if (m_stop != nullptr) waitMs = std::min(waitMs, kStopCheckMs);
        timeval max{waitMs / 1000, (waitMs % 1000) * 1000};
        timeval buffer{};
        // ares_timeout gives the sooner of max and c-ares's own next retry time, so poll wakes in
        // time for a retransmit.
        const timeval* next = ares_timeout(channel.Get(), &max, &buffer);
        // Microseconds are rounded up: 1.5 ms becomes a 2 ms poll.
        const int pollMs = int(next->tv_sec * 1000 + (next->tv_usec + 999) / 1000);

        ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
        const int bits = ares_getsock(channel.Get(), sockets, ARES_GETSOCK_MAXNUM);
        pollfd fds[ARES_GETSOCK_MAXNUM];
        int count = 0;
        for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
            short events = 0;
            if (ARES_GETSOCK_READABLE(bits, i)) events |= POLLIN;
            if (ARES_GETSOCK_WRITABLE(bits, i)) events |= POLLOUT;
            if (events == 0) continue;
            fds[count++] = pollfd{sockets[i], events, 0};
        }
        // With no sockets to watch (count 0), poll simply sleeps for pollMs.
        const int ready = poll(fds, nfds_t(count), pollMs);
        // EINTR is treated like a time-out by the branch below, and the loop runs again.
        if (ready < 0 && errno != EINTR) {
            ares_cancel(channel.Get());
            return Failed(Failure::Network, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (ready <= 0) {
            // Lets c-ares retransmit or give up when a try has timed out.
            ares_process_fd(channel.Get(), ARES_SOCKET_BAD, ARES_SOCKET_BAD);
            continue;
        }
        // Processing stops as soon as the answer is in.
        for (int i = 0; i < count && !state.done; ++i) {
            if (fds[i].revents == 0) continue;
            // Errors and hang-ups are passed as both readable and writable, so c-ares meets the
            // failure on whichever side it next uses.
            const bool readable = (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
            const bool writable = (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
            ares_process_fd(channel.Get(), readable ? fds[i].fd : ARES_SOCKET_BAD,
                            writable ? fds[i].fd : ARES_SOCKET_BAD);
        }
    }

    // A stop is reported before a time-out, even when the deadline has also passed.
    if (stopped) return Failed(Failure::Stopped, QStringLiteral("stopped"));
    // The local deadline and c-ares running out of tries both come out as Timeout.
    if (overdue || state.status == ARES_ETIMEOUT)
        return Failed(Failure::Timeout, QStringLiteral("no answer within %1 ms").arg(m_timeoutMs));
    switch (state.status) {
    case ARES_SUCCESS:
        break;
    case ARES_ESERVFAIL:
    case ARES_EREFUSED:
    case ARES_ENOTIMP:
    case ARES_EFORMERR:
        return Failed(Failure::Server, QString::fromLatin1(ares_strerror(state.status)));
    case ARES_EBADRESP:
        return Failed(Failure::BadReply, QString::fromLatin1(ares_strerror(state.status)));
    default:
        return Failed(Failure::Network, QString::fromLatin1(ares_strerror(state.status)));
    }

    const std::optional<DnsReply> reply = ParseReply(state.reply);
    if (!reply) return Failed(Failure::BadReply, QStringLiteral("unreadable DNS reply"));
    // NXDOMAIN is no failure: it gives an empty address list, just as a NOERROR reply with no A
    // records does.
    if (reply->Rcode != kRcodeNoError && reply->Rcode != kRcodeNxDomain)
        return Failed(Failure::Server, QStringLiteral("DNS server answered with code %1").arg(reply->Rcode));
    Result result;
    result.Addresses = reply->Addresses;
    return result;
}

std::optional<DnsReply> DnsResolver::ParseReply(const QByteArray& reply)
{
    const auto* data = reinterpret_cast<const uchar*>(reply.constData());
    const qsizetype size = reply.size();
    // Twelve bytes is the fixed DNS header; anything shorter cannot be read.
    if (size < 12) return std::nullopt;
    if ((data[2] & 0x80) == 0) return std::nullopt; // a query, not a reply
    DnsReply result;
    // The low four bits of the fourth header byte hold the response code.
    result.Rcode = data[3] & 0x0F;
    const int questions = ReadU16(data + 4);
    const int answers = ReadU16(data + 6);

    qsizetype at = 12;
    // Each question is stepped over: its name, then 4 bytes of type and class.
    for (int i = 0; i < questions; ++i) {
        at = SkipName(data, size, at);
        if (at < 0 || at + 4 > size) return std::nullopt;
        at += 4; // type, class
    }
    for (int i = 0; i < answers; ++i) {
        at = SkipName(data, size, at);
        // Each answer has 10 fixed bytes after its name: type, class, a 4-byte TTL and the data
        // length.
        if (at < 0 || at + 10 > size) return std::nullopt;
        const int type = ReadU16(data + at);
        const int rclass = ReadU16(data + at + 2);
        const qsizetype length = ReadU16(data + at + 8);
        at += 10;
        if (at + length > size) return std::nullopt;
        // A server that puts an NS record among the answers refers us on; what
        // follows it is not an address of the host.
        if (type == kTypeNs) break;
        if (type == kTypeA && rclass == kClassIn && length == 4) {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, data + at, text, sizeof text);
            result.Addresses.append(QString::fromLatin1(text));
        }
        at += length;
    }
    return result;
}

bool IsUsableResolvedAddress(const QString& address)
{
    static const QLatin1StringView kRejectedStarts[] = {QLatin1StringView("0."), QLatin1StringView("10."),
                                                        QLatin1StringView("192.168."),
                                                        QLatin1StringView("172.16.")};
    for (const QLatin1StringView start : kRejectedStarts) {
        if (address.startsWith(start)) return false;
    }
    return !address.endsWith(QLatin1StringView(".0")) && address != QLatin1StringView("127.0.0.1") &&
           address != QLatin1StringView("255.255.255.255");
}

bool IsLiteralAddress(const QString& host)
{
    // The NUL check matters because inet_pton reads a C string, so a NUL would end the text early.
    const QByteArray text = host.toLatin1();
    if (text.size() != host.size() || text.contains('\0')) return false;
    // in6_addr is large enough to take the parsed result of either family.
    in6_addr buffer{};
    return inet_pton(AF_INET, text.constData(), &buffer) == 1 ||
           inet_pton(AF_INET6, text.constData(), &buffer) == 1;
}

bool IsLocalhostName(const QString& host)
{
    // ASCII only: Unicode case folding would take look-alikes for "localhost".
    if (host.size() != 9) return false;
    for (qsizetype i = 0; i < host.size(); ++i) {
        const char16_t c = host.at(i).unicode();
        // Only A to Z are folded, so "LocalHost" matches, while "localhost." with a trailing dot
        // fails the length test above.
        const char16_t lower = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        if (lower != char16_t("localhost"[i])) return false;
    }
    return true;
}

} // namespace quillon
