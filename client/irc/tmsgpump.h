#pragma once

#include "common/callmailbox.h"
#include "irc/notifications.h"

#include <QObject>

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace quillon {

// Carries notification records from any thread to the main thread. Post
// queues a record and, when no wake-up is outstanding, queues one call to
// the pump's own thread; that call hands the records to their kinds'
// handlers in posting order (so one thread's records arrive in the order it
// posted them) and frees each record after its handler returned or threw.
// While the program's closing flag is set, records are freed unhandled; a
// kind without a handler is freed unhandled too. Shutdown drains what is
// still queued under the same rule and from then on frees every posted
// record at once. Subsystems plug in their handlers per kind.
class TMsgPump : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(NotificationRecord&)>;

    // The closing flag may be null (never closing). The pump lives on the
    // thread that creates it: the main thread.
    explicit TMsgPump(const std::atomic<bool>* closing, QObject* parent = nullptr);
    ~TMsgPump() override;
    TMsgPump(const TMsgPump&) = delete;
    TMsgPump& operator=(const TMsgPump&) = delete;

    // Any thread; never waits for a handler. A null record is ignored.
    void Post(std::unique_ptr<NotificationRecord> record);

    // Main thread. An empty handler removes the kind's handler; a number
    // that is no kind is refused with a trace.
    void SetHandler(NotificationRecord::Kind kind, Handler handler);
    bool HasHandler(NotificationRecord::Kind kind) const;

    // Main thread. Dispatches the queued records (handlers skipped when the
    // closing flag is set) and drops every later post. Safe to call twice.
    void Shutdown();

    // Records posted and not yet taken.
    int Pending() const;

private:
    void Deliver();
    void Dispatch(std::unique_ptr<NotificationRecord> record);
    std::unique_ptr<NotificationRecord> TakeFirst();
    void WakeLocked();

    const std::atomic<bool>* m_closing;
    std::array<Handler, NotificationRecord::KindLimit> m_handlers;

    mutable std::mutex m_mutex;
    std::deque<std::unique_ptr<NotificationRecord>> m_queue;
    bool m_wakePending = false;
    bool m_shutDown = false;
    // Wakes the pump's thread; the records themselves stay in m_queue.
    CallMailbox m_wake;
};

} // namespace quillon
