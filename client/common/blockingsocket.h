#pragma once

#include "common/guarded.h"
#include "common/tlssession.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

namespace quillon {

// A listening TCP socket for one incoming connection (passive DCC: the
// sender connects to us). Bound to the wildcard address of the family, so a
// port forwarded by a router reaches it too, on the first free port of a
// range. Owned by one thread at a time; BlockingSocket::Accept takes the one
// connection and closes it.
class ListeningSocket
{
public:
    ListeningSocket() = default;
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    // Listens on the first port of [first, last] that is free; false with
    // LastError set (EADDRINUSE when every port is taken).
    bool Listen(bool ipv6, quint16 first, quint16 last);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    quint16 Port() const { return m_port; }
    int LastError() const { return m_lastError; }

private:
    friend class BlockingSocket;
    int m_fd = -1;
    quint16 m_port = 0;
    int m_lastError = 0;
};

// A TCP client connection for threads that run a plain blocking loop (the IRC
// connection thread, the DCC receive thread): connect with a time-out, receive
// with a time-out, and send whole buffers. It sits directly on POSIX sockets
// because one thread reads while others write lines on the same connection:
// SendAll holds a lock for the whole buffer, so lines from several threads
// never interleave. Abort and Shutdown may be called from any thread and end a
// blocked Connect, Receive or SendAll at once. Errors are kept as an errno
// value; LastErrorText gives "number description" for the socket-error texts.
// Time-outs are reported with ETIMEDOUT, local aborts with ECONNABORTED.
//
// StartTls turns a connected socket into a TLS connection: from then on
// SendAll and Receive carry TLS, with every OpenSSL call serialised by the
// session and every wait on the socket still ended by Abort and Shutdown.
class BlockingSocket
{
public:
    enum class Status {
        Ok,      // data received
        Timeout, // nothing within the time-out (LastError ETIMEDOUT)
        Closed,  // the peer closed the connection, or Shutdown was called
        Error,   // see LastError
    };

    static constexpr int kDefaultSendTimeoutMs = 60000;

    BlockingSocket();
    // Wakes anything still blocked on the socket, then closes it.
    ~BlockingSocket();
    BlockingSocket(const BlockingSocket&) = delete;
    BlockingSocket& operator=(const BlockingSocket&) = delete;

    // The local port the next Connect binds to (0: any port).
    void SetLocalPort(quint16 port);
    // How long SendAll waits for room in the send buffer (-1: no limit).
    void SetSendTimeout(int timeoutMs);

    // Connects to an IPv4 or IPv6 literal (no name look-up). timeoutMs -1
    // waits as long as the system does. False on failure, with LastError set.
    bool Connect(const QString& address, quint16 port, int timeoutMs);
    // Waits up to timeoutMs for one connection on the listener, takes it as
    // this socket's connection and closes the listener at once (no second
    // connection can come in). Abort ends the wait. False on failure or time-out
    // (LastError ETIMEDOUT), the listener closed in every case.
    bool Accept(ListeningSocket& listener, int timeoutMs);
    // Sends every byte or fails; callable from any thread.
    bool SendAll(const QByteArray& bytes);
    // Receives up to `max` bytes, waiting at most timeoutMs (-1: no limit, 0:
    // only what is already there). *received is the count for Status::Ok, else 0.
    Status Receive(char* buffer, qsizetype max, int timeoutMs, qsizetype* received);
    // As Receive, but moves the bytes into the pipe's write end inside the
    // kernel (splice), never through user space. The pipe must have room for
    // `max` bytes. Error with LastError EINVAL where the kernel cannot splice
    // from this socket.
    Status SpliceTo(int pipeFd, qsizetype max, int timeoutMs, qsizetype* moved);

    // The owning thread, once connected (and through any proxy): the TLS
    // handshake with a server called `host`, within timeoutMs. Lines other
    // threads send meanwhile wait for it. False with LastError set; a TLS
    // failure is EPROTO, with OpenSSL's reason in LastErrorText. Whether the
    // certificate is good is the caller's to judge (TlsPeer).
    bool StartTls(const QString& host, int timeoutMs);
    bool IsTls() const { return m_tls != nullptr; }
    // Owning thread, after StartTls succeeded.
    TlsSession::PeerCheck TlsPeer() const;
    QString TlsDescription() const;

    // From any thread: ends the connection for good. A blocked or later
    // Connect, Receive or SendAll fails at once with ECONNABORTED; the object
    // cannot connect again.
    void Abort();
    // From any thread: shuts both directions down; the peer sees the close and a
    // blocked Receive returns Closed.
    void Shutdown();
    // Closes the socket; only the thread that owns the connection calls this.
    void Close();

    bool IsOpen() const;
    bool IsAborted() const;
    int LastError() const;
    // "111 Connection refused": the error number, a space and its description.
    QString LastErrorText() const;
    static QString ErrorText(int error);
    // The local end of the connection ("" / 0 when not connected).
    QString LocalAddress() const;
    quint16 LocalPort() const;

private:
    enum class Wait {
        Ready,
        Timeout,
        Aborted,
        Failed,
    };
    // The wait-and-retry loop of Receive and SpliceTo around one read of the
    // socket (`readOnce` returns what recv or splice would).
    template <typename ReadOnce>
    Status ReceiveWith(ReadOnce readOnce, qsizetype max, int timeoutMs, qsizetype* received);
    // The error a wait stands for: 0 when Ready, errno when it failed.
    static int ErrorOf(Wait wait);
    // Polls the socket for `events` together with the wake-up descriptor.
    Wait WaitFor(int fd, short events, int timeoutMs) const;
    void SetError(int error);
    void SetTlsError(const QString& text);
    void CloseLocked();
    // WaitFor, with LastError set when the socket did not become ready.
    bool WaitReady(int fd, short events, int timeoutMs);
    // Waits as a TLS step asks.
    bool WaitForStep(TlsSession::Step step, int timeoutMs);
    Status ReceiveTls(char* buffer, qsizetype max, int timeoutMs, qsizetype* received);
    bool SendAllTls(const QByteArray& bytes);

    std::atomic<int> m_fd{-1};
    int m_wakeFd = -1; // eventfd, signalled once by Abort
    std::atomic<bool> m_aborted{false};
    std::atomic<int> m_lastError{0};
    quint16 m_localPort = 0;
    std::atomic<int> m_sendTimeoutMs{kDefaultSendTimeoutMs};
    // m_fd changes only with both held; SendAll reads it under m_sendMutex,
    // Abort and Shutdown under m_fdMutex.
    mutable std::mutex m_fdMutex;
    std::mutex m_sendMutex;
    // Set and reset by the owning thread under m_sendMutex; SendAll reads it
    // under that lock, the owning thread anywhere.
    std::unique_ptr<TlsSession> m_tls;
    Guarded<QString> m_tlsError; // OpenSSL's reason for the last EPROTO
};

} // namespace quillon
