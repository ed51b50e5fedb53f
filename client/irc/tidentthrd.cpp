/*
 * Serves one ident connection on its own thread: Execute reads a line, strips one CR and one LF,
 * builds the reply, passes it through the daemon's RaiseIdent and sends it. Each blocking step
 * goes through WaitFor, which polls the socket together with an eventfd that RequestStop writes;
 * RequestStop also cancels a registered PendingEvent, so a wait for the main thread ends as well.
 */
#include "irc/tidentthrd.h"

#include "common/codepage.h"
#include "common/trace.h"
#include "irc/tidentdaemon.h"

#include <QDeadlineTimer>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon {

TTCPIdentThrd::TTCPIdentThrd(TTCPIdentDaemon& daemon, int socket, QString peerAddress)
    : m_daemon(daemon), m_socket(socket), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_peerAddress(std::move(peerAddress))
{}

TTCPIdentThrd::~TTCPIdentThrd()
{
    RequestStop();
    if (m_thread.joinable()) m_thread.join();
    if (m_socket >= 0) ::close(m_socket);
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void TTCPIdentThrd::Start()
{
    // Counted before the thread exists, so the listener's limit check already sees this
    // connection.
    ++m_daemon.ActiveCount;
    m_thread = std::thread([this] {
        try {
            Execute();
        } catch (...) {
            Trace(QStringLiteral("[TTCPIdentThrd.Execute] -> ") + m_peerAddress);
        }
        // The peer sees the end at once, not when the listener frees the object.
        ::close(m_socket);
        // Marked closed so that the destructor does not close the descriptor again.
        m_socket = -1;
        --m_daemon.ActiveCount;
        // Set last, after the count drops, so that the listener reaps only a thread with nothing
        // left to do.
        m_finished = true;
    });
}

void TTCPIdentThrd::RequestStop()
{
    m_stop = true;
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }
    std::shared_ptr<PendingEvent> pending;
    {
        std::lock_guard<std::mutex> guard(m_pendingMutex);
        // Copied out under its own lock, then cancelled under the event's lock, so the two locks
        // are never held together here.
        pending = m_pending;
    }
    if (pending) {
        {
            std::lock_guard<std::mutex> guard(pending->mutex);
            pending->cancelled = true;
        }
        pending->done.notify_all();
    }
}

void TTCPIdentThrd::SetPendingEvent(std::shared_ptr<PendingEvent> pending)
{
    std::lock_guard<std::mutex> guard(m_pendingMutex);
    m_pending = std::move(pending);
    // A stop that came before the call was registered still cancels it.
    if (m_pending && m_stop.load()) {
        std::lock_guard<std::mutex> eventGuard(m_pending->mutex);
        m_pending->cancelled = true;
    }
}

void TTCPIdentThrd::Execute()
{
    QByteArray line;
    if (!ReadLine(line)) return;
    const qsizetype cr = line.indexOf('\r');
    if (cr >= 0) line.remove(cr, 1);
    const qsizetype lf = line.indexOf('\n');
    if (lf >= 0) line.remove(lf, 1);
    Query = DecodeIrcLine(line);

    // Checked before and after the event: a stop or a program close at either point sends nothing.
    if (m_daemon.Closing() || m_stop.load()) return;
    Reply =
        Query + QStringLiteral(" : USERID : ") + m_daemon.System + QStringLiteral(" : ") + m_daemon.UserName;
    if (!m_daemon.RaiseIdent(*this, m_peerAddress, Reply, Query)) return;
    if (m_daemon.Closing() || m_stop.load()) return;
    SendAll(Reply.toUtf8() + "\r\n");
}

bool TTCPIdentThrd::ReadLine(QByteArray& line)
{
    const QDeadlineTimer deadline(m_daemon.ReadTimeout());
    char buffer[256];
    while (!line.contains('\n')) {
        // Checked before each read of up to 256 bytes, so the line may pass the limit by one
        // buffer before it is refused.
        if (line.size() > kMaxLineLength) return false;
        // remainingTime shrinks with each wait; once it reaches zero WaitFor refuses and the read
        // fails.
        if (!WaitFor(POLLIN, int(deadline.remainingTime()))) return false;
        const ssize_t got = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        line.append(buffer, got);
    }
    line.truncate(line.indexOf('\n') + 1);
    return true;
}

bool TTCPIdentThrd::SendAll(const QByteArray& bytes)
{
    const QDeadlineTimer deadline(m_daemon.ReadTimeout());
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (!WaitFor(POLLOUT, int(deadline.remainingTime()))) return false;
        const ssize_t n =
            ::send(m_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

bool TTCPIdentThrd::WaitFor(short events, int timeoutMs)
{
    // A time-out of zero or less counts as expired.
    if (timeoutMs <= 0 || m_stop.load()) return false;
    pollfd fds[2] = {{m_socket, events, 0}, {m_wakeFd, POLLIN, 0}};
    int ready = 0;
    do {
        ready = ::poll(fds, m_wakeFd >= 0 ? 2 : 1, timeoutMs);
    } while (ready < 0 && errno == EINTR && !m_stop.load());
    if (ready <= 0 || m_stop.load() || (fds[1].revents & POLLIN)) return false;
    // A hang-up or an error also counts as ready, so the following recv or send reports it and the
    // caller gives up.
    return (fds[0].revents & (events | POLLHUP | POLLERR)) != 0;
}

} // namespace quillon
