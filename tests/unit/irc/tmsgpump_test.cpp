/*
 * Exercises TMsgPump, which takes records posted from several threads, hands each to the handler
 * registered for its kind when the Qt event loop runs, and owns the record until it is freed.
 * Every test counts destructions through CountedRec and drives delivery with processEvents, either
 * through ProcessUntil's bounded loop or a spin while worker threads post. The parameterised
 * suites walk each end a record can reach and check that it is freed once with the expected number
 * of handler calls. Those ends are: handled, skipped while closing, no handler, a throwing
 * handler, shutdown before delivery, post after shutdown, and pump destroyed.
 */
#include "irc/tmsgpump.h"

#include "unit/common/tracecapture.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using quillon::NotificationRecord;
using quillon::TMsgPump;

namespace {

// A record that counts its own destruction, so every path can show that the
// record was freed exactly once.
struct CountedRec : NotificationRecord
{
    // Thread and Sequence let a handler check per-thread order. freed is held by reference, so the
    // counter must outlive every record, including any the pump frees in its destructor.
    CountedRec(Kind kind, std::atomic<int>& freed, int thread = 0, int sequence = 0)
        : NotificationRecord(kind), Thread(thread), Sequence(sequence), m_freed(freed)
    {
    }
    // Each destruction adds one, so a count above the number posted shows a double free and a
    // lower one a leak.
    ~CountedRec() override { ++m_freed; }

    int Thread;
    int Sequence;

private:
    std::atomic<int>& m_freed;
};

// Runs the event loop until the condition holds or the bound is reached.
template <typename Condition> bool ProcessUntil(Condition condition, int rounds = 1000)
{
    // Stops as soon as the condition holds; the final check tells the caller whether it held or
    // the rounds ran out.
    for (int i = 0; i < rounds && !condition(); ++i)
        QCoreApplication::processEvents();
    return condition();
}

TEST(TMsgPump, RecordsFromSeveralThreadsArriveInEachThreadsOrderAndAllAreFreed)
{
    // 4 threads of 2000 records each give 8000 records that must all be handled and freed.
    constexpr int kThreads = 4;
    constexpr int kPerThread = 2000;
    // Declared before the pump: its destruction may still run the handler.
    std::atomic<int> freed{0};
    std::vector<int> lastSeen(kThreads, -1);
    int handled = 0;
    bool inOrder = true;
    TMsgPump pump(nullptr);
    pump.SetHandler(NotificationRecord::SHOWMESSAGE, [&](NotificationRecord& record) {
        auto& counted = static_cast<CountedRec&>(record);
        // Each thread numbers its records from 0 and lastSeen starts at -1, so thread 2's first
        // record must carry 0 and its next 1; one gap or swap leaves inOrder false for good.
        inOrder = inOrder && counted.Sequence == lastSeen[size_t(counted.Thread)] + 1;
        lastSeen[size_t(counted.Thread)] = counted.Sequence;
        ++handled;
    });

    // Counts posting threads still running, so the delivery loop below stops once the last one is
    // done.
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                pump.Post(std::make_unique<CountedRec>(NotificationRecord::SHOWMESSAGE, freed, t, i));
            --running;
        });
    }
    // Deliver while the threads still post: a lost wake-up shows as records
    // left behind once every thread is done.
    for (long spins = 0; running.load() > 0 && spins < 100000000L; ++spins)
        QCoreApplication::processEvents();
    for (auto& thread : threads)
        thread.join();
    // After the join nothing more is posted; this drains what is left, and returns false if a
    // wake-up was lost.
    EXPECT_TRUE(ProcessUntil([&] { return handled == kThreads * kPerThread; }));

    EXPECT_TRUE(inOrder);
    EXPECT_EQ(handled, kThreads * kPerThread);
    EXPECT_EQ(freed.load(), kThreads * kPerThread);
    // Nothing stays queued after the last delivery.
    EXPECT_EQ(pump.Pending(), 0);
}

// How a record ends: every row must free it exactly once and call the
// handler only where it should.
struct OwnershipCase
{
    const char* name;
    // An int rather than Kind, so rows can post numbers such as 8 and 99 that name no kind.
    int kind;
    bool registerHandler;
    bool handlerThrows;
    // Initial value of the atomic the pump is given; while it is true, records reach no handler
    // but are still freed.
    bool closing;
    // Posted, then the pump shut down before the event loop ran.
    bool shutDownBeforeDelivery;
    // Posted only after Shutdown.
    bool postAfterShutdown;
    // 0 for every row where the record must be dropped without a handler call.
    int expectedCalls;
};

// Lets gtest print a row by its name instead of its bytes.
void PrintTo(const OwnershipCase& c, std::ostream* os)
{
    *os << c.name;
}

class TMsgPumpOwnership : public ::testing::TestWithParam<OwnershipCase>
{
};

TEST_P(TMsgPumpOwnership, RecordIsFreedExactlyOnce)
{
    const OwnershipCase& c = GetParam();
    std::atomic<int> freed{0};
    std::atomic<bool> closing{c.closing};
    int calls = 0;
    bool freedBeforeHandlerReturned = false;
    {
        TMsgPump pump(&closing);
        if (c.registerHandler) {
            pump.SetHandler(static_cast<NotificationRecord::Kind>(c.kind), [&](NotificationRecord&) {
                ++calls;
                // Set when the record was already freed while its handler still ran; it must stay
                // false on every path.
                freedBeforeHandlerReturned = freed.load() != 0;
                if (c.handlerThrows)
                    throw std::runtime_error("handler failed");
            });
        }
        // Shutting down first makes Post meet a pump that no longer takes records.
        if (c.postAfterShutdown)
            pump.Shutdown();
        pump.Post(std::make_unique<CountedRec>(static_cast<NotificationRecord::Kind>(c.kind), freed));
        if (c.postAfterShutdown) {
            EXPECT_EQ(freed.load(), 1) << "a post after shutdown is freed at once";
        }
        // Shutdown with a record still queued: the rows show it is still dispatched, or skipped
        // while closing.
        if (c.shutDownBeforeDelivery)
            pump.Shutdown();
        // Only 20 rounds, since the record goes at once on these paths; the next check decides.
        ProcessUntil([&] { return freed.load() > 0; }, 20);
        EXPECT_EQ(freed.load(), 1);
    }
    // Runs events once more after the pump is gone, so a leftover wake-up could show as a second
    // free or a late handler call.
    QCoreApplication::processEvents();
    EXPECT_EQ(freed.load(), 1);
    EXPECT_EQ(calls, c.expectedCalls);
    EXPECT_FALSE(freedBeforeHandlerReturned);
}

// Kinds 8 and 99 have no handler registered; HandlerThrows still counts its one call, and
// PostedAfterShutdown none.
INSTANTIATE_TEST_SUITE_P(
    Paths, TMsgPumpOwnership,
    ::testing::Values(
        OwnershipCase{"Handled", NotificationRecord::JOIN, true, false, false, false, false, 1},
        OwnershipCase{"SkippedWhileClosing", NotificationRecord::JOIN, true, false, true, false, false, 0},
        OwnershipCase{"KindWithoutHandler", NotificationRecord::PRIVMSG, false, false, false, false, false, 0},
        OwnershipCase{"UnusedKindEight", 8, false, false, false, false, false, 0},
        OwnershipCase{"NumberThatIsNoKind", 99, false, false, false, false, false, 0},
        OwnershipCase{"HandlerThrows", NotificationRecord::MODE, true, true, false, false, false, 1},
        OwnershipCase{"PendingAtShutdownIsDispatched", NotificationRecord::JOIN, true, false, false, true, false, 1},
        OwnershipCase{"PendingAtShutdownWhileClosing", NotificationRecord::JOIN, true, false, true, true, false, 0},
        OwnershipCase{"PostedAfterShutdown", NotificationRecord::JOIN, true, false, false, false, true, 0}),
    [](const ::testing::TestParamInfo<OwnershipCase>& info) { return std::string(info.param.name); });

TEST(TMsgPump, PendingRecordsAreFreedWhenThePumpIsDestroyed)
{
    std::atomic<int> freed{0};
    std::atomic<bool> closing{true};
    {
        int calls = 0;
        TMsgPump pump(&closing);
        pump.SetHandler(NotificationRecord::JOIN, [&](NotificationRecord&) { ++calls; });
        for (int i = 0; i < 5; ++i)
            pump.Post(std::make_unique<CountedRec>(NotificationRecord::JOIN, freed));
        // Closing keeps the handler from running, so all five records wait in the queue.
        EXPECT_EQ(pump.Pending(), 5);
        EXPECT_EQ(calls, 0);
    }
    // The pump's destructor alone freed every pending record, each once.
    EXPECT_EQ(freed.load(), 5);
    // The queued wake-up went with the pump.
    QCoreApplication::processEvents();
}

struct ThrowCase
{
    NotificationRecord::Kind kind;
    const char* expectedTrace; // empty: none
};

class TMsgPumpThrowingHandler : public ::testing::TestWithParam<ThrowCase>
{
};

TEST_P(TMsgPumpThrowingHandler, WritesTheKindsTraceAndGoesOn)
{
    const ThrowCase& c = GetParam();
    quillon::test::TraceCapture traces;
    std::atomic<int> freed{0};
    int laterCalls = 0;
    TMsgPump pump(nullptr);
    // Each row registers a throwing handler for its kind; the UPDATEVTS record posted after it
    // shows delivery goes on past the exception.
    pump.SetHandler(c.kind, [](NotificationRecord&) { throw std::runtime_error("boom"); });
    pump.SetHandler(NotificationRecord::UPDATEVTS, [&](NotificationRecord&) { ++laterCalls; });
    pump.Post(std::make_unique<CountedRec>(c.kind, freed));
    pump.Post(std::make_unique<CountedRec>(NotificationRecord::UPDATEVTS, freed));
    // Both records freed means the throwing one was released too, not kept on the error path.
    EXPECT_TRUE(ProcessUntil([&] { return freed.load() == 2; }));

    EXPECT_EQ(laterCalls, 1);
    const QStringList lines = traces.Lines();
    // For PART no WndProc trace line may appear at all; JOIN and CTCPREPLY must leave exactly one
    // line naming their kind.
    if (QString(c.expectedTrace).isEmpty())
        EXPECT_TRUE(lines.filter(QStringLiteral("[TMsgPump.WndProc]")).isEmpty()) << lines.join('\n').toStdString();
    else
        EXPECT_EQ(lines, QStringList{QString(c.expectedTrace)});
}

INSTANTIATE_TEST_SUITE_P(Kinds, TMsgPumpThrowingHandler,
                         ::testing::Values(ThrowCase{NotificationRecord::JOIN, "[TMsgPump.WndProc]-JOIN"},
                                           ThrowCase{NotificationRecord::CTCPREPLY, "[TMsgPump.WndProc]-CTCPREPLY"},
                                           ThrowCase{NotificationRecord::PART, ""}));

TEST(TMsgPump, RecordPostedByAHandlerIsDeliveredAfterIt)
{
    std::atomic<int> freed{0};
    QStringList order;
    TMsgPump pump(nullptr);
    pump.SetHandler(NotificationRecord::JOIN, [&](NotificationRecord&) {
        order << QStringLiteral("join");
        // Posting from inside a handler during delivery; the PART must still reach its own handler
        // after the JOIN handler recorded its entry.
        pump.Post(std::make_unique<CountedRec>(NotificationRecord::PART, freed));
    });
    pump.SetHandler(NotificationRecord::PART, [&](NotificationRecord&) { order << QStringLiteral("part"); });
    pump.Post(std::make_unique<CountedRec>(NotificationRecord::JOIN, freed));
    pump.Post(std::make_unique<CountedRec>(NotificationRecord::QUIT, freed));
    // Three frees: JOIN, the QUIT that has no handler, and the PART posted from the handler.
    EXPECT_TRUE(ProcessUntil([&] { return freed.load() == 3; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("join"), QStringLiteral("part")}));
}

TEST(TMsgPump, HandlersAreRefusedForNumbersThatAreNoKind)
{
    quillon::test::TraceCapture traces;
    TMsgPump pump(nullptr);
    // 8 is no kind, so the pump refuses the handler, leaves it unregistered and writes one trace
    // line with the number.
    pump.SetHandler(static_cast<NotificationRecord::Kind>(8), [](NotificationRecord&) {});
    EXPECT_FALSE(pump.HasHandler(static_cast<NotificationRecord::Kind>(8)));
    EXPECT_EQ(traces.Lines(), QStringList{QStringLiteral("[TMsgPump.SetHandler] -> 8")});
    // KindName gives an empty string for a number without a kind and the enumerator's name
    // otherwise.
    EXPECT_EQ(quillon::KindName(static_cast<NotificationRecord::Kind>(8)), QString());
    EXPECT_EQ(quillon::KindName(NotificationRecord::UPDATEREQUEST), QStringLiteral("UPDATEREQUEST"));
}

} // namespace
