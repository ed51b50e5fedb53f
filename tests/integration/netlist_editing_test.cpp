// Editing and removing entries of the network list while the whole client is
// connected to real IRC servers (ngircd): a network of two servers moves to
// the other one when the server in use goes, a renamed channel is parted and
// joined under its new name, a removed network says QUIT and its connection
// thread ends, and a removed channel takes its queued request along. A plain
// IRC client in the channels sees what the servers saw.

#include "app/engine.h"
#include "downloadharness.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"
#include "netlist/networklist.h"
#include "netlist/networkremoval.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "support/peers/ngircdserver.h"
#include "support/peers/rawircclient.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <memory>

using namespace quillon;
using namespace quillon::test;
using namespace std::chrono_literals;

namespace {

constexpr auto kWait = 30s;
const QString kNick = QStringLiteral("quilledit");

QRegularExpression Line(const QString& pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

class NetlistEditing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_first.start()) << m_first.errorString().toStdString();
        ASSERT_TRUE(m_client.Start()) << m_client.errorString().toStdString();
    }

    NetworkList& List() { return m_client.engine().NetList(); }
    NetworkRemoval& Removals() { return m_client.engine().Removals(); }
    QString Log() const { return m_client.Log().join('\n'); }

    // A network on the first server, auto-connecting, with auto-join channels.
    std::shared_ptr<TxIrcNetwork> AddNetwork(const QString& name, const QStringList& channels)
    {
        auto network = List().AddNetwork(name, true, false, {}, QStringLiteral("NickServ"), true, false);
        EXPECT_TRUE(network);
        if (!network) return nullptr;
        EXPECT_TRUE(List().AddNewServer(*network, m_first.host(), false, QString::number(m_first.port())));
        for (const QString& channel : channels)
            EXPECT_TRUE(List().AddNewChannel(*network, channel, false, false, true, {}));
        return network;
    }

    // A user who is in the channels before us.
    std::unique_ptr<RawIrcClient> Watcher(NgircdServer& server, const QStringList& channels)
    {
        auto client = std::make_unique<RawIrcClient>();
        EXPECT_TRUE(client->connectToHost(server.host(), server.port())) << client->errorString().toStdString();
        EXPECT_TRUE(client->login(QStringLiteral("watcher"))) << client->errorString().toStdString();
        for (const QString& channel : channels)
            EXPECT_TRUE(client->join(channel)) << client->errorString().toStdString();
        return client;
    }

    bool WaitFor(const std::function<bool()>& condition) { return DownloadHarness::WaitFor(condition, kWait); }

    NgircdServer m_first;
    DownloadHarness m_client{kNick, {{QStringLiteral("fastaddirclinks"), QStringLiteral("1")}}};
};

TEST_F(NetlistEditing, RemovingTheServerInUseDisconnectsAndTheNextConnectTakesTheOther)
{
    NgircdServer second;
    ASSERT_TRUE(second.start()) << second.errorString().toStdString();
    auto network = AddNetwork(QStringLiteral("duo"), {});
    ASSERT_TRUE(network);
    // The same machine under another name: a second server of the network.
    ASSERT_TRUE(List().AddNewServer(*network, QStringLiteral("localhost"), false, QString::number(second.port())));
    m_client.Connect();
    ASSERT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Loggedin; })) << Log().toStdString();

    const QString usedHost = network->Host.get();
    const int usedPort = network->Port;
    const auto used = network->FindServer(usedHost);
    ASSERT_TRUE(used);
    const bool onFirst = usedPort == m_first.port();
    auto watcher = Watcher(onFirst ? m_first : second, {});

    ASSERT_TRUE(List().RemoveServer(*network, *used));
    EXPECT_FALSE(network->FindServer(usedHost));
    // The connection ends without the window waiting for it.
    ASSERT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Disconnected && !network->HasRunningThread(); }))
        << Log().toStdString();
    // The user connects again: the other server.
    EXPECT_TRUE(network->ForcedDisconnect);
    network->Connect();
    ASSERT_TRUE(WaitFor([&] { return network->Status() == NetworkStatus::Loggedin; })) << Log().toStdString();
    EXPECT_NE(network->Host.get(), usedHost);
    EXPECT_EQ(network->Port.load(), onFirst ? second.port() : m_first.port());
    // Nobody of our nick is left on the removed server.
    ASSERT_TRUE(watcher->send("WHOIS " + kNick.toUtf8()));
    EXPECT_TRUE(watcher->waitForLine(Line(" 401 watcher " + kNick)));
}

TEST_F(NetlistEditing, RenamedChannelIsPartedAndJoinedUnderItsNewName)
{
    auto watcher = Watcher(m_first, {"#before", "#after"});
    auto network = AddNetwork(QStringLiteral("renames"), {"#before"});
    ASSERT_TRUE(network);
    m_client.Connect();
    ASSERT_TRUE(m_client.WaitJoined(QStringLiteral("renames"), QStringLiteral("#before"), kWait)) << Log().toStdString();
    ASSERT_TRUE(DownloadHarness::WaitForLine(*watcher, Line(":" + kNick + "!\\S+ JOIN :?#before"), kWait));

    const auto channel = network->FindChannel(QStringLiteral("#before"));
    ASSERT_TRUE(List().UpdateChannel(*network, *channel, QStringLiteral("#After"), false, true, {}));
    EXPECT_EQ(channel->Name, "#after");
    EXPECT_TRUE(DownloadHarness::WaitForLine(*watcher, Line(":" + kNick + "!\\S+ PART #before"), kWait));
    EXPECT_TRUE(DownloadHarness::WaitForLine(*watcher, Line(":" + kNick + "!\\S+ JOIN :?#after"), kWait));
    EXPECT_TRUE(m_client.WaitJoined(QStringLiteral("renames"), QStringLiteral("#after"), kWait)) << Log().toStdString();
    EXPECT_EQ(network->Channels.Count(), 1);
}

TEST_F(NetlistEditing, RemovedConnectedNetworkQuitsAndIsFreedWhenItsThreadEnds)
{
    auto watcher = Watcher(m_first, {"#gone"});
    auto network = AddNetwork(QStringLiteral("leaving"), {"#gone"});
    ASSERT_TRUE(network);
    m_client.Connect();
    ASSERT_TRUE(m_client.WaitJoined(QStringLiteral("leaving"), QStringLiteral("#gone"), kWait)) << Log().toStdString();

    const std::weak_ptr<TxIrcNetwork> gone = network;
    ASSERT_TRUE(Removals().RemoveNetwork(*network, true));
    network.reset();
    // Out of the list at once; the object lives until its thread has ended.
    EXPECT_FALSE(m_client.engine().Networks().Find(QStringLiteral("leaving")));
    EXPECT_TRUE(DownloadHarness::WaitForLine(*watcher, Line(":" + kNick + "!\\S+ QUIT"), kWait));
    EXPECT_TRUE(WaitFor([&] { return gone.expired(); })) << Log().toStdString();
    EXPECT_EQ(m_client.engine().Networks().DepartingCount(), 0);
    EXPECT_FALSE(List().Document().Root()->FindChild(QStringLiteral("network"), QStringLiteral("leaving")));
}

TEST_F(NetlistEditing, RemovedChannelIsPartedAndTakesItsQueuedRequest)
{
    auto watcher = Watcher(m_first, {"#packs", "#stays"});
    auto network = AddNetwork(QStringLiteral("queued"), {"#packs", "#stays"});
    ASSERT_TRUE(network);
    DownloadQueue& queue = m_client.engine().Downloads().Queue();
    // A pack of a bot that is not there: the request just waits.
    m_client.engine().OpenLink(
        QStringLiteral("xdcc://%1:%2/packs/somebot/1").arg(m_first.host()).arg(m_first.port()));
    ASSERT_EQ(queue.Requests().Count(), 1) << Log().toStdString();
    m_client.Connect();
    ASSERT_TRUE(m_client.WaitJoined(QStringLiteral("queued"), QStringLiteral("#packs"), kWait)) << Log().toStdString();
    ASSERT_TRUE(DownloadHarness::WaitForLine(*watcher, Line(":" + kNick + "!\\S+ JOIN :?#packs"), kWait));

    const auto channel = network->FindChannel(QStringLiteral("#packs"));
    ASSERT_TRUE(Removals().RemoveChannel(*network, *channel, true));
    EXPECT_EQ(queue.Requests().Count(), 0);
    EXPECT_FALSE(network->FindChannel(QStringLiteral("#packs")));
    EXPECT_TRUE(network->FindChannel(QStringLiteral("#stays")));
    EXPECT_TRUE(DownloadHarness::WaitForLine(*watcher, Line(":" + kNick + "!\\S+ PART #packs"), kWait));
    EXPECT_EQ(network->Status(), NetworkStatus::Loggedin);
}

} // namespace
