// The connect pump without real connections: Connect is recorded, not run.

#include "common/cachedlinewriter.h"
#include "common/pumpingwait.h"
#include "irc/connectpump.h"
#include "irc/tdxconnectqueue.h"
#include "irc/txircnetwork.h"
#include "support/ircwiring.h"
#include "support/tempdir.h"

#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace quillon;
using quillon::test::IrcWiring;

namespace {

class ConnectPumpFixture : public ::testing::Test
{
protected:
    // Members are built in declaration order, so m_queue, m_irc and both switches exist before
    // m_pump takes references to them. The two lambdas read the switches when called, so a test
    // may flip them between ticks.
    ConnectPumpFixture()
        : m_pump(
              m_queue, &m_irc.closing, [this] { return m_autoConnect; }, [this] { return m_autoJoin; })
    {
        // Connect reaches this hook instead of opening a socket. The name is recorded in order,
        // and m_onStart lets a test act from inside a connect.
        m_irc.context.startConnection = [this](TxIrcNetwork& network) {
            m_started.append(network.Name);
            if (m_onStart)
                m_onStart(network);
        };
        // The clock runs ahead of the real one by m_offsetSecs; Connect itself
        // stamps LastAttempt with the real time.
        m_pump.SetClock([this] { return QDateTime::currentDateTime().addSecs(m_offsetSecs); });
        // Ticks are run by hand; the timer only has to be active.
        m_pump.SetInterval(3600 * 1000);
        // The pump must be started. A stopped pump ignores Timer1Timer, as the stop test shows.
        m_pump.Start();
    }

    // A network due for connection: a server, AutoConnect, never tried.
    std::shared_ptr<TxIrcNetwork> AddNetwork(const QString& name, bool toQueueBack = true)
    {
        // m_networks holds every network for the fixture's lifetime, including those not put in
        // the queue when toQueueBack is false.
        auto network = std::make_shared<TxIrcNetwork>(m_irc.context);
        network->SetName(name);
        network->AutoConnect = true;
        network->AddServer(QStringLiteral("irc.%1.test").arg(name), 6667);
        m_networks.push_back(network);
        if (toQueueBack)
            m_queue.AddToBack(network);
        return network;
    }

    QStringList QueueOrder() const
    {
        QStringList names;
        for (const auto& network : m_queue.Networks())
            names.append(network->Name);
        return names;
    }

    IrcWiring m_irc;
    TDXConnectQueue m_queue;
    bool m_autoConnect = true;
    bool m_autoJoin = true;
    qint64 m_offsetSecs = 0;
    ConnectPump m_pump;
    QStringList m_started;
    std::function<void(TxIrcNetwork&)> m_onStart;
    std::vector<std::shared_ptr<TxIrcNetwork>> m_networks;
};

// Twelve networks are all due at once. A tick starts eleven of them, moves each visited one to the
// back of the queue, and leaves the twelfth at the front for the next tick.
TEST_F(ConnectPumpFixture, TwelveDueNetworksGetElevenConnectsInOneTickAndTheTwelfthInTheNext)
{
    QStringList names;
    for (int i = 0; i < 12; ++i) {
        // Numbers are zero-padded to two digits, so i = 3 gives "net03".
        names.append(QStringLiteral("net%1").arg(i, 2, 10, QLatin1Char('0')));
        AddNetwork(names.last());
    }

    m_pump.Timer1Timer();
    EXPECT_EQ(m_started, names.mid(0, 11));
    // The visited networks went to the back in visiting order.
    EXPECT_EQ(QueueOrder(), names.mid(11) + names.mid(0, 11));
    // Running is false once Timer1Timer has returned, even though the pump was started and never
    // stopped.
    EXPECT_FALSE(m_pump.Running());

    // Ten seconds later only the twelfth is due: the others tried just now.
    m_offsetSecs = 10;
    m_started.clear();
    m_pump.Timer1Timer();
    EXPECT_EQ(m_started, QStringList{names[11]});
    // A full round leaves the order as it was.
    EXPECT_EQ(QueueOrder(), names.mid(11) + names.mid(0, 11));

    // Thirty seconds after their attempt the first eleven are due again.
    m_offsetSecs = 31;
    m_started.clear();
    m_pump.Timer1Timer();
    EXPECT_EQ(m_started.size(), 11);
}

// With both switches off, a tick does no work: no connect, no join of an auto-join channel, and no
// rotation of the queue.
TEST_F(ConnectPumpFixture, BothSwitchesOffDoNothingEvenForAutoConnectNetworks)
{
    auto network = AddNetwork("solo");
    network->AddChannel("#chan", {}, true);
    network->SetStatus(NetworkStatus::Loggedin);
    auto other = AddNetwork("other");
    m_autoConnect = false;
    m_autoJoin = false;

    m_pump.Timer1Timer();
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_EQ(network->FindChannel("#chan")->Status(), ChannelStatus::Left);
    EXPECT_EQ(QueueOrder(), (QStringList{"solo", "other"})) << "not even rotated";
}

// Each switch is checked on its own. With autoConnect off the logged-in network's channel is still
// joined, and with autoJoin off the other network is still connected.
TEST_F(ConnectPumpFixture, EachSwitchGovernsOnlyItsOwnHalf)
{
    auto loggedIn = AddNetwork("in");
    auto channel = loggedIn->AddChannel("#chan", {}, true);
    loggedIn->SetStatus(NetworkStatus::Loggedin);
    AddNetwork("out");

    m_autoConnect = false;
    m_pump.Timer1Timer();
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_EQ(channel->Status(), ChannelStatus::Joining);

    channel->SetStatus(ChannelStatus::Left);
    m_autoConnect = true;
    m_autoJoin = false;
    m_pump.Timer1Timer();
    EXPECT_EQ(m_started, QStringList{"out"});
    EXPECT_EQ(channel->Status(), ChannelStatus::Left);
}

// prepare alters one property of the otherwise due network that AddNetwork makes, and connects is
// the expected outcome.
struct ConnectRule
{
    const char* name;
    std::function<void(TxIrcNetwork&, const QDateTime& now)> prepare;
    bool connects;
};

void PrintTo(const ConnectRule& c, std::ostream* os)
{
    *os << c.name;
}

class ConnectRules : public ConnectPumpFixture, public ::testing::WithParamInterface<ConnectRule> {};

TEST_P(ConnectRules, DecideWhetherADisconnectedNetworkIsConnected)
{
    // A fixed clock a day ahead judges the real-time stamps from earlier tests and the LastAttempt
    // values set relative to now against one instant. The 29 s and 30 s cases show that exactly 30
    // s counts as due.
    const QDateTime now = QDateTime::currentDateTime().addDays(1);
    m_pump.SetClock([now] { return now; });
    auto network = AddNetwork("net");
    GetParam().prepare(*network, now);
    m_pump.Timer1Timer();
    EXPECT_EQ(!m_started.isEmpty(), GetParam().connects);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectRules,
    ::testing::Values(
        ConnectRule{"never tried", [](TxIrcNetwork&, const QDateTime&) {}, true},
        ConnectRule{"tried 29 seconds ago",
                    [](TxIrcNetwork& n, const QDateTime& now) { n.LastAttempt.set(now.addSecs(-29)); }, false},
        ConnectRule{"tried 30 seconds ago",
                    [](TxIrcNetwork& n, const QDateTime& now) { n.LastAttempt.set(now.addSecs(-30)); }, true},
        ConnectRule{"no valid server", [](TxIrcNetwork& n, const QDateTime&) { n.NoValidServer = true; }, false},
        ConnectRule{"forced disconnect", [](TxIrcNetwork& n, const QDateTime&) { n.ForcedDisconnect = true; },
                    false},
        ConnectRule{"not auto-connect", [](TxIrcNetwork& n, const QDateTime&) { n.AutoConnect = false; }, false},
        ConnectRule{"connecting already",
                    [](TxIrcNetwork& n, const QDateTime&) { n.SetStatus(NetworkStatus::Connecting); }, false},
        ConnectRule{"disconnecting",
                    [](TxIrcNetwork& n, const QDateTime&) { n.SetStatus(NetworkStatus::Disconnecting); }, false}));

struct JoinRule
{
    const char* name;
    std::function<void(TxIrcChannel&, const QDateTime& now)> prepare;
    bool joins;
};

void PrintTo(const JoinRule& c, std::ostream* os)
{
    *os << c.name;
}

class JoinRules : public ConnectPumpFixture, public ::testing::WithParamInterface<JoinRule> {};

// Logged in, the network is not connected again, so m_started must stay empty. Only the channel's
// status shows what the tick did.
TEST_P(JoinRules, DecideWhetherAChannelOfALoggedInNetworkIsJoined)
{
    const QDateTime now = QDateTime::currentDateTime().addDays(1);
    m_pump.SetClock([now] { return now; });
    auto network = AddNetwork("net");
    network->SetStatus(NetworkStatus::Loggedin);
    auto channel = network->AddChannel("#chan", {}, true);
    const ChannelStatus before = channel->Status();
    GetParam().prepare(*channel, now);
    const ChannelStatus prepared = channel->Status();

    m_pump.Timer1Timer();
    if (GetParam().joins) {
        EXPECT_EQ(channel->Status(), ChannelStatus::Joining);
        EXPECT_FALSE(channel->ForcedPart);
    } else {
        // A channel that is not joined keeps whatever status prepare gave it, Joined or Left.
        EXPECT_EQ(channel->Status(), prepared);
    }
    // A new channel starts as Left, so the "never left" case has no LeftAt set and is joined at
    // once.
    EXPECT_EQ(before, ChannelStatus::Left);
    EXPECT_TRUE(m_started.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinRules,
    ::testing::Values(
        JoinRule{"never left", [](TxIrcChannel&, const QDateTime&) {}, true},
        JoinRule{"left 29 seconds ago",
                 [](TxIrcChannel& c, const QDateTime& now) { c.LeftAt.set(now.addSecs(-29)); }, false},
        JoinRule{"left 30 seconds ago",
                 [](TxIrcChannel& c, const QDateTime& now) { c.LeftAt.set(now.addSecs(-30)); }, true},
        JoinRule{"forced part", [](TxIrcChannel& c, const QDateTime&) { c.ForcedPart = true; }, false},
        JoinRule{"not auto-join", [](TxIrcChannel& c, const QDateTime&) { c.AutoJoin = false; }, false},
        JoinRule{"joined", [](TxIrcChannel& c, const QDateTime&) { c.SetStatus(ChannelStatus::Joined); },
                 false},
        JoinRule{"too many channels",
                 [](TxIrcChannel& c, const QDateTime&) { c.Network->TooManyChannels = true; }, false}));

// Stop called from inside b's connect ends the loop before c. Because a and b were already rotated
// to the back, a restart resumes with c.
TEST_F(ConnectPumpFixture, AStopFromInsideATickEndsItBeforeTheNextNetwork)
{
    for (const char* name : {"a", "b", "c", "d"})
        AddNetwork(name);
    // A busy command reached from inside Connect (a dialog's event loop).
    m_onStart = [this](TxIrcNetwork& network) {
        if (network.Name == "b")
            m_pump.Stop();
    };
    m_pump.Timer1Timer();
    EXPECT_EQ(m_started, (QStringList{"a", "b"}));
    EXPECT_FALSE(m_pump.Running());

    // A stopped pump does not tick; started again it goes on where it was.
    m_onStart = nullptr;
    m_started.clear();
    m_pump.Timer1Timer();
    EXPECT_TRUE(m_started.isEmpty());
    m_pump.Start();
    m_pump.Timer1Timer();
    // a and b are not started again because they were tried moments ago on the real clock, well
    // inside the 30 s wait.
    EXPECT_EQ(m_started, (QStringList{"c", "d"}));
}

TEST_F(ConnectPumpFixture, NothingWhileTheProgramCloses)
{
    AddNetwork("net");
    // The pump reads this flag through the pointer given at construction, so setting it after
    // Start still stops the tick.
    m_irc.closing = true;
    m_pump.Timer1Timer();
    EXPECT_TRUE(m_started.isEmpty());
}

// The log writer's clock is nowMs. At 0 it holds the line, and moving it to the interval lets the
// held line be written out.
TEST_F(ConnectPumpFixture, NetworkLogsAreWrittenOutOnceTheirIntervalHasPassed)
{
    test::TempDir logs;
    m_irc.context.logsFolder = logs.path() + QLatin1Char('/');
    // Also with both switches off: the logs do not depend on them.
    m_autoConnect = false;
    m_autoJoin = false;
    std::atomic<qint64> nowMs{0};
    auto network = AddNetwork(QStringLiteral("logged"));
    ASSERT_TRUE(network->OpenLog([&nowMs] { return nowMs.load(); }));
    network->WriteLog(QStringLiteral("connecting"));
    const QString path = logs.filePath(QStringLiteral("logged.log"));
    EXPECT_EQ(QFileInfo(path).size(), 0) << "a line is held until the interval has passed";

    nowMs = CachedLineWriter::DefaultIntervalMs;
    // The write is expected from the event loop rather than from a hand-run tick, so messages are
    // pumped for up to 10 s until the file grows.
    ASSERT_TRUE(WaitWithMessagePumping([&] { return QFileInfo(path).size() > 0; }, 10000))
        << "nothing wrote the log out";
    // The line is written after a prefix that closes with "]" and ends with CR LF.
    EXPECT_TRUE(logs.read(QStringLiteral("logged.log")).endsWith("] connecting\r\n"));
    // The log is closed while the TempDir still exists, because logs is destroyed only at the end
    // of the test.
    network->CloseLog();
}

} // namespace
