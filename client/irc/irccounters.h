#pragma once

#include <QObject>
#include <QString>

#include <atomic>

namespace quillon {

// The four counters of the network list panel (logged-in networks, networks,
// joined channels, channels) and the status changes the network tree shows.
// Networks and channels change them from any thread; the signals reach
// receivers on the main thread as queued calls.
class IrcCounters : public QObject
{
    Q_OBJECT

public:
    enum Counter { LoggedInNetworks, Networks, JoinedChannels, Channels, CounterCount };

    int Value(Counter counter) const { return m_values[counter].load(std::memory_order_relaxed); }
    void Add(Counter counter, int delta);

    // "Networks: 001/003" and "Channels: 0002/0010", padded as the panel shows them.
    QString NetworksText() const;
    QString ChannelsText() const;

    // Called by networks and channels when their status changes.
    void ReportNetworkStatus(const QString& network, const QString& statusName);
    void ReportChannelStatus(const QString& network, const QString& channel, const QString& statusName);

signals:
    void countersChanged();
    void networkStatusChanged(const QString& network, const QString& statusName);
    void channelStatusChanged(const QString& network, const QString& channel, const QString& statusName);

private:
    std::atomic<int> m_values[CounterCount] = {};
};

} // namespace quillon
