#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillon::test {

// The sending side of one DCC SEND, played by a test: listens on 127.0.0.1 (or ::1),
// takes one connection and sends the file's bytes from a given offset, the
// way the test wants it (all, some then close, some then silence, more than
// announced). Runs on its own thread, so the client's main thread stays free;
// every wait is bounded.
class DccSender
{
public:
    struct Script
    {
        // The bytes of the file at [offset, offset + length).
        std::function<QByteArray(qint64 offset, qint64 length)> bytesAt;
        // First offset sent (the resume position).
        qint64 startOffset = 0;
        // Offset after which sending stops.
        qint64 endOffset = 0;
        // After the last byte: keep the connection open and silent until
        // Stop (or the peer closes), rather than closing.
        bool stallAfter = false;
        // After the last byte, wait (bounded) for the peer to close first.
        bool waitForPeerClose = true;
        // Passive DCC: connect to this port of 127.0.0.1 (the receiver
        // listens) instead of taking a connection on our own port.
        quint16 connectPort = 0;
    };

    DccSender();
    ~DccSender();
    DccSender(const DccSender&) = delete;
    DccSender& operator=(const DccSender&) = delete;

    // Opens the listening socket on 127.0.0.1, or on ::1 for an offer over
    // IPv6 (closing one opened before); false when it cannot.
    bool Listen(bool ipv6 = false);
    quint16 Port() const { return m_port; }
    // Starts serving one connection on the thread.
    void Serve(Script script);
    // Ends the thread (closing both sockets) and joins it.
    void Stop();

    bool Accepted() const { return m_accepted.load(); }
    qint64 BytesSent() const { return m_sent.load(); }
    // The acknowledgements read so far (4 bytes each, big-endian).
    std::vector<quint32> Acks() const;
    // The thread's body has returned.
    bool Finished() const { return m_finished.load(); }

private:
    void Run(Script script);
    void ReadAcks(int fd, int waitMs);

    int m_listenFd = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_accepted{false};
    std::atomic<bool> m_finished{false};
    std::atomic<qint64> m_sent{0};
    mutable std::mutex m_mutex;
    std::vector<quint32> m_acks;
    QByteArray m_ackBuffer;
};

} // namespace quillon::test
