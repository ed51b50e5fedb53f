#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>

namespace quillon {

class TDXConnectQueue;
class TxIrcNetwork;

// The connect pump: every 10 seconds on the main thread it walks the connect
// queue (rotating it), rejoins the auto-join channels of logged-in networks
// with as few JOIN lines as possible, and connects disconnected auto-connect
// networks, at most 11 a tick and none sooner than 30 seconds after its last
// attempt. It does nothing while the program closes or both switches
// (autoconnect, autojoin) are off. Commands that must not run beside it stop
// its timer (a tick in progress then ends before its next network) and wait
// until Running is false; they start it again when done.
//
// Apart from the ticks, and whatever the switches say, it writes out every
// queued network's log once a second when the log's interval has passed
// (the logs are otherwise written only when enough lines have come or the
// log closes).
//
// Channels are visited in the order of the network's hashed channel list;
// the window's tree may sort them differently, which changes only the order
// of names within the JOIN lines.
class ConnectPump : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    using Switch = std::function<bool()>;

    static constexpr int kIntervalMs = 10000;
    static constexpr int kMaxConnectsPerTick = 11;
    // How long after a connect attempt, or after leaving a channel, before
    // the pump tries again.
    static constexpr int kRetrySeconds = 30;
    // How often the network logs are checked for a due write.
    static constexpr int kLogFlushCheckMs = 1000;

    ConnectPump(TDXConnectQueue& queue, const std::atomic<bool>* closing, Switch autoConnect, Switch autoJoin,
                QObject* parent = nullptr);

    // An empty clock means the system clock.
    void SetClock(Clock now);
    void SetInterval(int ms);

    void Start();
    void Stop();
    bool Active() const { return m_timer.isActive(); }
    // The pump-running flag: set while a tick runs.
    bool Running() const { return m_running; }
    // Stops the timer; true when no tick runs. A tick runs no event loop of
    // its own (a question about a network is asked after it), so a command
    // reached from the event loop never finds one running; if it did, the
    // tick ends before its next network, and nothing waits for it here.
    bool StopAndWait();

    // Holds the pump off while it lives, for a command that must not run
    // beside a tick: stops the timer (StopAndWait) and, at its end, starts it
    // again only when it ran before, so holds nest and a pump that someone
    // else stopped stays stopped. A null pump holds nothing.
    class Hold
    {
    public:
        explicit Hold(ConnectPump* pump, const char* trace = "[ConnectPump.Hold]");
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        ConnectPump* m_pump;
        bool m_wasActive = false;
    };

    // One tick (the timer's job); nothing while the timer is stopped.
    void Timer1Timer();
    // Writes out the logs of the queued networks whose interval has passed.
    void FlushNetworkLogs();

private:
    // The timer was stopped since the tick began: leave the tick.
    bool Interrupted(quint64 stopsAtStart) const;
    // False when the tick must end.
    bool JoinChannels(TxIrcNetwork& network, const QDateTime& now, quint64 stopsAtStart);
    bool LongAgo(const QDateTime& when, const QDateTime& now) const;
    QDateTime Now() const;

    TDXConnectQueue& m_queue;
    const std::atomic<bool>* m_closing;
    Switch m_autoConnect;
    Switch m_autoJoin;
    Clock m_now;
    QTimer m_timer;
    QTimer m_logTimer;
    bool m_running = false;
    quint64 m_stops = 0;
};

} // namespace quillon
