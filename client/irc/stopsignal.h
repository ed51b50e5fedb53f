#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace quillon {

// A stop request that also wakes a thread waiting on it. A connection thread
// waits here for its synchronised calls into the main thread to complete;
// stopping the thread ends such a wait at once, so a main thread that stops a
// connection thread and then joins it can never wait on a thread that waits
// for the main thread. Shared (std::shared_ptr) between the thread and the
// calls it queued, which may run after the thread has gone.
class StopSignal
{
public:
    void Stop();
    bool Stopped() const;

    // Waits until done() holds or Stop was called; done() is evaluated under
    // the signal's lock. True when done() held.
    bool WaitUntil(const std::function<bool()>& done);
    // Runs change() under the signal's lock and wakes the waiters.
    void Notify(const std::function<void()>& change);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopped = false;
};

} // namespace quillon
