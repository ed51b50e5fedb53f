/*
 * Jobs enter a locked linked list from any thread and leave it only through Timer1Timer, which the
 * timer calls on each interval. Timer1Timer pops jobs one at a time under the list lock, so
 * producers can keep appending between pops. The three drop methods share one in-place scan that
 * erases matching add and repaint-one jobs. The destructor stops the timer before clearing the
 * list.
 */
#include "offers/tdxqueue.h"

#include "common/trace.h"
#include "offers/txircpack.h"

namespace quillon {

TDXQueue::TDXQueue(const std::atomic<bool>* closing) : m_closing(closing)
{
    // The timer throws away the batch that Timer1Timer returns; only the sink ever sees it.
    m_timer.callOnTimeout([this] { Timer1Timer(); });
}

TDXQueue::~TDXQueue()
{
    m_timer.stop();
    m_jobs.Clear();
}

void TDXQueue::AddToQueue(std::shared_ptr<TXiRCPack> pack, JobKind kind)
{
    // Once closing is set nothing is queued; a null flag means the queue is never closing.
    if (m_closing && m_closing->load()) return;
    try {
        const auto lock = m_jobs.Lock();
        // Only the last job is compared. Example: [AddItem, RefreshAll] plus RefreshAll adds
        // nothing, but [RefreshAll, AddItem] plus RefreshAll appends.
        if (kind == RefreshAll && m_jobs.Count() > 0 && m_jobs.Last().Kind == RefreshAll) return;
        m_jobs.Add(Job{kind, std::move(pack)});
    } catch (const std::exception&) {
        Trace(QStringLiteral("[TDXQueue.AddToQueue]"));
    }
}

int TDXQueue::DropJobsWhere(const std::function<bool(const TXiRCPack&)>& test)
{
    int dropped = 0;
    const auto lock = m_jobs.Lock();
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        // RefreshAll jobs carry no pack and are never dropped, and the test is only called with a
        // pack that exists.
        if (it->Kind != RefreshAll && it->Pack && test(*it->Pack)) {
            // Remove2 gives the iterator after the erased job, so the loop does not advance here.
            it = m_jobs.Remove2(it);
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

int TDXQueue::DropJobsOf(const TXiRCPack& pack)
{
    // Matches by address, so only jobs holding this very object go, not those of another pack with
    // the same number.
    return DropJobsWhere([&pack](const TXiRCPack& queued) { return &queued == &pack; });
}

int TDXQueue::DropFreedJobs()
{
    return DropJobsWhere([](const TXiRCPack& queued) { return !queued.Alive(); });
}

int TDXQueue::Count() const
{
    return m_jobs.Count();
}

void TDXQueue::SetBatchSink(BatchSink sink)
{
    m_sink = std::move(sink);
}

void TDXQueue::Start(int intervalMs)
{
    m_timer.start(intervalMs);
}

void TDXQueue::Stop()
{
    m_timer.stop();
}

TDXQueue::Batch TDXQueue::Timer1Timer()
{
    Batch batch;
    // Counted once up front: jobs appended during the batch wait for the next one, so a steady
    // stream cannot keep one batch running.
    const int present = m_jobs.Count();
    int refreshAllSeen = 0;
    for (int i = 0; i < present; ++i) {
        if (m_closing && m_closing->load()) break;
        Job job;
        {
            const auto lock = m_jobs.Lock();
            // Drops from other threads may have emptied the list since the count was taken.
            if (m_jobs.begin() == m_jobs.end()) break;
            job = std::move(*m_jobs.begin());
            m_jobs.Remove2(m_jobs.begin());
        }
        ++batch.Jobs;
        switch (job.Kind) {
        case AddItem:
            if (job.Pack && job.Pack->Alive()) batch.Added.push_back(std::move(job.Pack));
            break;
        case RefreshItem:
            if (job.Pack && job.Pack->Alive()) {
                batch.Resort = true;
                batch.Changed.push_back(job.Pack);
                // Example: RefreshItem A, RefreshAll, RefreshItem B gives Refreshed [A] and
                // Changed [A, B]; the repaint-all already covers B's row.
                if (refreshAllSeen == 0) batch.Refreshed.push_back(std::move(job.Pack));
            }
            break;
        case RefreshAll:
            ++refreshAllSeen;
            break;
        }
    }
    batch.RefreshAll = refreshAllSeen > 0;
    // Jobs counts every job taken, so a batch whose packs had all died still reaches the sink.
    if (batch.Jobs > 0 && m_sink) {
        try {
            m_sink(batch);
        } catch (const std::exception&) {
            Trace(QStringLiteral("[TDXQueue.Timer1Timer]-1"));
        }
    }
    return batch;
}

} // namespace quillon
