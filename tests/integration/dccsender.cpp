/*
 * Plays the sending side of a DCC transfer on loopback for tests, on a worker thread started by
 * Serve and joined by Stop or the destructor. Listen must run before Serve unless the script gives
 * a port to connect to. Run then gets one connection, sends the script's byte range in chunks, and
 * waits according to the script. The test thread reads progress through atomics and reads
 * acknowledgements through a mutex-guarded list that ReadAcks fills as the receiver writes them.
 * Every wait runs in 50 ms poll slices, so setting m_stop ends the thread within about one slice.
 */
#include "dccsender.h"

#include <QDeadlineTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon::test {

namespace {

// Bounds the wait for the receiver to connect: when it runs out, Run ends without sending
// anything.
constexpr int kAcceptWaitMs = 30000;
// After the last byte, how long to wait for the receiver to close first when waitForPeerClose is
// set.
constexpr int kPeerCloseWaitMs = 15000;
// How long a stalled sender stays connected and silent after its last byte, unless Stop or a peer
// close comes first.
constexpr int kStallMaxMs = 60000;
// A receiver that neither reads nor closes cannot hold the thread longer.
constexpr int kSendMaxMs = 120000;
// The poll slice of every loop, which is also how quickly m_stop and the deadlines are noticed.
constexpr int kSliceMs = 50;
// At most this many bytes are asked of bytesAt per round, so a large range is never held in memory
// at once.
constexpr qint64 kChunk = 64 * 1024;

// A blocking connect to 127.0.0.1 (loopback answers at once or refuses); -1 on failure.
int ConnectTo(quint16 port)
{
    // SOCK_CLOEXEC keeps the descriptor out of any process the test starts.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

DccSender::DccSender() = default;

// Stop joins the thread before the listening descriptor is closed, so Run never polls a closed
// descriptor.
DccSender::~DccSender()
{
    Stop();
    if (m_listenFd >= 0) ::close(m_listenFd);
}

bool DccSender::Listen(bool ipv6)
{
    // A second Listen replaces the first socket, as the IPv6 tests do after Begin has already
    // listened on IPv4.
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return false;
    // The zeroed storage leaves the port at 0, so bind takes a free port chosen by the kernel, and
    // getsockname then reads back which one.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        auto& address = reinterpret_cast<sockaddr_in6&>(storage);
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        length = sizeof address;
    } else {
        auto& address = reinterpret_cast<sockaddr_in&>(storage);
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof address;
    }
    auto* address = reinterpret_cast<sockaddr*>(&storage);
    // The backlog of 4 is plenty, because Run accepts only one connection.
    if (::bind(m_listenFd, address, length) != 0 || ::listen(m_listenFd, 4) != 0 ||
        ::getsockname(m_listenFd, address, &length) != 0)
        return false;
    // Port() reads this once Listen has returned true; tests put it into their offers.
    m_port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(storage).sin6_port
                        : reinterpret_cast<sockaddr_in&>(storage).sin_port);
    return true;
}

void DccSender::Serve(Script script)
{
    // Joins any earlier run first, so only one thread ever uses the sockets and the counters.
    Stop();
    m_stop = false;
    m_finished = false;
    // The script is moved into the thread; the caller keeps no reference to it.
    m_thread = std::thread([this, script = std::move(script)] { Run(script); });
}

void DccSender::Stop()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

std::vector<quint32> DccSender::Acks() const
{
    std::lock_guard lock(m_mutex);
    return m_acks;
}

// Waits up to waitMs for input, reads whatever is there without blocking, and turns each complete
// 4 bytes into one big-endian acknowledgement. Leftover bytes stay in m_ackBuffer until the rest
// arrives. For example, 6 bytes give one acknowledgement and keep 2.
void DccSender::ReadAcks(int fd, int waitMs)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return;
    char buffer[4096];
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero means the peer closed and negative means nothing was readable; both leave the
    // acknowledgements as they were.
    if (got <= 0) return;
    std::lock_guard lock(m_mutex);
    m_ackBuffer.append(buffer, got);
    while (m_ackBuffer.size() >= 4) {
        const auto* b = reinterpret_cast<const uchar*>(m_ackBuffer.constData());
        m_acks.push_back(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]));
        m_ackBuffer.remove(0, 4);
    }
}

void DccSender::Run(Script script)
{
    // With a connectPort the receiver listens (passive DCC) and the sender connects once;
    // otherwise it accepts on its own listener below.
    int fd = script.connectPort != 0 ? ConnectTo(script.connectPort) : -1;
    QDeadlineTimer acceptDeadline(kAcceptWaitMs);
    while (script.connectPort == 0 && fd < 0 && !m_stop && !acceptDeadline.hasExpired()) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, kSliceMs) > 0) fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    // Neither a connection nor an accept came: the run ends with Accepted still false.
    if (fd < 0) {
        m_finished = true;
        return;
    }
    m_accepted = true;

    qint64 offset = script.startOffset;
    bool peerGone = false;
    QDeadlineTimer sendDeadline(kSendMaxMs);
    while (!m_stop && !peerGone && offset < script.endOffset && !sendDeadline.hasExpired()) {
        // The last chunk is cut at endOffset, so a range of 70000 bytes goes as 65536 bytes, then
        // 4464.
        const QByteArray chunk = script.bytesAt(offset, qMin(kChunk, script.endOffset - offset));
        qsizetype done = 0;
        while (!m_stop && done < chunk.size() && !sendDeadline.hasExpired()) {
            pollfd p{fd, POLLOUT, 0};
            // While the socket is not writable, acknowledgements are drained, so a receiver
            // waiting on its own writes cannot deadlock the two sides.
            if (::poll(&p, 1, kSliceMs) <= 0) {
                ReadAcks(fd, 0);
                continue;
            }
            const ssize_t wrote =
                ::send(fd, chunk.constData() + done, size_t(chunk.size() - done), MSG_NOSIGNAL);
            if (wrote < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                peerGone = true;
                break;
            }
            done += wrote;
            m_sent += wrote;
        }
        offset += done;
        ReadAcks(fd, 0);
    }

    // Silence, or waiting for the receiver to end it; the acknowledgements keep coming meanwhile.
    QDeadlineTimer waitDeadline(script.stallAfter ? kStallMaxMs
                                                  : (script.waitForPeerClose ? kPeerCloseWaitMs : 0));
    while (!m_stop && !peerGone && !waitDeadline.hasExpired()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kSliceMs) <= 0) continue;
        char buffer[4096];
        // MSG_PEEK only tests for a close and leaves the bytes in place for ReadAcks to consume.
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_PEEK | MSG_DONTWAIT);
        if (got <= 0) {
            peerGone = true;
            break;
        }
        ReadAcks(fd, 0);
    }
    ::close(fd);
    // Set on every path out of Run, so tests can wait on Finished before reading the final
    // acknowledgements.
    m_finished = true;
}

} // namespace quillon::test
