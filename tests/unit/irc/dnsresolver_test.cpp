/*
 * Exercises the resolver's address rules, its parsing of DNS replies and its queries against a
 * loopback UDP server. Reply, EncodeName, U16 and A assemble replies byte by byte in the DNS wire
 * format, so ParseReply can be fed exact, cut or corrupted packets. FakeDnsServer answers real
 * queries on its own thread. It uses QueryId and QueryName to read the id and name from each
 * query, so its reply matches what was asked. Silence, stop flags, short timeouts and bad
 * arguments show each Failure kind.
 */
#include "irc/dnsresolver.h"

#include <QStringList>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using quillon::DnsReply;
using quillon::DnsResolver;

namespace {

// ---------------------------------------------------------------- address rules

struct AddressCase
{
    const char* address;
    bool usable;
};

class UsableAddressTest : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(UsableAddressTest, Filters)
{
    EXPECT_EQ(quillon::IsUsableResolvedAddress(QString::fromLatin1(GetParam().address)), GetParam().usable);
}

INSTANTIATE_TEST_SUITE_P(Addresses, UsableAddressTest,
                         ::testing::Values(AddressCase{"203.0.113.10", true}, AddressCase{"0.1.2.3", false},
                                           AddressCase{"10.0.0.5", false},
                                           AddressCase{"100.64.1.1", true}, // "100." is not "10."
                                           AddressCase{"192.168.1.7", false},
                                           AddressCase{"192.169.1.7", true}, AddressCase{"172.16.0.9", false},
                                           AddressCase{"172.17.0.9", true}, // only 172.16. is listed
                                           AddressCase{"198.51.100.0", false},
                                           AddressCase{"198.51.100.10", true}, // ".0" at the end
                                           AddressCase{"127.0.0.1", false}, AddressCase{"127.0.0.2", true},
                                           AddressCase{"255.255.255.255", false},
                                           AddressCase{"255.255.255.254", true}),
                         [](const auto& info) {
                             std::string name = info.param.address;
                             for (char& c : name)
                                 c = c == '.' ? '_' : c;
                             return "a" + name;
                         });

TEST(AddressRulesTest, LiteralAddressesAndLocalhost)
{
    for (const char* literal : {"127.0.0.1", "203.0.113.7", "::1", "2001:db8::1", "::ffff:192.0.2.1"})
        EXPECT_TRUE(quillon::IsLiteralAddress(QString::fromLatin1(literal))) << literal;
    // Only complete dotted quads and IPv6 literals count. Three or five parts, a part over 255,
    // surrounding spaces, brackets and host names are all refused.
    for (const char* name : {"irc.example.net", "1.2.3", "1.2.3.4.5", "256.1.1.1", "", " 1.2.3.4", "[::1]",
                             "localhost", "1.2.3.4 "})
        EXPECT_FALSE(quillon::IsLiteralAddress(QString::fromLatin1(name))) << name;
    // A character outside Latin-1 after an otherwise valid address also makes the text
    // non-literal.
    EXPECT_FALSE(quillon::IsLiteralAddress(QStringLiteral("1.2.3.4\u0100")));

    for (const char* name : {"localhost", "LOCALHOST", "LocalHost"})
        EXPECT_TRUE(quillon::IsLocalhostName(QString::fromLatin1(name))) << name;
    for (const char* name : {"localhost.", "localhost.localdomain", "local", " localhost", ""})
        EXPECT_FALSE(quillon::IsLocalhostName(QString::fromLatin1(name))) << name;
    // U+017F (long s) folds to "s" in Unicode, but is not "localhost".
    EXPECT_FALSE(quillon::IsLocalhostName(QStringLiteral("localho\u017Ft")));
    EXPECT_STREQ(quillon::kLocalhostAddress, "127.0.0.1");
}

// ---------------------------------------------------------------- replies

struct Record
{
    int type;
    QByteArray data;
};

// Type 1 is the DNS A record. inet_pton writes the four address bytes in network order, which is
// the order an A record carries them.
Record A(const char* address)
{
    in_addr binary{};
    inet_pton(AF_INET, address, &binary);
    return {1, QByteArray(reinterpret_cast<const char*>(&binary), 4)};
}

// Writes the value big-endian in two bytes, so 258 becomes 0x01 0x02, as DNS header and record
// fields need.
QByteArray U16(int value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

// Each label is preceded by its length and the name ends with a zero byte, so "irc.example.net"
// becomes 3 irc 7 example 3 net 0.
QByteArray EncodeName(const QByteArray& name)
{
    QByteArray bytes;
    for (const QByteArray& label : name.split('.'))
        bytes += char(label.size()) + label;
    return bytes + '\0';
}

// A reply with the question `name`/A and the records as answers, each named by
// a pointer to the question's name.
QByteArray Reply(quint16 id, int rcode, const QByteArray& name, const std::vector<Record>& answers)
{
    // The 12-byte DNS header holds the id and two flag bytes. 0x81 sets the response bit and
    // recursion desired, and the second byte sets recursion available with rcode in its low four
    // bits. Then come one question, the answer count, and no authority or additional records.
    QByteArray bytes =
        U16(id) + char(0x81) + char(0x80 | rcode) + U16(1) + U16(int(answers.size())) + U16(0) + U16(0);
    // The question asks for type A in class IN.
    bytes += EncodeName(name) + U16(1) + U16(1);
    // 0xC00C is a compression pointer to offset 12, where the question name starts right after the
    // header. Each answer then gives type, class IN, a four-byte TTL, the data length and the
    // data.
    for (const Record& record : answers)
        bytes += U16(0xC00C) + U16(record.type) + U16(1) + QByteArray("\0\0\x0e\x10", 4) +
                 U16(int(record.data.size())) + record.data;
    return bytes;
}

// Type 2 (NS) and type 5 (CNAME) carry a name as data, not an address.
const Record kNs{2, EncodeName("ns1.example.net")};
const Record kCname{5, EncodeName("real.example.net")};

TEST(DnsReplyTest, AddressesInAnswerOrderUpToTheFirstNsRecord)
{
    const QByteArray name = "irc.example.net";
    struct Case
    {
        const char* what;
        QByteArray reply;
        int rcode;
        QStringList addresses;
    };
    const Case cases[] = {
        {"order kept",
         Reply(1, 0, name, {A("203.0.113.9"), A("10.0.0.1"), A("198.51.100.1")}),
         0,
         {"203.0.113.9", "10.0.0.1", "198.51.100.1"}},
        {"ns ends the scan",
         Reply(1, 0, name, {A("203.0.113.9"), kNs, A("198.51.100.1")}),
         0,
         {"203.0.113.9"}},
        {"cname skipped", Reply(1, 0, name, {kCname, A("192.0.2.44")}), 0, {"192.0.2.44"}},
        {"nxdomain", Reply(1, 3, name, {}), 3, {}},
        {"no data", Reply(1, 0, name, {}), 0, {}},
        {"a record of odd length skipped",
         Reply(1, 0, name, {Record{1, "12345"}, A("192.0.2.5")}),
         0,
         {"192.0.2.5"}},
    };
    for (const Case& c : cases) {
        const std::optional<DnsReply> reply = DnsResolver::ParseReply(c.reply);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->Rcode, c.rcode) << c.what;
        EXPECT_EQ(reply->Addresses, c.addresses) << c.what;
    }
}

TEST(DnsReplyTest, BrokenRepliesAreRefused)
{
    const QByteArray good = Reply(1, 0, "irc.example.net", {A("203.0.113.9")});
    QByteArray query = good;
    // Clearing the top bit of byte 2 turns the response flag off, making the packet a query that
    // ParseReply must refuse.
    query[2] = char(query[2] & 0x7F);
    // At offset 12 the question name is a pointer to offset 12 itself, so following it never
    // reaches a terminating zero label.
    QByteArray pointerLoop = good.left(12) + QByteArray("\xC0\x0C", 2) + U16(1) + U16(1);
    pointerLoop[7] = 1; // one answer, whose name is cut off
    QByteArray badLabel = good;
    badLabel[12] = char(0x40); // reserved label type
    // The rejected inputs are: empty, shorter than the 12-byte header, one byte cut off the end, a
    // query, the self-pointing name, a reserved label type, and 512 bytes of 0xff.
    for (const QByteArray& bytes : {QByteArray(), good.left(11), good.left(good.size() - 1), query,
                                    pointerLoop, badLabel, QByteArray(512, '\xff')})
        EXPECT_FALSE(DnsResolver::ParseReply(bytes)) << bytes.toHex().constData();
}

// ---------------------------------------------------------------- queries

// A DNS server on a UDP port of 127.0.0.1 that answers each query with what
// `answer` makes of it (nothing when it returns an empty array).
class FakeDnsServer
{
public:
    using Answer = std::function<QByteArray(const QByteArray& query)>;

    explicit FakeDnsServer(Answer answer) : m_answer(std::move(answer))
    {
        // Binding port 0 on loopback lets the system choose a free port, which getsockname reads
        // back into m_port.
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread starts last, after m_fd and m_port are set, because Serve uses the socket at
        // once.
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeDnsServer()
    {
        // Serve checks m_stop after each poll of at most 50 ms, so join returns shortly. The
        // socket is closed only after the thread is gone.
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    quint16 Port() const { return m_port; }
    int Queries() const { return m_queries; }

private:
    void Serve()
    {
        // Bounded: it ends with the test at the latest.
        while (!m_stop) {
            pollfd entry{m_fd, POLLIN, 0};
            // The 50 ms poll limit is what lets a raised m_stop end the loop while no query
            // arrives.
            if (poll(&entry, 1, 50) <= 0) continue;
            char buffer[1500];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) continue;
            // A query is counted before the answer is made, so a server that stays silent still
            // shows it was asked.
            ++m_queries;
            const QByteArray reply = m_answer(QByteArray(buffer, int(n)));
            // An empty answer means no reply is sent, which the timeout and stop tests rely on.
            if (!reply.isEmpty())
                sendto(m_fd, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr*>(&from),
                       length);
        }
    }

    Answer m_answer;
    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    // Both counters are atomic because Serve writes them on its own thread while the test reads
    // them on the main thread.
    std::atomic<int> m_queries{0};
    std::thread m_thread;
};

quint16 QueryId(const QByteArray& query)
{
    // The id is the first two bytes, big-endian. A reply must carry the same id to match its
    // query.
    return quint16((uchar(query[0]) << 8) | uchar(query[1]));
}

// The name asked for in a query, as dotted text.
QByteArray QueryName(const QByteArray& query)
{
    QByteArray name;
    // The loop walks the length-prefixed labels from offset 12 and stops at the zero byte or at
    // the end of the data. Compression pointers are not followed.
    for (qsizetype at = 12; at < query.size() && query[at] != 0; at += 1 + uchar(query[at])) {
        if (!name.isEmpty()) name += '.';
        name += query.mid(at + 1, uchar(query[at]));
    }
    return name;
}

TEST(DnsResolverTest, AsksWithRecursionAndReadsTheAnswerInOrder)
{
    // Written on the server's thread: the datagrams between are no
    // synchronisation ThreadSanitizer knows of.
    std::mutex seenMutex;
    QByteArray seenByServer;
    FakeDnsServer server([&](const QByteArray& query) {
        {
            std::lock_guard<std::mutex> guard(seenMutex);
            seenByServer = query;
        }
        return Reply(QueryId(query), 0, QueryName(query),
                     {A("203.0.113.9"), A("10.0.0.1"), kNs, A("192.0.2.1")});
    });
    DnsResolver resolver;
    resolver.SetTimeout(5000);
    const DnsResolver::Result result =
        resolver.QueryA(QStringLiteral("127.0.0.1"), QStringLiteral("irc.example.net"), server.Port());
    const QByteArray seen = [&] {
        std::lock_guard<std::mutex> guard(seenMutex);
        return seenByServer;
    }();
    ASSERT_TRUE(result.Answered()) << result.Error.toStdString();
    EXPECT_EQ(result.Addresses, QStringList({"203.0.113.9", "10.0.0.1"}));
    ASSERT_GE(seen.size(), 12);
    // Recursion desired is the lowest bit of the query's third byte.
    EXPECT_TRUE(seen[2] & 0x01) << "recursion desired";
    EXPECT_EQ(QueryName(seen), "irc.example.net");
    // The query ends right after its question, with type A and class IN as its last four bytes.
    EXPECT_EQ(seen.mid(seen.size() - 4), U16(1) + U16(1)) << "type A, class IN";
}

struct FailureCase
{
    const char* name;
    int rcode; // -1: no answer at all
    DnsResolver::Failure failure;
};

class DnsResolverFailureTest : public ::testing::TestWithParam<FailureCase>
{
};

// Server errors and silence both leave the result unanswered with no addresses, but they report
// different Failure kinds. The short 300 ms timeout keeps the silent case quick.
TEST_P(DnsResolverFailureTest, CountsAsNoAnswer)
{
    const FailureCase& c = GetParam();
    FakeDnsServer server([&](const QByteArray& query) {
        return c.rcode < 0 ? QByteArray() : Reply(QueryId(query), c.rcode, QueryName(query), {});
    });
    DnsResolver resolver;
    resolver.SetTimeout(300);
    const auto result =
        resolver.QueryA(QStringLiteral("127.0.0.1"), QStringLiteral("irc.example.net"), server.Port());
    EXPECT_FALSE(result.Answered());
    EXPECT_EQ(result.Failure, c.failure) << result.Error.toStdString();
    EXPECT_TRUE(result.Addresses.isEmpty());
    // At least one query must have reached the server, so these failures happen after asking, not
    // before.
    EXPECT_GE(server.Queries(), 1);
}

// rcodes 1, 2 and 5 all map to Failure::Server. Only a missing reply gives Timeout.
INSTANTIATE_TEST_SUITE_P(Replies, DnsResolverFailureTest,
                         ::testing::Values(FailureCase{"servfail", 2, DnsResolver::Failure::Server},
                                           FailureCase{"refused", 5, DnsResolver::Failure::Server},
                                           FailureCase{"formerr", 1, DnsResolver::Failure::Server},
                                           FailureCase{"silence", -1, DnsResolver::Failure::Timeout}),
                         [](const auto& info) { return std::string(info.param.name); });

// Unlike other error rcodes, NXDOMAIN counts as a real answer that just has no addresses.
TEST(DnsResolverTest, NxdomainIsAnAnswerWithoutAddresses)
{
    FakeDnsServer server(
        [](const QByteArray& query) { return Reply(QueryId(query), 3, QueryName(query), {}); });
    const auto result = DnsResolver().QueryA(QStringLiteral("127.0.0.1"),
                                             QStringLiteral("nowhere.example.net"), server.Port());
    EXPECT_TRUE(result.Answered()) << result.Error.toStdString();
    EXPECT_TRUE(result.Addresses.isEmpty());
}

TEST(DnsResolverTest, ARaisedStopFlagEndsTheQuery)
{
    FakeDnsServer silent([](const QByteArray&) { return QByteArray(); });
    // The flag is already raised when QueryA starts, so the query ends as Stopped instead of
    // waiting for a reply.
    std::atomic<bool> stop{true};
    DnsResolver resolver; // the full 30 s time-out: only the flag can end it early
    resolver.SetStopFlag(&stop);
    const auto result =
        resolver.QueryA(QStringLiteral("127.0.0.1"), QStringLiteral("irc.example.net"), silent.Port());
    EXPECT_EQ(result.Failure, DnsResolver::Failure::Stopped);
}

TEST(DnsResolverTest, BadInputIsRefusedWithoutAQuery)
{
    FakeDnsServer server([](const QByteArray&) { return QByteArray(); });
    DnsResolver resolver;
    // The server must be a literal address. A host name is refused rather than resolved first.
    EXPECT_EQ(
        resolver.QueryA(QStringLiteral("dns.example.net"), QStringLiteral("irc.example.net"), server.Port())
            .Failure,
        DnsResolver::Failure::BadInput);
    EXPECT_EQ(resolver.QueryA(QStringLiteral("127.0.0.1"), QString(), server.Port()).Failure,
              DnsResolver::Failure::BadInput);
    // 300 characters exceed the DNS limits for both a single label and a whole name.
    EXPECT_EQ(
        resolver.QueryA(QStringLiteral("127.0.0.1"), QString(300, QLatin1Char('a')), server.Port()).Failure,
        DnsResolver::Failure::BadInput);
    // No datagram is sent for any refused input.
    EXPECT_EQ(server.Queries(), 0);
}

} // namespace
