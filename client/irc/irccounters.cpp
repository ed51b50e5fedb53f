/*
 * Holds the panel counters as atomics that any thread may change, emits countersChanged after each
 * change, and formats the values for the panel. The status reports only forward their arguments to
 * signals.
 */
#include "irc/irccounters.h"

#include "common/irctext.h"

namespace quillon {

void IrcCounters::Add(Counter counter, int delta)
{
    // Only the count itself is guarded; receivers learn of the change from the signal and read the
    // values again.
    m_values[counter].fetch_add(delta, std::memory_order_relaxed);
    emit countersChanged();
}

QString IrcCounters::NetworksText() const
{
    // Three digits each side: one logged-in network of three gives "Networks: 001/003".
    return QStringLiteral("Networks: ") + PadNumber(Value(LoggedInNetworks), 3) + QLatin1Char('/')
           + PadNumber(Value(Networks), 3);
}

QString IrcCounters::ChannelsText() const
{
    return QStringLiteral("Channels: ") + PadNumber(Value(JoinedChannels), 4) + QLatin1Char('/')
           + PadNumber(Value(Channels), 4);
}

void IrcCounters::ReportNetworkStatus(const QString& network, const QString& statusName)
{
    emit networkStatusChanged(network, statusName);
}

void IrcCounters::ReportChannelStatus(const QString& network, const QString& channel, const QString& statusName)
{
    emit channelStatusChanged(network, channel, statusName);
}

} // namespace quillon
