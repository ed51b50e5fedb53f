/*
 * Runs the ident listener: Start checks the port and bind address, opens a listening socket and an
 * eventfd, and runs Execute on its own thread. Execute accepts each connection into a
 * TTCPIdentThrd and reaps finished ones; Stop wakes it through the eventfd, joins it, then stops
 * and frees every connection. Connection threads call RaiseIdent, which posts OnIdent through the
 * mailbox and blocks on a shared PendingEvent.
 */
#include "irc/tidentdaemon.h"

#include "common/callmailbox.h"
#include "common/trace.h"
#include "irc/tidentthrd.h"

#include <QObject>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon {

namespace {

constexpr int kLingerSeconds = 10;

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TTCPIdentDaemon::TTCPIdentDaemon(QObject* mainThread, const std::atomic<bool>* closing)
    : m_mainThread(mainThread), m_closing(closing)
{
    // The mailbox is moved to the main object's thread so that posted calls run there; without a
    // main object OnIdent runs on the connection thread.
    if (m_mainThread) {
        m_mailbox = std::make_unique<CallMailbox>();
        if (m_mainThread->thread() != m_mailbox->thread()) m_mailbox->moveToThread(m_mainThread->thread());
    }
}

TTCPIdentDaemon::~TTCPIdentDaemon()
{
    Stop();
}

bool TTCPIdentDaemon::Start(QString* error)
{
    // Each failure closes a socket that was already opened, so a failed Start leaves nothing
    // listening and can be retried.
    auto fail = [&](const QString& reason) {
        Trace(QStringLiteral("[TTCPIdentDaemon.Start] -> %1 %2").arg(Port, reason));
        if (error) *error = reason;
        if (m_listenFd >= 0) ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    };
    // Assigning to a joinable std::thread would terminate the program, so a second Start is
    // refused.
    if (m_listenFd >= 0 || m_thread.joinable()) return fail(QStringLiteral("already started"));

    bool ok = false;
    const uint port = Port.trimmed().toUInt(&ok);
    // toUInt accepts "0", which lets the system choose a free port; that port is read back below.
    if (!ok || port > 65535) return fail(QStringLiteral("not a port number"));
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    if (::inet_pton(AF_INET, m_bindAddress.toLatin1().constData(), &address.sin_addr) != 1)
        return fail(QStringLiteral("not an IPv4 address: ") + m_bindAddress);

    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return fail(ErrnoText(errno));
    const int on = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Accepted connections inherit it: a reply still goes out when the
    // connection is closed right after sending.
    const linger lingering = {1, kLingerSeconds};
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_LINGER, &lingering, sizeof lingering);
    if (::bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return fail(ErrnoText(errno));
    if (::listen(m_listenFd, SOMAXCONN) != 0) return fail(ErrnoText(errno));
    sockaddr_in bound = {};
    socklen_t length = sizeof bound;
    // With Port "0" this is the only way to learn the port; on failure m_boundPort keeps its old
    // value.
    if (::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&bound), &length) == 0)
        m_boundPort = ntohs(bound.sin_port);

    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) return fail(ErrnoText(errno));
    m_stop = false;
    m_thread = std::thread([this] { Execute(); });
    return true;
}

void TTCPIdentDaemon::Stop()
{
    // Set before the wake-up write, so the listener sees it once it is woken and leaves.
    m_stop = true;
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable()) m_thread.join();
    // The listener has ended: the connections are this thread's now.
    for (const auto& connection : m_connections)
        connection->RequestStop();
    m_connections.clear();
    if (m_listenFd >= 0) ::close(m_listenFd);
    m_listenFd = -1;
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    m_wakeFd = -1;
}

bool TTCPIdentDaemon::Closing() const
{
    return m_closing && m_closing->load(std::memory_order_relaxed);
}

bool TTCPIdentDaemon::RaiseIdent(TTCPIdentThrd& connection, const QString& peerAddress, QString& reply,
                                 const QString& query)
{
    // With no handler the default reply goes out unchanged.
    if (!OnIdent) return true;
    if (!m_mainThread) {
        OnIdent(peerAddress, reply, query);
        return true;
    }

    auto pending = std::make_shared<TTCPIdentThrd::PendingEvent>();
    pending->reply = reply;
    // Registered before posting so that RequestStop can cancel the wait even before the main
    // thread runs the call.
    connection.SetPendingEvent(pending);
    const IdentEvent handler = OnIdent;
    // The call holds its own shared_ptr to pending, so the event stays valid after the connection
    // has given up; a cancelled call skips the handler.
    m_mailbox->Post([pending, handler, peerAddress, query] {
        QString answer;
        {
            std::lock_guard<std::mutex> guard(pending->mutex);
            if (pending->cancelled) return;
            answer = pending->reply;
        }
        try {
            handler(peerAddress, answer, query);
        } catch (...) {
            Trace(QStringLiteral("[Tmainform.XircIdent]"));
        }
        {
            std::lock_guard<std::mutex> guard(pending->mutex);
            pending->reply = answer;
            pending->finished = true;
        }
        pending->done.notify_all();
    });

    bool answered = false;
    {
        std::unique_lock<std::mutex> lock(pending->mutex);
        pending->done.wait(lock, [&] { return pending->finished || pending->cancelled; });
        // Cancellation wins: a handler that finished after a stop still yields false, and the
        // reply keeps its old value.
        answered = pending->finished && !pending->cancelled;
        if (answered) reply = pending->reply;
    }
    connection.SetPendingEvent(nullptr);
    return answered;
}

void TTCPIdentDaemon::Execute()
{
    while (!m_stop.load()) {
        // The eventfd is polled beside the listener so that Stop can end a wait that has no
        // time-out.
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        // Any other poll error, a stop or a wake-up ends the loop; the connections are left for
        // Stop.
        if (ready < 0 || m_stop.load() || (fds[1].revents & POLLIN)) break;
        Reap();
        if (!(fds[0].revents & POLLIN)) continue;

        sockaddr_storage peer = {};
        socklen_t length = sizeof peer;
        const int socket = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (socket < 0) continue; // the peer gave up already, or no descriptors left: skip it
        // The connection threads decrement this count when they end; the new socket is closed
        // before any thread is made.
        if (ActiveCount.load() >= kMaxActive) {
            ::close(socket);
            continue;
        }
        char text[INET6_ADDRSTRLEN] = {};
        if (peer.ss_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
        else if (peer.ss_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr, text,
                        sizeof text);
        auto connection = std::make_unique<TTCPIdentThrd>(*this, socket, QString::fromLatin1(text));
        connection->Start();
        m_connections.push_back(std::move(connection));
    }
}

void TTCPIdentDaemon::Reap()
{
    m_connections.remove_if(
        [](const std::unique_ptr<TTCPIdentThrd>& connection) { return connection->Finished(); });
}

} // namespace quillon
