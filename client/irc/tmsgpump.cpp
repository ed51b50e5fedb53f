#include "irc/tmsgpump.h"

#include "common/trace.h"

namespace quillon {

namespace {

bool IsKind(int kind)
{
    return kind > 0 && kind < NotificationRecord::KindLimit
           && !KindName(static_cast<NotificationRecord::Kind>(kind)).isEmpty();
}

} // namespace

TMsgPump::TMsgPump(const std::atomic<bool>* closing, QObject* parent) : QObject(parent), m_closing(closing) {}

TMsgPump::~TMsgPump()
{
    Shutdown();
}

void TMsgPump::Post(std::unique_ptr<NotificationRecord> record)
{
    if (!record)
        return;
    std::unique_lock<std::mutex> guard(m_mutex);
    if (m_shutDown) {
        // Too late to be handled: the record goes with its owner, outside the lock.
        guard.unlock();
        record.reset();
        return;
    }
    m_queue.push_back(std::move(record));
    WakeLocked();
}

void TMsgPump::WakeLocked()
{
    if (m_wakePending)
        return;
    m_wakePending = true;
    // A pump destroyed first drops the call with its mailbox.
    m_wake.Post([this] { Deliver(); });
}

void TMsgPump::SetHandler(NotificationRecord::Kind kind, Handler handler)
{
    if (!IsKind(kind)) {
        Trace(QStringLiteral("[TMsgPump.SetHandler] -> ") + QString::number(int(kind)));
        return;
    }
    m_handlers[size_t(kind)] = std::move(handler);
}

bool TMsgPump::HasHandler(NotificationRecord::Kind kind) const
{
    return IsKind(kind) && bool(m_handlers[size_t(kind)]);
}

int TMsgPump::Pending() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return int(m_queue.size());
}

std::unique_ptr<NotificationRecord> TMsgPump::TakeFirst()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_queue.empty())
        return nullptr;
    std::unique_ptr<NotificationRecord> record = std::move(m_queue.front());
    m_queue.pop_front();
    return record;
}

void TMsgPump::Deliver()
{
    size_t batch = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_wakePending = false;
        batch = m_queue.size();
    }
    // Only the records present now: records posted by the handlers themselves
    // wait for the next wake-up, so the event loop keeps running in between.
    // A handler that runs the event loop may deliver later records itself;
    // taking them one at a time keeps the posting order either way.
    for (size_t i = 0; i < batch; ++i) {
        std::unique_ptr<NotificationRecord> record = TakeFirst();
        if (!record)
            break;
        Dispatch(std::move(record));
    }
    // Records left over were posted after the wake-up flag was cleared, so
    // the first of them queued a new wake-up.
}

void TMsgPump::Dispatch(std::unique_ptr<NotificationRecord> record)
{
    const NotificationRecord::Kind kind = record->RecordKind;
    if (m_closing && m_closing->load(std::memory_order_relaxed))
        return;
    if (!IsKind(kind))
        return;
    // A copy: a handler may replace its own kind's handler while it runs.
    const Handler handler = m_handlers[size_t(kind)];
    if (!handler)
        return;
    try {
        handler(*record);
    } catch (...) {
        if (kind != NotificationRecord::PART)
            Trace(QStringLiteral("[TMsgPump.WndProc]-") + KindName(kind));
    }
}

void TMsgPump::Shutdown()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (m_shutDown)
            return;
        m_shutDown = true;
    }
    // Records posted from here on are freed by Post; what is queued now is
    // dispatched (and so freed) here.
    while (std::unique_ptr<NotificationRecord> record = TakeFirst())
        Dispatch(std::move(record));
}

} // namespace quillon
