#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillon {

// Base of the short-lived part and disconnect threads: runs Execute once on
// its own thread. The object owns the thread; whoever holds the object
// either waits for it (Wait, with message pumping on the main thread) or
// keeps it until it has finished and is reaped. RequestStop cuts every sleep
// short, so an owner that goes away is never held up for long. A derived
// class calls StopAndJoin in its own destructor, before its members go.
class TxShortThread
{
public:
    virtual ~TxShortThread();
    TxShortThread(const TxShortThread&) = delete;
    TxShortThread& operator=(const TxShortThread&) = delete;

    void Start();
    // Asks Execute to end at its next check or sleep.
    void RequestStop();
    bool Finished() const { return m_finished.load(); }
    // Blocks until Execute has returned (nothing when never started).
    void Join();
    // Waits for the end keeping the main thread's events flowing; false when
    // the bound ran out first (-1: none).
    bool WaitPumping(int timeoutMs = -1);
    void StopAndJoin();

protected:
    // trace: the trace line of an error that escapes Execute.
    TxShortThread(const std::atomic<bool>* closing, QString trace);
    virtual void Execute() = 0;

    bool StopRequested() const { return m_stop.load(); }
    bool Closing() const { return m_closing && m_closing->load(); }
    // Sleeps; false when a stop was requested (at once, or during the sleep).
    bool Sleep(int ms);
    // Milliseconds since Start.
    qint64 ElapsedMs() const;

private:
    void Run();

    const std::atomic<bool>* m_closing;
    QString m_trace;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::chrono::steady_clock::time_point m_started;
    std::mutex m_sleepMutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace quillon
