/*
 * Drives the connect queue from two main-thread timers. The tick timer runs Timer1Timer, which
 * walks the queue once, rotating it as it goes: it joins the channels of logged-in networks and
 * connects disconnected ones. The log timer writes out the network logs that are due. Each Stop
 * raises a stop counter, and a running tick compares that counter with the value it started with,
 * so any stop during a tick ends it before its next network or channel. Hold wraps such a stop,
 * and the later restart, around a command.
 */
#include "irc/connectpump.h"

#include "common/trace.h"
#include "irc/joinlistbuilder.h"
#include "irc/tdxconnectqueue.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

#include <vector>

namespace quillon {

ConnectPump::ConnectPump(TDXConnectQueue& queue, const std::atomic<bool>* closing, Switch autoConnect,
                         Switch autoJoin, QObject* parent)
    : QObject(parent), m_queue(queue), m_closing(closing), m_autoConnect(std::move(autoConnect)),
      m_autoJoin(std::move(autoJoin))
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ConnectPump::Timer1Timer);
    m_logTimer.setInterval(kLogFlushCheckMs);
    connect(&m_logTimer, &QTimer::timeout, this, &ConnectPump::FlushNetworkLogs);
}

void ConnectPump::SetClock(Clock now)
{
    m_now = std::move(now);
}

void ConnectPump::SetInterval(int ms)
{
    m_timer.setInterval(ms);
}

void ConnectPump::Start()
{
    m_timer.start();
    m_logTimer.start();
}

void ConnectPump::Stop()
{
    m_timer.stop();
    m_logTimer.stop();
    // Counting stops catches a Stop followed by a Start inside one tick. The timer is active again
    // by then, but the count differs, so Interrupted still ends the tick.
    ++m_stops;
}

bool ConnectPump::StopAndWait()
{
    Stop();
    // Nothing blocks here. A tick still in progress is only told to end, through the stop count.
    return !m_running;
}

ConnectPump::Hold::Hold(ConnectPump* pump, const char* trace) : m_pump(pump)
{
    if (!m_pump) return;
    m_wasActive = m_pump->Active();
    if (!m_pump->StopAndWait())
        Trace(QString::fromLatin1(trace) + QStringLiteral(" -> the connect pump is still running"));
}

ConnectPump::Hold::~Hold()
{
    if (m_pump && m_wasActive) m_pump->Start();
}

QDateTime ConnectPump::Now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

bool ConnectPump::Interrupted(quint64 stopsAtStart) const
{
    return !m_timer.isActive() || m_stops != stopsAtStart;
}

// Example with kRetrySeconds 30: a leave at 12:00:00 is not long ago for a tick at 12:00:29, and
// it is long ago for a tick at 12:00:30.
bool ConnectPump::LongAgo(const QDateTime& when, const QDateTime& now) const
{
    // Never (an invalid time) counts as long ago.
    return !when.isValid() || when.secsTo(now) >= kRetrySeconds;
}

bool ConnectPump::JoinChannels(TxIrcNetwork& network, const QDateTime& now, quint64 stopsAtStart)
{
    // The channels are taken out of the list first, so the loop holds its own references while
    // JOINs are sent and statuses change.
    std::vector<std::shared_ptr<TxIrcChannel>> channels;
    const auto items = network.Channels.Items();
    channels.reserve(size_t(items.Count()));
    for (const auto& item : items)
        channels.push_back(item.Object);

    JoinListBuilder joins([&network](const QString& names, const QString& key) { network.Join(names, key); });
    for (const auto& channel : channels) {
        if (Interrupted(stopsAtStart) || network.TooManyChannels) {
            // Channels made Joining so far still get their JOIN.
            joins.Finish();
            return false;
        }
        // Only channels that are Left, not parted on purpose, marked auto-join and left at least
        // kRetrySeconds ago are joined.
        if (channel->Status() != ChannelStatus::Left || channel->ForcedPart || !channel->AutoJoin ||
            !LongAgo(channel->LeftAt.get(), now))
            continue;
        channel->ForcedPart = false;
        // Setting Joining before the JOIN goes out keeps the next tick from picking the same
        // channel, because only Left channels pass the test above.
        channel->SetStatus(ChannelStatus::Joining);
        joins.Add(channel->Name, channel->Key);
    }
    joins.Finish();
    return true;
}

void ConnectPump::FlushNetworkLogs()
{
    try {
        // An exception from any network ends this pass with one trace line. The networks not yet
        // flushed wait for the next second.
        for (const std::shared_ptr<TxIrcNetwork>& network : m_queue.Networks())
            network->FlushLogIfDue();
    } catch (...) {
        Trace(QStringLiteral("[ConnectPump.FlushNetworkLogs]"));
    }
}

void ConnectPump::Timer1Timer()
{
    // A stopped pump does not tick, not even when called directly.
    if ((m_closing && m_closing->load()) || m_running || !m_timer.isActive())
        return;
    const auto autoConnect = [this] { return m_autoConnect && m_autoConnect(); };
    const auto autoJoin = [this] { return m_autoJoin && m_autoJoin(); };
    if (!autoConnect() && !autoJoin())
        return;

    // m_running makes a re-entered call return at once and tells StopAndWait whether a tick is in
    // progress.
    m_running = true;
    const quint64 stopsAtStart = m_stops;
    try {
        const QDateTime now = Now();
        const int count = m_queue.Count();
        int connected = 0;
        // The count is taken at the start, so a tick visits as many networks as were queued then.
        // Example: with 20 networks all due, the tick stops after 11 connects, and the rotation
        // lets later ticks reach the rest.
        for (int visit = 0; visit < count && connected < kMaxConnectsPerTick; ++visit) {
            if (Interrupted(stopsAtStart))
                break;
            const std::shared_ptr<TxIrcNetwork> network = m_queue.GetFirstFromQueue();
            if (!network)
                break;
            // Putting the network straight back at the end rotates the queue, so the next tick
            // starts where this one left off, even after an early break.
            m_queue.AddToBack(network);

            const NetworkStatus status = network->Status();
            if (status == NetworkStatus::Loggedin) {
                // A false from JoinChannels, whether from a stop or from TooManyChannels, ends the
                // whole tick and not just this network.
                if (autoJoin() && !network->TooManyChannels && !JoinChannels(*network, now, stopsAtStart))
                    break;
            } else if (status == NetworkStatus::Disconnected) {
                // A network is connected only when it is not marked as having no valid server, was
                // not disconnected on purpose, has auto-connect on, and its last attempt is at
                // least kRetrySeconds old.
                if (autoConnect() && LongAgo(network->LastAttempt.get(), now) && !network->NoValidServer
                    && !network->ForcedDisconnect && network->AutoConnect) {
                    network->Connect();
                    ++connected;
                }
            }
        }
    } catch (...) {
        // After an exception the code still reaches the line below, which clears m_running, so
        // later ticks are not shut out.
        Trace(QStringLiteral("[Tmainform.Timer1Timer]"));
    }
    m_running = false;
}

} // namespace quillon
