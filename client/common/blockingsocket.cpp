/*
 * Runs blocking TCP calls on non-blocking POSIX descriptors. Every wait is a poll on the socket
 * together with an eventfd, so Abort from any thread wakes the wait at once. A connection comes
 * from Connect or Accept, may then be switched to TLS by StartTls, and carries SendAll and Receive
 * until the owning thread calls Close. m_fd changes only while both m_fdMutex and m_sendMutex are
 * held. SendAll and StartTls hold m_sendMutex, while Abort and Shutdown take only m_fdMutex and
 * shut the socket down without closing it. The last errno-style result is kept in m_lastError, and
 * TLS failures also keep OpenSSL's text.
 */
#include "common/blockingsocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon {

namespace {

using Clock = std::chrono::steady_clock;

std::optional<Clock::time_point> DeadlineAfter(int timeoutMs)
{
    // A negative time-out means no deadline. A time-out of 0 sets the deadline to now, so a wait
    // polls once.
    if (timeoutMs < 0) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Milliseconds left until the deadline, for poll(): -1 waits without limit.
int RemainingMs(const std::optional<Clock::time_point>& deadline)
{
    if (!deadline) return -1;
    // Rounds up, so 0.4 ms left gives 1 instead of a 0 that would make poll return before the
    // deadline. A deadline already passed gives a negative count, which the clamp turns into 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// One zeroed object serves either family and passes as sockaddr* to bind, connect and getsockname.
// The storage member makes it large enough for whatever getsockname fills in.
union SocketAddress {
    sockaddr base;
    sockaddr_in v4;
    sockaddr_in6 v6;
    sockaddr_storage storage;
};

std::optional<std::pair<SocketAddress, socklen_t>> ParseAddress(const QString& address, quint16 port)
{
    const QByteArray text = address.trimmed().toLatin1();
    SocketAddress result{};
    if (inet_pton(AF_INET, text.constData(), &result.v4.sin_addr) == 1) {
        result.v4.sin_family = AF_INET;
        result.v4.sin_port = htons(port);
        return std::pair{result, socklen_t(sizeof(sockaddr_in))};
    }
    if (inet_pton(AF_INET6, text.constData(), &result.v6.sin6_addr) == 1) {
        result.v6.sin6_family = AF_INET6;
        result.v6.sin6_port = htons(port);
        return std::pair{result, socklen_t(sizeof(sockaddr_in6))};
    }
    return std::nullopt;
}

} // namespace

ListeningSocket::~ListeningSocket()
{
    Close();
}

void ListeningSocket::Close()
{
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

bool ListeningSocket::Listen(bool ipv6, quint16 first, quint16 last)
{
    Close();
    // Set before the loop so that a range holding only taken ports, or an empty range where first
    // > last, still reports EADDRINUSE.
    m_lastError = EADDRINUSE;
    // The counter is quint32, so last = 65535 ends the loop without wrapping. The port != 0 test
    // means port 0 is never tried, because binding to 0 would give an arbitrary port.
    for (quint32 port = first; port <= last && port != 0; ++port) {
        const int fd = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            m_lastError = errno;
            return false;
        }
        SocketAddress local{};
        socklen_t length = 0;
        if (ipv6) {
            local.v6.sin6_family = AF_INET6;
            local.v6.sin6_port = htons(quint16(port));
            local.v6.sin6_addr = in6addr_any;
            length = sizeof(sockaddr_in6);
        } else {
            local.v4.sin_family = AF_INET;
            local.v4.sin_port = htons(quint16(port));
            local.v4.sin_addr.s_addr = htonl(INADDR_ANY);
            length = sizeof(sockaddr_in);
        }
        // A backlog of 1 is enough, since Accept takes a single connection.
        if (bind(fd, &local.base, length) == 0 && listen(fd, 1) == 0) {
            m_fd = fd;
            m_port = quint16(port);
            m_lastError = 0;
            return true;
        }
        const int error = errno;
        close(fd);
        // Only a taken port moves on to the next one.
        if (error != EADDRINUSE && error != EACCES) {
            m_lastError = error;
            return false;
        }
    }
    return false;
}

BlockingSocket::BlockingSocket()
{
    // If eventfd fails, m_wakeFd stays -1 and WaitFor polls the socket alone.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

BlockingSocket::~BlockingSocket()
{
    // Abort comes first so that any thread blocked in SendAll or StartTls wakes and releases
    // m_sendMutex, which Close needs.
    Abort();
    Close();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

void BlockingSocket::SetLocalPort(quint16 port)
{
    m_localPort = port;
}

void BlockingSocket::SetSendTimeout(int timeoutMs)
{
    m_sendTimeoutMs = timeoutMs;
}

void BlockingSocket::SetError(int error)
{
    m_lastError = error;
}

BlockingSocket::Wait BlockingSocket::WaitFor(int fd, short events, int timeoutMs) const
{
    const auto deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        if (m_aborted) return Wait::Aborted;
        pollfd fds[2] = {{fd, events, 0}, {m_wakeFd, POLLIN, 0}};
        // The count passed to poll excludes fds[1] when there is no eventfd.
        const int count = poll(fds, m_wakeFd >= 0 ? 2 : 1, RemainingMs(deadline));
        if (count < 0) {
            if (errno == EINTR) continue;
            return Wait::Failed;
        }
        // This is checked before the time-out, so an abort always wins. The eventfd is never read,
        // so once Abort signals it, every later wait returns Aborted at once.
        if (m_aborted || (fds[1].revents & POLLIN) != 0) return Wait::Aborted;
        if (count == 0) return Wait::Timeout;
        // Errors and hang-ups count as ready: the next call reports them.
        if (fds[0].revents != 0) return Wait::Ready;
    }
}

int BlockingSocket::ErrorOf(Wait wait)
{
    switch (wait) {
    case Wait::Ready:
        return 0;
    case Wait::Timeout:
        return ETIMEDOUT;
    case Wait::Aborted:
        return ECONNABORTED;
    case Wait::Failed:
        break;
    }
    // For Failed, errno still holds poll's error. EIO covers the case where errno is 0.
    return errno != 0 ? errno : EIO;
}

bool BlockingSocket::Connect(const QString& address, quint16 port, int timeoutMs)
{
    if (m_aborted) {
        SetError(ECONNABORTED);
        return false;
    }
    if (m_fd >= 0) {
        SetError(EISCONN);
        return false;
    }
    const auto target = ParseAddress(address, port);
    if (!target) {
        SetError(EINVAL);
        return false;
    }
    const int fd = socket(target->first.base.sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetError(errno);
        return false;
    }
    // Closes the descriptor that was just made, so every early return frees it. m_fd is left
    // untouched.
    const auto fail = [&](int error) {
        close(fd);
        SetError(error);
        return false;
    };

    if (m_localPort != 0) {
        const int on = 1;
        // Lets a fixed local port be bound again while an earlier connection on it is still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        SocketAddress local{};
        socklen_t length = 0;
        if (target->first.base.sa_family == AF_INET) {
            local.v4.sin_family = AF_INET;
            local.v4.sin_port = htons(m_localPort);
            local.v4.sin_addr.s_addr = htonl(INADDR_ANY);
            length = sizeof(sockaddr_in);
        } else {
            local.v6.sin6_family = AF_INET6;
            local.v6.sin6_port = htons(m_localPort);
            local.v6.sin6_addr = in6addr_any;
            length = sizeof(sockaddr_in6);
        }
        if (bind(fd, &local.base, length) != 0) return fail(errno);
    }

    if (connect(fd, &target->first.base, target->second) != 0) {
        // EINTR leaves a non-blocking connect running, like EINPROGRESS.
        if (errno != EINPROGRESS && errno != EINTR) return fail(errno);
        // The socket turning writable means the connect finished, but not that it succeeded.
        // SO_ERROR tells which: a refused connect, for example, yields ECONNREFUSED at the next
        // check.
        if (const int error = ErrorOf(WaitFor(fd, POLLOUT, timeoutMs))) return fail(error);
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return fail(errno);
        if (error != 0) return fail(error);
    }

    // Abort sets m_aborted before it takes m_fdMutex. So either Abort sees the new descriptor and
    // shuts it down, or this check sees the flag.
    std::scoped_lock lock(m_fdMutex, m_sendMutex);
    // An Abort that came while connecting must still win.
    if (m_aborted) return fail(ECONNABORTED);
    m_fd = fd;
    SetError(0);
    return true;
}

bool BlockingSocket::Accept(ListeningSocket& listener, int timeoutMs)
{
    const auto fail = [&](int error) {
        listener.Close();
        SetError(error);
        return false;
    };
    if (m_aborted) return fail(ECONNABORTED);
    if (m_fd >= 0) return fail(EISCONN);
    if (!listener.IsOpen()) return fail(EBADF);
    // A single deadline spans the whole loop, so a connection that vanished before accept4 does
    // not restart the full time-out.
    const auto deadline = DeadlineAfter(timeoutMs);
    int fd = -1;
    while (fd < 0) {
        if (const int error = ErrorOf(WaitFor(listener.m_fd, POLLIN, RemainingMs(deadline)))) return fail(error);
        fd = accept4(listener.m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // A connection that went away before it was taken: keep waiting.
        if (fd < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
            return fail(errno);
    }
    // One connection per offer: nobody else gets in after the first.
    listener.Close();
    std::scoped_lock lock(m_fdMutex, m_sendMutex);
    if (m_aborted) {
        close(fd);
        SetError(ECONNABORTED);
        return false;
    }
    m_fd = fd;
    SetError(0);
    return true;
}

bool BlockingSocket::SendAll(const QByteArray& bytes)
{
    // The lock is held for the whole buffer. It also makes a send wait out a running StartTls.
    std::lock_guard lock(m_sendMutex);
    if (m_aborted) {
        SetError(ECONNABORTED);
        return false;
    }
    const int fd = m_fd;
    if (fd < 0) {
        SetError(ENOTCONN);
        return false;
    }
    if (m_tls) return SendAllTls(bytes);
    // The deadline covers the whole buffer, not each send. With the 60000 ms default, a buffer
    // that drains slowly still fails 60 s after the first send.
    const auto deadline = DeadlineAfter(m_sendTimeoutMs);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // MSG_NOSIGNAL makes a peer that has closed give EPIPE here, instead of a SIGPIPE that
        // would end the process.
        const ssize_t sent = send(fd, data, size_t(left), MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            left -= sent;
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            SetError(errno);
            return false;
        }
        // Reached on a zero return or EAGAIN, meaning the send buffer is full. WaitReady has
        // already set LastError when it gives up.
        if (!WaitReady(fd, POLLOUT, RemainingMs(deadline))) return false;
    }
    return true;
}

BlockingSocket::Status BlockingSocket::Receive(char* buffer, qsizetype max, int timeoutMs,
                                               qsizetype* received)
{
    // With no descriptor, even a TLS socket goes to ReceiveWith, which reports ENOTCONN, or
    // ECONNABORTED after an abort.
    if (m_tls && m_fd >= 0) {
        *received = 0;
        return ReceiveTls(buffer, max, timeoutMs, received);
    }
    // A negative max is read as 0.
    return ReceiveWith([&](int fd) { return recv(fd, buffer, size_t(std::max<qsizetype>(max, 0)), 0); }, max,
                       timeoutMs, received);
}

BlockingSocket::Status BlockingSocket::SpliceTo(int pipeFd, qsizetype max, int timeoutMs, qsizetype* moved)
{
    return ReceiveWith(
        [&](int fd) {
            return splice(fd, nullptr, pipeFd, nullptr, size_t(std::max<qsizetype>(max, 0)),
                          SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        },
        max, timeoutMs, moved);
}

template <typename ReadOnce>
BlockingSocket::Status BlockingSocket::ReceiveWith(ReadOnce readOnce, qsizetype max, int timeoutMs,
                                                   qsizetype* received)
{
    *received = 0;
    const int fd = m_fd;
    // When the socket was aborted and closed, control enters the loop so the caller gets
    // ECONNABORTED instead of ENOTCONN.
    if (fd < 0 && !m_aborted) {
        SetError(ENOTCONN);
        return Status::Error;
    }
    const auto deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        if (m_aborted) {
            SetError(ECONNABORTED);
            return Status::Error;
        }
        const ssize_t count = readOnce(fd);
        if (count > 0) {
            *received = count;
            return Status::Ok;
        }
        if (count == 0) {
            // Abort shuts the socket down too; that is not the peer's close.
            if (m_aborted) continue;
            // recv and splice asked for 0 bytes return 0 even on an open connection. With max 0
            // that is Ok with nothing received, not a close.
            return max > 0 ? Status::Closed : Status::Ok;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            SetError(errno);
            return Status::Error;
        }
        switch (WaitFor(fd, POLLIN, RemainingMs(deadline))) {
        case Wait::Ready:
        case Wait::Aborted:
            break; // the loop reports either
        case Wait::Timeout:
            SetError(ETIMEDOUT);
            return Status::Timeout;
        case Wait::Failed:
            SetError(errno);
            return Status::Error;
        }
    }
}

bool BlockingSocket::WaitForStep(TlsSession::Step step, int timeoutMs)
{
    // WantWrite waits for the socket to become writable; any other step waits for it to become
    // readable.
    return WaitReady(m_fd, step == TlsSession::Step::WantWrite ? POLLOUT : POLLIN, timeoutMs);
}

bool BlockingSocket::WaitReady(int fd, short events, int timeoutMs)
{
    if (const int error = ErrorOf(WaitFor(fd, events, timeoutMs))) {
        SetError(error);
        return false;
    }
    return true;
}

bool BlockingSocket::StartTls(const QString& host, int timeoutMs)
{
    // Held for the whole handshake: a line sent now would go out in clear
    // in the middle of it. Abort still ends the wait at once.
    std::lock_guard lock(m_sendMutex);
    if (m_aborted) {
        SetError(ECONNABORTED);
        return false;
    }
    if (m_fd < 0 || m_tls) {
        SetError(m_fd < 0 ? ENOTCONN : EISCONN);
        return false;
    }
    QString error;
    std::unique_ptr<TlsSession> session = TlsSession::Create(m_fd, host, &error);
    if (!session) {
        SetTlsError(error);
        return false;
    }
    // One deadline covers every read and write round of the handshake.
    const auto deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        if (m_aborted) {
            SetError(ECONNABORTED);
            return false;
        }
        const TlsSession::Step step = session->Handshake();
        switch (step) {
        case TlsSession::Step::Done:
            // m_tls is set only on Done, and under m_sendMutex, so SendAll never sees a session
            // that is still mid-handshake.
            m_tls = std::move(session);
            SetError(0);
            return true;
        case TlsSession::Step::Closed:
            SetTlsError(QStringLiteral("the server closed the connection during the TLS handshake"));
            return false;
        case TlsSession::Step::Failed:
            SetTlsError(session->ErrorText());
            return false;
        case TlsSession::Step::WantRead:
        case TlsSession::Step::WantWrite:
            if (!WaitForStep(step, RemainingMs(deadline))) return false;
            break;
        }
    }
}

TlsSession::PeerCheck BlockingSocket::TlsPeer() const
{
    // Without TLS, a default-built PeerCheck is returned.
    return m_tls ? m_tls->CheckPeer() : TlsSession::PeerCheck{};
}

QString BlockingSocket::TlsDescription() const
{
    return m_tls ? m_tls->Description() : QString();
}

void BlockingSocket::SetTlsError(const QString& text)
{
    // The reason is stored before the error number, so a reader that sees EPROTO already finds the
    // reason.
    m_tlsError.set(text);
    SetError(EPROTO);
}

BlockingSocket::Status BlockingSocket::ReceiveTls(char* buffer, qsizetype max, int timeoutMs, qsizetype* received)
{
    // With no room in the buffer, Ok with 0 is returned before any TLS read.
    if (max <= 0) return Status::Ok;
    const auto deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        if (m_aborted) {
            SetError(ECONNABORTED);
            return Status::Error;
        }
        // A TLS read can ask to write as well as to read, so the wait follows the step it returns.
        const TlsSession::Step step = m_tls->Read(buffer, max, received);
        switch (step) {
        case TlsSession::Step::Done:
            return Status::Ok;
        case TlsSession::Step::Closed:
            // Abort shuts the socket down too; that is not the peer's close.
            if (m_aborted) continue;
            return Status::Closed;
        case TlsSession::Step::Failed:
            if (m_aborted) continue;
            SetTlsError(m_tls->ErrorText());
            return Status::Error;
        case TlsSession::Step::WantRead:
        case TlsSession::Step::WantWrite:
            if (WaitForStep(step, RemainingMs(deadline))) break;
            // An abort during the wait sets ECONNABORTED. Looping back lets the check at the top
            // return Error with it.
            if (LastError() == ECONNABORTED) continue; // the loop reports it
            return LastError() == ETIMEDOUT ? Status::Timeout : Status::Error;
        }
    }
}

bool BlockingSocket::SendAllTls(const QByteArray& bytes)
{
    const auto deadline = DeadlineAfter(m_sendTimeoutMs);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        if (m_aborted) {
            SetError(ECONNABORTED);
            return false;
        }
        qsizetype written = 0;
        const TlsSession::Step step = m_tls->Write(data, left, &written);
        switch (step) {
        case TlsSession::Step::Done:
            // Write can take part of the buffer; the loop advances by what was written and tries
            // again with the rest.
            data += written;
            left -= written;
            break;
        case TlsSession::Step::Closed:
            // A peer that closed during a write gives EPIPE, as a plain send would.
            SetError(EPIPE);
            return false;
        case TlsSession::Step::Failed:
            SetTlsError(m_tls->ErrorText());
            return false;
        case TlsSession::Step::WantRead:
        case TlsSession::Step::WantWrite:
            if (!WaitForStep(step, RemainingMs(deadline))) return false;
            break;
        }
    }
    return true;
}

void BlockingSocket::Abort()
{
    // The flag is set before anything wakes, so each woken wait sees it and returns Aborted.
    m_aborted = true;
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        // Only fails when the counter would overflow; the socket is woken anyway.
        [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
    }
    std::lock_guard lock(m_fdMutex);
    // Shuts the socket down rather than closing it, so the descriptor number stays valid for
    // threads still blocked on it. Closing is left to Close.
    if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
}

void BlockingSocket::Shutdown()
{
    std::lock_guard lock(m_fdMutex);
    if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
}

void BlockingSocket::Close()
{
    std::scoped_lock lock(m_fdMutex, m_sendMutex);
    CloseLocked();
}

void BlockingSocket::CloseLocked()
{
    if (m_tls) {
        // A polite end when the socket is still good; never a wait.
        if (!m_aborted) m_tls->Close();
        m_tls.reset();
    }
    // exchange reads and clears m_fd in one step, so the descriptor is closed only once.
    const int fd = m_fd.exchange(-1);
    if (fd >= 0) close(fd);
}

bool BlockingSocket::IsOpen() const
{
    return m_fd >= 0;
}

bool BlockingSocket::IsAborted() const
{
    return m_aborted;
}

int BlockingSocket::LastError() const
{
    return m_lastError;
}

QString BlockingSocket::LastErrorText() const
{
    const int error = m_lastError;
    // Only EPROTO carries a TLS reason.
    if (error == EPROTO) {
        const QString reason = m_tlsError.get();
        if (!reason.isEmpty()) return ErrorText(error) + QStringLiteral(" (TLS: ") + reason + QLatin1Char(')');
    }
    return ErrorText(error);
}

QString BlockingSocket::ErrorText(int error)
{
    char text[256] = {};
    // The GNU strerror_r may return a static text instead of filling the buffer.
    const char* description = strerror_r(error, text, sizeof text);
    return QString::number(error) + QLatin1Char(' ') + QString::fromLocal8Bit(description);
}

QString BlockingSocket::LocalAddress() const
{
    std::lock_guard lock(m_fdMutex);
    SocketAddress local{};
    socklen_t length = sizeof local;
    if (m_fd < 0 || getsockname(m_fd, &local.base, &length) != 0) return {};
    // INET6_ADDRSTRLEN is large enough for an IPv4 text as well.
    char text[INET6_ADDRSTRLEN] = {};
    const void* address =
        local.base.sa_family == AF_INET6 ? static_cast<const void*>(&local.v6.sin6_addr) : &local.v4.sin_addr;
    if (inet_ntop(local.base.sa_family, address, text, sizeof text) == nullptr) return {};
    return QString::fromLatin1(text);
}

quint16 BlockingSocket::LocalPort() const
{
    std::lock_guard lock(m_fdMutex);
    SocketAddress local{};
    socklen_t length = sizeof local;
    if (m_fd < 0 || getsockname(m_fd, &local.base, &length) != 0) return 0;
    // The port sits at a different offset in each family's structure, so the family decides which
    // member is read.
    return ntohs(local.base.sa_family == AF_INET6 ? local.v6.sin6_port : local.v4.sin_port);
}

} // namespace quillon
