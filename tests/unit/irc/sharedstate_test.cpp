// What connection threads (and part threads) use while the main thread
// changes it: the channels of a network, the nick list, a channel's names
// buffer and its times. Each test reads on one thread and writes on another,
// both in bounded loops; under ThreadSanitizer (scripts/test) a missing
// guard is a reported race, otherwise often a crash.

#include "common/snapshot.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/ircline.h"
#include "irc/ircmessageprocessor.h"
#include "irc/networkregistry.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

#include <QCoreApplication>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace quillon;

namespace {

IrcLine Line(const QString& text)
{
    const std::optional<IrcLine> line = IrcLine::Split(text);
    EXPECT_TRUE(line) << text.toStdString();
    return line.value_or(IrcLine());
}

class SharedState : public ::testing::Test
{
protected:
    SharedState()
    {
        m_context.counters = &m_counters;
        m_context.closing = &m_closing;
        m_context.nickList = &m_nicks;
        m_network = std::make_shared<TxIrcNetwork>(m_context);
        m_network->SetName(QStringLiteral("testnet"));
        m_network->Nick.set(QStringLiteral("me"));
    }

    // `other(i)` on a thread of its own and `here(i)` on this one, each for
    // i in [0, rounds), started together.
    static void Concurrently(int rounds, const std::function<void(int)>& other,
                             const std::function<void(int)>& here)
    {
        std::atomic<bool> go{false};
        std::thread thread([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < rounds; ++i)
                other(i);
        });
        go = true;
        for (int i = 0; i < rounds; ++i)
            here(i);
        thread.join();
    }

    std::atomic<bool> m_closing{false};
    IrcCounters m_counters;
    Snapshot<QStringList> m_nicks{QStringList{QStringLiteral("me"), QStringLiteral("second")}};
    IrcContext m_context;
    std::shared_ptr<TxIrcNetwork> m_network;
};

TEST_F(SharedState, ChannelsAreFoundWhileTheMainThreadAddsAndRemovesThem)
{
    m_network->AddChannel(QStringLiteral("#stays"));
    std::atomic<int> found{0};
    std::atomic<int> walkedWithoutIt{0};
    Concurrently(
        2000,
        [&](int i) {
            if (m_network->FindChannel(QStringLiteral("#stays"))) ++found;
            m_network->FindChannel(QStringLiteral("#c%1").arg(i % 16));
            bool seen = false;
            for (const auto& item : m_network->Channels.Items())
                seen = seen || item.Object->Name == QLatin1String("#stays");
            if (!seen) ++walkedWithoutIt;
        },
        [&](int i) {
            const QString name = QStringLiteral("#c%1").arg(i % 16);
            if (!m_network->RemoveChannel(name)) m_network->AddChannel(name);
        });
    EXPECT_EQ(found.load(), 2000);
    EXPECT_EQ(walkedWithoutIt.load(), 0);
}

TEST_F(SharedState, TheNickListIsReplacedWhileNickCollisionsReadIt)
{
    IrcMessageProcessor processor(*m_network, nullptr, [](const QString&) {});
    std::atomic<int> unexpected{0};
    Concurrently(
        1000,
        [&](int) {
            m_network->NickIndex = 1;
            processor.Process(Line(QStringLiteral(":srv 433 * me :Nickname is already in use")));
            const QString nick = m_network->Nick.get();
            if (nick != QLatin1String("second") && nick != QLatin1String("other")) ++unexpected;
        },
        [&](int i) {
            m_nicks.Store(QStringList{QStringLiteral("me"),
                                      i % 2 ? QStringLiteral("other") : QStringLiteral("second")});
        });
    EXPECT_EQ(unexpected.load(), 0);
}

// The thread makes the channel Joined and Left as a part thread does; this
// one reads the names lists as the connection thread does and looks at the
// time the channel was left as the connect pump does.
TEST_F(SharedState, NamesListsArriveWhileAnotherThreadLeavesTheChannel)
{
    const auto channel = m_network->AddChannel(QStringLiteral("#chan"));
    IrcMessageProcessor processor(*m_network, nullptr, [](const QString&) {});
    Concurrently(
        1000, [&](int i) { channel->SetStatus(i % 2 ? ChannelStatus::Left : ChannelStatus::Joined); },
        [&](int i) {
            processor.Process(Line(QStringLiteral(":srv 353 me = #chan :alpha beta")));
            if (i % 4 == 3) processor.Process(Line(QStringLiteral(":srv 366 me #chan :End of /NAMES list.")));
            (void)channel->LeftAt.get();
        });
    for (const QString& name : channel->NamesBuffer.get().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        EXPECT_TRUE(name == QLatin1String("alpha") || name == QLatin1String("beta")) << name.toStdString();
    EXPECT_TRUE(channel->LeftAt.get().isValid());
}

// Part and connection threads change a channel's status, and so report it to
// the network registry, while the main thread's event loop announces the
// reports collected so far.
TEST_F(SharedState, StatusChangesOfOtherThreadsAreAnnouncedOnTheMainThread)
{
    NetworkRegistry registry(m_context);
    const auto channel = m_network->AddChannel(QStringLiteral("#chan"));
    int announced = 0;
    QObject::connect(&registry, &NetworkRegistry::channelsChanged,
                     [&](const QList<std::shared_ptr<TxIrcChannel>>& channels) {
                         if (channels.contains(channel)) ++announced;
                     });
    Concurrently(
        500, [&](int i) { channel->SetStatus(i % 2 ? ChannelStatus::Joined : ChannelStatus::Left); },
        [&](int) { QCoreApplication::processEvents(); });
    QCoreApplication::processEvents();
    EXPECT_GE(announced, 1);
}

} // namespace
