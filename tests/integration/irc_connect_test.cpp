// The connection thread's pieces against real peers on loopback: A queries to
// a real DNS server (dnsmasq), and tunnels through real SOCKS (dante) and HTTP
// (tinyproxy) proxies to a real IRC server (ngircd), logged in over the tunnel.
#include "common/blockingsocket.h"
#include "irc/dnsresolver.h"
#include "irc/ircline.h"
#include "irc/linereader.h"
#include "irc/proxyconnector.h"
#include "support/peers/danteproxy.h"
#include "support/peers/dnsmasqserver.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/tinyproxy.h"

#include <QSet>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// Compares address lists as sets, because the tests check which addresses came back and not the
// order in which the DNS answer lists them.
QSet<QString> AsSet(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

// Keeps, in their order, the addresses that IsUsableResolvedAddress accepts. An empty input, or
// one with nothing usable, gives an empty list.
QStringList Usable(const QStringList& addresses)
{
    QStringList usable;
    for (const QString& address : addresses) {
        if (IsUsableResolvedAddress(address)) usable.append(address);
    }
    return usable;
}

// ---------------------------------------------------------------- DNS

DnsmasqServer::Options DnsOptions()
{
    DnsmasqServer::Options options;
    for (const char* ip :
         {"203.0.113.10", "198.51.100.20", "10.0.0.5", "192.168.1.7", "172.16.0.9", "198.51.100.0"})
        options.hosts.append({QStringLiteral("irc.quillon.test"), QString::fromLatin1(ip)});
    for (const char* ip : {"10.1.2.3", "192.168.0.4", "172.16.5.5", "0.0.0.7"})
        options.hosts.append({QStringLiteral("private.quillon.test"), QString::fromLatin1(ip)});
    return options;
}

TEST(DnsResolverWithDnsmasqTest, GetsTheARecordsTheFilterThenNarrows)
{
    DnsmasqServer dns(DnsOptions());
    ASSERT_TRUE(dns.start()) << dns.errorString().toStdString();
    DnsResolver resolver;

    const DnsResolver::Result irc =
        resolver.QueryA(dns.address(), QStringLiteral("irc.quillon.test"), dns.port());
    ASSERT_TRUE(irc.Answered()) << irc.Error.toStdString();
    EXPECT_EQ(AsSet(irc.Addresses), QSet<QString>({"203.0.113.10", "198.51.100.20", "10.0.0.5", "192.168.1.7",
                                                   "172.16.0.9", "198.51.100.0"}));
    EXPECT_EQ(AsSet(Usable(irc.Addresses)), QSet<QString>({"203.0.113.10", "198.51.100.20"}));

    // Only private addresses: an answer, and nothing usable in it.
    const auto privateOnly =
        resolver.QueryA(dns.address(), QStringLiteral("private.quillon.test"), dns.port());
    ASSERT_TRUE(privateOnly.Answered()) << privateOnly.Error.toStdString();
    EXPECT_EQ(privateOnly.Addresses.size(), 4);
    EXPECT_TRUE(Usable(privateOnly.Addresses).isEmpty());

    // An unknown name still counts as Answered, with no addresses. That differs from the refusal
    // in the next test, which is a failure.
    const auto unknown = resolver.QueryA(dns.address(), QStringLiteral("unknown.quillon.test"), dns.port());
    EXPECT_TRUE(unknown.Answered()) << "NXDOMAIN is an answer: " << unknown.Error.toStdString();
    EXPECT_TRUE(unknown.Addresses.isEmpty());

    // The server's log proves every name was asked exactly once, of this server.
    EXPECT_EQ(dns.queryCount(QStringLiteral("irc.quillon.test")), 1);
    EXPECT_EQ(dns.queryCount(QStringLiteral("private.quillon.test")), 1);
    EXPECT_EQ(dns.queryCount(QStringLiteral("unknown.quillon.test")), 1);
}

TEST(DnsResolverWithDnsmasqTest, ARefusedQueryIsAFailureSoTheNextServerIsAsked)
{
    DnsmasqServer::Options options = DnsOptions();
    options.unknownNamesNxdomain = false; // with no upstream, dnsmasq refuses other names
    DnsmasqServer dns(options);
    ASSERT_TRUE(dns.start()) << dns.errorString().toStdString();

    // A refused query is not Answered and reports Failure::Server, while NXDOMAIN in the previous
    // test counted as an answer.
    const auto result =
        DnsResolver().QueryA(dns.address(), QStringLiteral("elsewhere.example.org"), dns.port());
    EXPECT_FALSE(result.Answered());
    EXPECT_EQ(result.Failure, DnsResolver::Failure::Server) << result.Error.toStdString();
}

// A UDP port of 127.0.0.1 that is bound but never read: queries to it vanish.
class SilentUdpPort
{
public:
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads that port back
    // into address. Nothing ever reads the socket, so datagrams sent to it just queue up.
    SilentUdpPort()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    // Closing the descriptor gives the port back to the kernel.
    ~SilentUdpPort() { close(m_fd); }
    quint16 Port() const { return m_port; }
    // A port nobody has bound any more: the kernel answers port unreachable.
    static quint16 Unbound()
    {
        // probe is destroyed when Unbound returns, which closes its socket. The number returned is
        // therefore a port with nothing bound to it any more.
        SilentUdpPort probe;
        return probe.Port();
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// Three targets, three outcomes. An unbound port gets refused by the kernel, giving Network. A
// bound silent port gives Timeout after the set limit. dnsmasq answers.
TEST(DnsResolverWithDnsmasqTest, ServersThatDoNotAnswerFailAndTheOneThatDoesAnswers)
{
    DnsmasqServer dns(DnsOptions());
    ASSERT_TRUE(dns.start()) << dns.errorString().toStdString();
    SilentUdpPort silent;
    const quint16 unreachable = SilentUdpPort::Unbound();

    DnsResolver resolver;
    resolver.SetTimeout(300); // the caller's 30 s, shortened for the test
    const auto none =
        resolver.QueryA(QStringLiteral("127.0.0.1"), QStringLiteral("irc.quillon.test"), unreachable);
    EXPECT_FALSE(none.Answered());
    EXPECT_EQ(none.Failure, DnsResolver::Failure::Network) << none.Error.toStdString();

    const auto quiet =
        resolver.QueryA(QStringLiteral("127.0.0.1"), QStringLiteral("irc.quillon.test"), silent.Port());
    EXPECT_FALSE(quiet.Answered());
    EXPECT_EQ(quiet.Failure, DnsResolver::Failure::Timeout) << quiet.Error.toStdString();
    // The error text names the timeout in force, so a 300 ms limit gives "no answer within 300
    // ms".
    EXPECT_EQ(quiet.Error, QStringLiteral("no answer within 300 ms"));

    // The real server is asked with the default timeout, not the shortened one.
    resolver.SetTimeout(DnsResolver::kDefaultTimeoutMs);
    const auto answer = resolver.QueryA(dns.address(), QStringLiteral("irc.quillon.test"), dns.port());
    ASSERT_TRUE(answer.Answered()) << answer.Error.toStdString();
    EXPECT_EQ(AsSet(Usable(answer.Addresses)), QSet<QString>({"203.0.113.10", "198.51.100.20"}));
    // dnsmasq counts only one query, because the two failed queries went to other ports and never
    // reached it.
    EXPECT_EQ(dns.queryCount(QStringLiteral("irc.quillon.test")), 1);
}

// ---------------------------------------------------------------- proxies

// Logs in over an open connection the way the connection thread does (NICK,
// then USER) and reads lines until the welcome. Returns the welcome's target
// (our nick), or nullopt with the reason in `error`.
std::optional<QString> LoginUntilWelcome(BlockingSocket& socket, const QString& nick, std::string& error)
{
    // NICK and USER go out in one send, each ended by CRLF. USER carries the nick as the user
    // name, two quoted host fields, and the real name after the colon.
    const QByteArray login = "NICK " + nick.toUtf8() + "\r\nUSER " + nick.toUtf8() +
                             " \"quillon-host\" \"127.0.0.1\" :Quillon test\r\n";
    if (!socket.SendAll(login)) {
        error = "send failed: " + socket.LastErrorText().toStdString();
        return std::nullopt;
    }
    LineReader reader(socket);
    // At most 100 lines are read, each waited for up to 10000 ms, so a server that keeps talking
    // without a welcome still ends the loop.
    for (int i = 0; i < 100; ++i) {
        QByteArray bytes;
        const LineReader::Result result = reader.ReadLine(bytes, 10000);
        // Any read result other than a whole line ends the login, with the result's number in the
        // error.
        if (result != LineReader::Result::Line) {
            error = "no welcome, read result " + std::to_string(int(result));
            return std::nullopt;
        }
        const std::optional<IrcLine> line = IrcLine::Split(QString::fromUtf8(bytes));
        // Lines that IrcLine cannot split are skipped rather than failing the login.
        if (!line) continue;
        // PINGs are answered during the login so the server does not drop the connection before
        // sending its welcome.
        if (line->Code == kCodePing) socket.SendAll("PONG :" + line->Params.toUtf8() + "\r\n");
        // Code 1 is the welcome, and its target is the nick the server gave us; callers compare it
        // with the nick they sent.
        if (line->Code == 1) return line->Target;
        // An error line or code 433 ends the login, with the raw line kept in the error.
        if (line->Code == kCodeError || line->Code == 433) {
            error = "refused: " + bytes.toStdString();
            return std::nullopt;
        }
    }
    error = "no welcome within 100 lines";
    return std::nullopt;
}

class ThroughProxyTest : public ::testing::Test
{
protected:
    // Every test gets its own freshly started ngircd. A failed start aborts the test before any
    // proxy is started.
    void SetUp() override { ASSERT_TRUE(m_irc.start()) << m_irc.errorString().toStdString(); }

    // Connects to the proxy and asks it for the IRC server.
    ProxyResult Tunnel(BlockingSocket& socket, const QString& proxyHost, quint16 proxyPort,
                       ProxyConnector::Type type, const QString& user, const QString& password)
    {
        // The proxy connection gets 5000 ms. A failure here comes back as a ProxyResult with Ok
        // false, in the same form as a refusal by the proxy.
        if (!socket.Connect(proxyHost, proxyPort, 5000))
            return ProxyResult{false,
                               QStringLiteral("no connection to the proxy: ") + socket.LastErrorText()};
        ProxyConnector connector(socket);
        // Proxy replies are waited for up to 10000 ms. The proxy is asked to reach ngircd's own
        // host and port on our behalf.
        connector.SetReadTimeout(10000);
        return connector.Connect(type, m_irc.host(), m_irc.port(), user, password);
    }

    NgircdServer m_irc;
};

TEST_F(ThroughProxyTest, DirectLoginWithoutProxy)
{
    BlockingSocket socket;
    ASSERT_TRUE(socket.Connect(m_irc.host(), m_irc.port(), 5000)) << socket.LastErrorText().toStdString();
    std::string error;
    EXPECT_EQ(LoginUntilWelcome(socket, QStringLiteral("direct"), error), QStringLiteral("direct")) << error;
}

// One row per SOCKS login. name serves both as the test name and as the nick, and error is the
// exact text expected from ProxyConnector when the proxy refuses.
struct SocksCase
{
    const char* name;
    DanteProxy::Auth auth;
    ProxyConnector::Type type;
    const char* user;
    const char* password;
    const char* error; // nullptr: the login gets through
};

class ThroughDanteTest : public ThroughProxyTest, public ::testing::WithParamInterface<SocksCase>
{
};

TEST_P(ThroughDanteTest, LogsInOverTheTunnel)
{
    const SocksCase& c = GetParam();
    DanteProxy::Options options;
    options.auth = c.auth;
    DanteProxy proxy(options);
    ASSERT_TRUE(proxy.start()) << proxy.errorString().toStdString();

    BlockingSocket socket;
    const ProxyResult result = Tunnel(socket, proxy.host(), proxy.port(), c.type, QString::fromLatin1(c.user),
                                      QString::fromLatin1(c.password));
    // A refused login must produce the exact expected error and leave no tunnel in dante's log.
    if (c.error != nullptr) {
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Error.toStdString(), c.error);
        EXPECT_FALSE(proxy.logShowsTunnelTo(m_irc.host(), m_irc.port()));
        return;
    }
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    std::string error;
    // The nick is cut to nine characters, so "socks5pass" logs in as "socks5pas", and the welcome
    // must name that cut nick.
    const QString nick = QString::fromLatin1(c.name).left(9);
    EXPECT_EQ(LoginUntilWelcome(socket, nick, error), nick) << error;
    // A SOCKS4 user id is not a login; only SOCKS5 logins show in the log.
    const QString loggedInUser =
        c.type == ProxyConnector::Type::Socks5 ? QString::fromLatin1(c.user) : QString();
    EXPECT_TRUE(proxy.logShowsTunnelTo(m_irc.host(), m_irc.port(), loggedInUser))
        << proxy.process().log().constData();
}

// The lambda names each instance after its row, for example
// Logins/ThroughDanteTest.LogsInOverTheTunnel/socks5pass.
INSTANTIATE_TEST_SUITE_P(
    Logins, ThroughDanteTest,
    ::testing::Values(
        SocksCase{"socks4", DanteProxy::Auth::None, ProxyConnector::Type::Socks4, "quillon", "", nullptr},
        SocksCase{"socks5", DanteProxy::Auth::None, ProxyConnector::Type::Socks5, "", "", nullptr},
        SocksCase{"socks5pass", DanteProxy::Auth::Password, ProxyConnector::Type::Socks5, DanteProxy::kUser,
                  DanteProxy::kPassword, nullptr},
        SocksCase{"socks5noLogin", DanteProxy::Auth::Password, ProxyConnector::Type::Socks5, "", "",
                  "proxy wants a user name and password"},
        SocksCase{"socks5wrongPassword", DanteProxy::Auth::Password, ProxyConnector::Type::Socks5,
                  DanteProxy::kUser, "wrong", "proxy did not accept the user name and password"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThroughProxyTest, HttpConnectWithBasicAuthentication)
{
    TinyProxy proxy;
    ASSERT_TRUE(proxy.start()) << proxy.errorString().toStdString();
    BlockingSocket socket;
    // tinyproxy's own user and password, so the CONNECT request is accepted.
    const ProxyResult result = Tunnel(socket, proxy.host(), proxy.port(), ProxyConnector::Type::Http,
                                      proxy.user(), proxy.password());
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    std::string error;
    EXPECT_EQ(LoginUntilWelcome(socket, QStringLiteral("httpuser"), error), QStringLiteral("httpuser"))
        << error;
    EXPECT_TRUE(proxy.logShowsTunnelTo(m_irc.host(), m_irc.port())) << proxy.process().log().constData();
}

// With no credentials, tinyproxy answers 407. ProxyConnector's error names that status line, and
// no tunnel shows in the proxy's log.
TEST_F(ThroughProxyTest, HttpConnectWithoutCredentialsIsRefusedWith407)
{
    TinyProxy proxy;
    ASSERT_TRUE(proxy.start()) << proxy.errorString().toStdString();
    BlockingSocket socket;
    const ProxyResult result = Tunnel(socket, proxy.host(), proxy.port(), ProxyConnector::Type::Http, {}, {});
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.Error, QStringLiteral("HTTP proxy answered 407 Proxy Authentication Required"));
    EXPECT_FALSE(proxy.logShowsTunnelTo(m_irc.host(), m_irc.port()));
}

} // namespace
