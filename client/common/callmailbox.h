#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;

namespace quillon {

// Hands functions from any thread to the thread the mailbox lives on (the
// main thread, which must create it), which runs them in posting order. The
// functions travel through a queue under a std::mutex, and the receiving
// thread is woken through an eventfd it watches: nothing crosses threads
// inside Qt (posted events and queued calls hand their contents over under
// locks that ThreadSanitizer cannot see). Functions still queued when the
// mailbox goes are destroyed unrun. A function may destroy the mailbox that
// runs it; the rest then go with it. Owners stop the posting threads before
// the mailbox goes.
class CallMailbox : public QObject
{
    Q_OBJECT

public:
    explicit CallMailbox(QObject* parent = nullptr);
    ~CallMailbox() override;
    CallMailbox(const CallMailbox&) = delete;
    CallMailbox& operator=(const CallMailbox&) = delete;

    // Any thread; never runs the function itself.
    void Post(std::function<void()> call);

private:
    void Deliver();
    std::function<void()> TakeFirst();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
    bool m_wakePending = false;
    int m_wakeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quillon
