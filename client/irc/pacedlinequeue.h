#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

namespace quillon {

// Lines entered together (a paste of many lines) leave at a pace a server
// accepts: the first few at once, then one every two seconds, so that the
// server does not drop the connection for flooding. Lines entered while some
// still wait queue behind them. Main thread.
class PacedLineQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int kBurst = 4;
    static constexpr int kIntervalMs = 2000;

    explicit PacedLineQueue(std::function<void(const QString&)> send, QObject* parent = nullptr);

    void Enqueue(const QStringList& lines);
    // Sends the next waiting line now (what the timer does).
    void SendNext();
    qsizetype Waiting() const { return qsizetype(m_waiting.size()); }
    // Drops what still waits (the window closes, or the user says so).
    void Clear();

signals:
    void waitingChanged(qsizetype waiting);

private:
    std::function<void(const QString&)> m_send;
    std::deque<QString> m_waiting;
    QTimer m_timer;
    // Lines sent since the queue was last empty for a whole interval.
    int m_sentInBurst = 0;
};

} // namespace quillon
