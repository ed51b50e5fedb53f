// "Remove" on several rows, "Auto-clear", "Exit when finished" and
// "Shutdown when finished" as the queue sees them.

#include "queue/queuefinishwatch.h"
#include "queue/txircrequest.h"
#include "unit/queue/queuefixture.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace quillon::test {
namespace {

using S = RequestState;

// Queue commands checked together with QueueFinishWatch.
class QueueCommandsTest : public QueueFixture
{
protected:
    // sendPostedEvents delivers the posted events, and processEvents then runs whatever they set
    // going, so the watch's reactions to state changes have happened before the next check.
    static void Settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(QueueCommandsTest, RemovingSeveralRowsWritesTheBackupOnce)
{
    auto waiting = Add("a", "#1");
    auto done = Add("b", "#2");
    auto asked = Add("c", "#3");
    done->SetState(S::Done, {}, "done");
    asked->SetState(S::Requesting, {}, "asking");
    const int before = backups;
    // Three rows removed in one call give one back-up. The running request is cancelled and stays,
    // so one request remains.
    queue->RemoveRequests({waiting, done, asked});
    EXPECT_EQ(backups - before, 1);
    EXPECT_EQ(queue->Requests().Snapshot().size(), 1u);
    EXPECT_EQ(asked->CurrentState(), S::Cancelled) << "a running request is cancelled first";

    // Only cancellations: nothing left the list, nothing to write.
    auto another = Add("d", "#4");
    another->SetState(S::Requesting, {}, "asking");
    const int afterAdd = backups;
    queue->RemoveRequests({another});
    EXPECT_EQ(backups, afterAdd);
}

TEST_F(QueueCommandsTest, AutoClearTakesFinishedRequestsAwayAsTheyFinish)
{
    // With auto-clear on, a request that reaches Done leaves the list once events are delivered,
    // while a Failed request stays.
    QueueFinishWatch watch(*queue);
    watch.SetAutoClear(true);
    auto first = Add("a", "#1");
    auto second = Add("b", "#2");
    first->SetState(S::Requesting, {}, "asking");
    first->SetState(S::Done, {}, "done");
    Settle();
    ASSERT_EQ(queue->Requests().Snapshot().size(), 1u);
    EXPECT_EQ(queue->Requests().Snapshot().front(), second);
    second->SetState(S::Failed, {}, "failed");
    Settle();
    EXPECT_EQ(queue->Requests().Snapshot().size(), 1u) << "a failed request will be tried again";
}

TEST_F(QueueCommandsTest, ExitAndShutdownAreAskedForOnceWhenEveryRequestIsOver)
{
    QueueFinishWatch watch(*queue);
    QSignalSpy exits(&watch, &QueueFinishWatch::exitRequested);
    QSignalSpy shutdowns(&watch, &QueueFinishWatch::shutdownRequested);
    watch.SetExitWhenFinished(true);
    // Paused does not count as waiting: with first Done, exit waits only for last, and last
    // reaching Fatal completes the queue.
    auto first = Add("a", "#1");
    auto paused = Add("b", "#2");
    auto last = Add("c", "#3");
    paused->SetState(S::Paused, {}, "paused");
    first->SetState(S::Done, {}, "done");
    Settle();
    EXPECT_EQ(exits.count(), 0) << "one request still waits";
    last->SetState(S::Fatal, {}, "gone");
    Settle();
    EXPECT_EQ(exits.count(), 1);
    EXPECT_FALSE(watch.ExitWhenFinished()) << "asked once";

    // With both flags set, finishing the Cancelled request fires the shutdown, while the exit
    // count stays at 1.
    watch.SetShutdownWhenFinished(true);
    watch.SetExitWhenFinished(true);
    auto again = Add("d", "#4");
    again->SetState(S::Cancelled, {}, "cancelled");
    Settle();
    EXPECT_EQ(shutdowns.count(), 1) << "the shutdown goes before the exit";
    EXPECT_EQ(exits.count(), 1);
}

} // namespace
} // namespace quillon::test
