/*
 * Sends lines through the given callback at a pace: Enqueue sends at once while the burst count is
 * below kBurst, and the timer sends one waiting line per interval. A tick that finds nothing
 * waiting stops the timer and resets the count, so a new burst is allowed only after a whole quiet
 * interval.
 */
#include "irc/pacedlinequeue.h"

namespace quillon {

PacedLineQueue::PacedLineQueue(std::function<void(const QString&)> send, QObject* parent)
    : QObject(parent), m_send(std::move(send))
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_waiting.empty()) {
            // A quiet interval: the next lines may go at once again.
            m_timer.stop();
            m_sentInBurst = 0;
            return;
        }
        SendNext();
    });
}

void PacedLineQueue::Enqueue(const QStringList& lines)
{
    for (const QString& line : lines)
        m_waiting.push_back(line);
    // Example with an empty queue and a count of 0: ten lines send four now and leave six, which
    // go one per tick over twelve seconds; the tick after that resets the count.
    while (!m_waiting.empty() && m_sentInBurst < kBurst) {
        ++m_sentInBurst;
        const QString line = m_waiting.front();
        m_waiting.pop_front();
        m_send(line);
    }
    // The timer starts even when nothing waits, so the burst count is reset only after a full
    // quiet interval.
    if (!m_timer.isActive()) m_timer.start();
    emit waitingChanged(Waiting());
}

void PacedLineQueue::SendNext()
{
    if (m_waiting.empty()) return;
    const QString line = m_waiting.front();
    m_waiting.pop_front();
    m_send(line);
    emit waitingChanged(Waiting());
}

void PacedLineQueue::Clear()
{
    m_waiting.clear();
    emit waitingChanged(0);
}

} // namespace quillon
