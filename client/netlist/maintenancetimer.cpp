/*
 * Drives the two maintenance jobs from one QTimer. Each tick marks itself as the running action on
 * ActionsBracket, so a tick that arrives during an action's event-pumping wait is dropped without
 * counting. For each enabled action it advances a counter and runs the job when the counter
 * reaches its interval in minutes. The settings are read again on every tick.
 */
#include "netlist/maintenancetimer.h"

#include "common/trace.h"
#include "core/settings.h"
#include "netlist/actionsbracket.h"

namespace quillon {

MaintenanceTimer::MaintenanceTimer(const Settings& settings, ActionsBracket& bracket, Jobs jobs, QObject* parent)
    : QObject(parent), m_settings(settings), m_bracket(bracket), m_jobs(std::move(jobs))
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &MaintenanceTimer::TimerHTimer);
}

void MaintenanceTimer::ApplySettings()
{
    const bool wanted = m_settings.actionenabled || m_settings.actionenabled2;
    if (wanted && !m_timer.isActive()) {
        // Counters restart only when the timer was off; a settings change while it runs keeps the
        // progress made so far.
        m_cleanUpCounter = 0;
        m_leaveCounter = 0;
        m_timer.start();
    } else if (!wanted) {
        m_timer.stop();
    }
}

void MaintenanceTimer::Stop()
{
    m_timer.stop();
}

void MaintenanceTimer::Count(int& counter, int interval, const std::function<void()>& job)
{
    ++counter;
    if (counter < interval) return;
    if (!m_bracket.ActionsAllowed()) {
        // Example: interval 10 and held at tick 10 sets the counter to 5, so ticks 11 to 15 bring
        // it back to 10 and the job is tried again.
        counter -= kRetryTicks;
        return;
    }
    counter = 0;
    try {
        // A job that throws is traced and does not reach the event loop; its counter is already
        // zero, so it waits a full interval.
        if (job) job();
    } catch (...) {
        Trace(QStringLiteral("[TimerHTimer]"));
    }
}

void MaintenanceTimer::TimerHTimer()
{
    // A dropped tick advances neither counter.
    if (!m_bracket.BeginAction()) return;
    if (m_settings.actionenabled) Count(m_cleanUpCounter, m_settings.actioninterval[1], m_jobs.cleanUp);
    if (m_settings.actionenabled2) Count(m_leaveCounter, m_settings.actioninterval[3], m_jobs.leaveIdle);
    m_bracket.EndAction();
}

} // namespace quillon
