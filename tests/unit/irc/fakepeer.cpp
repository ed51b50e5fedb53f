/*
 * Runs a one-shot TCP server on the loopback interface for tests. The constructor binds to a port
 * the kernel picks, reads that port back and starts a thread that waits for a single client. When
 * one connects, the thread wraps the accepted socket in a Connection, runs the script on it and
 * closes it. Connection's reads wait through poll against a deadline, so a silent client stalls
 * the thread only until the time-out. Join and the destructor wait for that thread, and the
 * listening socket is closed only after the join, so Serve never polls a closed descriptor.
 */
#include "fakepeer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <limits>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::test {

namespace {

// Bounds how long Serve waits for a client. If none connects in time, the script never runs and
// Join returns.
constexpr int kAcceptTimeoutMs = 10000;

// Returns true when poll reports any event on the descriptor within timeoutMs. That includes data,
// end of stream or an error condition, and each of these lets the following recv return. A
// time-out or a poll failure other than EINTR gives false. An interrupted poll is restarted with
// the full time-out again.
bool WaitReadable(int fd, int timeoutMs)
{
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        const int ready = poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

} // namespace

QByteArray FakePeer::Connection::Read(qsizetype count, int timeoutMs)
{
    QByteArray bytes;
    // A single deadline covers the whole read, not each recv. The remaining time shrinks each
    // round, and the loop stops once it reaches zero, however many bytes are still missing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_fd >= 0 && bytes.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0 || !WaitReadable(m_fd, int(left))) break;
        char buffer[65536];
        // The request is capped at what is still wanted, so Read never takes bytes beyond count
        // that a later ReadUntil or Read of the script expects to find in the socket.
        const ssize_t n =
            recv(m_fd, buffer, size_t(std::min<qsizetype>(count - bytes.size(), sizeof buffer)), 0);
        // Zero means the other end closed. A negative result, EINTR included, also ends the read
        // with whatever has arrived.
        if (n <= 0) break;
        bytes.append(buffer, n);
    }
    return bytes;
}

QByteArray FakePeer::Connection::ReadUntil(const QByteArray& terminator, int timeoutMs)
{
    QByteArray bytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.endsWith(terminator)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        // Reading one byte at a time leaves everything after the terminator in the socket for the
        // script's next read. A negative remaining time is clamped to zero, which makes Read
        // return empty at once and ends the loop.
        const QByteArray byte = Read(1, int(std::max<long long>(left, 0)));
        if (byte.isEmpty()) break;
        bytes.append(byte);
    }
    return bytes;
}

QByteArray FakePeer::Connection::ReadToEnd(int timeoutMs)
{
    // With the largest possible count, Read stops only at close, error or the deadline.
    return Read(std::numeric_limits<qsizetype>::max(), timeoutMs);
}

bool FakePeer::Connection::Write(const QByteArray& bytes)
{
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a peer that has gone return an error instead of raising
        // SIGPIPE, which would end the test process.
        const ssize_t n = send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return sent == bytes.size();
}

void FakePeer::Connection::Close()
{
    // With m_fd at -1, a second Close does nothing, a later Read returns empty and a Write of
    // non-empty bytes returns false.
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

FakePeer::FakePeer(Script script) : m_script(std::move(script))
{
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The address has port 0, so bind lets the kernel choose one and getsockname reads it back. On
    // any failure the constructor returns with m_port still 0 and no thread started.
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listenFd, 4) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    m_port = ntohs(address.sin_port);
    // The thread captures this, which is why FakePeer can be neither copied nor assigned.
    m_thread = std::thread([this] { Serve(); });
}

FakePeer::~FakePeer()
{
    Join();
    if (m_listenFd >= 0) close(m_listenFd);
}

void FakePeer::Join()
{
    if (m_thread.joinable()) m_thread.join();
}

void FakePeer::Serve()
{
    // No client within kAcceptTimeoutMs: the thread ends without running the script.
    if (!WaitReadable(m_listenFd, kAcceptTimeoutMs)) return;
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    Connection connection(fd);
    m_script(connection);
    // The connection is closed even if the script left it open, so the client then sees the end of
    // the stream.
    connection.Close();
}

} // namespace quillon::test
