// The clean-up of empty channels and networks and the leaving of idle ones,
// on networks without connections and a fake of the program around them.

#include "common/irctext.h"
#include "netlist/actionsbracket.h"
#include "netlist/networkcleanup.h"
#include "support/ircwiring.h"
#include "unit/netlist/fakecleanupactions.h"

#include <gtest/gtest.h>

using namespace quillon;
using quillon::test::FakeCleanUpActions;
using quillon::test::IrcWiring;

namespace {

// Marks a time as never set: Network then leaves ConnectedAt alone and Channel stores a null
// QDateTime.
constexpr qint64 kUnset = -1;

// Builds the coloured form in which every clean-up log line is expected.
QString Red(const QString& text)
{
    return Col(4, text);
}

// A channel as a case sets it up: its status with the seconds since it was
// joined and left (kUnset: never), its bots and marks.
struct ChannelSetup
{
    ChannelStatus status = ChannelStatus::Joined;
    // Two hours, well past the 30 minutes the candidate cases use as their limit.
    qint64 joinedAgo = 7200;
    qint64 leftAgo = kUnset;
    int bots = 0;
    bool forcedPart = false;
    bool chat = false;
    bool exclude = false;
    bool autoJoin = true;
};

class CleanUpFixture : public ::testing::Test
{
protected:
    // Adds the network to the real registry, logged in and connected two hours ago unless the
    // caller says otherwise.
    std::shared_ptr<TxIrcNetwork> Network(const QString& name, NetworkStatus status = NetworkStatus::Loggedin,
                                          qint64 connectedAgo = 7200)
    {
        auto network = m_registry.AddNetwork(name);
        network->SetStatus(status);
        // Starts with auto-connect on, so disabling it shows in the flags and the acts.
        network->AutoConnect = true;
        if (connectedAgo != kUnset) network->ConnectedAt.set(m_now.addSecs(-connectedAgo));
        return network;
    }

    std::shared_ptr<TxIrcChannel> Channel(TxIrcNetwork& network, const QString& name, const ChannelSetup& setup)
    {
        auto channel = network.AddChannel(name, {}, setup.autoJoin, setup.exclude);
        // A Left channel keeps the status AddChannel gives it; any other status is set explicitly.
        if (setup.status != ChannelStatus::Left) channel->SetStatus(setup.status);
        channel->JoinedAt.set(setup.joinedAgo == kUnset ? QDateTime() : m_now.addSecs(-setup.joinedAgo));
        channel->LeftAt.set(setup.leftAgo == kUnset ? QDateTime() : m_now.addSecs(-setup.leftAgo));
        channel->BotCount = setup.bots;
        channel->ForcedPart = setup.forcedPart;
        // The fake keys chat windows by name, so this opens the name on every network in the
        // fixture.
        if (setup.chat) m_actions.chats.insert(channel->Name);
        return channel;
    }

    // Both removals start off and the clean-up's log goes to m_log; a case's set callback then
    // overrides what it needs.
    CleanUpOptions Options(std::function<void(CleanUpOptions&)> set = {})
    {
        CleanUpOptions options;
        options.removeChannels = false;
        options.removeNetworks = false;
        options.log = [this](const QString& line) { m_log.append(line); };
        if (set) set(options);
        return options;
    }

    IrcWiring m_irc;
    // Bound to the registry m_irc owns; m_irc is declared first, so the registry exists when this
    // is bound.
    NetworkRegistry& m_registry = m_irc.Registry();
    FakeCleanUpActions m_actions{m_registry};
    ActionsBracket m_bracket;
    // A fixed clock handed to the clean-up below, so every age in a case is exact to the second.
    QDateTime m_now{QDate(2026, 3, 1), QTime(12, 0), Qt::UTC};
    QStringList m_log;
    QStringList m_mainLog;
    // Declared after everything it uses; its own log sink is m_mainLog, kept apart from the
    // options' log in m_log.
    NetworkCleanUp m_cleanUp{m_actions, m_bracket, [this](const QString& line) { m_mainLog.append(line); },
                             [this] { return m_now; }};
};

// ---- Candidates --------------------------------------------------------------

struct CandidateCase
{
    const char* name;
    ChannelSetup setup;
    // The entry's time, or null when the channel is no candidate.
    const char* seconds;
};

// Lets gtest print the case's name in failure output.
void PrintTo(const CandidateCase& c, std::ostream* os)
{
    *os << c.name;
}

class Candidates : public CleanUpFixture, public ::testing::WithParamInterface<CandidateCase>
{
};

TEST_P(Candidates, FollowStatusTimesMarksAndBots)
{
    const CandidateCase& c = GetParam();
    auto network = Network("net");
    // A channel with a bot keeps the network-only rule out of the way.
    ChannelSetup anchor;
    anchor.bots = 1;
    Channel(*network, "#anchor", anchor);
    Channel(*network, "#c", c.setup);

    // With 30 minutes, a joined channel needs at least 1800 seconds, as JoinedLongEnough and
    // JoinedASecondTooShort show.
    const auto work = m_cleanUp.WorkList(Options([](CleanUpOptions& o) { o.minutes = 30; }));
    if (!c.seconds) {
        // The streamed message is evaluated only on failure, that is when work is not empty, so
        // front() is reached only then.
        EXPECT_TRUE(work.empty()) << work.front().Channel.toStdString();
        return;
    }
    ASSERT_EQ(work.size(), 1u);
    // Kind "1" marks a channel entry; NetworkRule reads "2" as a network entry.
    EXPECT_EQ(work[0], (CleanUpEntry{"net", "#c", c.seconds, "1"}));
}

// A channel joined the given number of seconds ago, with optional changes on top.
ChannelSetup Joined(qint64 ago, std::function<void(ChannelSetup&)> change = {})
{
    ChannelSetup setup;
    setup.joinedAgo = ago;
    if (change) change(setup);
    return setup;
}

// A channel in the Left status, with both its join and leave times.
ChannelSetup Left(qint64 joinedAgo, qint64 leftAgo)
{
    ChannelSetup setup;
    setup.status = ChannelStatus::Left;
    setup.joinedAgo = joinedAgo;
    setup.leftAgo = leftAgo;
    return setup;
}

// For a left channel the time reported is from the leave (3600). A left channel with no join time,
// or one joined after it left, is no candidate. LeftTooSoon, left 6000 seconds ago and 1200
// seconds after its join, is no candidate either.
INSTANTIATE_TEST_SUITE_P(
    Table, Candidates,
    ::testing::Values(CandidateCase{"JoinedLongEnough", Joined(1800), "1800"},
                      CandidateCase{"JoinedASecondTooShort", Joined(1799), nullptr},
                      CandidateCase{"JoinedWithABot", Joined(7200, [](ChannelSetup& s) { s.bots = 1; }), nullptr},
                      CandidateCase{"ForcedPart", Joined(7200, [](ChannelSetup& s) { s.forcedPart = true; }), nullptr},
                      CandidateCase{"ChatWindowOpen", Joined(7200, [](ChannelSetup& s) { s.chat = true; }), nullptr},
                      CandidateCase{"ExcludedFromCleanUp", Joined(7200, [](ChannelSetup& s) { s.exclude = true; }),
                                    nullptr},
                      CandidateCase{"JoinTimeUnknown", Joined(kUnset), nullptr},
                      CandidateCase{"LeftAfterLongEnough", Left(7200, 3600), "3600"},
                      CandidateCase{"LeftTooSoon", Left(7200, 6000), nullptr},
                      CandidateCase{"LeftNeverJoined", Left(kUnset, 60), nullptr},
                      CandidateCase{"LeftBeforeItWasJoined", Left(60, 7200), nullptr},
                      CandidateCase{"Joining", Joined(7200, [](ChannelSetup& s) { s.status = ChannelStatus::Joining; }),
                                    nullptr},
                      CandidateCase{"Leaving", Joined(7200, [](ChannelSetup& s) { s.status = ChannelStatus::Leaving; }),
                                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanUpFixture, AnEmptyChannelAgeBelowAMinuteCountsAsOne)
{
    auto network = Network("net");
    ChannelSetup anchor;
    anchor.bots = 1;
    Channel(*network, "#anchor", anchor);
    Channel(*network, "#new", Joined(30));
    Channel(*network, "#minute", Joined(60));
    // Zero minutes is clamped to one, so the limit is 60 seconds: #new at 30 seconds stays out and
    // #minute at exactly 60 gets in.
    const auto work = m_cleanUp.WorkList(Options([](CleanUpOptions& o) { o.minutes = 0; }));
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0].Channel, "#minute");
    // The clamp keeps minutes within 1 to 300.
    EXPECT_EQ(NetworkCleanUp::ClampMinutes(-5), 1);
    EXPECT_EQ(NetworkCleanUp::ClampMinutes(301), 300);
}

// ---- A network whose channels are all empty ------------------------------------

struct NetworkRuleCase
{
    const char* name;
    std::function<void(CleanUpOptions&)> flags;
    bool allEmpty;
    // Entries as "channel" or "net".
    QStringList entries;
};

void PrintTo(const NetworkRuleCase& c, std::ostream* os)
{
    *os << c.name;
}

class NetworkRule : public CleanUpFixture, public ::testing::WithParamInterface<NetworkRuleCase>
{
};

TEST_P(NetworkRule, DecidesBetweenChannelAndNetworkEntries)
{
    const NetworkRuleCase& c = GetParam();
    auto network = Network("net");
    Channel(*network, "#a", Joined(7200));
    // Two bots on #b keep it out when allEmpty is false, so the network then has an occupied
    // channel.
    Channel(*network, "#b", Joined(7200, [&](ChannelSetup& s) { s.bots = c.allEmpty ? 0 : 2; }));
    QStringList entries;
    for (const CleanUpEntry& entry : m_cleanUp.WorkList(Options(c.flags)))
        entries.append(entry.Kind == "2" ? "net" : entry.Channel);
    EXPECT_EQ(entries, c.entries);
}

// With every channel empty, removing networks or disconnecting and parting gives a single network
// entry. Disabling auto-join or removing channels keeps the channel entries too, followed by the
// network's. With #b occupied, only #a is listed.
INSTANTIATE_TEST_SUITE_P(
    Table, NetworkRule,
    ::testing::Values(
        NetworkRuleCase{"RemoveNetworks", [](CleanUpOptions& o) { o.removeNetworks = true; }, true, {"net"}},
        NetworkRuleCase{"DisconnectAndPart",
                        [](CleanUpOptions& o) {
                            o.disconnectNetworks = true;
                            o.part = true;
                        },
                        true,
                        {"net"}},
        NetworkRuleCase{"DisconnectPartAndAutojoin",
                        [](CleanUpOptions& o) {
                            o.disconnectNetworks = true;
                            o.part = true;
                            o.disableAutoJoin = true;
                        },
                        true,
                        {"#a", "#b", "net"}},
        NetworkRuleCase{"RemoveChannelsOnly", [](CleanUpOptions& o) { o.removeChannels = true; }, true,
                        {"#a", "#b", "net"}},
        NetworkRuleCase{"NotAllEmpty", [](CleanUpOptions& o) { o.removeNetworks = true; }, false, {"#a"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanUpFixture, NetworkTimeComesFromItsConnection)
{
    const auto connected = Network("connected", NetworkStatus::Loggedin, 3661);
    const auto earlier = Network("earlier", NetworkStatus::Disconnected, 7200);
    earlier->LastAttempt.set(m_now.addSecs(-3600));
    const auto never = Network("never", NetworkStatus::Disconnected, kUnset);
    for (const auto& network : {connected, earlier, never})
        Channel(*network, "#a", Joined(7200));
    QMap<QString, QString> times;
    // The times show where each comes from. The logged-in network uses its connect time. The
    // disconnected one uses its last attempt (3600, not its 7200-second connect time). A network
    // with neither gets "?".
    for (const CleanUpEntry& entry : m_cleanUp.WorkList(Options([](CleanUpOptions& o) { o.removeNetworks = true; })))
        times[entry.Network] = entry.Seconds;
    EXPECT_EQ(times, (QMap<QString, QString>{{"connected", "3661"}, {"earlier", "3600"}, {"never", "?"}}));
}

TEST(CleanUpTimes, AreHoursMinutesAndSeconds)
{
    // Hours are not wrapped at 24 (360000 seconds is 100 hours), and "?" becomes "(unknown)".
    const std::pair<const char*, const char*> cases[] = {
        {"0", "00:00:00"}, {"3661", "01:01:01"}, {"360000", "100:00:00"}, {"?", "(unknown)"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(NetworkCleanUp::FormatSeconds(seconds), text) << seconds;
}

// ---- What a clean-up does and says ------------------------------------------------

struct RunCase
{
    const char* name;
    std::function<void(CleanUpOptions&)> flags;
    // Sets up the networks "net" (and more).
    std::function<void(CleanUpFixture&)> setup;
    QStringList lines;
    QStringList acts;
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class Runs : public CleanUpFixture, public ::testing::WithParamInterface<RunCase>
{
public:
    using CleanUpFixture::Channel;
    using CleanUpFixture::Network;
    // Flags as they stand, to see that a simulation changes none.
    QStringList Flags() const
    {
        // A snapshot of the four flags a clean-up can change, per network and per channel, in
        // registry order.
        QStringList flags;
        for (const auto& item : m_registry.Networks()) {
            const TxIrcNetwork& network = *item.Object;
            flags.append(QStringLiteral("%1 fd=%2 ac=%3").arg(network.Name).arg(bool(network.ForcedDisconnect))
                             .arg(network.AutoConnect));
            for (const auto& channel : network.Channels.Items())
                flags.append(QStringLiteral("%1 fp=%2 aj=%3")
                                 .arg(channel.Object->Name)
                                 .arg(bool(channel.Object->ForcedPart))
                                 .arg(channel.Object->AutoJoin));
        }
        return flags;
    }
};

TEST_P(Runs, SayWhatTheyDoAndASimulationOnlySaysIt)
{
    const RunCase& c = GetParam();
    c.setup(*this);
    // Taken before the simulation, which must leave all of these as they were.
    const QStringList before = Flags();

    CleanUpOptions simulated = Options(c.flags);
    simulated.simulate = true;
    m_cleanUp.CleanUpEmptyChannels(simulated);
    // A simulation still brackets itself with begin and end but performs no act, not even the
    // write.
    EXPECT_EQ(m_actions.done, QStringList({"begin", "end"}));
    EXPECT_EQ(Flags(), before);
    QStringList expected = c.lines;
    // The simulation has no opening line and adds " - simulation" to its last line inside the
    // colour. last() relies on each case having at least the finished line.
    expected.last() = Red(expected.last() + " - simulation");
    for (qsizetype i = 0; i + 1 < expected.size(); ++i)
        expected[i] = Red(expected[i]);
    EXPECT_EQ(m_log, expected);

    m_log.clear();
    m_actions.done.clear();
    // The real run follows on the same objects, which yields the same entry lines only because the
    // simulation changed nothing.
    m_cleanUp.CleanUpEmptyChannels(Options(c.flags));
    // A real run opens with the cleaning-up line before the entry lines.
    expected = QStringList{Red("*** Cleaning up empty channels/networks...")};
    for (const QString& line : c.lines)
        expected.append(Red(line));
    EXPECT_EQ(m_log, expected);
    EXPECT_EQ(m_actions.done, QStringList{"begin"} + c.acts + QStringList{"end"});
}

// The bold toggle that wraps names and times in the log lines.
const QString kB = QString(QChar(IrcBold));

void OneJoinedChannel(CleanUpFixture& f)
{
    // setup receives the Runs test itself, so the cast reaches the Network and Channel it makes
    // public.
    auto& runs = static_cast<Runs&>(f);
    auto network = runs.Network("net");
    ChannelSetup anchor;
    anchor.bots = 1;
    runs.Channel(*network, "#anchor", anchor);
    runs.Channel(*network, "#a", Joined(3600));
}

void OneLeftChannel(CleanUpFixture& f)
{
    auto& runs = static_cast<Runs&>(f);
    auto network = runs.Network("net");
    ChannelSetup anchor;
    anchor.bots = 1;
    runs.Channel(*network, "#anchor", anchor);
    runs.Channel(*network, "#a", Left(7200, 3600));
}

void AllEmpty(CleanUpFixture& f, NetworkStatus status)
{
    auto& runs = static_cast<Runs&>(f);
    // A disconnected network gets no connect time and so reports "(unknown)"; a logged-in one gets
    // 3661 seconds, shown as 01:01:01.
    auto network = runs.Network("net", status, status == NetworkStatus::Disconnected ? kUnset : 3661);
    runs.Channel(*network, "#a", Joined(3600));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Runs,
    ::testing::Values(
        RunCase{"JoinedChannelPartedAutojoinOffAndRemoved",
                [](CleanUpOptions& o) {
                    // Each action taken repeats the entry's line with its own tag, in the order
                    // parted, auto-join disabled, removed (or disconnected, auto-connect disabled,
                    // removed). The acts follow that order, then one write.
                    o.part = true;
                    o.disableAutoJoin = true;
                    o.removeChannels = true;
                },
                OneJoinedChannel,
                {kB + "#a" + kB + " on " + kB + "net" + kB + " currently joined for " + kB + "01:00:00" + kB +
                     " [PARTED]",
                 kB + "#a" + kB + " on " + kB + "net" + kB + " currently joined for " + kB + "01:00:00" + kB +
                     " [AUTOJOIN DISABLED]",
                 kB + "#a" + kB + " on " + kB + "net" + kB + " currently joined for " + kB + "01:00:00" + kB +
                     " [REMOVED]",
                 "*** Finished cleaning up empty channels/networks (c=1/n=0)"},
                {"send part net #a", "autojoin off net #a", "remove channels net #a", "write"}},
        RunCase{"LeftChannelMarkedSilentlyAndAutojoinOff",
                [](CleanUpOptions& o) {
                    // The channel has already left, so part gives neither a line nor an act; only
                    // the auto-join change shows.
                    o.part = true;
                    o.disableAutoJoin = true;
                },
                OneLeftChannel,
                {kB + "#a" + kB + " on " + kB + "net" + kB + " currently parted for " + kB + "01:00:00" + kB +
                     " [AUTOJOIN DISABLED]",
                 "*** Finished cleaning up empty channels/networks (c=1/n=0)"},
                {"autojoin off net #a", "write"}},
        RunCase{"LoggedInNetworkDisconnectedAutoconnectOffAndRemoved",
                [](CleanUpOptions& o) {
                    o.disconnectNetworks = true;
                    o.disableAutoConnect = true;
                    o.removeNetworks = true;
                },
                [](CleanUpFixture& f) { AllEmpty(f, NetworkStatus::Loggedin); },
                {kB + "net" + kB + " currently connected for " + kB + "01:01:01" + kB + " [DISCONNECTED]",
                 kB + "net" + kB + " currently connected for " + kB + "01:01:01" + kB + " [AUTOCONNECT DISABLED]",
                 kB + "net" + kB + " currently connected for " + kB + "01:01:01" + kB + " [REMOVED]",
                 "*** Finished cleaning up empty channels/networks (c=0/n=1)"},
                {"disconnect net", "autoconnect off net", "remove networks net", "write"}},
        RunCase{"DisconnectedNetworkMarkedSilentlyAndAutoconnectOff",
                [](CleanUpOptions& o) {
                    // The network is already disconnected, so only the auto-connect change shows,
                    // while the count reads c=1/n=1.
                    o.disconnectNetworks = true;
                    o.disableAutoConnect = true;
                },
                [](CleanUpFixture& f) { AllEmpty(f, NetworkStatus::Disconnected); },
                {kB + "net" + kB + " currently disconnected for " + kB + "(unknown)" + kB + " [AUTOCONNECT DISABLED]",
                 "*** Finished cleaning up empty channels/networks (c=1/n=1)"},
                {"autoconnect off net", "write"}},
        RunCase{"NothingEmpty", [](CleanUpOptions& o) { o.removeChannels = true; },
                [](CleanUpFixture& f) {
                    auto& runs = static_cast<Runs&>(f);
                    // A channel joined only 60 seconds ago makes no entry, and with nothing to do
                    // the run performs no act, not even the write.
                    runs.Channel(*runs.Network("net"), "#young", Joined(60));
                },
                {"*** Finished cleaning up empty channels/networks (c=0/n=0)"},
                {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanUpFixture, RunSetsTheForcedFlagsItReports)
{
    auto network = Network("net");
    Channel(*network, "#a", Joined(3600));
    CleanUpOptions options = Options([](CleanUpOptions& o) {
        o.disconnectNetworks = true;
        o.disableAutoJoin = true;
        o.part = true;
    });
    // The fake's Disconnect and SendPart change no flag, so ForcedDisconnect and ForcedPart can
    // only have come from the clean-up; AutoJoin is cleared by the fake's DisableAutoJoin.
    m_cleanUp.CleanUpEmptyChannels(options);
    EXPECT_TRUE(network->ForcedDisconnect);
    EXPECT_TRUE(network->FindChannel("#a")->ForcedPart);
    EXPECT_FALSE(network->FindChannel("#a")->AutoJoin);
}

// Many removals, one batch each and one write of the list, in log order.
TEST_F(CleanUpFixture, ManyRemovalsMakeOneBatchEachAndOneWrite)
{
    auto big = Network("big");
    ChannelSetup anchor;
    anchor.bots = 1;
    // The anchor keeps big from being all empty, so its five channels are removed singly while
    // gone1 and gone2 go as whole networks.
    Channel(*big, "#anchor", anchor);
    for (int i = 0; i < 5; ++i)
        Channel(*big, QStringLiteral("#e%1").arg(i), Joined(3600));
    Channel(*Network("gone1"), "#x", Joined(3600));
    Channel(*Network("gone2"), "#y", Left(7200, 3600));

    std::vector<int> percents;
    CleanUpOptions options = Options([](CleanUpOptions& o) {
        o.removeChannels = true;
        o.removeNetworks = true;
        o.disableAutoJoin = true;
        o.disableAutoConnect = true;
    });
    options.progress = [&](int percent) { percents.push_back(percent); };
    m_cleanUp.CleanUpEmptyChannels(options);

    EXPECT_EQ(m_actions.done.filter("write").size(), 1);
    const QStringList removals = m_actions.done.filter("remove ");
    // One batched call for the channels and one for the networks, channels first.
    ASSERT_EQ(removals.size(), 2);
    // The log's order: the registry's order of networks, the hashed order of channels.
    QStringList channelsInLog;
    for (const QString& line : m_log)
        if (line.contains(" [REMOVED]") && line.contains(" on ")) channelsInLog.append(StripIrcCodes(line).section(' ', 0, 0));
    QStringList removedChannels;
    for (const QString& entry : removals[0].mid(QStringLiteral("remove channels ").size()).split(','))
        removedChannels.append(entry.section(' ', 1));
    EXPECT_EQ(removedChannels, channelsInLog);
    EXPECT_EQ(removedChannels.size(), 5);
    QStringList networks = removals[1].mid(QStringLiteral("remove networks ").size()).split(',');
    // The order of the networks' batch is not checked, only its contents.
    std::sort(networks.begin(), networks.end());
    EXPECT_EQ(networks, QStringList({"gone1", "gone2"}));
    EXPECT_EQ(m_log.last(), Red("*** Finished cleaning up empty channels/networks (c=5/n=2)"));
    // Eight reports, 0 first and 100 last. The second, 14, fits one step of seven entries (five
    // channels, two networks), since 100/7 truncates to 14.
    ASSERT_EQ(percents.size(), 8u);
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents[1], 14);
    EXPECT_EQ(percents.back(), 100);
}

// A command that holds the actions off while the clean-up runs keeps what
// it works on; one that held them before the clean-up began does not stop it.
TEST_F(CleanUpFixture, AHoldTakenDuringTheRunKeepsTheRemovals)
{
    auto network = Network("net");
    ChannelSetup anchor;
    anchor.bots = 1;
    Channel(*network, "#anchor", anchor);
    Channel(*network, "#a", Joined(3600));
    const CleanUpOptions options = Options([](CleanUpOptions& o) {
        o.part = true;
        o.removeChannels = true;
    });

    // A hold taken before the run does not stop it: the part, the removal and the write all
    // happen.
    m_bracket.Hold();
    m_cleanUp.CleanUpEmptyChannels(options);
    EXPECT_EQ(m_actions.done, QStringList({"begin", "send part net #a", "remove channels net #a", "write", "end"}));

    // The first run marked #a as force-parted, which would keep it out of the work list (see the
    // ForcedPart candidate case), so the mark is undone.
    network->FindChannel("#a")->ForcedPart = false;
    m_actions.done.clear();
    m_actions.onAct = [this](const QString& what) {
        // A hold taken mid-run, as the part is sent, makes the clean-up drop the removal that
        // follows while it still writes the list.
        if (what.startsWith("send part")) m_bracket.Hold();
    };
    m_cleanUp.CleanUpEmptyChannels(options);
    EXPECT_EQ(m_actions.done, QStringList({"begin", "send part net #a", "write", "end"}));
}

// ---- Leaving idle channels ----------------------------------------------------------

struct IdleCase
{
    const char* name;
    std::function<void(CleanUpFixture&)> setup;
    QStringList acts;
    int channels;
    int networks;
    // Checked after the run.
    std::function<void(CleanUpFixture&)> check;
};

void PrintTo(const IdleCase& c, std::ostream* os)
{
    *os << c.name;
}

class IdleLeaving : public CleanUpFixture, public ::testing::WithParamInterface<IdleCase>
{
public:
    using CleanUpFixture::Channel;
    using CleanUpFixture::Network;
    // Expose the fixture's protected fake and registry to the free setup and check functions.
    FakeCleanUpActions& Actions() { return m_actions; }
    NetworkRegistry& Registry() { return m_registry; }
};

IdleLeaving& Idle(CleanUpFixture& f)
{
    // Each setup and check receives the IdleLeaving test itself, so the cast lands on it.
    return static_cast<IdleLeaving&>(f);
}

TEST_P(IdleLeaving, LeavesWhatNothingNeeds)
{
    const IdleCase& c = GetParam();
    c.setup(*this);
    // Leaves with a 30-minute limit, so a joined channel needs 1800 seconds, as #old and #young
    // show.
    m_cleanUp.LeaveIdleChannels(30);
    EXPECT_EQ(m_actions.done, QStringList{"begin"} + c.acts + QStringList{"end"});
    // Leaving logs to the main log, not to an options log. It counts parted channels as c and
    // disconnected networks as n.
    EXPECT_EQ(m_mainLog, QStringList({Red("*** Leaving idle channels/networks..."),
                                      Red(QStringLiteral("*** Finished leaving idle channels/networks (c=%1/n=%2) ***")
                                              .arg(c.channels)
                                              .arg(c.networks))}));
    if (c.check) c.check(*this);
}

void OldAndOld(CleanUpFixture& f)
{
    auto network = Idle(f).Network("net");
    Idle(f).Channel(*network, "#a", Joined(3600));
    // Both channels are past the 30-minute limit.
    Idle(f).Channel(*network, "#b", Joined(7200));
}

std::shared_ptr<TxIrcNetwork> Net(CleanUpFixture& f)
{
    return Idle(f).Registry().Find("net");
}

INSTANTIATE_TEST_SUITE_P(
    Table, IdleLeaving,
    ::testing::Values(
        IdleCase{"OldChannelPartedYoungOneKeepsTheNetwork",
                 [](CleanUpFixture& f) {
                     auto network = Idle(f).Network("net");
                     Idle(f).Channel(*network, "#old", Joined(1800));
                     Idle(f).Channel(*network, "#young", Joined(1799));
                 },
                 {"part net #old"}, 1, 0,
                 [](CleanUpFixture& f) {
                     // Only the parted channel is marked force-parted, and the network, which
                     // still has #young, stays connected.
                     EXPECT_TRUE(Net(f)->FindChannel("#old")->ForcedPart);
                     EXPECT_FALSE(Net(f)->FindChannel("#young")->ForcedPart);
                     EXPECT_FALSE(Net(f)->ForcedDisconnect);
                 }},
        IdleCase{"AllChannelsIdleDisconnectTheNetwork", OldAndOld, {"disconnect net"}, 0, 1,
                 [](CleanUpFixture& f) { EXPECT_TRUE(Net(f)->ForcedDisconnect); }},
        IdleCase{"AnUnfinishedRequestKeepsItsChannelAndNetwork",
                 [](CleanUpFixture& f) {
                     OldAndOld(f);
                     // The pending pair names #a, which the fake hands to the clean-up through
                     // VisitPendingRequestPlaces.
                     Idle(f).Actions().pending.emplace_back(Net(f), Net(f)->FindChannel("#a"));
                 },
                 {"part net #b"}, 1, 0,
                 [](CleanUpFixture& f) {
                     EXPECT_FALSE(Net(f)->FindChannel("#a")->ForcedPart);
                     EXPECT_FALSE(Net(f)->ForcedDisconnect);
                 }},
        IdleCase{"AnOpenChatWindowKeepsItsChannelAndNetwork",
                 [](CleanUpFixture& f) {
                     OldAndOld(f);
                     // An open chat window keeps #a from being parted or even marked idle.
                     Idle(f).Actions().chats.insert("#a");
                 },
                 {"part net #b"}, 1, 0,
                 [](CleanUpFixture& f) {
                     EXPECT_FALSE(Net(f)->FindChannel("#a")->ForcedPart);
                     EXPECT_FALSE(Net(f)->FindChannel("#a")->IdleMark);
                     EXPECT_FALSE(Net(f)->ForcedDisconnect);
                 }},
        IdleCase{"ANetworkNotLoggedInIsNeverLeft",
                 [](CleanUpFixture& f) {
                     for (NetworkStatus status : {NetworkStatus::Connecting, NetworkStatus::Connected}) {
                         // Lower-cased status names give the two networks different names.
                         auto network = Idle(f).Network(NetworkStatusName(status).toLower(), status);
                         auto channel = Idle(f).Channel(*network, "#a", Joined(7200));
                         // Marks left from an earlier run do not act now.
                         network->IdleMark = true;
                         channel->IdleMark = true;
                     }
                 },
                 {}, 0, 0,
                 [](CleanUpFixture& f) {
                     for (const auto& network : Idle(f).Registry().All()) {
                         // The marks set above are cleared, and neither the network nor its
                         // channel is forced off.
                         EXPECT_FALSE(network->IdleMark);
                         EXPECT_FALSE(network->ForcedDisconnect);
                         EXPECT_FALSE(network->FindChannel("#a")->ForcedPart);
                     }
                 }},
        IdleCase{"ALeftChannelTheSwitchWillRejoinKeepsTheNetwork",
                 [](CleanUpFixture& f) {
                     auto network = Idle(f).Network("net");
                     // A left channel with the auto-join switch on keeps the network connected, so
                     // only #old is parted.
                     Idle(f).Channel(*network, "#left", Left(7200, 3600));
                     Idle(f).Channel(*network, "#old", Joined(7200));
                 },
                 {"part net #old"}, 1, 0, {}},
        IdleCase{"ALeftChannelWithTheSwitchOffLetsTheNetworkGo",
                 [](CleanUpFixture& f) {
                     // With the switch off, the same setup ends in a disconnect of the whole
                     // network instead of a part of #old.
                     Idle(f).Actions().autoJoin = false;
                     auto network = Idle(f).Network("net");
                     Idle(f).Channel(*network, "#left", Left(7200, 3600));
                     Idle(f).Channel(*network, "#old", Joined(7200));
                 },
                 {"disconnect net"}, 0, 1, {}},
        IdleCase{"AJoiningChannelKeepsTheNetwork",
                 [](CleanUpFixture& f) {
                     auto network = Idle(f).Network("net");
                     // A channel still joining keeps the network, so #old is parted alone.
                     Idle(f).Channel(*network, "#joining",
                                     Joined(7200, [](ChannelSetup& s) { s.status = ChannelStatus::Joining; }));
                     Idle(f).Channel(*network, "#old", Joined(7200));
                 },
                 {"part net #old"}, 1, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
