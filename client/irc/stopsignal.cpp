/*
 * A stop flag and a condition variable: Stop and Notify change state under the lock, then wake all
 * waiters.
 */
#include "irc/stopsignal.h"

namespace quillon {

void StopSignal::Stop()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_stopped = true;
    }
    m_wake.notify_all();
}

bool StopSignal::Stopped() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_stopped;
}

bool StopSignal::WaitUntil(const std::function<bool()>& done)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [&] { return m_stopped || done(); });
    // Rechecked so that a wait ended by Stop still reports whether done() held.
    return done();
}

void StopSignal::Notify(const std::function<void()>& change)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        change();
    }
    m_wake.notify_all();
}

} // namespace quillon
