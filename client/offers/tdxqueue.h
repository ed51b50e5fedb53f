#pragma once

#include "common/tlinkedlist.h"

#include <QTimer>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace quillon {

struct TXiRCPack;

// The GUI job queue: how new and changed packs reach the packet list and
// search results windows. Any thread appends jobs (add a pack's row, repaint
// one pack's rows, repaint everything); every five seconds the main thread
// takes the jobs present then as one batch, digested into what the lists must
// do, and hands it to the batch sink (the packet list window). Without a sink
// (headless) the batch is simply dropped, so jobs never pile up. Jobs of packs
// that leave the database are dropped before they run; a batch also skips
// any pack that is no longer alive.
class TDXQueue
{
public:
    enum JobKind : quint8 { AddItem = 0, RefreshItem = 1, RefreshAll = 2 };

    struct Job
    {
        JobKind Kind = AddItem;
        // None for RefreshAll.
        std::shared_ptr<TXiRCPack> Pack;
    };

    // One batch, in the order of its jobs: rows to append, rows to repaint
    // (only those queued before the first repaint-all of the batch), whether
    // to repaint everything, and whether to sort again (a row changed).
    struct Batch
    {
        std::vector<std::shared_ptr<TXiRCPack>> Added;
        std::vector<std::shared_ptr<TXiRCPack>> Refreshed;
        // Every live pack a repaint-one job named, also after a repaint-all:
        // their rows may have to move when the list is sorted again.
        std::vector<std::shared_ptr<TXiRCPack>> Changed;
        bool RefreshAll = false;
        bool Resort = false;
        // Jobs taken, whether they led to anything or not.
        int Jobs = 0;
    };
    using BatchSink = std::function<void(const Batch&)>;

    static constexpr int DefaultIntervalMs = 5000;

    // The closing flag may be null (never closing).
    explicit TDXQueue(const std::atomic<bool>* closing);
    ~TDXQueue();
    TDXQueue(const TDXQueue&) = delete;
    TDXQueue& operator=(const TDXQueue&) = delete;

    // Any thread. Nothing once the program is closing. A repaint-all right
    // behind another one adds nothing.
    void AddToQueue(std::shared_ptr<TXiRCPack> pack, JobKind kind);

    // Drop the add and repaint-one jobs of one pack, of every pack no longer
    // alive, or of the packs the test picks; each returns how many went.
    int DropJobsOf(const TXiRCPack& pack);
    int DropFreedJobs();
    int DropJobsWhere(const std::function<bool(const TXiRCPack&)>& test);

    int Count() const;

    // Main thread. The sink sees every batch that took at least one job.
    void SetBatchSink(BatchSink sink);
    // Runs a batch every interval until Stop (main thread).
    void Start(int intervalMs = DefaultIntervalMs);
    void Stop();

    // One batch: takes the jobs present now (fewer when the program starts
    // closing meanwhile), gives the digest to the sink and returns it.
    Batch Timer1Timer();

private:
    const std::atomic<bool>* m_closing;
    TLinkedList<Job> m_jobs;
    BatchSink m_sink;
    QTimer m_timer;
};

} // namespace quillon
