#pragma once

#include "common/blockingsocket.h"
#include "queue/dcctransfer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

namespace quillon {

class CallMailbox;

// Receives one file over DCC SEND: connects to the sender (directly or through
// the DCC proxy), writes what arrives to the download file, acknowledges every
// read with the file position (low 32 bits, big-endian) and, when the file is
// complete, moves it to the completed folder. Its events run on the main
// thread while the receiving thread waits for them. Created suspended; the
// object owns its thread and joins it when destroyed.
class TxDCCThread
{
public:
    // Bytes asked of the socket per read. Large reads keep the system calls per
    // megabyte low; the sender's pace is set by the acknowledgements anyway.
    static constexpr qsizetype kReadBlockBytes = 256 * 1024;
    // Zero-copy moves up to this much a step (the pipe's size where allowed).
    static constexpr qsizetype kSpliceBlockBytes = 1024 * 1024;
    // Also the step of a zero-copy receive (socket → pipe → file): bigger
    // pipes measured slower on loopback.

    TxDCCThread(DccJob job, std::shared_ptr<DccProgress> progress, DccEvents& events, QObject* mainContext);
    // Abandons (no event reaches `events` any more, even one already queued),
    // terminates and joins the thread, without running the main thread's
    // events.
    ~TxDCCThread();
    TxDCCThread(const TxDCCThread&) = delete;
    TxDCCThread& operator=(const TxDCCThread&) = delete;

    void Start();
    // From any thread: ends the transfer, a blocked connect or read at once.
    // The final event (OnDisconnected(0)) is still raised.
    void Terminate();
    // The thread's body has returned.
    bool Finished() const;

private:
    // What the thread and the calls it queued to the main thread share; the
    // calls may outlive this object.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable wake;
        bool abandoned = false;
        bool terminated = false;
    };

    // How the receive loop ended.
    struct LoopEnd
    {
        bool socketError = false;
        bool timedOut = false;
        bool writeFailed = false;
        bool rollbackFailed = false;
        bool unexpected = false;
    };

    void Execute();
    void Run();
    // The final event once the connection failed (a stop when terminated).
    void RaiseConnectFailure(int error, const QString& text);
    // Passive DCC: waits for the sender on the job's listener.
    bool AcceptSender(int& error, QString& text);
    bool ConnectSocket(const QString& host, quint16 port, int& error, QString& text);
    // Opens or creates the download file and sets the start position; -1 on failure.
    int OpenFile(qint64& position, QByteArray& rollbackTail);
    LoopEnd ReceiveLoop(int fd, qint64 position, const QByteArray& rollbackTail);
    using Clock = std::chrono::steady_clock;
    // Keeps the average since `start` within the limit (bytes per second;
    // 0: none) until the limit changes.
    void Pace(Clock::time_point start, qint64 received, qint64 limit);
    void MoveCompleted();
    // Waits up to `ms`; true when Terminate or abandonment cut the wait short.
    bool SleepInterruptibly(qint64 ms);
    bool Terminated() const;
    // Runs the handler on the main thread and waits for it (not once abandoned).
    void Raise(const std::function<void(DccEvents&)>& call);
    // The last event (OnError, OnTimeout or OnDisconnected), then DccStage Finished.
    void RaiseFinal(const std::function<void(DccEvents&)>& call);

    const DccJob m_job;
    const std::shared_ptr<DccProgress> m_progress;
    DccEvents& m_events;
    QObject* m_context;
    const std::shared_ptr<Shared> m_shared;
    // Carries the events to the context's thread; dropped (and with it what
    // is still queued) only after the thread has been joined.
    std::unique_ptr<CallMailbox> m_mailbox;
    BlockingSocket m_socket;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

} // namespace quillon
