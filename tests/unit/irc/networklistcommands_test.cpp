// The network list commands on networks without connections.

#include "common/snapshot.h"
#include "core/userprompt.h"
#include "irc/connectpump.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/networklistcommands.h"
#include "irc/tdxconnectqueue.h"
#include "irc/txircnetwork.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <set>

using namespace quillon;

namespace {

// Icons and chat windows as a test sets them.
class FakeView : public NetworkListView
{
public:
    // The icon is decided by name alone, so a test can make it disagree with the network's real
    // status.
    bool NetworkShowsConnected(const TxIrcNetwork& network) const override
    {
        return connectedIcons.count(network.Name) > 0;
    }
    // A chat window counts as open when the channel's name is in chats.
    bool ChatWindowOpen(const TxIrcChannel& channel) const override { return chats.count(channel.Name) > 0; }

    std::set<QString> connectedIcons;
    std::set<QString> chats;
};

class FakeRequests : public UnfinishedRequests
{
public:
    // Returns whatever a test placed in places; each place pairs a network with one of its
    // channels.
    std::vector<RequestPlace> Places() const override { return places; }
    std::vector<RequestPlace> places;
};

class CommandsFixture : public ::testing::Test
{
protected:
    // The pump reads the two switches through lambdas over m_autoConnect and m_autoJoin. The
    // setters handed to the commands write those same fields, so the pump and the commands always
    // agree on them.
    CommandsFixture()
        : m_pump(m_queue, &m_closing, [this] { return m_autoConnect; }, [this] { return m_autoJoin; })
    {
        m_context.counters = &m_counters;
        m_context.closing = &m_closing;
        m_context.nickList = &m_nicks;
        m_context.prompt = &m_prompt;
        // Messages and connection starts are recorded rather than shown or acted on, so tests read
        // them from m_log and m_started.
        m_context.showMessage = [this](const QString& text) { m_log.append(text); };
        m_context.startConnection = [this](TxIrcNetwork& network) { m_started.append(network.Name); };

        NetworkListCommands::Program program;
        program.irc = &m_context;
        program.networks = &m_networks;
        program.queue = &m_queue;
        program.pump = &m_pump;
        program.setAutoConnect = [this](bool on) { m_autoConnect = on; };
        program.setAutoJoin = [this](bool on) { m_autoJoin = on; };
        program.setBusy = [this](bool busy) { m_busy = busy; };
        // Messages for a network are logged as "<name>: <text>", the form the ConnectCommand and
        // PartOrJoin expectations compare against.
        program.showForNetwork = [this](TxIrcNetwork& network, const QString& text) {
            m_log.append(network.Name + ": " + text);
        };
        m_commands = std::make_unique<NetworkListCommands>(std::move(program));
        m_commands->SetView(&m_view);
        m_commands->SetUnfinishedRequests(&m_requests);
        // A one-hour interval keeps the timer from firing during a test. The pump is started so
        // that tests can see busy commands stop it and start it again.
        m_pump.SetInterval(3600 * 1000);
        m_pump.Start();
    }

    std::shared_ptr<TxIrcNetwork> AddNetwork(const QString& name)
    {
        auto network = std::make_shared<TxIrcNetwork>(m_context);
        network->Name = name;
        // Gives every network the server "irc.<name>.test", the host named in the expected
        // "Already connected" and "Not logged in" lines.
        network->AddServer(QStringLiteral("irc.%1.test").arg(name), 6667);
        m_networks.Add(name, network);
        // Networks join the back of the connect queue in the order they are added, so QueueOrder
        // shows any reordering a command makes.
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

    // Members are built in declaration order: m_pump follows m_queue, m_closing and the switch
    // fields it captures, and m_commands comes after everything its Program points to. Destruction
    // runs in reverse, so the commands go first.
    std::atomic<bool> m_closing{false};
    IrcCounters m_counters;
    Snapshot<QStringList> m_nicks{QStringList{QStringLiteral("me")}};
    DefaultAnswerPrompt m_prompt;
    IrcContext m_context;
    TDXConnectQueue m_queue;
    NetworkListCommands::NetworkRegistry m_networks;
    bool m_autoConnect = false;
    bool m_autoJoin = false;
    bool m_busy = false;
    // m_pump's constructor captures this for the switch lambdas, which read m_autoConnect and
    // m_autoJoin, both declared above it.
    ConnectPump m_pump;
    FakeView m_view;
    FakeRequests m_requests;
    std::unique_ptr<NetworkListCommands> m_commands;
    QStringList m_log;
    QStringList m_started;
};

struct Switches
{
    bool autoConnect;
    bool autoJoin;
};

class BusyCommands : public CommandsFixture, public ::testing::WithParamInterface<Switches> {};

// Whatever the switches start as, the work sees busy on, both switches off and the pump stopped.
// Afterwards both switches are on, busy is off and the pump runs again. The four parameter rows
// cover every starting combination.
TEST_P(BusyCommands, RunWithThePumpStoppedAndBothSwitchesOffAndLeaveBothOn)
{
    m_autoConnect = GetParam().autoConnect;
    m_autoJoin = GetParam().autoJoin;
    bool ran = false;
    m_commands->RunBusyCommand(
        [&] {
            ran = true;
            EXPECT_TRUE(m_busy);
            EXPECT_FALSE(m_autoConnect);
            EXPECT_FALSE(m_autoJoin);
            EXPECT_FALSE(m_pump.Active());
        },
        "[Test]");
    EXPECT_TRUE(ran);
    EXPECT_TRUE(m_autoConnect);
    EXPECT_TRUE(m_autoJoin);
    EXPECT_FALSE(m_busy);
    EXPECT_TRUE(m_pump.Active());
}

INSTANTIATE_TEST_SUITE_P(Cases, BusyCommands,
                         ::testing::Values(Switches{false, false}, Switches{true, false}, Switches{false, true},
                                           Switches{true, true}));

// The exception does not leave RunBusyCommand, or gtest would fail the test. The same state is
// restored as after work that succeeds.
TEST_F(CommandsFixture, ABusyCommandWhoseWorkFailsStillRestoresEverything)
{
    m_commands->RunBusyCommand([] { throw std::runtime_error("broken"); }, "[Test]");
    EXPECT_TRUE(m_autoConnect && m_autoJoin);
    EXPECT_FALSE(m_busy);
    EXPECT_TRUE(m_pump.Active());
}

TEST_F(CommandsFixture, ResetForcedFlagsClearsEveryFlagAndLeavesTheSwitchesOn)
{
    auto a = AddNetwork("a");
    auto b = AddNetwork("b");
    a->ForcedDisconnect = true;
    a->AddChannel("#one")->ForcedPart = true;
    b->AddChannel("#two")->ForcedPart = true;

    // Every network's ForcedDisconnect and every channel's ForcedPart is cleared, across all
    // registered networks.
    m_commands->ResetForcedFlags();
    EXPECT_FALSE(a->ForcedDisconnect);
    EXPECT_FALSE(a->FindChannel("#one")->ForcedPart);
    EXPECT_FALSE(b->FindChannel("#two")->ForcedPart);
    EXPECT_TRUE(m_autoConnect && m_autoJoin);
}

TEST_F(CommandsFixture, ConnectAllNonIdleKeepsOnlyThePlacesOfUnfinishedRequests)
{
    auto a = AddNetwork("a");
    auto b = AddNetwork("b");
    auto c = AddNetwork("c");
    auto botChannel = b->AddChannel("#bots");
    auto other = b->AddChannel("#other", {}, true);
    auto idle = c->AddChannel("#idle", {}, true);
    b->AutoConnect = false;
    botChannel->ForcedPart = true;
    // Only b's #bots is the place of an unfinished request; b also starts with AutoConnect off and
    // #bots with ForcedPart on.
    m_requests.places = {{b, botChannel}};

    // Networks and channels without an unfinished request are forced off, including auto-joining
    // channels like #other and #idle. The request's network and channel get their forced flags
    // cleared and their auto flags set. Its network moves to the front of the queue, so b, a, c.
    m_commands->ConnectAllNonIdle();
    EXPECT_TRUE(a->ForcedDisconnect);
    EXPECT_TRUE(c->ForcedDisconnect);
    EXPECT_TRUE(other->ForcedPart);
    EXPECT_TRUE(idle->ForcedPart);

    EXPECT_FALSE(b->ForcedDisconnect);
    EXPECT_TRUE(b->AutoConnect);
    EXPECT_FALSE(botChannel->ForcedPart);
    EXPECT_TRUE(botChannel->AutoJoin);
    EXPECT_EQ(QueueOrder(), (QStringList{"b", "a", "c"}));
    EXPECT_TRUE(m_autoConnect && m_autoJoin);
}

TEST_F(CommandsFixture, DisconnectIdleSparesChatWindowsAndUnfinishedRequests)
{
    auto chatting = AddNetwork("chatting");
    auto chat = chatting->AddChannel("#chat");
    auto quiet = chatting->AddChannel("#quiet");
    auto downloading = AddNetwork("downloading");
    auto bots = downloading->AddChannel("#bots");
    auto spare = downloading->AddChannel("#spare");
    auto idle = AddNetwork("idle");
    auto nothing = idle->AddChannel("#nothing");
    // #chat is open in a window, and #bots is the place of a request; nothing else is protected.
    m_view.chats = {"#chat"};
    m_requests.places = {{downloading, bots}};

    // A network is spared when one of its channels has a chat window or a request. Its other
    // channels are marked to part and forced off, while a network with neither is marked to
    // disconnect and forced off.
    m_commands->DisconnectIdle();
    EXPECT_FALSE(chatting->ToDisconnect);
    EXPECT_FALSE(chatting->ForcedDisconnect);
    EXPECT_FALSE(chat->ToPart);
    EXPECT_FALSE(chat->ForcedPart);
    EXPECT_TRUE(quiet->ToPart);
    EXPECT_TRUE(quiet->ForcedPart);

    EXPECT_FALSE(downloading->ToDisconnect);
    EXPECT_FALSE(downloading->ForcedDisconnect);
    EXPECT_FALSE(bots->ToPart);
    EXPECT_FALSE(bots->ForcedPart);
    // Only ToPart is checked for #spare; its ForcedPart is left unchecked here.
    EXPECT_TRUE(spare->ToPart);

    EXPECT_TRUE(idle->ToDisconnect);
    EXPECT_TRUE(idle->ForcedDisconnect);
    EXPECT_TRUE(nothing->ToPart);
    EXPECT_TRUE(m_autoConnect && m_autoJoin);
}

struct ConnectCase
{
    const char* name;
    bool iconConnected;
    NetworkStatus status;
    const char* expectedLine; // "" for none
    bool connects;
    bool forcedDisconnect;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ConnectCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConnectCommand : public CommandsFixture, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectCommand, ActsByTheIconAndTheStatus)
{
    const ConnectCase& c = GetParam();
    auto network = AddNetwork("net");
    // A new network starts Disconnected, so only the other statuses need setting.
    if (c.status != NetworkStatus::Disconnected)
        network->SetStatus(c.status);
    if (c.iconConnected)
        m_view.connectedIcons = {"net"};

    // The table's outcomes: a disconnected network with a disconnected icon is started. An icon
    // that disagrees with the status only gets a message naming the server. A connected icon on a
    // logged-in network sets ForcedDisconnect.
    m_commands->ConnectOrDisconnect(*network);
    EXPECT_EQ(!m_started.isEmpty(), c.connects);
    EXPECT_EQ(network->ForcedDisconnect.load(), c.forcedDisconnect);
    // The empty string marks no line, so the log must stay empty then.
    if (*c.expectedLine)
        EXPECT_EQ(m_log, QStringList{QString::fromUtf8(c.expectedLine)});
    else
        EXPECT_TRUE(m_log.isEmpty()) << m_log.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectCommand,
    ::testing::Values(
        ConnectCase{"disconnected connects", false, NetworkStatus::Disconnected, "", true, false},
        ConnectCase{"icon behind a login says already connected", false, NetworkStatus::Loggedin,
                    "net: *** Already connected to irc.net.test", false, false},
        ConnectCase{"icon ahead of a drop says not connected", true, NetworkStatus::Disconnected,
                    "net: *** Not connected to irc.net.test", false, false},
        // Without a connection thread the disconnect itself has nothing to do.
        ConnectCase{"logged in is disconnected for good", true, NetworkStatus::Loggedin, "", false, true}));

TEST_F(CommandsFixture, PartOrJoinNeedsALogin)
{
    auto network = AddNetwork("net");
    auto channel = network->AddChannel("#chan");
    channel->ForcedPart = true;

    // Without a login the command only logs the message, and the channel stays Left with
    // ForcedPart untouched.
    m_commands->PartOrJoin(*channel);
    EXPECT_EQ(m_log, QStringList{"net: *** You're not logged in to irc.net.test"});
    EXPECT_EQ(channel->Status(), ChannelStatus::Left);

    network->SetStatus(NetworkStatus::Loggedin);
    // Once logged in, the same call starts a join and clears ForcedPart.
    m_commands->PartOrJoin(*channel);
    EXPECT_EQ(channel->Status(), ChannelStatus::Joining);
    EXPECT_FALSE(channel->ForcedPart);
}

TEST_F(CommandsFixture, JoinAllChannelsJoinsEveryLeftChannelWhateverItsFlags)
{
    auto network = AddNetwork("net");
    auto forced = network->AddChannel("#forced");
    forced->ForcedPart = true;
    auto manual = network->AddChannel("#manual", {}, false);
    auto joined = network->AddChannel("#joined");
    joined->SetStatus(ChannelStatus::Joined);

    // Joined channels are left alone; every Left channel is joined, both forced-off and
    // non-auto-join ones.
    m_commands->JoinAllChannels(*network);
    EXPECT_EQ(forced->Status(), ChannelStatus::Joining);
    EXPECT_FALSE(forced->ForcedPart);
    EXPECT_EQ(manual->Status(), ChannelStatus::Joining);
    EXPECT_EQ(joined->Status(), ChannelStatus::Joined);
}

// The PING line goes through showMessage without a network prefix, although no connection exists.
TEST_F(CommandsFixture, DetectLagWritesThePingLineEvenWithoutAConnection)
{
    auto network = AddNetwork("net");
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    m_commands->DetectLag(*network);
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(m_log.size(), 1);
    ASSERT_TRUE(m_log[0].startsWith("*** PING ")) << m_log[0].toStdString();
    bool ok = false;
    // "*** PING " is 9 characters, so mid(9) is the seconds value, which must lie between the
    // clock readings taken before and after.
    const qint64 sent = m_log[0].mid(9).toLongLong(&ok);
    ASSERT_TRUE(ok);
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, after);
}

TEST_F(CommandsFixture, ResetInvalidServersOfOneOrAllNetworks)
{
    auto a = AddNetwork("a");
    auto b = AddNetwork("b");
    for (const auto& network : {a, b}) {
        network->NoValidServer = true;
        network->ConnectCount = 5;
        auto server = network->Servers.Object(0);
        server->Invalid = true;
        server->ResolveCount = 3;
        server->AddIP("127.0.0.1");
    }

    // The reset for one network clears its NoValidServer and ConnectCount, and each server's
    // Invalid flag and resolved IPs. Network b is untouched.
    m_commands->ResetInvalidServers(*a);
    EXPECT_FALSE(a->NoValidServer);
    EXPECT_EQ(a->ConnectCount.load(), 0);
    EXPECT_FALSE(a->Servers.Object(0)->Invalid);
    EXPECT_EQ(a->Servers.Object(0)->IPCount(), 0);
    EXPECT_TRUE(b->NoValidServer);

    // The pump is stopped first to show that the reset of all networks leaves a stopped pump
    // stopped.
    m_pump.Stop();
    m_commands->ResetAllInvalidServers();
    EXPECT_FALSE(b->NoValidServer);
    EXPECT_EQ(b->Servers.Object(0)->ResolveCount.load(), 0);
    EXPECT_FALSE(m_pump.Active()) << "a paused pump is left as it was";
    // Unlike the busy commands, this reset leaves the switches as the fixture started them, both
    // off.
    EXPECT_FALSE(m_autoConnect || m_autoJoin) << "the switches are not touched";
}

} // namespace
