/*
 * Tests the IRC network model: TxIrcNetwork's server rotation, Connect and its prompts, status and
 * counter bookkeeping, channels and their users, and the log file, plus TxIrcServer's walk over
 * its addresses. Most tests build a network on an IrcWiring context whose hooks (startConnection,
 * requestAddServer, prompt) record calls instead of connecting or opening dialogs. Results are
 * read from those recordings, from m_irc.log and from the counters. Several tests destroy a
 * network or channel through its shared_ptr, since destruction takes back counters unless the
 * context is closing.
 */
#include "irc/txircnetwork.h"
#include "support/ircwiring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace quillon;
using quillon::test::IrcWiring;

namespace {

// A network with a context that records what Connect starts and shows.
class NetworkFixture : public ::testing::Test
{
protected:
    NetworkFixture()
    {
        // Connect reaches this hook instead of a real connection, so m_started lists the host of
        // each attempt in order.
        m_irc.context.startConnection = [this](TxIrcNetwork& network) {
            m_started.append(network.Host.get());
        };
        m_network = std::make_shared<TxIrcNetwork>(m_irc.context);
        m_network->SetName("testnet");
    }

    // The nick list the network draws from; text after a colon in an entry is not part of the
    // nick, as the Connect test expects alpha.
    IrcWiring m_irc{QStringList{"alpha:ignored text", "beta"}};
    QStringList m_started;
    // Held by shared_ptr so tests can destroy it with reset and observe what its destructor does
    // to the counters.
    std::shared_ptr<TxIrcNetwork> m_network;
};

// Hosts whose rotation order (the hash order of the hashed list) is known:
// positions follow TmwHash of the upper-cased host, not the order of adding.
QStringList HostsInPositionOrder(TxIrcNetwork& network)
{
    QStringList hosts;
    for (int i = 0; i < network.Servers.Count(); ++i)
        hosts.append(network.Servers.Key(i));
    return hosts;
}

TEST_F(NetworkFixture, RotationSkipsInvalidServersInHashOrder)
{
    for (const char* host : {"irc.one.net", "irc.two.net", "irc.three.net"})
        m_network->AddServer(host, 6667);
    const QStringList order = HostsInPositionOrder(*m_network);
    // Marks the server at the second position, so rotation must step over it.
    m_network->FindServer(order[1])->Invalid = true;

    std::vector<QString> picked;
    for (int i = 0; i < 3; ++i)
        picked.push_back(m_network->GetNextServer()->Host);
    // A fresh network starts at the first position; skipping position 1 gives 0, 2, then wraps
    // back to 0.
    EXPECT_EQ(picked, (std::vector<QString>{order[0], order[2], order[0]}));

    // Every server invalid: none, and the rotation stays where it started.
    for (const QString& host : order)
        m_network->FindServer(host)->Invalid = true;
    const int before = m_network->ServerIndex;
    EXPECT_EQ(m_network->GetNextServer(), nullptr);
    // The expectation is before % 3 + 1: from 3 the index goes to 1, from 1 to 2, so the failed
    // search still advances once.
    EXPECT_EQ(m_network->ServerIndex, before % 3 + 1);
}

TEST_F(NetworkFixture, RotationOrderDoesNotDependOnAddingOrder)
{
    auto other = std::make_shared<TxIrcNetwork>(m_irc.context);
    for (const char* host : {"a.example", "b.example", "c.example", "d.example"})
        m_network->AddServer(host, 6667);
    // Same hosts in another order, one upper-cased; since positions come from the hash of the
    // upper-cased host, both rotations match when compared in lower case.
    for (const char* host : {"d.example", "B.EXAMPLE", "c.example", "a.example"})
        other->AddServer(host, 6667);
    QStringList first, second;
    for (int i = 0; i < 4; ++i) {
        first.append(m_network->GetNextServer()->Host.toLower());
        second.append(other->GetNextServer()->Host.toLower());
    }
    EXPECT_EQ(first, second);
}

TEST_F(NetworkFixture, ConnectChoosesServerAndFirstNick)
{
    m_network->AddServer("irc.one.net", 6669);
    // Connect must clear ForcedDisconnect and NeedNextServer when it starts a connection.
    m_network->ForcedDisconnect = true;
    m_network->Connect();
    EXPECT_EQ(m_started, QStringList{"irc.one.net"});
    EXPECT_EQ(m_network->Port.load(), 6669);
    // The entry "alpha:ignored text" yields only alpha, and NickIndex then points past it at 1.
    EXPECT_EQ(m_network->Nick.get(), "alpha");
    EXPECT_EQ(m_network->NickIndex.load(), 1);
    EXPECT_FALSE(m_network->ForcedDisconnect);
    EXPECT_FALSE(m_network->NeedNextServer);
}

TEST_F(NetworkFixture, ConnectWithAllServersInvalidWritesTheRedLine)
{
    m_network->AddServer("irc.one.net", 6667)->Invalid = true;
    m_network->Connect();
    EXPECT_TRUE(m_started.isEmpty());
    // With no valid server no connection starts, NoValidServer is set and exactly one line goes to
    // the network log.
    EXPECT_TRUE(m_network->NoValidServer);
    ASSERT_EQ(m_irc.log.size(), 1);
    EXPECT_TRUE(m_irc.log[0].contains(
        "*** Can't find a valid server to connect to network testnet (all the servers are invalid)"));
    EXPECT_TRUE(m_irc.log[0].contains(QChar(3) + QString("4")));

    // Adding a server or resetting clears the mark.
    m_network->ResetInvalidServers();
    EXPECT_FALSE(m_network->NoValidServer);
    EXPECT_FALSE(m_network->FindServer("irc.one.net")->Invalid);
}

// The question runs an event loop of its own: it is asked from the main loop
// after Connect (and the connect pump's tick around it) returned, once even
// when Connect comes again before it is answered.
TEST_F(NetworkFixture, ConnectWithoutServersAsksOnceAfterwards)
{
    QStringList added;
    m_irc.context.requestAddServer = [&](TxIrcNetwork& network) { added << network.Name; };
    // The first Connect only schedules the question; nothing is asked until the event loop runs.
    m_network->Connect();
    EXPECT_TRUE(m_irc.prompt.asked.isEmpty());
    // A second Connect before the question was asked must not queue another one.
    m_network->Connect();
    QCoreApplication::processEvents();
    ASSERT_EQ(m_irc.prompt.asked.size(), 1);
    EXPECT_TRUE(m_irc.prompt.asked[0].startsWith(
        "Network 'testnet' has no servers, which are necessary to connect. "));
    EXPECT_TRUE(m_network->WarnNoServers);
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_TRUE(added.isEmpty()); // answered No

    // Asked again at the next Connect; Yes opens the add-server dialog.
    class YesPrompt : public DefaultAnswerPrompt
    {
    public:
        // Ignores the default it is given and answers Yes, while the base class still records the
        // question, as yes.asked shows.
        bool askYesNo(Kind kind, const QString& text, bool) override
        {
            return DefaultAnswerPrompt::askYesNo(kind, text, true);
        }
    } yes;
    // The prompt is read from the context when asking, so the next Connect asks this one and Yes
    // reaches requestAddServer.
    m_irc.context.prompt = &yes;
    m_network->Connect();
    QCoreApplication::processEvents();
    EXPECT_EQ(yes.asked.size(), 1);
    EXPECT_EQ(added, QStringList{"testnet"});
}

// A question whose network goes before it is asked, or while it is up.
TEST_F(NetworkFixture, ANetworkRemovedAroundItsQuestionIsLeftAlone)
{
    m_network->Connect();
    // The network is destroyed with its question still queued; running the loop must not ask about
    // it.
    m_network.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_irc.prompt.asked.isEmpty());

    class RemovingPrompt : public DefaultAnswerPrompt
    {
    public:
        bool askYesNo(Kind kind, const QString& text, bool) override
        {
            DefaultAnswerPrompt::askYesNo(kind, text, true);
            // Destroys the network while its question is up, before the answer is returned.
            during();
            return true;
        }
        std::function<void()> during;
    } prompt;
    auto network = std::make_shared<TxIrcNetwork>(m_irc.context);
    network->SetName("other");
    QStringList added;
    m_irc.context.requestAddServer = [&](TxIrcNetwork& asked) { added << asked.Name; };
    prompt.during = [&] { network.reset(); };
    m_irc.context.prompt = &prompt;
    network->Connect();
    QCoreApplication::processEvents();
    EXPECT_EQ(prompt.asked.size(), 1);
    // A Yes for a network that went away during the question must not reach requestAddServer.
    EXPECT_TRUE(added.isEmpty());
    // Both networks are gone, so the network counter is back at 0.
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::Networks), 0);
}

struct IpCase
{
    const char* name;
    std::vector<std::pair<int, bool>> ips;   // failures, invalid
    int current;                             // index of the current entry, -1 for none
    int expected;                            // index returned, -1 for none
    int currentAfter;                        // index current afterwards
};

class GetNextIPTest : public ::testing::TestWithParam<IpCase> {};

TEST_P(GetNextIPTest, WalksOneRoundAfterTheCurrentEntry)
{
    const IpCase& c = GetParam();
    TxIrcServer server(nullptr);
    for (size_t i = 0; i < c.ips.size(); ++i)
        server.AddIP(QString("10.0.0.%1").arg(i + 1));
    int index = 0;
    {
        // Failures, Invalid and CurrentIP are set while the list is locked; matching ips[index] to
        // 10.0.0.(index+1) relies on iteration following the order of AddIP.
        auto lock = server.IPs.Lock();
        for (const auto& ip : server.IPs) {
            ip->Failures = c.ips[size_t(index)].first;
            ip->Invalid = c.ips[size_t(index)].second;
            if (index == c.current)
                server.CurrentIP = ip;
            ++index;
        }
    }
    const auto next = server.GetNextIP();
    const auto addressOf = [](int i) { return QString("10.0.0.%1").arg(i + 1); };
    if (c.expected < 0)
        EXPECT_EQ(next, nullptr);
    else
        ASSERT_TRUE(next && next->Address == addressOf(c.expected));
    EXPECT_EQ(server.CurrentIPText.get(), addressOf(c.currentAfter));
    // HasValidIP agrees with whether the walk found an entry.
    EXPECT_EQ(server.HasValidIP(), c.expected >= 0);
}

// Three failures or Invalid make an entry unusable and two failures do not; the walk starts after
// the current entry, wraps past the end, and may end back at the current one.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetNextIPTest,
    ::testing::Values(
        // A (2 failures), B (3 failures), C (invalid), current A: the round ends at A.
        IpCase{"roundEndsAtCurrent", {{2, false}, {3, false}, {0, true}}, 0, 0, 0},
        IpCase{"allUnusableKeepsStart", {{3, false}, {3, false}, {0, true}}, 0, -1, 1},
        IpCase{"noCurrentStartsAtFirst", {{0, false}, {0, false}}, -1, 0, 0},
        IpCase{"lastCurrentWrapsToFirst", {{0, false}, {0, false}}, 1, 0, 0},
        IpCase{"skipsToNextUsable", {{0, false}, {3, false}, {1, false}}, 0, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TxIrcServer, ThirdFailureMakesAnAddressInvalid)
{
    TxIrcServer server(nullptr);
    server.AddIP("192.0.2.1");
    auto ip = server.GetNextIP();
    // Two recorded failures leave the address usable; the third marks it Invalid and the server
    // has no valid address left.
    server.RecordFailure(ip);
    server.RecordFailure(ip);
    EXPECT_TRUE(server.HasValidIP());
    server.RecordFailure(ip);
    EXPECT_TRUE(ip->Invalid);
    EXPECT_FALSE(server.HasValidIP());
    // ClearIPs drops every address.
    server.ClearIPs();
    EXPECT_EQ(server.IPCount(), 0);
}

// Status sequences and the logged-in counter after each step.
struct StatusCase
{
    const char* name;
    std::vector<NetworkStatus> steps;
    // loggedIn[i] is the LoggedInNetworks counter right after steps[i] was applied.
    std::vector<int> loggedIn;
};

class NetworkStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(NetworkStatusTest, LoggedInCounterFollowsTheRules)
{
    IrcCounters counters;
    IrcContext context;
    context.counters = &counters;
    auto network = std::make_shared<TxIrcNetwork>(context);
    std::vector<int> seen;
    for (NetworkStatus status : GetParam().steps) {
        network->SetStatus(status);
        seen.push_back(counters.Value(IrcCounters::LoggedInNetworks));
    }
    EXPECT_EQ(seen, GetParam().loggedIn);
}

using S = NetworkStatus;
// The counter rises on the first Loggedin and falls on Disconnected only after a login; repeated
// Loggedin or Disconnected change nothing, and dropping from Loggedin without Disconnecting still
// takes it back.
INSTANTIATE_TEST_SUITE_P(
    Sequences, NetworkStatusTest,
    ::testing::Values(
        StatusCase{"normalSession",
                   {S::Connecting, S::Connected, S::Loggedin, S::Disconnecting, S::Disconnected, S::Disconnected},
                   {0, 0, 1, 1, 0, 0}},
        StatusCase{"dropWithoutDisconnecting", {S::Connected, S::Loggedin, S::Disconnected, S::Disconnected}, {0, 1, 0, 0}},
        StatusCase{"neverLoggedIn", {S::Connecting, S::Disconnecting, S::Disconnected}, {0, 0, 0}},
        StatusCase{"loginTwiceCountsOnce", {S::Connected, S::Loggedin, S::Loggedin, S::Disconnected}, {0, 1, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetworkFixture, NetworkAndChannelCountersFollowCreationAndDestruction)
{
    // The fixture's network already counts as one.
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::Networks), 1);
    auto channel = m_network->AddChannel("#Chan");
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::Channels), 1);
    channel->SetStatus(ChannelStatus::Joining);
    channel->SetStatus(ChannelStatus::Joined);
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::JoinedChannels), 1);
    EXPECT_EQ(m_network->JoinedCount.load(), 1);
    // Channel counts are zero-padded to four digits; the networks text shows 0 logged-in over 1
    // network, padded to three.
    EXPECT_EQ(m_irc.counters.ChannelsText(), "Channels: 0001/0001");
    EXPECT_EQ(m_irc.counters.NetworksText(), "Networks: 000/001");
    // Destroying the channel, then the network, takes back every counter they raised, including
    // the joined channel.
    channel.reset();
    m_network.reset();
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::Networks), 0);
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::Channels), 0);
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::JoinedChannels), 0);
}

TEST_F(NetworkFixture, DestructionWhileClosingTouchesNoCounters)
{
    m_network->AddChannel("#a");
    // With the context closing, destruction leaves the counters as they were: both stay at 1.
    m_irc.closing = true;
    m_network.reset();
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::Networks), 1);
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::Channels), 1);
}

TEST_F(NetworkFixture, ChannelPartedWhileJoiningKeepsTheJoinedCounterBalanced)
{
    auto channel = m_network->AddChannel("#x");
    channel->SetStatus(ChannelStatus::Joining);
    // Leaving straight from Joining must not take back a join that was never counted.
    channel->SetStatus(ChannelStatus::Left);
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::JoinedChannels), 0);
    channel->SetStatus(ChannelStatus::Joined);
    // Set by hand so the leave below shows that it is cleared.
    m_network->TooManyChannels = true;
    channel->SetStatus(ChannelStatus::Leaving);
    channel->SetStatus(ChannelStatus::Left);
    EXPECT_EQ(m_irc.counters.Value(IrcCounters::JoinedChannels), 0);
    // After Joined, Leaving and Left, the network's and the global joined counts both end at 0.
    EXPECT_EQ(m_network->JoinedCount.load(), 0);
    EXPECT_FALSE(m_network->TooManyChannels);
}

TEST_F(NetworkFixture, ChannelNamesAreLowerCaseWithHash)
{
    // The hash is added and the name lower-cased, Cyrillic letters included; lookups and a second
    // AddChannel ignore case and return the same channel.
    auto channel = m_network->AddChannel("XDCC-Пакеты");
    EXPECT_EQ(channel->Name, "#xdcc-пакеты");
    EXPECT_EQ(m_network->FindChannel("#XDCC-ПАКЕТЫ"), channel);
    EXPECT_EQ(m_network->AddChannel("#xdcc-пакеты"), channel);
    // SetChannel lower-cases the name the same way.
    channel->SetChannel("#XDCC-пакеты");
    EXPECT_EQ(channel->Name, "#xdcc-пакеты");
}

TEST_F(NetworkFixture, ChannelUsersByNickIgnoringCase)
{
    auto channel = m_network->AddChannel("#u");
    ASSERT_TRUE(channel->AddUser("Bot", "@"));
    // A second user whose nick differs only in case is refused.
    EXPECT_FALSE(channel->AddUser("BOT", ""));
    // Rename, mode change, lookup and removal all match the nick ignoring case; after removal the
    // mode change finds no user.
    EXPECT_TRUE(channel->RenameUser("bot", "Bot2"));
    EXPECT_EQ(channel->FindUser("bot2")->Nick, "Bot2");
    EXPECT_TRUE(channel->ChangeUserMode("bot2", "+"));
    EXPECT_EQ(channel->FindUser("BOT2")->Mode, "+");
    EXPECT_TRUE(channel->RemoveUser("bot2"));
    EXPECT_FALSE(channel->ChangeUserMode("bot2", "@"));
    channel->AddUser("x", "");
    channel->SetStatus(ChannelStatus::Joined);
    // Leaving the channel empties its user table.
    channel->SetStatus(ChannelStatus::Left);
    EXPECT_EQ(channel->UserTableSize(), 0);
}

TEST_F(NetworkFixture, LogFileStaysInTheLogsFolder)
{
    QTemporaryDir dir;
    m_irc.context.logsFolder = dir.path() + "/";
    // A name with parent-folder steps must still produce a single file directly inside the logs
    // folder.
    m_network->SetName("../../evil/net");
    ASSERT_TRUE(m_network->OpenLog());
    m_network->WriteLog("hello");
    m_network->CloseLog();
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files[0].contains('/'));
    QFile file(dir.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray line = file.readAll();
    EXPECT_TRUE(line.endsWith("] hello\r\n")) << line.constData();
    // Same length as the pattern, so the line holds only a bracketed eight-character time, a
    // space, the text and CRLF.
    EXPECT_EQ(line.size(), QByteArray("[hh:mm:ss] hello\r\n").size());
}

} // namespace
