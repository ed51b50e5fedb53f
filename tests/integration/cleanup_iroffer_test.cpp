// The timed maintenance actions of the whole client on a real server: an
// empty channel is parted and removed while the channel of a real XDCC bot
// (iroffer) stays, and an idle channel is left.

#include "app/engine.h"
#include "common/irctext.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/networkcleanup.h"
#include "netlist/networklist.h"
#include "downloadharness.h"
#include "irofferfixture.h"
#include "support/peers/rawircclient.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

// The network's name, which also appears in the clean-up log lines checked below.
const QString kNetwork = QStringLiteral("loopnet");

class CleanUpOnARealServer : public ::testing::Test
{
protected:
    // One IRC server and one bot, "CleanBot" in "#bots" with a single file offer, are shared by
    // every test in the suite.
    static void SetUpTestSuite()
    {
        IrofferBot::Options options;
        options.nick = QStringLiteral("CleanBot");
        options.channel = QStringLiteral("#bots");
        options.plistMinutes = 30;
        s_peers = new IrofferFixture(options, {{QStringLiteral("offer.bin"), 4096, 3, QStringLiteral("offered")}});
        s_peers->Start();
    }

    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    // The client logged in with #bots (the bot announced there) and #empty
    // joined, and a second user in #empty who sees the client leave.
    void SetUp() override
    {
        // Since the bot is shared, each test first makes sure it is still running.
        ASSERT_TRUE(s_peers->EnsureBotRunning()) << s_peers->errorString();
        // The watcher joins "#empty" before the client, so it will see the client's PART. Since
        // "#empty" still gets cleaned up, a channel with a user but no bot counts as empty.
        ASSERT_TRUE(m_watcher.connectToHost(s_peers->irc().host(), s_peers->irc().port()));
        ASSERT_TRUE(m_watcher.login(QStringLiteral("watcher"))) << m_watcher.errorString().toStdString();
        ASSERT_TRUE(m_watcher.join(QStringLiteral("#empty")));

        ASSERT_TRUE(m_client.Start()) << m_client.errorString().toStdString();
        NetworkList& list = m_client.engine().NetList();
        m_network = list.AddNetwork(kNetwork, true, false, {}, QStringLiteral("NickServ"), true, false);
        ASSERT_TRUE(m_network);
        ASSERT_TRUE(list.AddNewServer(*m_network, s_peers->irc().host(), false,
                                      QString::number(s_peers->irc().port())));
        m_bots = list.AddNewChannel(*m_network, QStringLiteral("#bots"), false, false, true, {});
        m_empty = list.AddNewChannel(*m_network, QStringLiteral("#empty"), false, false, true, {});
        ASSERT_TRUE(m_bots && m_empty);
        m_client.Connect();
        // Both joins must be complete before the bot announces. Otherwise the announcement in
        // "#bots" could be missed.
        ASSERT_TRUE(m_client.WaitJoined(kNetwork, QStringLiteral("#bots"), 60s)) << Log();
        ASSERT_TRUE(m_client.WaitJoined(kNetwork, QStringLiteral("#empty"), 60s)) << Log();
        ASSERT_TRUE(s_peers->bot().waitJoined()) << s_peers->errorString();
        ASSERT_TRUE(s_peers->bot().announce()) << s_peers->errorString();
        // Clean-up must see a bot in "#bots"; without this wait, "#bots" could look just as empty
        // as "#empty".
        ASSERT_TRUE(DownloadHarness::WaitFor([&] { return m_bots->BotCount.load() > 0; }, 30s)) << Log();
    }

    void TearDown() override
    {
        // The watcher leaves and the test's references are dropped before the client shuts down.
        m_watcher.quit();
        m_network.reset();
        m_bots.reset();
        m_empty.reset();
        m_client.Shutdown();
    }

    // As far as the actions can tell, the client joined both channels two hours ago.
    void JoinedLongAgo(const std::vector<std::shared_ptr<TxIrcChannel>>& channels)
    {
        // Dating the join two hours back puts the channel well past the 30-minute limit the tests
        // use.
        for (const auto& channel : channels)
            channel->JoinedAt.set(QDateTime::currentDateTime().addSecs(-7200));
    }

    bool WatcherSeesPart()
    {
        // The PART must come from "cleaner", the harness's nick, in "#empty". The colon is
        // optional because a server may send the channel as a trailing parameter.
        return DownloadHarness::WaitForLine(m_watcher, QRegularExpression(QStringLiteral("^:cleaner!\\S+ PART :?#empty")),
                                            20s)
            .has_value();
    }

    std::string Log() const { return m_client.Log().join('\n').toStdString(); }

    static IrofferFixture* s_peers;
    RawIrcClient m_watcher;
    DownloadHarness m_client{QStringLiteral("cleaner")};
    std::shared_ptr<TxIrcNetwork> m_network;
    std::shared_ptr<TxIrcChannel> m_bots;
    std::shared_ptr<TxIrcChannel> m_empty;
};

IrofferFixture* CleanUpOnARealServer::s_peers = nullptr;

TEST_F(CleanUpOnARealServer, AnEmptyChannelIsPartedAndRemovedAndTheBotsChannelStays)
{
    // Both channels are old enough, so only the bot's presence can spare "#bots".
    JoinedLongAgo({m_bots, m_empty});
    QStringList lines;
    CleanUpOptions options;
    options.part = true;
    options.removeChannels = true;
    options.removeNetworks = true;
    options.minutes = 30;
    // IRC formatting codes are stripped, so the lines can be compared as plain text.
    options.log = [&](const QString& line) { lines.append(StripIrcCodes(line)); };
    m_client.engine().CleanUp().CleanUpEmptyChannels(options);

    EXPECT_TRUE(WatcherSeesPart()) << Log();
    // The time is what passed between setting the join time and the clean-up.
    const auto said = [&](qsizetype at, const QString& what) {
        // The index is checked first, so a missing line fails the match instead of reading past
        // the end.
        return at < lines.size() &&
               QRegularExpression(QStringLiteral("^#empty on loopnet currently joined for 02:00:0\\d \\[%1\\]$").arg(what))
                   .match(lines[at])
                   .hasMatch();
    };
    // Four lines: a start line, PARTED and REMOVED for "#empty", and a finish line.
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "*** Cleaning up empty channels/networks...");
    EXPECT_TRUE(said(1, "PARTED")) << lines[1].toStdString();
    EXPECT_TRUE(said(2, "REMOVED")) << lines[2].toStdString();
    // The counts show one channel and no network. "#bots" keeps the network in the list and logged
    // in.
    EXPECT_EQ(lines[3], "*** Finished cleaning up empty channels/networks (c=1/n=0)");
    EXPECT_FALSE(m_network->FindChannel(QStringLiteral("#empty")));
    EXPECT_EQ(m_network->FindChannel(QStringLiteral("#bots")), m_bots);
    EXPECT_EQ(m_bots->Status(), ChannelStatus::Joined);
    EXPECT_EQ(m_network->Status(), NetworkStatus::Loggedin);
    EXPECT_TRUE(m_client.engine().Networks().Find(kNetwork));

    // The saved network list no longer names "#empty" but still names "#bots".
    QFile file(m_client.root() + QStringLiteral("/home/ini/tarvik.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray listed = file.readAll();
    EXPECT_TRUE(listed.contains("\"#bots\"")) << listed.constData();
    EXPECT_FALSE(listed.contains("\"#empty\"")) << listed.constData();
}

TEST_F(CleanUpOnARealServer, AnIdleChannelIsLeftWhileAYoungOneKeepsTheNetwork)
{
    // Only "#empty" is dated back. "#bots" keeps its fresh join time, so it stays and the network
    // stays connected.
    JoinedLongAgo({m_empty});
    m_client.engine().CleanUp().LeaveIdleChannels(30);

    EXPECT_TRUE(WatcherSeesPart()) << Log();
    EXPECT_TRUE(DownloadHarness::WaitFor([&] { return m_empty->Status() == ChannelStatus::Left; }, 20s)) << Log();
    // The client records that it left this channel itself.
    EXPECT_TRUE(m_empty->ForcedPart);
    EXPECT_EQ(m_bots->Status(), ChannelStatus::Joined);
    EXPECT_EQ(m_network->Status(), NetworkStatus::Loggedin);
    EXPECT_FALSE(m_network->ForcedDisconnect);
    EXPECT_TRUE(m_client.LogContains(QStringLiteral("*** Finished leaving idle channels/networks (c=1/n=0) ***")))
        << Log();
}

} // namespace
