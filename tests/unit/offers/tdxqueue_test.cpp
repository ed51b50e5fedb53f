/*
 * Tests TDXQueue, which collects row jobs for packs, AddItem, RefreshItem and RefreshAll, from any
 * thread. Timer1Timer drains them into a Batch that lists added, refreshed and changed packs plus
 * the RefreshAll and Resort flags. A non-empty batch is also handed to an optional sink. The queue
 * reads a shared atomic closing flag through a pointer, and while it is set it neither queues nor
 * drains. Start and Stop drive the draining from a timer on the event loop.
 */
#include "offers/tdxqueue.h"
#include "offers/txircpack.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace quillon;

namespace {

// Only PackNo is set, so the tests can tell packs apart.
std::shared_ptr<TXiRCPack> Pack(const char* packNo)
{
    auto pack = std::make_shared<TXiRCPack>();
    pack->PackNo = QString::fromLatin1(packNo);
    return pack;
}

class JobQueue : public ::testing::Test
{
protected:
    std::atomic<bool> m_closing{false};
    // Built after m_closing, because the queue keeps a pointer to the flag.
    TDXQueue m_queue{&m_closing};
};

TEST_F(JobQueue, BatchDigestsJobsInOrder)
{
    const auto a = Pack("#1");
    const auto b = Pack("#2");
    const auto c = Pack("#3");
    m_queue.AddToQueue(a, TDXQueue::AddItem);
    m_queue.AddToQueue(b, TDXQueue::RefreshItem);
    m_queue.AddToQueue(nullptr, TDXQueue::RefreshAll);
    // After a repaint-all the single repaints are covered by it.
    m_queue.AddToQueue(c, TDXQueue::RefreshItem);
    m_queue.AddToQueue(c, TDXQueue::AddItem);

    // Jobs counts all five queued jobs, including the RefreshAll. Refreshed holds only b, because
    // c's refresh came after the RefreshAll. Added keeps queue order: a, then c.
    const TDXQueue::Batch batch = m_queue.Timer1Timer();
    EXPECT_EQ(batch.Jobs, 5);
    EXPECT_EQ(batch.Added, (std::vector<std::shared_ptr<TXiRCPack>>{a, c}));
    EXPECT_EQ(batch.Refreshed, std::vector<std::shared_ptr<TXiRCPack>>{b});
    // Rows to place again when sorting: also those a repaint-all covered.
    EXPECT_EQ(batch.Changed, (std::vector<std::shared_ptr<TXiRCPack>>{b, c}));
    EXPECT_TRUE(batch.RefreshAll);
    EXPECT_TRUE(batch.Resort);
    EXPECT_EQ(m_queue.Count(), 0);
}

TEST_F(JobQueue, PackFreedBeforeTheBatchNeverGetsARow)
{
    const auto pack = Pack("#1");
    m_queue.AddToQueue(pack, TDXQueue::AddItem);
    m_queue.AddToQueue(pack, TDXQueue::RefreshItem);
    pack->Freed = true;
    // Even when nobody dropped its jobs, the batch skips it.
    TDXQueue::Batch batch = m_queue.Timer1Timer();
    EXPECT_TRUE(batch.Added.empty());
    EXPECT_TRUE(batch.Refreshed.empty());
    // Nothing was added or changed, so no resort is asked for.
    EXPECT_FALSE(batch.Resort);

    m_queue.AddToQueue(pack, TDXQueue::AddItem);
    m_queue.AddToQueue(nullptr, TDXQueue::RefreshAll);
    // DropFreedJobs removes only the freed pack's AddItem; the RefreshAll job has no pack and
    // stays.
    EXPECT_EQ(m_queue.DropFreedJobs(), 1);
    EXPECT_EQ(m_queue.Count(), 1) << "repaint-all jobs stay";
}

TEST_F(JobQueue, DropJobsOfOnePackOnly)
{
    const auto a = Pack("#1");
    const auto b = Pack("#2");
    m_queue.AddToQueue(a, TDXQueue::AddItem);
    m_queue.AddToQueue(b, TDXQueue::AddItem);
    m_queue.AddToQueue(a, TDXQueue::RefreshItem);
    // Returns how many jobs were removed: both of a's, leaving b's AddItem.
    EXPECT_EQ(m_queue.DropJobsOf(*a), 2);
    EXPECT_EQ(m_queue.Timer1Timer().Added, std::vector<std::shared_ptr<TXiRCPack>>{b});
}

TEST_F(JobQueue, RepeatedRepaintAllIsOneJob)
{
    for (int i = 0; i < 100; ++i)
        m_queue.AddToQueue(nullptr, TDXQueue::RefreshAll);
    EXPECT_EQ(m_queue.Count(), 1);
    m_queue.AddToQueue(Pack("#1"), TDXQueue::AddItem);
    m_queue.AddToQueue(nullptr, TDXQueue::RefreshAll);
    // A hundred RefreshAll jobs in a row fold into one, but a RefreshAll after another job is
    // queued again: 1 + 1 + 1 = 3.
    EXPECT_EQ(m_queue.Count(), 3);
}

TEST_F(JobQueue, NothingIsQueuedOrRunWhileClosing)
{
    m_queue.AddToQueue(Pack("#1"), TDXQueue::AddItem);
    m_closing = true;
    m_queue.AddToQueue(Pack("#2"), TDXQueue::AddItem);
    // The second job is refused while closing, and the drain below reports no jobs at all.
    EXPECT_EQ(m_queue.Count(), 1);
    EXPECT_EQ(m_queue.Timer1Timer().Jobs, 0);
}

TEST_F(JobQueue, SinkSeesNonEmptyBatchesOnly)
{
    std::vector<TDXQueue::Batch> seen;
    m_queue.SetBatchSink([&seen](const TDXQueue::Batch& batch) { seen.push_back(batch); });
    m_queue.Timer1Timer();
    // Draining an empty queue must not call the sink.
    EXPECT_TRUE(seen.empty());
    m_queue.AddToQueue(Pack("#1"), TDXQueue::AddItem);
    m_queue.Timer1Timer();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Added.size(), 1u);
}

TEST_F(JobQueue, JobsFromManyThreadsAllArrive)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 500; ++i)
                m_queue.AddToQueue(Pack("#1"), TDXQueue::RefreshItem);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(m_queue.Timer1Timer().Refreshed.size(), 2000u);
}

// Without a window nothing takes the rows; the timer still empties the queue.
TEST_F(JobQueue, TimerDrainsTheQueueWithoutASink)
{
    for (int i = 0; i < 50; ++i)
        m_queue.AddToQueue(Pack("#1"), TDXQueue::AddItem);
    // Events are pumped for up to ten seconds so the timer can fire. The timer is stopped before
    // the count is checked, so no drain runs after the loop.
    m_queue.Start(1);
    QDeadlineTimer deadline(10000);
    while (m_queue.Count() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    m_queue.Stop();
    EXPECT_EQ(m_queue.Count(), 0);
}

} // namespace
