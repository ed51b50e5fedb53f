// Outgoing commands, the part and disconnect threads and the pump's JOIN
// lines against a scripted server that records what it receives: the lines
// themselves and the moments a real server does not offer on demand (a join
// that never completes, a QUIT that is never answered).

#include "common/pumpingwait.h"
#include "fakepeer.h"
#include "irc/connectpump.h"
#include "irc/tdxconnectqueue.h"
#include "irc/txdisconnectthread.h"
#include "irc/txircnetwork.h"
#include "irc/txpartallthread.h"
#include "irc/txpartthread.h"
#include "support/ircwiring.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cerrno>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>

using namespace quillon;
using quillon::test::FakePeer;
using quillon::test::IrcWiring;

namespace {

// The upper bound for every wait in this file.
constexpr int kWaitMs = 10000;

// One connection's server side: takes the login (welcoming it or not), then
// records every line until the other end closes. A QUIT is answered by
// closing, as servers do, unless the test wants a server that ignores it.
class RecordingServer
{
public:
    struct Options
    {
        // When set, the server answers USER with a 001 welcome, which takes the login to Loggedin.
        bool welcome = true;
        // When set, a QUIT is answered with an ERROR line and a close from the server's side.
        bool closeOnQuit = true;
    };

    // FakePeer calls Serve for the connection on a thread of its own, so m_lines is shared and
    // guarded by m_mutex.
    explicit RecordingServer(Options options)
        : m_options(options), m_peer([this](FakePeer::Connection& connection) { Serve(connection); })
    {
    }
    // Setting m_stop first ends Serve's loop within one 20 ms poll, so the Join that follows
    // returns.
    ~RecordingServer()
    {
        m_stop = true;
        m_peer.Join();
    }

    quint16 Port() const { return m_peer.Port(); }
    QStringList Lines() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // A list of its own: a shared one would be detached on the server's
        // thread after a reference count check that orders nothing.
        return QStringList(m_lines.cbegin(), m_lines.cend());
    }
    // Set only when the client end closes or recv fails; the server's own close after a QUIT does
    // not set it.
    bool Closed() const { return m_closed.load(); }
    // Waits (keeping events flowing) until a line equal to `line` came.
    bool WaitForLine(const QString& line) const
    {
        return WaitWithMessagePumping([&] { return Lines().contains(line); }, kWaitMs);
    }

private:
    void Serve(FakePeer::Connection& connection)
    {
        const int fd = connection.Descriptor();
        QByteArray pending;
        // The deadline ends the loop after 30 seconds even if nothing stops it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_stop && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{fd, POLLIN, 0};
            // The short poll lets the loop check m_stop and the deadline every 20 ms.
            if (poll(&entry, 1, 20) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            // A recv interrupted by a signal is retried rather than taken as a close.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_closed = true;
                return;
            }
            pending.append(buffer, n);
            // Takes out every complete CR LF line in the buffer; a partial line stays in pending
            // for the next recv, and a bare LF never ends a line.
            for (qsizetype end; (end = pending.indexOf("\r\n")) >= 0;) {
                const QString line = QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 2);
                {
                    std::lock_guard<std::mutex> guard(m_mutex);
                    m_lines.append(line);
                }
                if (line.startsWith("USER ") && m_options.welcome)
                    connection.Write(":fake.server 001 me :Welcome me!me@host\r\n");
                // The server returns right after closing, so no further lines are recorded.
                if (line.startsWith("QUIT") && m_options.closeOnQuit) {
                    connection.Write("ERROR :Closing link\r\n");
                    connection.Close();
                    return;
                }
            }
        }
    }

    Options m_options;
    mutable std::mutex m_mutex;
    QStringList m_lines;
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_stop{false};
    // Declared last, so it is built after the members Serve uses, and no connection can be served
    // before they exist.
    FakePeer m_peer;
};

class Outgoing : public ::testing::Test
{
protected:
    Outgoing()
    {
        // Every QUIT the network sends carries this message, "QUIT :see you" below.
        m_irc.context.quitMessage = [] { return QStringLiteral("see you"); };
        // Uses local DNS servers only; the test servers are addressed by IP.
        m_irc.settings.dnsServers = {QStringLiteral("127.0.0.1")};
        m_irc.settings.fullName = QStringLiteral("Real Name");
        m_irc.settings.readTimeoutMs = 10000;
    }

    // Connects a network to a recording server and waits for the status
    // the login reaches there (Loggedin when welcomed, else Connected).
    void Connect(RecordingServer::Options options = {})
    {
        m_server = std::make_unique<RecordingServer>(options);
        m_network = std::make_shared<TxIrcNetwork>(m_irc.context);
        m_network->SetName(QStringLiteral("fake"));
        m_network->AddServer(QStringLiteral("127.0.0.1"), m_server->Port());
        m_network->Connect();
        // A welcomed login reaches Loggedin; without a welcome it stays Connected. The log is
        // printed if neither happens in time.
        const NetworkStatus expected = options.welcome ? NetworkStatus::Loggedin : NetworkStatus::Connected;
        ASSERT_TRUE(WaitWithMessagePumping([&] { return m_network->Status() == expected; }, kWaitMs))
            << m_irc.log.join('\n').toStdString();
    }

    // Sends a marker and waits for it: every line sent before it has arrived.
    QStringList LinesSoFar()
    {
        // The lines share one connection and arrive in order, so once the marker is back every
        // earlier line has arrived. The marker is removed from the result.
        m_network->Raw(QStringLiteral("PING :marker"));
        EXPECT_TRUE(m_server->WaitForLine("PING :marker"));
        QStringList lines = m_server->Lines();
        lines.removeAll("PING :marker");
        return lines;
    }

    // Both conditions are needed: the status can reach Disconnected before the connection thread
    // has ended.
    bool WaitDisconnected()
    {
        return WaitWithMessagePumping(
            [&] { return m_network->Status() == NetworkStatus::Disconnected && !m_network->HasRunningThread(); },
            kWaitMs);
    }

    IrcWiring m_irc;
    std::unique_ptr<RecordingServer> m_server;
    std::shared_ptr<TxIrcNetwork> m_network;
};

TEST_F(Outgoing, CommandsWriteTheirLines)
{
    Connect();
    m_network->Say("#chan", "hello there");
    m_network->CTCPQuery("bot", "version", "");
    m_network->CTCPQuery("me", "ping", "12345");
    m_network->Action("#chan", "waves");
    m_network->Join("#one,#two");
    m_network->Join("#locked", "sesame");
    m_network->Part("#one");
    m_network->Part("#two", "later");
    const QStringList lines = LinesSoFar();
    // A CTCP query upper-cases its command and wraps it in \001, with an argument after a space
    // and nothing when the argument is empty. A JOIN key follows after a space, and a PART reason
    // after " :".
    const QStringList expected{"PRIVMSG #chan :hello there",  "PRIVMSG bot :\001VERSION\001",
                               "PRIVMSG me :\001PING 12345\001", "PRIVMSG #chan :\001ACTION waves\001",
                               "JOIN #one,#two",              "JOIN #locked sesame",
                               "PART #one",                   "PART #two :later"};
    // Login lines come first, so only the trailing lines are compared.
    EXPECT_EQ(lines.mid(lines.size() - expected.size()), expected);
}

TEST_F(Outgoing, NothingIsSentWithoutAConnectionThread)
{
    // A network with no server and no thread: Raw reports failure, and both disconnects return
    // without changing the status.
    TxIrcNetwork network(m_irc.context);
    EXPECT_FALSE(network.Raw("PRIVMSG x :y"));
    network.Disconnect();
    network.Disconnect2();
    EXPECT_EQ(network.Status(), NetworkStatus::Disconnected);
}

struct NickServCase
{
    const char* name;
    bool enabled;
    const char* service;
    const char* password;
    const char* expected; // "" for no line
};

void PrintTo(const NickServCase& c, std::ostream* os)
{
    *os << c.name;
}

class NickServ : public Outgoing, public ::testing::WithParamInterface<NickServCase> {};

// An empty service name falls back to NickServ. Disabled NickServ or an empty password sends no
// IDENTIFY line.
TEST_P(NickServ, IdentifiesAtLoginWhenEnabledWithAPassword)
{
    // Set before connecting: the network's options come from the list file.
    const NickServCase& c = GetParam();
    m_server = std::make_unique<RecordingServer>(RecordingServer::Options{});
    m_network = std::make_shared<TxIrcNetwork>(m_irc.context);
    m_network->SetName(QStringLiteral("fake"));
    m_network->NickServEnabled = c.enabled;
    m_network->NickServName = QString::fromUtf8(c.service);
    m_network->NickServPass = QString::fromUtf8(c.password);
    m_network->AddServer(QStringLiteral("127.0.0.1"), m_server->Port());
    m_network->Connect();
    ASSERT_TRUE(WaitWithMessagePumping([&] { return m_network->Status() == NetworkStatus::Loggedin; }, kWaitMs));

    QStringList identify;
    // Only PRIVMSG lines are kept, since the login sends other lines too.
    for (const QString& line : LinesSoFar()) {
        if (line.startsWith("PRIVMSG"))
            identify.append(line);
    }
    if (*c.expected)
        EXPECT_EQ(identify, QStringList{QString::fromUtf8(c.expected)});
    else
        EXPECT_TRUE(identify.isEmpty()) << identify.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NickServ,
    ::testing::Values(NickServCase{"default service", true, "", "s3cret", "PRIVMSG NickServ :IDENTIFY s3cret"},
                      NickServCase{"own service", true, "AuthServ", "pw", "PRIVMSG AuthServ :IDENTIFY pw"},
                      NickServCase{"disabled", false, "NickServ", "s3cret", ""},
                      NickServCase{"no password", true, "NickServ", "", ""}));

TEST_F(Outgoing, DisconnectOfALoggedInNetworkQuitsAndWaitsUntilDisconnected)
{
    Connect();
    // Disconnect blocks until the network is Disconnected, so the QUIT is already recorded when it
    // returns.
    m_network->Disconnect();
    EXPECT_EQ(m_network->Status(), NetworkStatus::Disconnected) << m_irc.log.join('\n').toStdString();
    EXPECT_TRUE(m_server->Lines().contains("QUIT :see you"));
    EXPECT_TRUE(WaitDisconnected());
}

TEST_F(Outgoing, Disconnect2ReturnsAtOnceAndTheNetworkReapsItsThread)
{
    Connect();
    // Disconnect2 returns at once with the status Disconnecting, and the network later reaches
    // Disconnected without its thread.
    m_network->Disconnect2();
    EXPECT_EQ(m_network->Status(), NetworkStatus::Disconnecting);
    ASSERT_TRUE(WaitDisconnected());
    EXPECT_TRUE(m_server->Lines().contains("QUIT :see you"));
    // A second disconnect of a network without a thread does nothing.
    m_network->Disconnect2();
    EXPECT_EQ(m_network->Status(), NetworkStatus::Disconnected);
}

TEST_F(Outgoing, DisconnectDoesNothingWhileAlreadyDisconnecting)
{
    Connect();
    m_network->SetStatus(NetworkStatus::Disconnecting);
    m_network->Disconnect();
    // LinesSoFar still works here, because the connection stays up.
    EXPECT_FALSE(LinesSoFar().contains("QUIT :see you"));
    EXPECT_EQ(m_network->Status(), NetworkStatus::Disconnecting);
}

struct DisconnectCase
{
    const char* name;
    bool welcome;
    // Made the status before Disconnecting (after the login reached its own).
    std::optional<NetworkStatus> pretend;
    bool quits;
    bool socketError; // the connection ended as a socket error
};

void PrintTo(const DisconnectCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisconnectThread : public Outgoing, public ::testing::WithParamInterface<DisconnectCase> {};

// Constructs the disconnect thread directly with short timings, after setting the status it
// expects. The status before Disconnecting decides its action.
TEST_P(DisconnectThread, ActsByTheStatusBeforeDisconnecting)
{
    const DisconnectCase& c = GetParam();
    // The server always closes on QUIT in these cases; only the welcome varies.
    Connect({c.welcome, true});
    if (c.pretend)
        m_network->SetStatus(*c.pretend);
    m_network->SetStatus(NetworkStatus::Disconnecting);

    TxDisconnectThread::Timing timing;
    timing.boundMs = 5000;
    timing.firstSleepMs = 5;
    timing.pollMs = 10;
    TxDisconnectThread thread(*m_network, "see you", &m_irc.closing, timing);
    thread.Start();
    ASSERT_TRUE(thread.WaitPumping(kWaitMs));
    ASSERT_TRUE(WaitDisconnected()) << m_irc.log.join('\n').toStdString();

    // Only a logged-in network sends QUIT. In the other cases the client closes the socket, and
    // the server must see the close.
    EXPECT_EQ(m_server->Lines().contains("QUIT :see you"), c.quits);
    if (!c.quits) {
        EXPECT_TRUE(WaitWithMessagePumping([&] { return m_server->Closed(); }, kWaitMs));
    }
    // Whether the connection ended as a socket error is judged from the log line alone.
    const bool socketError = m_irc.log.filter("*** Socket Error").size() > 0;
    EXPECT_EQ(socketError, c.socketError) << m_irc.log.join('\n').toStdString();
}

// The logged-in case logs a socket error because the server closes after QUIT. The Connected case
// closes the socket itself and logs one too. The case made Disconnected logs none.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisconnectThread,
    ::testing::Values(
        // The server closes after QUIT: the read loop sees the close.
        DisconnectCase{"logged in says QUIT", true, std::nullopt, true, true},
        DisconnectCase{"connected closes the socket", false, std::nullopt, false, true},
        DisconnectCase{"disconnected stops the thread", false, NetworkStatus::Disconnected, false, false}));

// The server ignores the QUIT, so the 200 ms bound runs out and the thread closes the socket
// itself.
TEST_F(Outgoing, AnUnansweredQuitIsFollowedByClosingTheSocketAfterTheBound)
{
    Connect({true, false});
    m_network->SetStatus(NetworkStatus::Disconnecting);
    TxDisconnectThread::Timing timing;
    timing.boundMs = 200;
    timing.firstSleepMs = 5;
    timing.pollMs = 10;
    TxDisconnectThread thread(*m_network, "bye", &m_irc.closing, timing);
    thread.Start();
    ASSERT_TRUE(thread.WaitPumping(kWaitMs));
    EXPECT_TRUE(m_server->Lines().contains("QUIT :bye"));
    EXPECT_TRUE(WaitWithMessagePumping([&] { return m_server->Closed(); }, kWaitMs));
    EXPECT_TRUE(WaitDisconnected());
}

// The two tests below use joinWaitMs as the wait for a Joining channel to become Joined, and
// boundMs as the wait for the part confirmation. The sleep and poll steps are kept short.
TxPartThread::Timing PartTiming(int joinWaitMs, int boundMs)
{
    TxPartThread::Timing timing;
    timing.joinWaitMs = joinWaitMs;
    timing.boundMs = boundMs;
    timing.firstSleepMs = 5;
    timing.pollMs = 5;
    return timing;
}

TEST_F(Outgoing, PartOfAJoiningChannelWaitsForTheJoinThenForTheConfirmation)
{
    Connect();
    auto channel = m_network->AddChannel("#chan");
    channel->SetStatus(ChannelStatus::Joining);

    // Both bounds are 60 s, so in this test only the status changes made below move the thread on.
    TxPartThread thread(*channel, &m_irc.closing, PartTiming(60000, 60000));
    thread.Start();
    // Nothing to part yet: the server has not confirmed the join.
    EXPECT_FALSE(LinesSoFar().contains("PART #chan"));
    EXPECT_EQ(channel->Status(), ChannelStatus::Joining);

    // Once the join is confirmed, the thread sends PART and marks the channel Leaving, then keeps
    // waiting for Left.
    channel->SetStatus(ChannelStatus::Joined);
    ASSERT_TRUE(m_server->WaitForLine("PART #chan"));
    EXPECT_EQ(channel->Status(), ChannelStatus::Leaving);
    EXPECT_FALSE(thread.Finished());

    // The server's confirmation, as the message processing makes it.
    channel->SetStatus(ChannelStatus::Left);
    // The confirmation ends the thread, and both the global and the network's joined counts are
    // back to 0.
    ASSERT_TRUE(thread.WaitPumping(kWaitMs));
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::JoinedChannels), 0);
    EXPECT_EQ(m_network->JoinedCount.load(), 0);
}

TEST_F(Outgoing, AJoinThatNeverCompletesIsPartedAndLeftAfterTheBoundsWithTheCountersBalanced)
{
    Connect();
    auto channel = m_network->AddChannel("#chan");
    channel->SetStatus(ChannelStatus::Joining);

    // With a 20 ms join wait and a 100 ms bound, the join never confirms: PART is sent anyway, and
    // the channel is forced to Left by way of Leaving.
    TxPartThread thread(*channel, &m_irc.closing, PartTiming(20, 100));
    thread.Start();
    ASSERT_TRUE(thread.WaitPumping(kWaitMs));
    EXPECT_TRUE(m_server->Lines().contains("PART #chan"));
    EXPECT_EQ(channel->Status(), ChannelStatus::Left);
    EXPECT_EQ(channel->PrevStatus(), ChannelStatus::Leaving);
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::JoinedChannels), 0);
    EXPECT_EQ(m_network->JoinedCount.load(), 0);
}

// A channel that starts Left gets no PART, and the thread finishes by itself.
TEST_F(Outgoing, PartOfALeftChannelSendsNothing)
{
    Connect();
    auto channel = m_network->AddChannel("#chan");
    TxPartThread thread(*channel, &m_irc.closing, PartTiming(20, 100));
    thread.Start();
    ASSERT_TRUE(thread.WaitPumping(kWaitMs));
    EXPECT_FALSE(LinesSoFar().contains("PART #chan"));
}

TEST_F(Outgoing, ChannelPart2ReturnsAtOnceAndIsNothingWithoutALogin)
{
    Connect({false, true});
    auto channel = m_network->AddChannel("#chan");
    channel->SetStatus(ChannelStatus::Joined);
    channel->Part2(); // Connected, not Loggedin
    EXPECT_EQ(channel->Status(), ChannelStatus::Joined);

    // Once the network is logged in, Part2 sends PART and returns with the channel Leaving.
    m_network->SetStatus(NetworkStatus::Loggedin);
    channel->Part2();
    ASSERT_TRUE(m_server->WaitForLine("PART #chan"));
    EXPECT_EQ(channel->Status(), ChannelStatus::Leaving);
    // Marking it Left lets the part thread end before the test tears down.
    channel->SetStatus(ChannelStatus::Left);
    // The channel holds the thread until it ends; destroying the network
    // stops and joins whatever is still running.
}

TEST_F(Outgoing, PartAllPartsJoinedAndJoiningChannelsAndWaitsForTheConfirmations)
{
    Connect();
    auto joined = m_network->AddChannel("#joined");
    auto left = m_network->AddChannel("#left");
    auto joining = m_network->AddChannel("#joining");
    joined->SetStatus(ChannelStatus::Joined);
    joining->SetStatus(ChannelStatus::Joining);

    // countWaitMs is made long, so only the Left statuses set below end the thread's wait.
    TxPartAllThread::Timing timing;
    timing.joinWaitMs = 20;
    timing.countWaitMs = 600000; // only the confirmations end this test's wait
    timing.pollMs = 5;
    timing.countPollMs = 5;
    TxPartAllThread thread(m_network, true, true, &m_irc.closing, timing);
    thread.Start();
    ASSERT_TRUE(m_server->WaitForLine("PART #joined"));
    ASSERT_TRUE(m_server->WaitForLine("PART #joining"));
    EXPECT_FALSE(thread.Finished());
    // Both PARTs are out, but the joined count stays 2 until the confirmations arrive.
    EXPECT_EQ(m_network->JoinedCount.load(), 2);

    joined->SetStatus(ChannelStatus::Left);
    joining->SetStatus(ChannelStatus::Left);
    ASSERT_TRUE(thread.WaitPumping(kWaitMs));
    EXPECT_FALSE(LinesSoFar().contains("PART #left"));
    // Every channel ends with ForcedPart set, the Left one included, though no PART was sent for
    // it.
    for (const auto& channel : {joined, left, joining})
        EXPECT_TRUE(channel->ForcedPart) << channel->Name.toStdString();
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::JoinedChannels), 0);
}

TEST_F(Outgoing, PumpJoinsKeyedChannelsAloneAndTheOthersInOneList)
{
    Connect();
    for (const char* name : {"#alpha", "#beta", "#gamma", "#delta"})
        m_network->AddChannel(name, {}, true);
    m_network->AddChannel("#locked", "sesame", true);
    m_network->AddChannel("#manual", {}, false);
    QStringList unkeyed;
    // The expected list follows the order of Channels, with auto-join channels that have no key
    // only.
    for (const auto& item : m_network->Channels.Items()) {
        if (item.Object->AutoJoin && item.Object->Key.isEmpty())
            unkeyed.append(item.Object->Name);
    }

    TDXConnectQueue queue;
    queue.AddToBack(m_network);
    ConnectPump pump(
        queue, &m_irc.closing, [] { return true; }, [] { return true; });
    pump.SetInterval(3600 * 1000);
    pump.Start();
    // The timer handler is called directly instead of waiting out the hour-long interval.
    pump.Timer1Timer();

    QStringList joins = LinesSoFar().filter(QRegularExpression("^JOIN "));
    EXPECT_EQ(joins.size(), 2) << joins.join('\n').toStdString();
    EXPECT_TRUE(joins.contains("JOIN #locked sesame"));
    // A keyed channel gets a JOIN line of its own, and the other auto-join channels share one
    // comma list. #manual is not auto-join and stays Left.
    EXPECT_TRUE(joins.contains("JOIN " + unkeyed.join(',')));
    EXPECT_EQ(m_network->FindChannel("#manual")->Status(), ChannelStatus::Left);
}

// Disconnect and Part wait for their thread while the main thread's events
// run. A handler run meanwhile may remove the network or channel: it goes
// then (its destructor ends the thread), and the wait does not touch it after.
TEST_F(Outgoing, ANetworkRemovedWhileDisconnectWaitsGoesThen)
{
    // The server ignores QUIT, so Disconnect has to wait out its bound, and the queued handler
    // runs during that wait.
    Connect({true, false});
    int networksInHandler = -1;
    // Queued on the pump, so the handler runs only while Disconnect waits with events flowing. It
    // drops the last reference to the network and records the counter at that moment.
    QMetaObject::invokeMethod(
        &m_irc.pump,
        [&] {
            m_network.reset();
            networksInHandler = m_irc.counters.Value(IrcCounters::Networks);
        },
        Qt::QueuedConnection);
    // Taken first because the handler resets m_network while the call still runs; a Networks count
    // of 0 inside the handler shows the network went at once.
    TxIrcNetwork* network = m_network.get();
    network->Disconnect();
    EXPECT_EQ(networksInHandler, 0);
    EXPECT_FALSE(m_network);
}

TEST_F(Outgoing, AChannelRemovedWhilePartWaitsGoesThen)
{
    Connect();
    auto channel = m_network->AddChannel("#chan");
    channel->SetStatus(ChannelStatus::Joined);
    int channelsInHandler = -1;
    QMetaObject::invokeMethod(
        &m_irc.pump,
        [&] {
            // Removing the channel from its network and dropping the test's reference leaves no
            // owner, so a Channels count of 0 shows it was destroyed inside the handler.
            ASSERT_TRUE(m_network->RemoveChannel("#chan"));
            channel.reset();
            channelsInHandler = m_irc.counters.Value(IrcCounters::Channels);
        },
        Qt::QueuedConnection);
    // Taken first because the handler resets channel during Part's wait.
    TxIrcChannel* parting = channel.get();
    parting->Part();
    EXPECT_EQ(channelsInHandler, 0);
    EXPECT_FALSE(channel);
}

} // namespace
