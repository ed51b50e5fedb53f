/*
 * Runs a derived class's Execute once on a std::thread and gives it sleeps that can be
 * interrupted. RequestStop sets the stop flag under the sleep mutex and wakes the condition
 * variable, so a sleeper either sees the flag before waiting or is woken. Sleep, StopRequested and
 * Closing are where Execute can end early.
 */
#include "irc/txshortthread.h"

#include "common/pumpingwait.h"
#include "common/trace.h"

namespace quillon {

TxShortThread::TxShortThread(const std::atomic<bool>* closing, QString trace)
    : m_closing(closing), m_trace(std::move(trace))
{
}

TxShortThread::~TxShortThread()
{
    // Derived classes have joined already; this only covers a thread that
    // was never started.
    StopAndJoin();
}

void TxShortThread::Start()
{
    // A Start is ignored until the previous thread has been joined.
    if (m_thread.joinable())
        return;
    // Set before the thread exists, so ElapsedMs inside Execute never reads an unset time.
    m_started = std::chrono::steady_clock::now();
    m_thread = std::thread([this] { Run(); });
}

void TxShortThread::Run()
{
    // An exception escaping a std::thread would terminate the process; here it is traced, and
    // m_finished is still set for WaitPumping.
    try {
        Execute();
    } catch (...) {
        Trace(m_trace);
    }
    m_finished = true;
}

void TxShortThread::RequestStop()
{
    {
        std::lock_guard<std::mutex> guard(m_sleepMutex);
        m_stop = true;
    }
    m_wake.notify_all();
}

void TxShortThread::Join()
{
    // Joining a thread from itself throws, so a Join made on the thread itself does nothing.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool TxShortThread::WaitPumping(int timeoutMs)
{
    if (!m_thread.joinable())
        return true;
    const bool ended = WaitWithMessagePumping([this] { return Finished(); }, timeoutMs);
    // On timeout the thread keeps running and stays joinable.
    if (ended)
        Join();
    return ended;
}

void TxShortThread::StopAndJoin()
{
    RequestStop();
    Join();
}

bool TxShortThread::Sleep(int ms)
{
    std::unique_lock<std::mutex> lock(m_sleepMutex);
    // A negative ms waits 0. A stop requested before the call makes the predicate true at once, so
    // Sleep returns false without waiting.
    m_wake.wait_for(lock, std::chrono::milliseconds(qMax(0, ms)), [this] { return m_stop.load(); });
    return !m_stop.load();
}

qint64 TxShortThread::ElapsedMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_started)
        .count();
}

} // namespace quillon
