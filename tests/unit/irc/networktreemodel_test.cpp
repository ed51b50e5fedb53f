// The network registry's announcements and the network tree model that
// follows them, checked by Qt's model tester on every change.

#include "irc/networkregistry.h"
#include "irc/networktreemodel.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "support/ircwiring.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <thread>

using namespace quillon;
using quillon::test::IrcWiring;
using Icon = NetworkTreeModel::NodeIcon;

namespace {

class NetworkTreeFixture : public ::testing::Test
{
protected:
    // Collects the display text of column 0 for each row under parent: networks at the top level,
    // a network's channels under its index.
    QStringList Names(const QModelIndex& parent = {}) const
    {
        QStringList names;
        for (int row = 0; row < m_model.rowCount(parent); ++row)
            names.append(m_model.index(row, 0, parent).data().toString());
        return names;
    }

    // One turn of the event loop: what threads posted arrives through a
    // mailbox's eventfd, not as a posted event.
    static void DeliverQueued() { QCoreApplication::processEvents(); }

    // Declaration order is construction order: the wiring, then the registry over its context,
    // then the model over the registry, then the tester over the model. The tester runs in Fatal
    // mode, so the first broken model rule ends the test at the change that caused it.
    IrcWiring m_irc;
    NetworkRegistry m_registry{m_irc.context};
    NetworkTreeModel m_model{m_registry};
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(NetworkTreeFixture, RowsFollowNetworksAndChannelsComingAndGoing)
{
    QSignalSpy aboutToRemove(&m_registry, &NetworkRegistry::networkAboutToBeRemoved);
    QSignalSpy removed(&m_registry, &NetworkRegistry::networkRemoved);

    auto alpha = m_registry.AddNetwork("Alpha");
    auto beta = m_registry.AddNetwork("beta");
    // Names are matched case-insensitively and shown in lower case, so "ALPHA" returns the same
    // object and "Alpha" is listed as "alpha".
    EXPECT_EQ(m_registry.AddNetwork("ALPHA"), alpha) << "a name is registered once, case ignored";
    alpha->AddChannel("#one");
    // The name "two" is listed as "#two" below.
    alpha->AddChannel("two");
    beta->AddChannel("#three");
    EXPECT_EQ(Names(), QStringList({"alpha", "beta"}));
    EXPECT_EQ(Names(m_model.index(0, 0)), QStringList({"#one", "#two"}));
    // ChannelAt maps a channel's row back to the same shared channel object.
    EXPECT_EQ(m_model.ChannelAt(m_model.index(1, 0, m_model.index(0, 0))), alpha->FindChannel("#two"));

    EXPECT_TRUE(alpha->RemoveChannel("#one"));
    // Removing an absent channel returns false and changes nothing.
    EXPECT_FALSE(alpha->RemoveChannel("#one"));
    EXPECT_EQ(Names(m_model.index(0, 0)), QStringList({"#two"}));

    // Removal is case-insensitive as well. It announces once before and once after, and the
    // removed signal carries the lower-case name.
    m_registry.RemoveNetwork("ALPHA");
    EXPECT_EQ(Names(), QStringList({"beta"}));
    const QModelIndex betaRow = m_model.index(0, 0);
    // After alpha's row is removed, beta moves to row 0, and its channels' parent index must
    // follow it.
    EXPECT_EQ(m_model.parent(m_model.index(0, 0, betaRow)), betaRow)
        << "a channel's parent moves up with its network";
    ASSERT_EQ(aboutToRemove.count(), 1);
    EXPECT_EQ(removed.takeFirst().at(0).toString(), "alpha");
    // Removing the network also takes it out of the registry's connect queue.
    EXPECT_EQ(m_registry.ConnectQueue().Count(), 1);

    // A model made later starts from what is there.
    NetworkTreeModel late(m_registry);
    EXPECT_EQ(late.rowCount(), 1);
    EXPECT_EQ(late.rowCount(late.index(0, 0)), 1);
}

TEST_F(NetworkTreeFixture, StatusChangesRepaintTheRowsOnceAndSetTheIcons)
{
    auto network = m_registry.AddNetwork("net");
    auto one = network->AddChannel("#one");
    auto two = network->AddChannel("#two");
    QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
    // IndexOf finds a network's row from the network object.
    const QModelIndex networkIndex = m_model.IndexOf(network.get());
    EXPECT_EQ(Icon(networkIndex.data(NetworkTreeModel::NodeIconRole).toInt()), Icon::Disconnected);

    network->SetStatus(NetworkStatus::Connecting);
    network->SetStatus(NetworkStatus::Connected);
    // The model learns of status changes only when the event loop turns, and then both changes of
    // the network come as one dataChanged.
    EXPECT_EQ(changed.count(), 0) << "changes are announced on the next turn of the event loop";
    DeliverQueued();
    EXPECT_EQ(changed.count(), 1) << "two changes of one network, one repaint";
    // A Connected network with none of its channels joined shows PartlyJoined.
    EXPECT_EQ(Icon(networkIndex.data(NetworkTreeModel::NodeIconRole).toInt()), Icon::PartlyJoined);
    EXPECT_EQ(networkIndex.data(NetworkTreeModel::StatusNameRole).toString(), "Connected");

    one->SetStatus(ChannelStatus::Joined);
    two->SetStatus(ChannelStatus::Joined);
    changed.clear();
    DeliverQueued();
    // Each channel row repaints, and the network row may too, so only a lower bound is checked.
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(Icon(m_model.IndexOf(one.get()).data(NetworkTreeModel::NodeIconRole).toInt()), Icon::ChannelJoined);
    // With every channel joined, the network shows AllJoined; one channel left, at 613, brings it
    // back to PartlyJoined.
    EXPECT_EQ(Icon(networkIndex.data(NetworkTreeModel::NodeIconRole).toInt()), Icon::AllJoined);

    two->SetStatus(ChannelStatus::Left);
    DeliverQueued();
    EXPECT_EQ(Icon(m_model.IndexOf(two.get()).data(NetworkTreeModel::NodeIconRole).toInt()),
              Icon::ChannelNotJoined);
    EXPECT_EQ(Icon(networkIndex.data(NetworkTreeModel::NodeIconRole).toInt()), Icon::PartlyJoined);
}

// Connection threads change user tables; the views hear of it once per
// channel and turn of the event loop, on the main thread.
TEST_F(NetworkTreeFixture, UserChangesFromAThreadArriveBatchedOnTheMainThread)
{
    auto network = m_registry.AddNetwork("net");
    auto channel = network->AddChannel("#chan");
    QSignalSpy users(&m_registry, &NetworkRegistry::usersChanged);
    // The 500 additions come from another thread and are joined before checking. Nothing arrives
    // until the main thread's loop turns, and then one usersChanged carries a batch with the one
    // channel.
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i)
            channel->AddUser(QStringLiteral("user%1").arg(i), {});
    });
    worker.join();
    EXPECT_EQ(users.count(), 0);
    DeliverQueued();
    ASSERT_EQ(users.count(), 1);
    const auto batch = users.takeFirst().at(0).value<QList<std::shared_ptr<TxIrcChannel>>>();
    ASSERT_EQ(batch.size(), 1);
    EXPECT_EQ(batch.front(), channel);
    EXPECT_EQ(m_model.IndexOf(channel.get()).data(NetworkTreeModel::UserCountRole).toInt(), 500);
}

TEST_F(NetworkTreeFixture, ChangesOfAChannelRemovedMeanwhileAreDropped)
{
    auto network = m_registry.AddNetwork("net");
    auto channel = network->AddChannel("#gone");
    QSignalSpy channels(&m_registry, &NetworkRegistry::channelsChanged);
    channel->SetStatus(ChannelStatus::Joining);
    // The channel is removed and its last test reference dropped before the loop turns, so its
    // queued status change has no channel left to announce.
    network->RemoveChannel("#gone");
    channel.reset();
    DeliverQueued();
    EXPECT_EQ(channels.count(), 0);
}

struct HintCase
{
    const char* name;
    int bots;
    bool joined;
    const char* hint;
};

class NetworkTreeHint : public NetworkTreeFixture, public ::testing::WithParamInterface<HintCase>
{};

// A joined channel's hint names its bot count with "bot" for 1 and "bots" otherwise, 0 included. A
// channel that is not joined has no hint.
TEST_P(NetworkTreeHint, NamesTheBotsOfJoinedChannels)
{
    const HintCase& c = GetParam();
    auto network = m_registry.AddNetwork("net");
    auto channel = network->AddChannel(c.name);
    channel->BotCount = c.bots;
    if (c.joined)
        channel->SetStatus(ChannelStatus::Joined);
    EXPECT_EQ(NetworkTreeModel::Hint(*channel), QString::fromUtf8(c.hint));
    // A network's hint stays empty until the network is logged in.
    EXPECT_EQ(NetworkTreeModel::Hint(*network), QString()) << "no hint for a network that is not logged in";
    network->SetStatus(NetworkStatus::Loggedin);
    EXPECT_EQ(NetworkTreeModel::Hint(*network).isEmpty(), false);
    // The network row's bot count includes only joined channels: 3 bots on a channel that is not
    // joined give 0.
    EXPECT_EQ(m_model.IndexOf(network.get()).data(NetworkTreeModel::BotCountRole).toInt(), c.joined ? c.bots : 0);
}

INSTANTIATE_TEST_SUITE_P(Hints, NetworkTreeHint,
                         ::testing::Values(HintCase{"#one", 1, true, "#one has 1 bot"},
                                           HintCase{"#many", 12, true, "#many has 12 bots"},
                                           HintCase{"#none", 0, true, "#none has 0 bots"},
                                           HintCase{"#out", 3, false, ""}));

} // namespace

namespace {

TEST_F(NetworkTreeFixture, DetailsOfASelectedNodeCountTheTimeConnectedOrJoined)
{
    auto network = m_registry.AddNetwork("Alpha");
    auto channel = network->AddChannel("#one");
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_EQ(NetworkTreeModel::Details(*network, now), QString()) << "nothing while disconnected";
    EXPECT_EQ(NetworkTreeModel::Details(*channel, now), QString());

    network->SetStatus(NetworkStatus::Connecting);
    network->SetStatus(NetworkStatus::Connected);
    // 2 h 3 min 4 s is 7444 seconds before now, shown as 02:03:04.
    network->ConnectedAt.set(now.addSecs(-(2 * 3600 + 3 * 60 + 4)));
    network->BytesReceived = 12345;
    channel->BotCount = 7;
    // The network's details count the 7 bots of #one while that channel is not yet joined.
    EXPECT_EQ(NetworkTreeModel::Details(*network, now),
              "[alpha] Bots: 7; Connected for: 02:03:04; Total bytes received: 12345");

    channel->SetStatus(ChannelStatus::Joined);
    channel->JoinedAt.set(now.addSecs(-59));
    // A channel joined 59 seconds ago shows 00:00:59, along with its bots and user count.
    EXPECT_EQ(NetworkTreeModel::Details(*channel, now), "[#one] Bots: 7; Users: 0; Joined for: 00:00:59");
}

} // namespace
