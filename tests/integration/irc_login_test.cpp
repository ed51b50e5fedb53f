// A network's connection thread against real servers: ngircd as the IRC
// server, dnsmasq as the user's DNS server, dante and tinyproxy as proxies.

#include "irc/txircnetwork.h"
#include "support/ircwiring.h"
#include "support/peers/danteproxy.h"
#include "support/peers/dnsmasqserver.h"
#include "support/ngircdsuite.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/tinyproxy.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUdpSocket>
#include <functional>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;

namespace {

// The default wait for WaitFor. It leaves room for a 2000 ms DNS timeout on a silent server plus a
// 5000 ms connect timeout.
constexpr int kWaitMs = 20000;

// The IRC engine's pieces around networks, as the program wires them, with
// connection settings the test chooses.
class IrcLogin : public NgircdSuite<>
{
protected:
    // The DNS and connect timeouts are shortened so that failing attempts end well within kWaitMs.
    // For example, the silent first DNS server below is given 2000 ms before the second one is
    // asked.
    IrcLogin()
    {
        m_irc.settings.fullName = QStringLiteral("Quillon Test");
        m_irc.settings.dnsTimeoutMs = 2000;
        m_irc.settings.connectTimeoutMs = 5000;
    }

    std::shared_ptr<TxIrcNetwork> AddNetwork(const QString& host, int port)
    {
        // Networks are named net0, net1 and so on by how many the test has added, so the first
        // network's socket error ends in "(net0)". m_networks keeps every network alive for the
        // fixture's life.
        auto network = std::make_shared<TxIrcNetwork>(m_irc.context);
        network->SetName(QStringLiteral("net%1").arg(m_networks.size()));
        network->AddServer(host, port);
        m_networks.push_back(network);
        return network;
    }

    // Runs the main thread's event loop until the condition holds or the wait ends.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
    {
        // Each pass delivers pending events for up to 20 ms before the condition is checked again.
        // The condition is also checked once before any waiting.
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // One connect attempt that ends (in failure) before login: waits until the
    // end notification has been handled.
    bool ConnectAndWaitForEnd(TxIrcNetwork& network)
    {
        network.Connect();
        // The wait needs both conditions, so it ends only once the thread is gone and the end
        // notification has set the status back to Disconnected.
        return WaitFor([&] { return !network.HasRunningThread() && network.Status() == NetworkStatus::Disconnected; });
    }

    // "quilltest" is the nick the successful logins below expect the server to confirm.
    IrcWiring m_irc{QStringList{QStringLiteral("quilltest")}};
    std::vector<std::shared_ptr<TxIrcNetwork>> m_networks;
};

TEST_F(IrcLogin, LiteralAddressLogsInWithoutAskingDns)
{
    // dnsmasq has no host entries here and serves only as a witness: a query count of 0 shows the
    // literal address never went to DNS.
    DnsmasqServer dns({});
    ASSERT_TRUE(dns.start()) << dns.errorString().toStdString();
    m_irc.settings.dnsServers = {QStringLiteral("%1:%2").arg(dns.address()).arg(dns.port())};

    auto network = AddNetwork(s_irc->host(), s_irc->port());
    network->Connect();
    ASSERT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Loggedin; }))
        << m_irc.log.join('\n').toStdString();
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::LoggedInNetworks), 1);
    EXPECT_EQ(network->Nick.get(), "quilltest");
    EXPECT_EQ(network->ServerName.get(), s_irc->serverName());
    // The server's own lines follow the login in the log.
    EXPECT_TRUE(m_irc.log.join('\n').contains("*** Connected to " + s_irc->host()))
        << m_irc.log.join('\n').toStdString();
    EXPECT_EQ(dns.queryCount(s_irc->host()), 0);
}

TEST_F(IrcLogin, LocalhostLogsInWithoutAskingDns)
{
    DnsmasqServer dns({});
    ASSERT_TRUE(dns.start());
    m_irc.settings.dnsServers = {QStringLiteral("%1:%2").arg(dns.address()).arg(dns.port())};

    auto network = AddNetwork(QStringLiteral("LocalHost"), s_irc->port());
    network->Connect();
    ASSERT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Loggedin; }))
        << m_irc.log.join('\n').toStdString();
    EXPECT_EQ(network->CurrentServer->CurrentIPText.get(), "127.0.0.1");
    EXPECT_EQ(dns.queryCount("localhost"), 0);
}

TEST_F(IrcLogin, ResolvesThroughTheSecondDnsServerWhenTheFirstIsSilent)
{
    // The name has a private address (dropped by the filter) and the loopback
    // address of the test server, which the filter lets through only when it
    // is not 127.0.0.1: so ngircd listens on 127.0.0.1 and the name points at
    // another loopback address that reaches it too.
    NgircdServer::Options options;
    options.listenAddress = QStringLiteral("127.0.0.2");
    NgircdServer ircd(options);
    ASSERT_TRUE(ircd.start()) << ircd.errorString().toStdString();

    DnsmasqServer::Options dnsOptions;
    dnsOptions.hosts = {{QStringLiteral("irc.quillon.test"), QStringLiteral("10.1.2.3")},
                        {QStringLiteral("irc.quillon.test"), QStringLiteral("127.0.0.2")}};
    DnsmasqServer dns(dnsOptions);
    ASSERT_TRUE(dns.start()) << dns.errorString().toStdString();

    // This socket is bound but never read, so queries sent to it stay queued. hasPendingDatagrams
    // later proves the first server was asked, and the resolver must give up on it before asking
    // dnsmasq.
    QUdpSocket silent;
    ASSERT_TRUE(silent.bind(QHostAddress::LocalHost, 0));
    m_irc.settings.dnsServers = {QStringLiteral("127.0.0.1:%1").arg(silent.localPort()),
                                 QStringLiteral("%1:%2").arg(dns.address()).arg(dns.port())};

    auto network = AddNetwork(QStringLiteral("irc.quillon.test"), ircd.port());
    network->Connect();
    ASSERT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Loggedin; }))
        << m_irc.log.join('\n').toStdString();
    EXPECT_EQ(network->CurrentServer->IPTexts(), QStringList{"127.0.0.2"});
    EXPECT_GE(dns.queryCount("irc.quillon.test"), 1);
    EXPECT_TRUE(silent.hasPendingDatagrams()) << "the first DNS server was never asked";
}

TEST_F(IrcLogin, HostWithOnlyPrivateAddressesIsInvalidAfterThreeAttempts)
{
    DnsmasqServer::Options dnsOptions;
    dnsOptions.hosts = {{QStringLiteral("private.quillon.test"), QStringLiteral("10.0.0.7")},
                        {QStringLiteral("private.quillon.test"), QStringLiteral("192.168.1.7")},
                        {QStringLiteral("private.quillon.test"), QStringLiteral("172.16.0.7")}};
    DnsmasqServer dns(dnsOptions);
    ASSERT_TRUE(dns.start());
    m_irc.settings.dnsServers = {QStringLiteral("%1:%2").arg(dns.address()).arg(dns.port())};

    // Port 6667 is never reached, since every attempt ends while resolving.
    auto network = AddNetwork(QStringLiteral("private.quillon.test"), 6667);
    auto server = network->FindServer(QStringLiteral("private.quillon.test"));
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(ConnectAndWaitForEnd(*network)) << "attempt " << attempt;
        // Each attempt resolves again, so ResolveCount equals the attempt number. Invalid becomes
        // true only on the third attempt, matching dnsmasq's count of 3 queries.
        EXPECT_EQ(server->ResolveCount.load(), attempt);
        EXPECT_EQ(server->Invalid.load(), attempt == 3) << "attempt " << attempt;
        EXPECT_TRUE(m_irc.log.last().contains("*** Terminated: Couldn't resolve DNS name. Aborted"))
            << m_irc.log.last().toStdString();
    }
    EXPECT_EQ(dns.queryCount("private.quillon.test"), 3);

    // With its only server invalid the network cannot connect any more.
    network->Connect();
    // With its only server invalid, Connect sets NoValidServer and starts no thread.
    EXPECT_TRUE(network->NoValidServer);
    EXPECT_FALSE(network->HasRunningThread());
}

TEST_F(IrcLogin, RefusedConnectionEndsWithSocketError)
{
    // Binding over UDP reserves a port number that nothing listens on by TCP, so the TCP connect
    // to it is refused with 111.
    QUdpSocket probe; // any port nothing listens on over TCP
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    m_irc.settings.dnsServers = {QStringLiteral("127.0.0.1")};
    auto network = AddNetwork(QStringLiteral("127.0.0.1"), probe.localPort());
    ASSERT_TRUE(ConnectAndWaitForEnd(*network));
    EXPECT_TRUE(m_irc.log.last().contains("*** Socket Error: 111 Connection refused (net0)"))
        << m_irc.log.last().toStdString();
    // Only one address, the literal one, was tried.
    EXPECT_EQ(network->CurrentServer->IPCount(), 1);
}

enum class Route { Socks4, Socks5, Socks5Password, Http };

class IrcLoginThroughProxy : public IrcLogin, public ::testing::WithParamInterface<Route> {};

TEST_P(IrcLoginThroughProxy, ReachesLoggedinAndTheProxyLogShowsTheTunnel)
{
    // The proxies are held in unique_ptrs so the chosen one outlives the switch and runs until the
    // test ends. The other pointer stays null, and its log check below is skipped.
    std::unique_ptr<DanteProxy> dante;
    std::unique_ptr<TinyProxy> tiny;
    m_irc.settings.useProxy = true;
    switch (GetParam()) {
    case Route::Socks4:
    case Route::Socks5:
    case Route::Socks5Password: {
        DanteProxy::Options options;
        options.auth = GetParam() == Route::Socks5Password ? DanteProxy::Auth::Password : DanteProxy::Auth::None;
        dante = std::make_unique<DanteProxy>(options);
        // A failing ASSERT here returns from the whole test body, not just from the switch.
        ASSERT_TRUE(dante->start()) << dante->errorString().toStdString();
        m_irc.settings.proxyType = GetParam() == Route::Socks4 ? FirewallType::Socks4 : FirewallType::Socks5;
        m_irc.settings.proxyHost = dante->host();
        m_irc.settings.proxyPort = dante->port();
        if (GetParam() == Route::Socks5Password) {
            m_irc.settings.proxyUser = QString::fromLatin1(DanteProxy::kUser);
            m_irc.settings.proxyPassword = QString::fromLatin1(DanteProxy::kPassword);
        }
        break;
    }
    case Route::Http:
        tiny = std::make_unique<TinyProxy>();
        ASSERT_TRUE(tiny->start()) << tiny->errorString().toStdString();
        m_irc.settings.proxyType = FirewallType::Http;
        m_irc.settings.proxyHost = QStringLiteral("localhost");
        m_irc.settings.proxyPort = tiny->port();
        m_irc.settings.proxyUser = tiny->user();
        m_irc.settings.proxyPassword = tiny->password();
        break;
    }

    m_irc.settings.dnsServers = {QStringLiteral("127.0.0.1")};
    auto network = AddNetwork(s_irc->host(), s_irc->port());
    network->Connect();
    ASSERT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Loggedin; }))
        << m_irc.log.join('\n').toStdString();
    if (dante) {
        // Only the SOCKS5 password route shows a user in dante's log; the other routes pass an
        // empty user.
        const QString user = GetParam() == Route::Socks5Password ? QString::fromLatin1(DanteProxy::kUser) : QString();
        EXPECT_TRUE(dante->logShowsTunnelTo(s_irc->host(), s_irc->port(), user));
    }
    if (tiny) {
        EXPECT_TRUE(tiny->logShowsTunnelTo(s_irc->host(), s_irc->port()));
    }
}

TEST_F(IrcLogin, WrongProxyPasswordFailsWithTheProxysReason)
{
    TinyProxy tiny;
    ASSERT_TRUE(tiny.start());
    m_irc.settings.useProxy = true;
    m_irc.settings.proxyType = FirewallType::Http;
    m_irc.settings.proxyHost = tiny.host();
    m_irc.settings.proxyPort = tiny.port();
    m_irc.settings.proxyUser = tiny.user();
    m_irc.settings.proxyPassword = QStringLiteral("wrong-secret");
    m_irc.settings.dnsServers = {QStringLiteral("127.0.0.1")};

    auto network = AddNetwork(s_irc->host(), s_irc->port());
    ASSERT_TRUE(ConnectAndWaitForEnd(*network));
    // The proxy's 401 reason must reach the log inside a socket error line.
    EXPECT_TRUE(m_irc.log.last().contains("*** Socket Error: ")) << m_irc.log.last().toStdString();
    EXPECT_TRUE(m_irc.log.last().contains("401 Unauthorized")) << m_irc.log.last().toStdString();
    // The wrong password must not appear in any log line.
    EXPECT_FALSE(m_irc.log.join('\n').contains("wrong-secret"));
}

INSTANTIATE_TEST_SUITE_P(Proxies, IrcLoginThroughProxy,
                         ::testing::Values(Route::Socks4, Route::Socks5, Route::Socks5Password, Route::Http),
                         [](const auto& info) {
                             switch (info.param) {
                             case Route::Socks4: return "Socks4";
                             case Route::Socks5: return "Socks5";
                             case Route::Socks5Password: return "Socks5Password";
                             case Route::Http: return "Http";
                             }
                             // This is never reached for the four Route values; it gives "" only
                             // for a value outside the enum.
                             return "";
                         });

} // namespace
