/*
 * Turns the queue's state changes into at most one deferred check per event-loop turn, which
 * clears finished requests when auto-clear is on and, once no request is running or waiting, emits
 * the exit or shutdown request that is switched on.
 */
#include "queue/queuefinishwatch.h"

#include "queue/downloadqueue.h"
#include "queue/requestlist.h"
#include "queue/txircrequest.h"

#include <QTimer>

namespace quillon {

QueueFinishWatch::QueueFinishWatch(DownloadQueue& queue, QObject* parent) : QObject(parent), m_queue(queue)
{
    connect(&queue, &DownloadQueue::requestStateChanged, this, &QueueFinishWatch::StateChanged);
}

bool QueueFinishWatch::AllFinished(const RequestList& requests)
{
    // An empty list counts as all finished.
    for (const auto& request : requests.Snapshot()) {
        const RequestState state = request->CurrentState();
        if (!IsFinishedState(state) && state != RequestState::Paused)
            return false;
    }
    return true;
}

void QueueFinishWatch::StateChanged(quint64, RequestState state, RequestState)
{
    // Only changes into a finished state count; m_checkPending folds several finishes before the
    // queued call into one check.
    if (!IsFinishedState(state) || m_checkPending)
        return;
    // After the state change has run its course (sounds, moves, back-up).
    m_checkPending = true;
    QTimer::singleShot(0, this, &QueueFinishWatch::Check);
}

void QueueFinishWatch::Check()
{
    // Cleared first, so a finish reported from here on schedules a fresh check.
    m_checkPending = false;
    if (m_autoClear)
        m_queue.Clear();
    if (!AllFinished(m_queue.Requests()))
        return;
    // Shutdown wins when both are on, and only the one emitted is switched off.
    if (m_shutdownWhenFinished) {
        m_shutdownWhenFinished = false;
        emit shutdownRequested();
    } else if (m_exitWhenFinished) {
        m_exitWhenFinished = false;
        emit exitRequested();
    }
}

} // namespace quillon
