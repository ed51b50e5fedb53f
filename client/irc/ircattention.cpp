/*
 * Routes attention lines into the memo on the object's own thread. Raise appends at once when
 * called on that thread; otherwise it posts the append to the mailbox and, given a stop signal,
 * blocks until the posted call marks it done or the signal stops. Append stores the line and hands
 * it to attentionRaised listeners, or else to the fallback.
 */
#include "irc/ircattention.h"

#include "irc/stopsignal.h"

#include <QMetaMethod>
#include <QThread>

namespace quillon {

IrcAttention::IrcAttention(const std::atomic<bool>* closing, QObject* parent)
    : QObject(parent), m_closing(closing)
{}

IrcAttention::~IrcAttention() = default;

bool IrcAttention::Closing() const
{
    return m_closing && m_closing->load();
}

void IrcAttention::RememberClosed(const QString& channel, const QString& network)
{
    m_closed.Add(std::make_shared<TXiRCClosed>(TXiRCClosed{channel, network}));
}

bool IrcAttention::Raise(const QString& text, const std::shared_ptr<StopSignal>& stop)
{
    if (Closing()) return false;
    // thread() is the thread this object belongs to, so only calls from there append directly.
    if (QThread::currentThread() == thread()) {
        Append(text);
        return true;
    }
    if (!stop) {
        m_mailbox.Post([this, text] { Append(text); });
        return false;
    }
    // A signal that has already stopped posts nothing.
    if (stop->Stopped()) return false;
    // Written under the signal's lock by the queued call, which may run after
    // this thread gave up waiting: it holds its own references.
    auto done = std::make_shared<bool>(false);
    m_mailbox.Post([this, text, stop, done] {
        if (!Closing()) Append(text);
        // done is set inside Notify, under the signal's lock, so that WaitUntil sees the change
        // and wakes.
        stop->Notify([&] { *done = true; });
    });
    return stop->WaitUntil([&] { return *done; });
}

void IrcAttention::Append(const QString& text)
{
    m_memo.append(text);
    // Checked on each append, so a window that connects later takes over from the fallback without
    // any re-registration.
    if (isSignalConnected(QMetaMethod::fromSignal(&IrcAttention::attentionRaised)))
        emit attentionRaised(text);
    else if (m_fallback)
        m_fallback(text);
}

void IrcAttention::Clear()
{
    m_memo.clear();
    m_closed.Clear();
}

void IrcAttention::SetFallback(std::function<void(const QString&)> fallback)
{
    m_fallback = std::move(fallback);
}

} // namespace quillon
