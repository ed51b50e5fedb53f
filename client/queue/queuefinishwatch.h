#pragma once

#include "queue/requeststate.h"

#include <QObject>

namespace quillon {

class DownloadQueue;
class RequestList;

// The queue's check items "Auto-clear", "Exit when finished" and "Shutdown
// when finished". It watches requests end: with auto-clear on, finished
// requests (Done, Fatal, Cancelled) leave the list right after; once every
// request is over (finished, or paused by the user) it asks for the exit or
// the shutdown that is switched on, once, and switches it off again.
class QueueFinishWatch : public QObject
{
    Q_OBJECT

public:
    explicit QueueFinishWatch(DownloadQueue& queue, QObject* parent = nullptr);

    void SetAutoClear(bool on) { m_autoClear = on; }
    bool AutoClear() const { return m_autoClear; }
    void SetExitWhenFinished(bool on) { m_exitWhenFinished = on; }
    bool ExitWhenFinished() const { return m_exitWhenFinished; }
    void SetShutdownWhenFinished(bool on) { m_shutdownWhenFinished = on; }
    bool ShutdownWhenFinished() const { return m_shutdownWhenFinished; }

    // True when no request is running or waiting for its turn.
    static bool AllFinished(const RequestList& requests);

signals:
    void exitRequested();
    void shutdownRequested();

private:
    void StateChanged(quint64 id, RequestState state, RequestState previous);
    void Check();

    DownloadQueue& m_queue;
    bool m_autoClear = false;
    bool m_exitWhenFinished = false;
    bool m_shutdownWhenFinished = false;
    bool m_checkPending = false;
};

} // namespace quillon
