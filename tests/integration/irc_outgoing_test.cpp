// Outgoing commands against a real IRC server (ngircd): the connect pump
// connecting networks and joining their channels, QUIT on disconnect, parts
// that wait for the server's confirmation, and NickServ identification.
// RawIrcClient plays the other users; a small relay between our connection
// and ngircd records exactly which lines the server received.

#include "common/cachedlinewriter.h"
#include "common/pumpingwait.h"
#include "common/trace.h"
#include "irc/connectpump.h"
#include "irc/networklistcommands.h"
#include "irc/networkregistry.h"
#include "irc/tdxconnectqueue.h"
#include "irc/txircnetwork.h"
#include "irc/txpartthread.h"
#include "support/ircwiring.h"
#include "support/ngircdsuite.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/rawircclient.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cerrno>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

constexpr int kWaitMs = 20000;
const QString kNick = QStringLiteral("quillout");

// Passes one connection through to the server and keeps the lines the
// client sent. Stops by itself after a minute.
class LineRelay
{
public:
    // Binds to loopback port 0 so the kernel picks a free port, then reads that port back with
    // getsockname. If any step fails, the constructor returns with m_localPort still 0 and no
    // thread, which the tests catch through Port() != 0. The backlog of 1 matches Run, which
    // accepts a single connection.
    LineRelay(const QString& host, quint16 port) : m_host(host), m_port(port)
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&address), length) != 0
            || listen(m_listen, 1) != 0 || getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_localPort = ntohs(address.sin_port);
        // The thread starts last, so Run only ever sees m_listen and m_localPort fully set.
        m_thread = std::thread([this] { Run(); });
    }
    // Run and Pass poll with 50 ms timeouts and check m_stop each round, so the join returns
    // within about one round. m_listen is closed only after the join, so the thread never polls a
    // closed descriptor.
    ~LineRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            close(m_listen);
    }

    quint16 Port() const { return m_localPort; }
    // Only lines already ended by CRLF are returned; a line still waiting for its CRLF is not
    // included yet.
    QStringList ClientLines() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A list of its own: a shared one would be detached on the relay's
        // thread after a reference count check that orders nothing.
        return QStringList(m_lines.cbegin(), m_lines.cend());
    }

private:
    // Returns true only when poll reports an event before the timeout; a timeout or a poll error
    // both give false.
    static bool Readable(int fd, int timeoutMs)
    {
        pollfd entry{fd, POLLIN, 0};
        return poll(&entry, 1, timeoutMs) > 0;
    }

    void Run()
    {
        // One 60 second deadline covers both the wait for a client and the whole relaying in Pass.
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        int client = -1;
        // At most one client is accepted. The loop ends on m_stop, a successful accept, or the
        // deadline.
        while (!m_stop && client < 0 && std::chrono::steady_clock::now() < deadline) {
            if (Readable(m_listen, 50))
                client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (client < 0)
            return;
        // The server connection is opened only after a client has arrived, so a relay that is
        // never used never connects to the server. The connect call blocks.
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        // m_host is read as a numeric IPv4 address, not resolved as a name.
        inet_pton(AF_INET, m_host.toLatin1().constData(), &address.sin_addr);
        if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            Pass(client, server, deadline);
        if (server >= 0)
            close(server);
        close(client);
    }

    // Index 0 is the client and index 1 the server, and bytes go both ways unchanged. Only the
    // client's bytes are split into lines. A recv of 0, a recv error or a short send returns at
    // once, and Run then closes both sockets.
    void Pass(int client, int server, std::chrono::steady_clock::time_point deadline)
    {
        QByteArray pending;
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            // Rebuilt on every round because poll writes the revents fields.
            pollfd entries[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(entries, 2, 50) <= 0)
                continue;
            char buffer[8192];
            for (int i = 0; i < 2; ++i) {
                // POLLHUP and POLLERR also lead to a recv, whose 0 or -1 then ends the relay.
                if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = recv(entries[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return;
                // entries[1 - i] is the other side: client 0 sends to server 1, and server 1 sends
                // to client 0. A send shorter than n counts as a failure.
                if (send(entries[1 - i].fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
                    return;
                if (i == 0) {
                    // pending carries a partial line across recv calls. For example, "JOIN
                    // #a\r\nPI" records "JOIN #a" and keeps "PI" until the next chunk ends that
                    // line.
                    pending.append(buffer, n);
                    for (qsizetype end; (end = pending.indexOf("\r\n")) >= 0;) {
                        // The lock is taken per line, so ClientLines can read between two appends.
                        std::lock_guard<std::mutex> guard(m_mutex);
                        m_lines.append(QString::fromUtf8(pending.left(end)));
                        pending.remove(0, end + 2);
                    }
                }
            }
        }
    }

    QString m_host;
    quint16 m_port;
    int m_listen = -1;
    quint16 m_localPort = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QStringList m_lines;
    std::thread m_thread;
};

// Patterns built here match regardless of letter case.
QRegularExpression Line(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// Each test gets a fresh wiring, registry, queue and pump, while the ngircd server s_irc comes
// from NgircdSuite.
class IrcOutgoing : public NgircdSuite<>
{
protected:
    // The two lambdas read m_autoConnect and m_autoJoin each time the pump asks, so a test can
    // flip them between Timer1Timer calls. m_connectPump is declared last, so the queue and the
    // wiring it refers to are already built when it is constructed.
    IrcOutgoing()
        : m_connectPump(
              m_queue, &m_irc.closing, [this] { return m_autoConnect; }, [this] { return m_autoJoin; })
    {
        // The trailing slash is needed because the NickServ test reads "<logs>/identified.log"
        // from this folder.
        m_irc.context.logsFolder = m_logs.path() + QLatin1Char('/');
        // The Disconnect test looks for this text in the QUIT that the watcher sees.
        m_irc.context.quitMessage = [] { return QStringLiteral("Quillon signing off"); };
        m_irc.settings.dnsServers = {QStringLiteral("127.0.0.1")};
        m_irc.settings.fullName = QStringLiteral("Quillon Test");
        m_irc.settings.connectTimeoutMs = 5000;
        // Ticks are run by hand.
        m_connectPump.SetInterval(3600 * 1000);
        m_connectPump.Start();
    }

    // A port of 0 means the suite server's own port; the join test passes the relay's port
    // instead.
    std::shared_ptr<TxIrcNetwork> AddNetwork(const QString& name, quint16 port = 0)
    {
        auto network = m_networks.AddNetwork(name);
        network->AddServer(s_irc->host(), port ? port : s_irc->port());
        // In the order the test makes them.
        m_queue.DeleteFromQueue(network.get());
        m_queue.AddToBack(network);
        return network;
    }

    // Connects directly, without the pump. EXPECT rather than ASSERT means the network is returned
    // even after a timeout, and the caller's later checks fail instead.
    std::shared_ptr<TxIrcNetwork> ConnectedNetwork(const QString& name)
    {
        auto network = AddNetwork(name);
        network->Connect();
        EXPECT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Loggedin; }))
            << m_irc.log.join('\n').toStdString();
        return network;
    }

    // Waits while queued events keep being delivered, so status changes from the connection
    // threads can reach the network objects.
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs)
    {
        return WaitWithMessagePumping(condition, timeoutMs);
    }

    // A user who is in the channel first, and so its operator.
    static std::unique_ptr<RawIrcClient> Watcher(const QString& nick, const QStringList& channels)
    {
        // Failures are only EXPECTed, so a half-set-up client is still returned and the test's
        // later waits fail on it.
        auto client = std::make_unique<RawIrcClient>();
        EXPECT_TRUE(client->connectToHost(s_irc->host(), s_irc->port())) << client->errorString().toStdString();
        EXPECT_TRUE(client->login(nick)) << client->errorString().toStdString();
        for (const QString& channel : channels)
            EXPECT_TRUE(client->join(channel)) << client->errorString().toStdString();
        return client;
    }

    QTemporaryDir m_logs;
    IrcWiring m_irc{QStringList{kNick}};
    NetworkRegistry m_networks{m_irc.context};
    TDXConnectQueue& m_queue = m_networks.ConnectQueue();
    // Both switches start off, so a tick does nothing until a test turns them on.
    bool m_autoConnect = false;
    bool m_autoJoin = false;
    ConnectPump m_connectPump;
};

TEST_F(IrcOutgoing, PumpConnectsAutoConnectNetworksOnlyWhileTheSwitchIsOn)
{
    auto automatic = AddNetwork("automatic");
    automatic->AutoConnect = true;
    auto manual = AddNetwork("manual");

    // With autoJoin on but autoConnect off, the first tick must leave even the AutoConnect network
    // alone.
    m_autoJoin = true;
    m_connectPump.Timer1Timer();
    EXPECT_FALSE(automatic->HasRunningThread());
    EXPECT_EQ(automatic->Status(), NetworkStatus::Disconnected);

    m_autoConnect = true;
    // Once the switch is on, a tick connects only networks with AutoConnect set. "manual" stays
    // disconnected, and the counter shows exactly one logged-in network.
    m_connectPump.Timer1Timer();
    ASSERT_TRUE(WaitFor([&] { return automatic->Status() == NetworkStatus::Loggedin; }))
        << m_irc.log.join('\n').toStdString();
    EXPECT_EQ(manual->Status(), NetworkStatus::Disconnected);
    EXPECT_FALSE(manual->HasRunningThread());
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::LoggedInNetworks), 1);
}

TEST_F(IrcOutgoing, PumpJoinsTheOpenChannelsWithOneJoinAndAKeyedChannelAlone)
{
    const QStringList open{"#open-one", "#open-two", "#open-three"};
    // The watcher joins all four channels first, so it can set the key on #keyed and see each of
    // our JOINs.
    auto watcher = Watcher("opener", open + QStringList{"#keyed"});
    ASSERT_TRUE(watcher->send("MODE #keyed +k sesame"));
    // Waiting for the server's echo makes sure the key is in place before we join.
    ASSERT_TRUE(watcher->waitForLine(Line(" MODE #keyed \\+k sesame")));

    // The network connects through the relay, so the test can read the raw lines the server
    // received from us.
    LineRelay relay(s_irc->host(), s_irc->port());
    ASSERT_NE(relay.Port(), 0);
    auto network = AddNetwork("joiner", relay.Port());
    network->AutoConnect = true;
    for (const QString& name : open)
        network->AddChannel(name, {}, true);
    network->AddChannel("#keyed", "sesame", true);
    m_autoConnect = true;
    m_autoJoin = true;

    // The first tick only starts the connection; the joins are sent by the second tick, which
    // comes after the login.
    m_connectPump.Timer1Timer();
    ASSERT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Loggedin; }))
        << m_irc.log.join('\n').toStdString();
    m_connectPump.Timer1Timer();

    for (const QString& name : open + QStringList{"#keyed"}) {
        EXPECT_TRUE(watcher->waitForLine(Line("^:" + kNick + "!\\S+ JOIN :?" + QRegularExpression::escape(name) + "$")))
            << name.toStdString();
    }
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& item : network->Channels.Items()) {
            if (item.Object->Status() != ChannelStatus::Joined)
                return false;
        }
        return true;
    })) << "the server's JOIN echoes make the channels Joined";

    // Exactly two JOIN lines are expected: one comma-separated line for the three open channels,
    // and one for #keyed with its key. The order of the open channels is not fixed, so both lists
    // are sorted before they are compared.
    const QStringList joins = relay.ClientLines().filter(QRegularExpression("^JOIN "));
    ASSERT_EQ(joins.size(), 2) << joins.join('\n').toStdString();
    EXPECT_TRUE(joins.contains("JOIN #keyed sesame")) << joins.join('\n').toStdString();
    // Takes whichever JOIN line is not the keyed one.
    const QString list = joins[0] == "JOIN #keyed sesame" ? joins[1] : joins[0];
    // mid(5) drops "JOIN ", so "JOIN #open-one,#open-two,#open-three" splits into three names.
    QStringList listed = list.mid(5).split(',');
    listed.sort();
    QStringList expected = open;
    expected.sort();
    EXPECT_EQ(listed, expected);

    // A second tick finds nothing left to join: the marker after it arrives
    // with no JOIN before it.
    m_connectPump.Timer1Timer();
    network->Raw("PING :marker");
    // The marker goes out on the same connection after anything the tick sent, so once it is
    // recorded any JOIN from that tick would be recorded too.
    ASSERT_TRUE(WaitFor([&] { return relay.ClientLines().contains("PING :marker"); }));
    EXPECT_EQ(relay.ClientLines().filter(QRegularExpression("^JOIN ")).size(), 2);
}

TEST_F(IrcOutgoing, DisconnectOfALoggedInNetworkQuitsWithTheQuitMessage)
{
    auto watcher = Watcher("watcher", {"#common"});
    auto network = ConnectedNetwork("quitter");
    auto channel = network->AddChannel("#common");
    channel->Join();
    ASSERT_TRUE(watcher->waitForLine(Line("^:" + kNick + "!\\S+ JOIN :?#common$")));

    // Checked right after the call with no wait: Disconnect leaves the network Disconnected and
    // the channel Left before it returns.
    network->Disconnect();
    EXPECT_EQ(network->Status(), NetworkStatus::Disconnected) << m_irc.log.join('\n').toStdString();
    EXPECT_EQ(channel->Status(), ChannelStatus::Left);
    // The ".*" lets any text come before the quit message in the QUIT's trailing parameter.
    EXPECT_TRUE(watcher->waitForLine(Line("^:" + kNick + "!\\S+ QUIT :.*Quillon signing off")));
}

TEST_F(IrcOutgoing, PartWaitsForTheServersConfirmation)
{
    auto watcher = Watcher("partwatch", {"#parting"});
    auto network = ConnectedNetwork("parter");
    auto channel = network->AddChannel("#parting");
    channel->Join();
    ASSERT_TRUE(WaitFor([&] { return channel->Status() == ChannelStatus::Joined; }))
        << "the server's JOIN echo makes the channel Joined";

    // A bound far beyond the test's own wait: only the confirmation ends it.
    TxPartThread::Timing timing;
    timing.boundMs = 600000;
    TxPartThread thread(*channel, &m_irc.closing, timing);
    thread.Start();
    // True only if the part thread finished within kWaitMs, which with the long bound means the
    // server's PART arrived.
    ASSERT_TRUE(thread.WaitPumping(kWaitMs));
    EXPECT_EQ(channel->Status(), ChannelStatus::Left);
    // PrevStatus shows that the channel passed through Leaving on its way to Left.
    EXPECT_EQ(channel->PrevStatus(), ChannelStatus::Leaving);
    EXPECT_TRUE(watcher->waitForLine(Line("^:" + kNick + "!\\S+ PART :?#parting")));
    EXPECT_EQ(network->JoinedCount.load(), 0);
}

TEST_F(IrcOutgoing, PartAllChannelsEndsWhenTheServerHasConfirmedEveryPart)
{
    auto watcher = Watcher("allwatch", {"#all-one", "#all-two"});
    auto network = ConnectedNetwork("partall");
    for (const char* name : {"#all-one", "#all-two"})
        network->AddChannel(name, {}, true);

    // The commands object works on this fixture's context, registry, queue and pump.
    NetworkListCommands::Program program;
    program.irc = &m_irc.context;
    program.networks = &m_networks;
    program.queue = &m_queue;
    program.pump = &m_connectPump;
    NetworkListCommands commands(program);
    TxPartAllThread::Timing timing;
    timing.countWaitMs = 600000; // only the confirmations end the wait
    // How often the joined count is checked while the wait lasts.
    timing.countPollMs = 50;
    commands.SetPartAllTiming(timing);

    // JoinAllChannels returns before the joins are confirmed, hence the wait for JoinedCount to
    // reach 2.
    commands.JoinAllChannels(*network);
    ASSERT_TRUE(WaitFor([&] { return network->JoinedCount.load() == 2; }));
    // PartAllChannels returns only when the parts are confirmed, so the counts are checked
    // straight after it.
    commands.PartAllChannels(*network);
    EXPECT_EQ(network->JoinedCount.load(), 0);
    for (const auto& item : network->Channels.Items()) {
        EXPECT_EQ(item.Object->Status(), ChannelStatus::Left) << item.Key.toStdString();
        EXPECT_TRUE(item.Object->ForcedPart) << "the pump must not rejoin them";
    }
    EXPECT_TRUE(watcher->waitForLine(Line("^:" + kNick + "!\\S+ PART :?#all-two")));
}

TEST_F(IrcOutgoing, NickServGetsTheIdentifyAndNoLogGetsThePassword)
{
    const QString password = QStringLiteral("s3cr3t-Pa55");
    // Logged in under the nick "NickServ", so our PRIVMSG NickServ is delivered to this client.
    auto nickServ = Watcher("NickServ", {});

    CachedLineWriter debugLog;
    const QString debugPath = m_logs.path() + QStringLiteral("/debug.log");
    ASSERT_TRUE(debugLog.Open(debugPath));
    // Trace output during the login goes to the debug log, which is checked for the password
    // below.
    SetTraceWriter(&debugLog);
    Trace(QStringLiteral("[Test] -> debug log open"));

    auto network = AddNetwork("identified");
    network->NickServEnabled = true;
    network->NickServPass = password;
    // The network log is opened before Connect, so the whole session, IDENTIFY included, passes
    // through it.
    ASSERT_TRUE(network->OpenLog());
    network->Connect();
    ASSERT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Loggedin; }));
    EXPECT_TRUE(nickServ->waitForLine(Line("^:" + kNick + "!\\S+ PRIVMSG NickServ :IDENTIFY " + password + "$")));
    network->Disconnect();

    // Both logs are closed and the trace writer is cleared before the files are read back.
    network->CloseLog();
    SetTraceWriter(nullptr);
    debugLog.Close();
    QFile networkLog(m_logs.path() + QStringLiteral("/identified.log"));
    ASSERT_TRUE(networkLog.open(QIODevice::ReadOnly));
    const QByteArray logged = networkLog.readAll();
    // This proves the log has content, so the missing password below means something.
    EXPECT_TRUE(logged.contains("received -> ")) << "the network log was written";
    EXPECT_FALSE(logged.contains(password.toUtf8()));
    QFile debug(debugPath);
    ASSERT_TRUE(debug.open(QIODevice::ReadOnly));
    EXPECT_FALSE(debug.readAll().contains(password.toUtf8()));
    // The in-memory message log must not hold the password either.
    EXPECT_FALSE(m_irc.log.join('\n').contains(password));
}

} // namespace
