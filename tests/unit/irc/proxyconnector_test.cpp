/*
 * Drives ProxyConnector through SOCKS4, SOCKS5 and HTTP CONNECT handshakes against a FakePeer that
 * plays a scripted proxy on a local port. Each ProxyCase lists the byte counts the fake proxy
 * reads and the replies it writes. Handshake collects every byte the proxy received and runs
 * Connect on a BlockingSocket. It then checks either that the tunnel opens and the first server
 * line is still readable through a LineReader, or the exact error text. The byte log is compared
 * only after the peer is joined, and a separate test covers a socket that was never connected.
 */
#include "common/blockingsocket.h"
#include "fakepeer.h"
#include "irc/linereader.h"
#include "irc/proxyconnector.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::string_literals;
using quillon::BlockingSocket;
using quillon::LineReader;
using quillon::ProxyConnector;
using quillon::ProxyResult;
using quillon::test::FakePeer;
using Type = ProxyConnector::Type;

namespace {

// Builds the array from the string's size rather than from a C string, so embedded zero bytes in
// the SOCKS messages survive; the s literal suffix used with it keeps those zeros in the
// std::string too.
QByteArray B(const std::string& bytes)
{
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Sentinel for Exchange::read. It is negative so it cannot clash with a real byte count, and it
// makes the peer read through the first "\r\n\r\n" instead, which is how the HTTP cases take the
// whole CONNECT request.
constexpr int kUntilBlankLine = -1;

// The proxy reads `read` bytes (or up to a blank line), then writes `write`.
struct Exchange
{
    // Exact number of bytes the proxy waits for before answering. For example, it is 14 for the
    // SOCKS4 ipv4 case: an 8-byte fixed request, five bytes of "quser" and its terminating zero.
    int read;
    // Reply bytes; empty means the proxy answers nothing at that step, which the silent cases rely
    // on.
    QByteArray write;
};

// One row of the parameter table. name becomes the gtest case name through the lambda passed to
// each INSTANTIATE_TEST_SUITE_P, so it must be a valid test name and unique within its suite.
struct ProxyCase
{
    const char* name;
    // host, user and password are Latin-1 C strings converted with QString::fromLatin1 in
    // Handshake; the noLogin rows pass empty strings for user and password.
    Type type;
    const char* host;
    const char* user;
    const char* password;
    // Steps run in order on one connection. An empty script makes the proxy read and write
    // nothing, for cases where Connect is expected to fail on its own input.
    std::vector<Exchange> script;
    QByteArray expectedRequest; // everything the proxy gets; empty: not checked
    const char* error;          // nullptr: the tunnel opens
};

// Empty fixture; TestWithParam only supplies GetParam() for the cases below.
class ProxyConnectorTest : public ::testing::TestWithParam<ProxyCase>
{
};

// The first bytes of the tunnelled connection, sent by the proxy right behind
// its answer: they must stay in the socket for the line reader.
const QByteArray kTunnelLine = ":irc.example.net NOTICE * :through the tunnel\r\n";

// A proxy that is meant to stay silent keeps the connection open; one that
// failed the handshake hangs up, like a real one.
bool ExpectsSilence(const ProxyCase& c)
{
    // Keyed on the expected error text, so a timeout case is recognised only while its error
    // string contains this phrase; changing the connector's message means changing this too.
    return c.error != nullptr && std::string(c.error).find("did not answer within") != std::string::npos;
}

// One run per ProxyCase: start the scripted proxy, connect to it, run the handshake, check the
// result, then compare what the proxy received.
TEST_P(ProxyConnectorTest, Handshake)
{
    const ProxyCase& c = GetParam();
    // Written only by the peer callback and read only after proxy.Join(), so the comparison does
    // not overlap the peer's writes.
    QByteArray received;
    // The callback serves the single connection made below; for each step it reads first, then
    // answers.
    FakePeer proxy([&](FakePeer::Connection& connection) {
        for (size_t i = 0; i < c.script.size(); ++i) {
            const Exchange& exchange = c.script[i];
            // Every byte read is appended, so received holds the whole request in order across all
            // steps.
            received += exchange.read == kUntilBlankLine ? connection.ReadUntil("\r\n\r\n")
                                                         : connection.Read(exchange.read);
            QByteArray write = exchange.write;
            // On success the last reply carries kTunnelLine right behind it in the same write, so
            // the connector has to stop reading at the end of its own reply for the LineReader
            // check to pass.
            if (c.error == nullptr && i + 1 == c.script.size()) write += kTunnelLine;
            connection.Write(write);
        }
        // In success and silent cases the proxy keeps reading until the client closes. This also
        // captures anything the connector sends after the handshake, which would then make the
        // expectedRequest comparison fail.
        if (c.error == nullptr || ExpectsSilence(c)) received += connection.ReadToEnd(10000);
    });
    BlockingSocket socket;
    // Plain TCP connection to the fake proxy; the handshake itself happens in connector.Connect
    // below.
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), proxy.Port(), 5000))
        << socket.LastErrorText().toStdString();
    ProxyConnector connector(socket);
    // The silent cases expect an error naming 200 ms, the value set here, so the timeout shows up
    // in the message. Other cases get 5000 so that a slow run does not turn into a timeout.
    connector.SetReadTimeout(ExpectsSilence(c) ? 200 : 5000);

    // Every case targets port 6667, which is why the SOCKS rows carry the same two port bytes and
    // the HTTP rows ":6667". Type(c.type) only restates the enum.
    const ProxyResult result =
        connector.Connect(Type(c.type), QString::fromLatin1(c.host), 6667, QString::fromLatin1(c.user),
                          QString::fromLatin1(c.password));

    if (c.error == nullptr) {
        EXPECT_TRUE(result.Ok) << result.Error.toStdString();
        // Reading a line from the same socket proves the bytes sent after the proxy's reply were
        // left unread by the connector.
        LineReader reader(socket);
        QByteArray line;
        // ReadLine yields the line without its "\r\n", hence the suffix added before comparing.
        ASSERT_EQ(reader.ReadLine(line, 5000), LineReader::Result::Line);
        EXPECT_EQ(line + "\r\n", kTunnelLine);
    } else {
        EXPECT_FALSE(result.Ok);
        // Exact string match, so any change to the connector's messages must be mirrored in the
        // table.
        EXPECT_EQ(result.Error.toStdString(), c.error);
    }
    // Applies to every case, success included. Rows with password "secret" thereby check that the
    // password never reaches the error text.
    EXPECT_FALSE(result.Error.contains(QStringLiteral("secret")));
    // Closing first ends ReadToEnd in the peer for success and silent cases; joining first would
    // leave the peer waiting on an open connection until ReadToEnd gave up.
    socket.Close();
    proxy.Join();
    // Only rows with an expectedRequest are compared; most failure rows leave it empty and check
    // only the error.
    if (!c.expectedRequest.isEmpty()) {
        // Hex with spaces makes a mismatch show byte by byte; the raw dump after << helps with the
        // text of HTTP requests.
        EXPECT_EQ(received.toHex(' '), c.expectedRequest.toHex(' ')) << received.constData();
    }
}

const QByteArray kPort6667 = B("\x1a\x0b"s);
// Successful SOCKS4 reply of exactly eight bytes, the length the connector must consume before the
// tunnel line.
const QByteArray kSocks4Granted = B("\x00\x5a\x00\x00\x00\x00\x00\x00"s);
// SOCKS5 connect reply with an IPv4 bound address, ten bytes in all, the same length as the IPv4
// connect request.
const QByteArray kSocks5Bound = B("\x05\x00\x00\x01\x7f\x00\x00\x01\x04\x38"s);

// SOCKS4 cases. Read counts follow the request length: 8 fixed bytes plus the user id and its
// zero, so 14 with "quser" and 9 with none. The SOCKS4a case adds the 15-byte host name and a
// second zero, for 25. Failure texts give the reply code or the first reply byte in decimal.
// shortReply sends three bytes and hangs up, and silentProxy writes nothing and stays open.
// ipv6Target has an empty script since no exchange is expected.
INSTANTIATE_TEST_SUITE_P(
    Socks4, ProxyConnectorTest,
    ::testing::Values(
        ProxyCase{"ipv4",
                  Type::Socks4,
                  "192.0.2.1",
                  "quser",
                  "secret",
                  {{14, kSocks4Granted}},
                  B("\x04\x01\x1a\x0b\xc0\x00\x02\x01quser\x00"s),
                  nullptr},
        // A name goes to the proxy as SOCKS4a: address 0.0.0.1, the name after the user id.
        ProxyCase{"nameAsSocks4a",
                  Type::Socks4,
                  "irc.example.net",
                  "",
                  "",
                  {{25, kSocks4Granted}},
                  B("\x04\x01\x1a\x0b\x00\x00\x00\x01\x00irc.example.net\x00"s),
                  nullptr},
        ProxyCase{"refused",
                  Type::Socks4,
                  "192.0.2.1",
                  "quser",
                  "secret",
                  {{14, B("\x00\x5b\0\0\0\0\0\0"s)}},
                  {},
                  "proxy refused the connection (SOCKS4 reply 91: request rejected or failed)"},
        ProxyCase{"identMismatch",
                  Type::Socks4,
                  "192.0.2.1",
                  "quser",
                  "",
                  {{14, B("\x00\x5d\0\0\0\0\0\0"s)}},
                  {},
                  "proxy refused the connection (SOCKS4 reply 93: the ident service gave another user id)"},
        ProxyCase{"badVersionByte",
                  Type::Socks4,
                  "192.0.2.1",
                  "",
                  "",
                  {{9, "HTTP/1.0 400 Bad Request\r\n\r\n"}},
                  {},
                  "proxy is not a SOCKS4 proxy (reply version 72)"},
        ProxyCase{"shortReply",
                  Type::Socks4,
                  "192.0.2.1",
                  "",
                  "",
                  {{9, B("\x00\x5a\x00"s)}},
                  {},
                  "proxy closed the connection during the handshake"},
        ProxyCase{"silentProxy",
                  Type::Socks4,
                  "192.0.2.1",
                  "",
                  "",
                  {{9, {}}},
                  {},
                  "proxy did not answer within 200 ms"},
        ProxyCase{"ipv6Target",
                  Type::Socks4,
                  "2001:db8::1",
                  "",
                  "",
                  {},
                  {},
                  "a SOCKS4 proxy cannot reach an IPv6 address"}),
    [](const auto& info) { return std::string(info.param.name); });

// SOCKS5 cases. The greeting is read as 3 bytes without a user and 4 with one, one extra method
// byte. The login step takes 14 bytes: version, length, five-byte user, length, six-byte password.
// Connect requests are 10 bytes for IPv4 and 22 for a name (4 + length byte + 15 + 2 port) or IPv6
// (4 + 16 + 2). boundIpv6 and boundName answer with replies of other lengths than the 10 read, so
// the tunnel line check shows the connector sizes the reply from its address type.
INSTANTIATE_TEST_SUITE_P(
    Socks5, ProxyConnectorTest,
    ::testing::Values(ProxyCase{"noLogin",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\x00"s)}, {10, kSocks5Bound}},
                                B("\x05\x01\x00"
                                  "\x05\x01\x00\x01\xc0\x00\x02\x01\x1a\x0b"s),
                                nullptr},
                      ProxyCase{"userAndPassword",
                                Type::Socks5,
                                "192.0.2.1",
                                "quser",
                                "secret",
                                {{4, B("\x05\x02"s)}, {14, B("\x01\x00"s)}, {10, kSocks5Bound}},
                                B("\x05\x02\x00\x02"
                                  "\x01\x05quser\x06secret"
                                  "\x05\x01\x00\x01\xc0\x00\x02\x01\x1a\x0b"s),
                                nullptr},
                      // Offered a login, the proxy may still take none.
                      ProxyCase{"loginOfferedButNotWanted",
                                Type::Socks5,
                                "192.0.2.1",
                                "quser",
                                "secret",
                                {{4, B("\x05\x00"s)}, {10, kSocks5Bound}},
                                {},
                                nullptr},
                      ProxyCase{"nameTarget",
                                Type::Socks5,
                                "irc.example.net",
                                "",
                                "",
                                {{3, B("\x05\x00"s)}, {22, kSocks5Bound}},
                                B("\x05\x01\x00"
                                  "\x05\x01\x00\x03\x0firc.example.net\x1a\x0b"s),
                                nullptr},
                      ProxyCase{"ipv6Target",
                                Type::Socks5,
                                "2001:db8::1",
                                "",
                                "",
                                {{3, B("\x05\x00"s)}, {22, kSocks5Bound}},
                                B("\x05\x01\x00"
                                  "\x05\x01\x00\x04\x20\x01\x0d\xb8\0\0\0\0\0\0\0\0\0\0\0\x01\x1a\x0b"s),
                                nullptr},
                      ProxyCase{"boundIpv6",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\x00"s)},
                                 {10, B("\x05\x00\x00\x04"s) + QByteArray(16, '\x01') + B("\x04\x38"s)}},
                                {},
                                nullptr},
                      ProxyCase{"boundName",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\x00"s)}, {10, B("\x05\x00\x00\x03\x05proxy\x04\x38"s)}},
                                {},
                                nullptr},
                      ProxyCase{"wantsALogin",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\xff"s)}},
                                {},
                                "proxy wants a user name and password"},
                      ProxyCase{"choosesPasswordNotOffered",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\x02"s)}},
                                {},
                                "proxy wants a user name and password"},
                      ProxyCase{"noMethodAccepted",
                                Type::Socks5,
                                "192.0.2.1",
                                "quser",
                                "secret",
                                {{4, B("\x05\xff"s)}},
                                {},
                                "proxy accepts none of the offered login methods"},
                      ProxyCase{"choosesGssapi",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\x01"s)}},
                                {},
                                "proxy chose login method 1, which was not offered"},
                      ProxyCase{"wrongPassword",
                                Type::Socks5,
                                "192.0.2.1",
                                "quser",
                                "secret",
                                {{4, B("\x05\x02"s)}, {14, B("\x01\x01"s)}},
                                {},
                                "proxy did not accept the user name and password"},
                      ProxyCase{"refused",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\x00"s)}, {10, B("\x05\x05\x00\x01\0\0\0\0\0\0"s)}},
                                {},
                                "proxy refused the connection (SOCKS5 reply 5: connection refused)"},
                      ProxyCase{
                          "notAllowed",
                          Type::Socks5,
                          "192.0.2.1",
                          "",
                          "",
                          {{3, B("\x05\x00"s)}, {10, B("\x05\x02\x00\x01\0\0\0\0\0\0"s)}},
                          {},
                          "proxy refused the connection (SOCKS5 reply 2: not allowed by the proxy's rules)"},
                      ProxyCase{"badVersionByte",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x04\x00"s)}},
                                {},
                                "proxy is not a SOCKS5 proxy (reply version 4)"},
                      ProxyCase{"badVersionInConnectReply",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\x00"s)}, {10, B("\x00\x5a\x00\x00\x00\x00\x00\x00\x00\x00"s)}},
                                {},
                                "proxy is not a SOCKS5 proxy (reply version 0)"},
                      ProxyCase{"unknownAddressType",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\x00"s)}, {10, B("\x05\x00\x00\x09\0\0\0\0\0\0"s)}},
                                {},
                                "proxy sent an unknown address type 9"},
                      ProxyCase{"shortBoundAddress",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\x00"s)}, {10, B("\x05\x00\x00\x01\x7f"s)}},
                                {},
                                "proxy closed the connection during the handshake"},
                      ProxyCase{"silentAfterGreeting",
                                Type::Socks5,
                                "192.0.2.1",
                                "",
                                "",
                                {{3, B("\x05\x00"s)}, {10, {}}},
                                {},
                                "proxy did not answer within 200 ms"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Http, ProxyConnectorTest,
    ::testing::Values(ProxyCase{"noLogin",
                                Type::Http,
                                "192.0.2.1",
                                "",
                                "",
                                {{kUntilBlankLine, "HTTP/1.0 200 Connection established\r\n\r\n"}},
                                "CONNECT 192.0.2.1:6667 HTTP/1.0\r\nHost: 192.0.2.1:6667\r\n\r\n",
                                nullptr},
                      ProxyCase{"basicLogin",
                                Type::Http,
                                "irc.example.net",
                                "quser",
                                "secret",
                                {{kUntilBlankLine, "HTTP/1.1 200 OK\r\nProxy-Agent: test\r\n\r\n"}},
                                "CONNECT irc.example.net:6667 HTTP/1.0\r\nHost: irc.example.net:6667\r\n"
                                "Proxy-Authorization: Basic cXVzZXI6c2VjcmV0\r\n\r\n",
                                nullptr},
                      ProxyCase{"ipv6Target",
                                Type::Http,
                                "2001:db8::1",
                                "",
                                "",
                                {{kUntilBlankLine, "HTTP/1.0 200 OK\r\n\r\n"}},
                                "CONNECT [2001:db8::1]:6667 HTTP/1.0\r\nHost: [2001:db8::1]:6667\r\n\r\n",
                                nullptr},
                      ProxyCase{"any2xx",
                                Type::Http,
                                "192.0.2.1",
                                "",
                                "",
                                {{kUntilBlankLine, "HTTP/1.1 204 No Content\r\n\r\n"}},
                                {},
                                nullptr},
                      ProxyCase{"bareLineFeeds",
                                Type::Http,
                                "192.0.2.1",
                                "",
                                "",
                                {{kUntilBlankLine, "HTTP/1.0 200 OK\nVia: x\n\n"}},
                                {},
                                nullptr},
                      ProxyCase{"authenticationRequired",
                                Type::Http,
                                "192.0.2.1",
                                "quser",
                                "secret",
                                {{kUntilBlankLine, "HTTP/1.0 407 Proxy Authentication Required\r\n"
                                                   "Proxy-Authenticate: Basic realm=\"x\"\r\n\r\n"}},
                                {},
                                "HTTP proxy answered 407 Proxy Authentication Required"},
                      ProxyCase{"forbiddenWithoutReason",
                                Type::Http,
                                "192.0.2.1",
                                "",
                                "",
                                {{kUntilBlankLine, "HTTP/1.1 403\r\n\r\n"}},
                                {},
                                "HTTP proxy answered 403"},
                      ProxyCase{"controlCharactersInReason",
                                Type::Http,
                                "192.0.2.1",
                                "",
                                "",
                                {{kUntilBlankLine, "HTTP/1.1 502 Bad\x1b[31m Gateway\r\n\r\n"}},
                                {},
                                "HTTP proxy answered 502 Bad?[31m Gateway"},
                      ProxyCase{
                          "hugeHeader",
                          Type::Http,
                          "192.0.2.1",
                          "",
                          "",
                          {{kUntilBlankLine, "HTTP/1.0 200 OK\r\n" + QByteArray(20000, 'h') + "\r\n\r\n"}},
                          {},
                          "HTTP proxy sent a header longer than 16384 bytes"},
                      ProxyCase{"notHttp",
                                Type::Http,
                                "192.0.2.1",
                                "",
                                "",
                                {{kUntilBlankLine, "SSH-2.0-OpenSSH_9.2\r\n\r\n"}},
                                {},
                                "HTTP proxy sent no HTTP answer (SSH-2.0-OpenSSH_9.2)"},
                      ProxyCase{"closedMidHeader",
                                Type::Http,
                                "192.0.2.1",
                                "",
                                "",
                                {{kUntilBlankLine, "HTTP/1.0 200 OK\r\nVia:"}},
                                {},
                                "proxy closed the connection during the handshake"},
                      ProxyCase{"silentProxy",
                                Type::Http,
                                "192.0.2.1",
                                "",
                                "",
                                {{kUntilBlankLine, {}}},
                                {},
                                "proxy did not answer within 200 ms"},
                      ProxyCase{"hostWithLineBreak",
                                Type::Http,
                                "evil\r\nX-Injected: 1",
                                "",
                                "",
                                {},
                                {},
                                "not a host name: evil\r\nX-Injected: 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls ConnectSocks5 directly on a socket that never connected, so the handshake cannot send; the
// error joins a fixed prefix with the socket's text for ENOTCONN.
TEST(ProxyConnectorTest, ConnectingThroughAClosedSocketSaysWhy)
{
    BlockingSocket socket; // never connected
    ProxyConnector connector(socket);
    const ProxyResult result = connector.ConnectSocks5(QStringLiteral("192.0.2.1"), 6667, {}, {});
    EXPECT_FALSE(result.Ok);
    // ErrorText is used rather than a literal, so the check does not depend on the platform's
    // wording for ENOTCONN.
    EXPECT_EQ(result.Error,
              QStringLiteral("proxy connection failed: ") + BlockingSocket::ErrorText(ENOTCONN));
}

} // namespace
