#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace quillon {

class TTCPIdentDaemon;

// One ident query: reads the query line within the daemon's read time-out,
// builds the reply "<query> : USERID : <system> : <user>", lets the daemon's
// event see it and sends it with CR LF. A connection that sends no complete
// line in time, closes early or is stopped gets no answer. The object owns
// the accepted socket and its thread; destroying it stops and joins the
// thread.
class TTCPIdentThrd
{
public:
    TTCPIdentThrd(TTCPIdentDaemon& daemon, int socket, QString peerAddress);
    ~TTCPIdentThrd();
    TTCPIdentThrd(const TTCPIdentThrd&) = delete;
    TTCPIdentThrd& operator=(const TTCPIdentThrd&) = delete;

    void Start();
    // From any thread: ends a blocked read, send or wait for the event at once.
    void RequestStop();
    bool Finished() const { return m_finished.load(); }

    // The received line without its first CR and LF, and the answer; both
    // are the connection thread's until it has finished.
    QString Query;
    QString Reply;

    // What a pending OnIdent call shares with the main thread.
    struct PendingEvent
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool cancelled = false;
        QString reply;
    };
    // Registers the call that RequestStop must cancel; null clears it.
    void SetPendingEvent(std::shared_ptr<PendingEvent> pending);

    static constexpr int kMaxLineLength = 1000;

private:
    void Execute();
    bool ReadLine(QByteArray& line);
    bool SendAll(const QByteArray& bytes);
    // Polls the socket for `events` with the wake-up; false on time-out or stop.
    bool WaitFor(short events, int timeoutMs);

    TTCPIdentDaemon& m_daemon;
    int m_socket;
    int m_wakeFd = -1;
    QString m_peerAddress;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_pendingMutex;
    std::shared_ptr<PendingEvent> m_pending;
    std::thread m_thread;
};

} // namespace quillon
