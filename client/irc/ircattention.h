#pragma once

#include "common/callmailbox.h"
#include "common/tlinkedlist.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace quillon {

class StopSignal;

// A channel that needs the user's attention: banned, closed, kicked from.
struct TXiRCClosed
{
    QString Channel;
    QString Network;
};

// The attention list and the attention memo. Connection threads remember
// channels as closed (the list has its own lock) and raise attention: a
// synchronised call that appends a line to the memo on the main thread while
// the connection thread waits. The memo is shown by the window that presents
// it (the hidden tab "Attention needed channels"), which listens to
// attentionRaised; while nobody listens, raised lines go to the fallback (the
// main message log). Lives on the main thread, owned by the engine, and
// outlives every connection thread.
//
// The wait of a raising thread ends early when its StopSignal is stopped, and
// nothing waits while the program is closing: the main thread stops a
// connection thread before it joins it, so the two never wait on each other.
class IrcAttention : public QObject
{
    Q_OBJECT

public:
    // The closing flag may be null (never closing).
    explicit IrcAttention(const std::atomic<bool>* closing, QObject* parent = nullptr);
    ~IrcAttention() override;

    // Any thread.
    void RememberClosed(const QString& channel, const QString& network);
    TLinkedList<std::shared_ptr<TXiRCClosed>>& ClosedList() { return m_closed; }

    // Any thread. Appends the text to the memo on the main thread and waits
    // until it is there; on the main thread itself it appends at once. True
    // when the text was appended before returning; false when the program is
    // closing or the stop signal ended the wait (the text may still arrive).
    // Without a stop signal the call does not wait at all.
    bool Raise(const QString& text, const std::shared_ptr<StopSignal>& stop);

    // Main thread.
    QStringList Memo() const { return m_memo; }
    // "Clear memo": empties the memo and the attention list.
    void Clear();
    // Where raised lines go while no window listens to attentionRaised.
    void SetFallback(std::function<void(const QString&)> fallback);

signals:
    // A line was appended: show the tab and the line.
    void attentionRaised(const QString& text);

private:
    void Append(const QString& text);
    bool Closing() const;

    const std::atomic<bool>* m_closing;
    TLinkedList<std::shared_ptr<TXiRCClosed>> m_closed;
    QStringList m_memo;
    std::function<void(const QString&)> m_fallback;
    // Carries raised lines from the connection threads to the main thread.
    CallMailbox m_mailbox;
};

} // namespace quillon
