/*
 * Post appends under the mutex, and only the first call since the last delivery wakes the owner
 * thread: through the eventfd, or through a queued Deliver when there is none. Deliver runs on the
 * owner thread. It clears the pending flag, then runs a counted batch, taking each call out under
 * the lock and running it outside the lock, so a call may Post again.
 */
#include "common/callmailbox.h"

#include "common/trace.h"

#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quillon {

CallMailbox::CallMailbox(QObject* parent) : QObject(parent)
{
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0) {
        Trace(QStringLiteral("[CallMailbox] -> no eventfd"));
        return;
    }
    m_notifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CallMailbox::Deliver);
}

CallMailbox::~CallMailbox()
{
    // The notifier goes before the descriptor it watches is closed.
    delete m_notifier;
    if (m_wakeFd >= 0) ::close(m_wakeFd);
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        dropped.swap(m_calls);
    }
    // Destroyed here, outside the lock: what they hold may post again.
}

void CallMailbox::Post(std::function<void()> call)
{
    if (!call) return;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.push_back(std::move(call));
    // One wake covers every call queued until Deliver clears the flag, so ten posts before a
    // delivery cost one write.
    if (m_wakePending) return;
    m_wakePending = true;
    if (m_wakeFd < 0) {
        // Without an eventfd (descriptors used up): a queued call.
        QMetaObject::invokeMethod(this, &CallMailbox::Deliver, Qt::QueuedConnection);
        return;
    }
    const quint64 one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

std::function<void()> CallMailbox::TakeFirst()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_calls.empty()) return {};
    std::function<void()> call = std::move(m_calls.front());
    m_calls.pop_front();
    return call;
}

void CallMailbox::Deliver()
{
    quint64 count = 0;
    // Reading resets the eventfd counter, so the notifier stops firing until the next write.
    while (m_wakeFd >= 0 && ::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    size_t batch = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_wakePending = false;
        batch = m_calls.size();
    }
    // Only the calls present now: later ones wake the thread again, so the
    // event loop keeps running in between.
    const QPointer<CallMailbox> self(this);
    for (size_t i = 0; i < batch; ++i) {
        std::function<void()> call = TakeFirst();
        if (!call) break;
        call();
        call = nullptr;
        // A call that destroyed the mailbox leaves self null, and no member may be touched after
        // that.
        if (!self) return;
    }
}

} // namespace quillon
