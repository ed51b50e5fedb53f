#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace quillon {

class ActionsBracket;
struct Settings;

// The maintenance timer (TimerH): once a minute it counts towards the next
// clean-up of empty channels ("actionenabled", every "actioninterval2"
// minutes) and the next leaving of idle channels ("actionenabled2", every
// "actioninterval4" minutes) and runs what is due. A due action that finds
// the actions held off by an editing command is tried again five ticks
// later. Ticks do not overlap: one that comes while an action runs (its
// waits keep events flowing) does nothing. Main thread.
class MaintenanceTimer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 60000;
    static constexpr int kRetryTicks = 5;

    struct Jobs
    {
        std::function<void()> cleanUp;
        std::function<void()> leaveIdle;
    };

    // Reads the settings at every tick; they outlive the timer.
    MaintenanceTimer(const Settings& settings, ActionsBracket& bracket, Jobs jobs, QObject* parent = nullptr);

    // At start-up and after the settings changed: starts the timer (both
    // counters 0) when one of the actions is on and it is off; stops it
    // when both are off.
    void ApplySettings();
    void Stop();
    bool Active() const { return m_timer.isActive(); }

    // One tick; the timer calls it, tests call it directly.
    void TimerHTimer();

    int CleanUpCounter() const { return m_cleanUpCounter; }
    int LeaveCounter() const { return m_leaveCounter; }

private:
    // Counts one tick for an action and runs it when due, or puts it off
    // five ticks while the actions are held off.
    void Count(int& counter, int interval, const std::function<void()>& job);

    const Settings& m_settings;
    ActionsBracket& m_bracket;
    Jobs m_jobs;
    QTimer m_timer;
    int m_cleanUpCounter = 0;
    int m_leaveCounter = 0;
};

} // namespace quillon
