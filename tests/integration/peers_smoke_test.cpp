// The real peers the integration tests run against: each one starts on
// loopback with its private config, does what later tests rely on, and leaves
// no process behind when it stops.
#include "support/peers/danteproxy.h"
#include "support/peers/dnsmasqserver.h"
#include "support/peers/irofferbot.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/peerfiles.h"
#include "support/peers/peerprocess.h"
#include "support/peers/rawircclient.h"
#include "support/peers/tinyproxy.h"

#include <QDnsLookup>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;
using namespace quillon::test;

namespace {

// Builds a case-insensitive pattern for the IRC and log checks below, so numerics, commands and
// log text match whatever case the peer uses.
QRegularExpression Re(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// Checks only the lines already in the client's history and never waits. It suits replies read
// during an earlier blocking call, such as the 001 welcome that arrives while login runs.
bool Received(const RawIrcClient& client, const QRegularExpression& pattern)
{
    const QList<QByteArray> lines = client.history();
    return std::any_of(lines.begin(), lines.end(), [&](const QByteArray& line) {
        return pattern.match(QString::fromUtf8(line)).hasMatch();
    });
}

// The pid is read before stop so the process-group check afterwards still has an id to test. The
// peer's name in the failure message tells which peer left a process behind.
template <typename Peer> void ExpectStoppedClean(Peer& peer)
{
    const qint64 pid = peer.process().pid();
    peer.stop();
    EXPECT_FALSE(peer.process().isRunning());
    EXPECT_FALSE(PeerProcess::ProcessGroupAlive(pid)) << peer.process().name().toStdString();
}

// ---------------------------------------------------------------- PeerProcess

TEST(PeerProcessTest, StopEndsAProgramThatIgnoresSigtermAndTheChildrenItForked)
{
    QTemporaryDir dir;
    PeerProcess process(QStringLiteral("stubborn"));
    process.setConsoleFile(dir.filePath(QStringLiteral("console.log")));
    // The shell ignores SIGTERM and forks a background sleep. A stop that only sent SIGTERM to the
    // shell would leave both the shell and the sleep alive.
    ASSERT_TRUE(
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("trap '' TERM; sleep 600 & echo up; while :; do sleep 1; done")}));
    // Waiting for "up" makes sure the trap is set and the child is forked before the group is
    // checked. MultilineOption lets ^ and $ match that one line inside the whole console text.
    ASSERT_TRUE(process.waitForConsole(
        QRegularExpression(QStringLiteral("^up$"), QRegularExpression::MultilineOption), 10s))
        << process.errorString().toStdString();
    const qint64 pid = process.pid();
    ASSERT_TRUE(PeerProcess::ProcessGroupAlive(pid));

    // The grace is only 200 ms against a 600 s sleep, so a passing test shows that stop escalated
    // and reached the whole group.
    process.stop(200ms);

    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(PeerProcess::ProcessGroupAlive(pid));
}

TEST(PeerProcessTest, WaitingEndsAtOnceWhenTheProgramExitsAndSaysWhy)
{
    QTemporaryDir dir;
    PeerProcess process(QStringLiteral("failing"));
    process.setConsoleFile(dir.filePath(QStringLiteral("console.log")));
    ASSERT_TRUE(process.start(QStringLiteral("/bin/sh"),
                              {QStringLiteral("-c"), QStringLiteral("echo bad config; exit 3")}));

    // The 60 s bound is far longer than the shell lives. The checks below show that the wait
    // reports the early exit rather than a timeout.
    EXPECT_FALSE(process.waitForLog(QRegularExpression(QStringLiteral("ready")), 60s));

    // The error text has to carry three things: that the program ended, its exit code, and its
    // console output.
    EXPECT_TRUE(process.errorString().contains(QStringLiteral("ended before it was ready")));
    EXPECT_TRUE(process.errorString().contains(QStringLiteral("exit code 3")));
    EXPECT_TRUE(process.errorString().contains(QStringLiteral("bad config")));
}

TEST(PeerFilesTest, PatternFileHoldsThePatternBytesAtEveryOffset)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pattern.bin"));
    const qint64 size = (1 << 20) * 2 + 13; // crosses the writer's chunks and ends mid-word
    ASSERT_TRUE(MakePatternFile(path, size, 7));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();

    ASSERT_EQ(bytes.size(), size);
    // Comparing the whole file to the pattern generated from offset 0 with seed 7 catches any
    // chunk that was written at the wrong place.
    EXPECT_EQ(bytes, PatternBytes(0, size, 7));
    // This slice starts 3 bytes before the 1 MiB boundary and runs 8 bytes past it. Generating the
    // pattern at that same offset must give the file's bytes, so the pattern depends on the
    // absolute offset.
    EXPECT_EQ(bytes.mid((1 << 20) - 3, 11), PatternBytes((1 << 20) - 3, 11, 7));
    // Changing either the seed or the start offset must change the bytes, so a mix-up of seeds or
    // offsets cannot pass unnoticed.
    EXPECT_NE(PatternBytes(0, 64, 7), PatternBytes(0, 64, 8));
    EXPECT_NE(PatternBytes(0, 64, 7), PatternBytes(8, 64, 7));
}

// ---------------------------------------------------------------- ngircd

class NgircdTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(NgircdTest, RegistersUsersOpsTheFirstJoinerAndPassesCtcpUnchanged)
{
    NgircdServer::Options options;
    // GetParam is one of the loopback addresses instantiated below.
    options.listenAddress = QString::fromLatin1(GetParam());
    NgircdServer server(options);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    RawIrcClient client;
    ASSERT_TRUE(client.connectToHost(server.host(), server.port())) << client.errorString().toStdString();
    ASSERT_TRUE(client.login(QStringLiteral("firstuser"))) << client.errorString().toStdString();
    // The server name is escaped because its dots would otherwise match any character.
    EXPECT_TRUE(
        Received(client, Re("^:" + QRegularExpression::escape(server.serverName()) + " 001 firstuser ")));
    ASSERT_TRUE(client.join(QStringLiteral("#test"))) << client.errorString().toStdString();
    // A 0 ms wait means the 353 NAMES line must already have arrived during join. The "@" before
    // the nick shows the first joiner was made an operator, and "." accepts any channel-type
    // character.
    EXPECT_TRUE(client.waitForLine(Re(QStringLiteral(" 353 firstuser . #test :@firstuser$")), 0ms));
    // CTCP passes through unchanged (DCC offers are CTCP).
    RawIrcClient other;
    ASSERT_TRUE(other.connectToHost(server.host(), server.port()));
    ASSERT_TRUE(other.login(QStringLiteral("otheruser")));
    // The literal is split after \x01 because a following "D" is a hex digit and would otherwise
    // become part of the escape.
    ASSERT_TRUE(other.send("PRIVMSG firstuser :\x01"
                           "DCC SEND a.bin 2130706433 5000 10\x01"));
    // The same split keeps "DCC" out of the \x01 escape. The pattern requires the CTCP line to
    // arrive byte for byte as it was sent.
    EXPECT_TRUE(client.waitForLine(Re(QStringLiteral("^:otheruser!\\S+ PRIVMSG firstuser :\x01"
                                                     "DCC SEND a\\.bin 2130706433 5000 10\x01$"))))
        << client.errorString().toStdString();
    // Registration is checked in the server's own log as well as in what the client sees.
    EXPECT_TRUE(server.process().logContains(Re(QStringLiteral("User \"firstuser!\\S+\" registered"))));

    ExpectStoppedClean(server);
}

INSTANTIATE_TEST_SUITE_P(ListenAddresses, NgircdTest, ::testing::Values("127.0.0.1", "127.0.0.2"),
                         [](const auto& info) {
                             return QString::fromLatin1(info.param).replace('.', '_').toStdString();
                         });

TEST(NgircdServerTest, TwoInstancesRunSideBySideAndARestartKeepsThePort)
{
    NgircdServer first;
    NgircdServer second;
    ASSERT_TRUE(first.start()) << first.errorString().toStdString();
    ASSERT_TRUE(second.start()) << second.errorString().toStdString();
    // Two instances must get different ports and server names, or one would answer for the other.
    EXPECT_NE(first.port(), second.port());
    EXPECT_NE(first.serverName(), second.serverName());

    RawIrcClient client;
    ASSERT_TRUE(client.connectToHost(second.host(), second.port()));
    ASSERT_TRUE(client.login(QStringLiteral("someone")));
    EXPECT_TRUE(
        Received(client, Re("^:" + QRegularExpression::escape(second.serverName()) + " 001 someone ")));

    // The port is saved before stop so the restart can be compared against it.
    const quint16 port = second.port();
    second.stop();
    // The client seeing the connection close shows the server really went away before the restart.
    EXPECT_TRUE(client.waitForDisconnected(10s));
    ASSERT_TRUE(second.start()) << second.errorString().toStdString();
    EXPECT_EQ(second.port(), port);
    ASSERT_TRUE(client.connectToHost(second.host(), second.port()));
    EXPECT_TRUE(client.login(QStringLiteral("someone"))) << client.errorString().toStdString();

    // Both servers are stopped explicitly so each one is checked for leftover processes.
    ExpectStoppedClean(first);
    ExpectStoppedClean(second);
}

TEST(NgircdServerTest, DropsAClientThatDoesNotAnswerPing)
{
    NgircdServer::Options options;
    options.pingTimeoutSeconds = 5; // ngircd's least values
    options.pongTimeoutSeconds = 5;
    NgircdServer server(options);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();

    RawIrcClient silent;
    // With auto-pong off the client leaves PING unanswered, so the server should drop it once the
    // pong timeout passes.
    silent.setAutoPong(false);
    ASSERT_TRUE(silent.connectToHost(server.host(), server.port()));
    ASSERT_TRUE(silent.login(QStringLiteral("silent")));

    // The 30 s bounds are well above the 5 s ping plus 5 s pong timeouts set above.
    EXPECT_TRUE(silent.waitForLine(Re(QStringLiteral("^PING ")), 30s));
    EXPECT_TRUE(silent.waitForLine(Re(QStringLiteral("^ERROR :.*Ping timeout")), 30s))
        << silent.errorString().toStdString();
    EXPECT_TRUE(silent.waitForDisconnected(10s));
}

// ---------------------------------------------------------------- dnsmasq

struct DnsAnswer
{
    // -1 marks a reply whose rcode has not been read yet. QueryA always sets it before returning
    // an answer.
    int rcode = -1;
    QSet<QString> addresses;
};

// One A query over UDP to server:port, read by hand: the resolver under test is
// not the tool that checks the server.
std::optional<DnsAnswer> QueryA(const QString& server, quint16 port, const QString& name)
{
    QByteArray packet;
    const char header[] = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0}; // id, RD, one question
    packet.append(header, sizeof header);
    // Each label is written with a length byte in front: "irc.quillon.test" becomes 3 "irc", 7
    // "quillon", 4 "test", and the zero byte below ends the name.
    for (const QString& label : name.split(QLatin1Char('.'))) {
        packet.append(char(label.size()));
        packet.append(label.toLatin1());
    }
    packet.append("\0\0\x01\0\x01", 5); // root, type A, class IN

    QUdpSocket socket;
    // A failed send or no reply within 5 s gives nullopt, so the caller can tell a silent server
    // from an NXDOMAIN.
    if (socket.writeDatagram(packet, QHostAddress(server), port) != packet.size() ||
        !socket.waitForReadyRead(5000))
        return std::nullopt;
    QByteArray reply(int(socket.pendingDatagramSize()), Qt::Uninitialized);
    socket.readDatagram(reply.data(), reply.size());
    // A reply shorter than the 12-byte header, or one whose id does not match the query's, is
    // treated as no answer.
    if (reply.size() < 12 || reply[0] != 0x12 || reply[1] != 0x34) return std::nullopt;
    const auto u16 = [&](qsizetype at) { return qFromBigEndian<quint16>(reply.constData() + at); };
    // Returns the offset just past a name. A zero length byte ends the name, a byte with its top
    // two bits set starts a 2-byte compression pointer, and any other byte is a label length plus
    // one.
    const auto skipName = [&](qsizetype at) {
        while (at < reply.size()) {
            const auto length = quint8(reply[at]);
            if (length == 0) return at + 1;
            if ((length & 0xC0) == 0xC0) return at + 2;
            at += length + 1;
        }
        return at;
    };
    DnsAnswer answer;
    // The low four bits of header byte 3 are the response code: 0 means success and 3 means
    // NXDOMAIN, matching the cases below.
    answer.rcode = reply[3] & 0x0F;
    // Skips the echoed question: its name, which starts at offset 12, then 4 bytes of type and
    // class.
    qsizetype at = skipName(12) + 4;
    // The answer count is read from header offset 6. Each record needs 10 bytes of type, class,
    // TTL and data length after its name.
    for (int i = 0; i < u16(6) && at + 10 <= reply.size(); ++i) {
        at = skipName(at);
        const quint16 type = u16(at);
        // The data length sits at record offset 8, after type (0), class (2) and TTL (4).
        const quint16 length = u16(at + 8);
        at += 10;
        // Only A records with 4-byte data are collected. Any other record is stepped over by its
        // length.
        if (type == 1 && length == 4 && at + 4 <= reply.size())
            answer.addresses.insert(QHostAddress(qFromBigEndian<quint32>(reply.constData() + at)).toString());
        at += length;
    }
    return answer;
}

// One name is given five addresses, and the checks compare them as sets so the order of the
// answers does not matter.
const QSet<QString> kIrcAddresses{"203.0.113.10", "198.51.100.20", "10.0.0.5", "192.168.1.7", "172.16.0.9"};

// The same records are used whether or not the server runs on port 53. The wildcard domain covers
// every name below wild.quillon.test.
DnsmasqServer::Options DnsOptions(bool onPort53)
{
    DnsmasqServer::Options options;
    options.onPort53 = onPort53;
    for (const QString& ip : kIrcAddresses)
        options.hosts.append({QStringLiteral("irc.quillon.test"), ip});
    options.hosts.append({QStringLiteral("private.quillon.test"), QStringLiteral("10.1.2.3")});
    options.domains.append({QStringLiteral("wild.quillon.test"), QStringLiteral("203.0.113.77")});
    return options;
}

class DnsmasqTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(DnsmasqTest, AnswersTheGivenRecordsAndLogsEveryQuery)
{
    DnsmasqServer dns(DnsOptions(GetParam()));
    ASSERT_TRUE(dns.start()) << dns.errorString().toStdString();
    if (GetParam()) {
        EXPECT_EQ(dns.port(), 53);
        // On port 53 the server is expected on an address in 127.0.53.x.
        EXPECT_TRUE(dns.address().startsWith(QStringLiteral("127.0.53.")));
    } else {
        EXPECT_NE(dns.port(), 53);
    }

    struct Case
    {
        const char* name;
        int rcode;
        QSet<QString> addresses;
    };
    const Case cases[] = {
        {"irc.quillon.test", 0, kIrcAddresses},
        {"private.quillon.test", 0, {"10.1.2.3"}},
        {"deep.down.wild.quillon.test", 0, {"203.0.113.77"}},
        {"unknown.quillon.test", 3, {}}, // NXDOMAIN
    };
    for (const Case& c : cases) {
        const auto answer = QueryA(dns.address(), dns.port(), QString::fromLatin1(c.name));
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->rcode, c.rcode) << c.name;
        EXPECT_EQ(answer->addresses, c.addresses) << c.name;
    }

    // Exactly one query is logged for the name asked once, and a name never asked counts zero.
    EXPECT_EQ(dns.queryCount(QStringLiteral("irc.quillon.test")), 1);
    EXPECT_EQ(dns.queryCount(QStringLiteral("never.quillon.test")), 0);
    ExpectStoppedClean(dns);
}

INSTANTIATE_TEST_SUITE_P(ChosenPortOrPort53, DnsmasqTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Port53" : "ChosenPort"; });

// Qt 6.4's QDnsLookup takes a server address only and asks its port 53: this
// is the set-up a resolver built on it is tested with.
TEST(DnsmasqServerTest, QDnsLookupGetsAllAddressesFromTheServerOnItsOwnAddress)
{
    DnsmasqServer dns(DnsOptions(true));
    ASSERT_TRUE(dns.start()) << dns.errorString().toStdString();

    // The lookup is given only the server address, so it asks port 53, which is why the options
    // are built with onPort53 set.
    QDnsLookup lookup(QDnsLookup::A, QStringLiteral("irc.quillon.test"), QHostAddress(dns.address()));
    QEventLoop loop;
    QObject::connect(&lookup, &QDnsLookup::finished, &loop, &QEventLoop::quit);
    // The 10 s timer bounds the loop if finished never fires, and isFinished then tells a timeout
    // from a real result.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    lookup.lookup();
    loop.exec();

    ASSERT_TRUE(lookup.isFinished());
    ASSERT_EQ(lookup.error(), QDnsLookup::NoError) << lookup.errorString().toStdString();
    QSet<QString> addresses;
    for (const QDnsHostAddressRecord& record : lookup.hostAddressRecords())
        addresses.insert(record.value().toString());
    EXPECT_EQ(addresses, kIrcAddresses);
    // Five addresses still count as one logged query.
    EXPECT_EQ(dns.queryCount(QStringLiteral("irc.quillon.test")), 1);
}

// ---------------------------------------------------------------- proxies

// The first IRC exchange over an open tunnel: the server's welcome proves the
// tunnel reaches it.
void ExpectIrcThroughTunnel(RawIrcClient& tunnel, const QString& nick)
{
    EXPECT_TRUE(tunnel.login(nick)) << tunnel.errorString().toStdString();
}

struct SocksCase
{
    const char* name;
    DanteProxy::Auth auth;
    int version;      // 4 or 5
    const char* user; // SOCKS5: nullptr offers no login
    const char* password;
    bool tunnels;
};

// SOCKS4 CONNECT or SOCKS5 CONNECT (with optional user/password) to 127.0.0.1:port.
bool SocksConnect(RawIrcClient& client, const SocksCase& c, quint16 port)
{
    QByteArray target(4, 0);
    qToBigEndian<quint32>(QHostAddress(QStringLiteral("127.0.0.1")).toIPv4Address(), target.data());
    QByteArray portBytes(2, 0);
    qToBigEndian<quint16>(port, portBytes.data());
    if (c.version == 4) {
        // The SOCKS4 request is version 4, command 1 (CONNECT), port, address, and the user id
        // "quillon" ended by a zero byte. Its 8-byte reply grants the request when byte 1 is 0x5A.
        client.sendRaw(QByteArray("\x04\x01", 2) + portBytes + target + "quillon" + QByteArray(1, 0));
        const QByteArray reply = client.readRaw(8);
        return reply.size() == 8 && quint8(reply[1]) == 0x5A;
    }
    // The SOCKS5 greeting offers one method: 0x02 (user and password) when a user is given,
    // otherwise 0x00 (no authentication).
    client.sendRaw(c.user != nullptr ? QByteArray("\x05\x01\x02", 3) : QByteArray("\x05\x01\x00", 3));
    const QByteArray method = client.readRaw(2);
    // A method byte of 0xFF means the proxy accepted none of the offered methods.
    if (method.size() != 2 || quint8(method[1]) == 0xFF) return false;
    // The login step runs only if the proxy chose the password method. It sends version 1 with the
    // user and password, each prefixed by its length, and status 0 means accepted.
    if (quint8(method[1]) == 0x02) {
        const QByteArray user(c.user);
        const QByteArray password(c.password);
        client.sendRaw(QByteArray(1, 1) + char(user.size()) + user + char(password.size()) + password);
        const QByteArray status = client.readRaw(2);
        if (status.size() != 2 || status[1] != 0) return false;
    }
    // The CONNECT request uses address type 1 (IPv4). The reply is read as 10 bytes because it
    // carries an IPv4 bound address, and byte 1 being 0 means success.
    client.sendRaw(QByteArray("\x05\x01\x00\x01", 4) + target + portBytes);
    const QByteArray reply = client.readRaw(10);
    return reply.size() == 10 && reply[1] == 0;
}

// Lets gtest print the case name instead of the struct's raw bytes.
void PrintTo(const SocksCase& c, std::ostream* os)
{
    *os << c.name;
}

class DanteTest : public ::testing::TestWithParam<SocksCase>
{
};

TEST_P(DanteTest, TunnelsToTheIrcServerOnlyWithAnAcceptedLogin)
{
    const SocksCase& c = GetParam();
    NgircdServer irc;
    ASSERT_TRUE(irc.start()) << irc.errorString().toStdString();
    DanteProxy::Options options;
    options.auth = c.auth;
    DanteProxy proxy(options);
    ASSERT_TRUE(proxy.start()) << proxy.errorString().toStdString();

    RawIrcClient client;
    ASSERT_TRUE(client.connectToHost(proxy.host(), proxy.port()));
    const bool tunnelled = SocksConnect(client, c, irc.port());

    EXPECT_EQ(tunnelled, c.tunnels);
    if (c.tunnels) {
        ExpectIrcThroughTunnel(client, QStringLiteral("socks%1").arg(c.version));
        // The login name is passed so the log check can require it. A case without a login passes
        // an empty user.
        const QString user = c.user != nullptr ? QString::fromLatin1(c.user) : QString();
        EXPECT_TRUE(proxy.logShowsTunnelTo(QStringLiteral("127.0.0.1"), irc.port(), user))
            << proxy.process().log().constData();
    } else {
        // A refused tunnel must leave no connection to the IRC port in the proxy's log.
        EXPECT_FALSE(proxy.logShowsTunnelTo(QStringLiteral("127.0.0.1"), irc.port()));
    }
    // The client is closed before the proxy stops, so the stop check is not left waiting on an
    // open tunnel.
    client.close();
    ExpectStoppedClean(proxy);
}

INSTANTIATE_TEST_SUITE_P(
    Logins, DanteTest,
    ::testing::Values(
        SocksCase{"Socks4", DanteProxy::Auth::None, 4, nullptr, nullptr, true},
        SocksCase{"Socks5NoLogin", DanteProxy::Auth::None, 5, nullptr, nullptr, true},
        SocksCase{"Socks5LoginOffered", DanteProxy::Auth::NoneOrPassword, 5, DanteProxy::kUser,
                  DanteProxy::kPassword, true},
        SocksCase{"Socks5LoginRequired", DanteProxy::Auth::Password, 5, DanteProxy::kUser,
                  DanteProxy::kPassword, true},
        SocksCase{"Socks5WrongPassword", DanteProxy::Auth::Password, 5, DanteProxy::kUser, "wrong", false},
        SocksCase{"Socks5NoLoginWhereRequired", DanteProxy::Auth::Password, 5, nullptr, nullptr, false},
        SocksCase{"Socks4WhereLoginRequired", DanteProxy::Auth::Password, 4, nullptr, nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct HttpCase
{
    const char* name;
    const char* credentials;  // "user:password", nullptr: no Proxy-Authorization
    bool restrictToOtherPort; // ConnectPort allows another port only
    int status;
};

void PrintTo(const HttpCase& c, std::ostream* os)
{
    *os << c.name;
}

class TinyProxyTest : public ::testing::TestWithParam<HttpCase>
{
};

TEST_P(TinyProxyTest, ConnectsToTheIrcServerOnlyWithBasicAuthentication)
{
    const HttpCase& c = GetParam();
    NgircdServer irc;
    ASSERT_TRUE(irc.start()) << irc.errorString().toStdString();
    TinyProxy::Options options;
    // Only the port after the IRC server's is allowed, so a CONNECT to the IRC port itself should
    // get 403.
    if (c.restrictToOtherPort) options.connectPorts = {quint16(irc.port() + 1)};
    TinyProxy proxy(options);
    ASSERT_TRUE(proxy.start()) << proxy.errorString().toStdString();

    RawIrcClient client;
    ASSERT_TRUE(client.connectToHost(proxy.host(), proxy.port()));
    const QByteArray target = "127.0.0.1:" + QByteArray::number(irc.port());
    QByteArray request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (c.credentials != nullptr)
        request += "Proxy-Authorization: Basic " + QByteArray(c.credentials).toBase64() + "\r\n";
    // The extra CRLF ends the header block.
    ASSERT_TRUE(client.sendRaw(request + "\r\n"));
    const QByteArray head = client.readRawUntil("\r\n\r\n");
    // The status is the second space-separated field of the status line, so "HTTP/1.0 407 ..."
    // gives 407. An empty reply gives 0 and fails the comparison.
    const int status = head.split(' ').value(1).toInt();

    EXPECT_EQ(status, c.status) << head.constData();
    if (c.status == 200) {
        ExpectIrcThroughTunnel(client, QStringLiteral("httpuser"));
        EXPECT_TRUE(proxy.logShowsTunnelTo(QStringLiteral("127.0.0.1"), irc.port()))
            << proxy.process().log().constData();
    } else {
        EXPECT_FALSE(proxy.logShowsTunnelTo(QStringLiteral("127.0.0.1"), irc.port()));
    }
    client.close();
    ExpectStoppedClean(proxy);
}

INSTANTIATE_TEST_SUITE_P(Requests, TinyProxyTest,
                         ::testing::Values(HttpCase{"Authenticated", "quillon:proxy-test", false, 200},
                                           HttpCase{"NoCredentials", nullptr, false, 407},
                                           HttpCase{"WrongPassword", "quillon:wrong", false, 401},
                                           HttpCase{"PortNotAllowed", "quillon:proxy-test", true, 403}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- iroffer

TEST(IrofferBotTest, JoinsItsChannelAnnouncesItsPacksAndOffersOne)
{
    NgircdServer irc;
    ASSERT_TRUE(irc.start()) << irc.errorString().toStdString();
    // The watcher joins first, so it sees the bot come in.
    RawIrcClient watcher;
    ASSERT_TRUE(watcher.connectToHost(irc.host(), irc.port()));
    ASSERT_TRUE(watcher.login(QStringLiteral("watcher")));
    ASSERT_TRUE(watcher.join(QStringLiteral("#xdcc")));

    IrofferBot::Options options;
    options.serverPort = irc.port();
    IrofferBot bot(options);
    ASSERT_TRUE(bot.start()) << bot.errorString().toStdString();
    // The bot's pid file has to name the process that was started.
    EXPECT_EQ(bot.pidFromFile(), bot.process().pid());
    const QString big = bot.makeFile(QStringLiteral("big.bin"), 100 * 1024);
    const QString small = bot.makeFile(QStringLiteral("small.bin"), 2048, 2);
    ASSERT_FALSE(big.isEmpty());
    ASSERT_FALSE(small.isEmpty());
    // addPack returns the pack number in the order packs were added, 1 and then 2.
    EXPECT_EQ(bot.addPack(big), 1) << bot.errorString().toStdString();
    EXPECT_EQ(bot.addPack(small, QStringLiteral("small test file")), 2) << bot.errorString().toStdString();

    ASSERT_TRUE(bot.waitJoined()) << bot.errorString().toStdString();
    // The JOIN pattern accepts the channel with or without a leading colon.
    EXPECT_TRUE(watcher.waitForLine(Re(QStringLiteral("^:QuillonBot!\\S+ JOIN :?#xdcc$")), 5s));

    // A request is answered with a DCC offer of the right size.
    ASSERT_TRUE(watcher.send("PRIVMSG QuillonBot :xdcc send #2"));
    EXPECT_TRUE(watcher.waitForLine(Re(QStringLiteral("^:QuillonBot!\\S+ PRIVMSG watcher :\x01"
                                                      "DCC SEND small\\.bin 2130706433 \\d+ 2048\x01$")),
                                    20s))
        << watcher.errorString().toStdString();

    ASSERT_TRUE(bot.announce()) << bot.errorString().toStdString();
    const QString fromBot = QStringLiteral("^:QuillonBot!\\S+ PRIVMSG #xdcc :");
    // After the header line with the pack count, each pack line shows its get count, its size
    // rounded to K, and its description, which is the file name when none was given.
    EXPECT_TRUE(
        watcher.waitForLine(Re(fromBot + QStringLiteral("\x02\\*\\*\x02 2 packs \x02\\*\\*\x02 ")), 20s))
        << watcher.errorString().toStdString();
    EXPECT_TRUE(
        watcher.waitForLine(Re(fromBot + QStringLiteral("\x02#1 \x02 +0x \\[ *100K\\] big\\.bin$")), 20s))
        << watcher.errorString().toStdString();
    // Pack #2 takes any get count because it was just requested.
    EXPECT_TRUE(watcher.waitForLine(
        Re(fromBot + QStringLiteral("\x02#2 \x02 +\\d+x \\[ *2K\\] small test file$")), 20s))
        << watcher.errorString().toStdString();

    ExpectStoppedClean(bot);
    // The QUIT shows the bot left IRC as it stopped, rather than only vanishing from the server.
    EXPECT_TRUE(watcher.waitForLine(Re(QStringLiteral("^:QuillonBot!\\S+ QUIT ")), 10s));
}

} // namespace
