// The attention list and memo: the synchronised call from connection
// threads, and why it can never hold up a main thread that stops them.

#include "common/snapshot.h"
#include "core/userprompt.h"
#include "fakepeer.h"
#include "irc/connectionsettings.h"
#include "irc/ircattention.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/stopsignal.h"
#include "irc/tmsgpump.h"
#include "irc/txircnetwork.h"
#include "irc/txthread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <thread>

using namespace quillon;
using quillon::test::FakePeer;

namespace {

constexpr int kWaitMs = 10000;

// Runs the main thread's events until the condition holds (bounded).
bool ProcessEventsUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Waits without running the main thread's events (bounded).
bool PollUntil(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(IrcAttention, OnTheMainThreadTheLineGoesToTheListenerOrElseTheFallback)
{
    std::atomic<bool> closing{false};
    IrcAttention attention(&closing);
    QStringList fallback;
    attention.SetFallback([&](const QString& text) { fallback << text; });

    EXPECT_TRUE(attention.Raise(QStringLiteral("first"), nullptr));
    EXPECT_EQ(fallback, QStringList{"first"});

    QStringList shown;
    QObject::connect(&attention, &IrcAttention::attentionRaised, [&](const QString& text) { shown << text; });
    EXPECT_TRUE(attention.Raise(QStringLiteral("second"), nullptr));
    EXPECT_EQ(shown, QStringList{"second"});
    EXPECT_EQ(fallback, QStringList{"first"});
    EXPECT_EQ(attention.Memo(), (QStringList{"first", "second"}));

    attention.RememberClosed(QStringLiteral("#a"), QStringLiteral("net"));
    EXPECT_EQ(attention.ClosedList().Count(), 1);
    attention.Clear();
    EXPECT_TRUE(attention.Memo().isEmpty());
    EXPECT_EQ(attention.ClosedList().Count(), 0);

    closing = true;
    EXPECT_FALSE(attention.Raise(QStringLiteral("third"), nullptr));
    EXPECT_TRUE(attention.Memo().isEmpty());
}

TEST(IrcAttention, AnotherThreadWaitsUntilTheMainThreadHasAppended)
{
    std::atomic<bool> closing{false};
    IrcAttention attention(&closing);
    auto stop = std::make_shared<StopSignal>();
    std::atomic<int> result{-1};
    std::thread raiser([&] { result = attention.Raise(QStringLiteral("from a thread"), stop) ? 1 : 0; });

    // Nothing can complete the call but the main thread's event loop.
    EXPECT_TRUE(ProcessEventsUntil([&] { return result.load() >= 0; }));
    raiser.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(attention.Memo(), QStringList{"from a thread"});
}

TEST(IrcAttention, StoppingTheWaitingThreadReleasesItWithoutTheMainThread)
{
    std::atomic<bool> closing{false};
    IrcAttention attention(&closing);
    auto stop = std::make_shared<StopSignal>();
    std::atomic<int> result{-1};
    std::thread raiser([&] { result = attention.Raise(QStringLiteral("late"), stop) ? 1 : 0; });

    // The main thread does not run its events: it stops the thread and joins it.
    stop->Stop();
    raiser.join();
    EXPECT_EQ(result.load(), 0);

    // The queued call may still run; while closing it appends nothing.
    closing = true;
    QCoreApplication::processEvents();
    EXPECT_TRUE(attention.Memo().isEmpty());

    // A stopped thread does not even queue.
    closing = false;
    std::thread again([&] { result = attention.Raise(QStringLiteral("after stop"), stop) ? 1 : 0; });
    again.join();
    EXPECT_EQ(result.load(), 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(attention.Memo().isEmpty());
}

// A connection thread raises attention (we were kicked) while the main thread,
// not running its events, destroys the network: the destruction stops and
// joins the thread, and must come back.
TEST(IrcAttention, DestroyingANetworkWhoseThreadWaitsForTheMainThreadDoesNotHang)
{
    std::atomic<bool> closing{false};
    IrcCounters counters;
    Snapshot<QStringList> nicks{QStringList{QStringLiteral("me")}};
    DefaultAnswerPrompt prompt;
    IrcAttention attention(&closing);
    TMsgPump pump(&closing);
    ConnectionSettings settings;
    settings.dnsServers = {QStringLiteral("127.0.0.1")};
    IrcContext context;
    context.counters = &counters;
    context.closing = &closing;
    context.nickList = &nicks;
    context.prompt = &prompt;
    context.attention = &attention;
    context.startConnection = [&](TxIrcNetwork& network) {
        auto thread = std::make_unique<TxThread>(network, settings, &pump, &closing);
        TxThread* started = thread.get();
        network.SetThread(std::move(thread));
        started->Start();
    };

    FakePeer peer([](FakePeer::Connection& c) {
        c.ReadUntil("\r\n");
        c.ReadUntil("\r\n");
        c.Write(":irc.fake 001 me :Welcome me!u@h\r\n:op!o@h KICK #chan me :out\r\n");
        c.Read(1, 5000); // stays open until the client goes
    });
    auto network = std::make_shared<TxIrcNetwork>(context);
    network->SetName(QStringLiteral("net"));
    network->AddServer(QStringLiteral("127.0.0.1"), peer.Port());
    network->AddChannel(QStringLiteral("#chan"));
    network->Connect();

    // The channel is remembered just before the call into the main thread.
    ASSERT_TRUE(PollUntil([&] { return attention.ClosedList().Count() == 1; }));
    network.reset();
    peer.Join();

    closing = true;
    pump.Shutdown();
    QCoreApplication::processEvents();
    EXPECT_TRUE(attention.Memo().isEmpty());
}

} // namespace
