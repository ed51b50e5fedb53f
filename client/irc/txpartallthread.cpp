/*
 * Parts all of a network's channels on a short thread. The constructor copies the channel list,
 * with each channel's name, on the calling thread. Execute walks that copy, and PartChannel waits
 * for pending joins and sends PART through the network. A last loop then polls JoinedCount until
 * the server's confirmations bring it to zero or the bound runs out. Every wait checks both the
 * stop request and the shared closing flag.
 */
#include "irc/txpartallthread.h"

#include "common/trace.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

namespace quillon {

TxPartAllThread::TxPartAllThread(std::shared_ptr<TxIrcNetwork> network, bool setForcedPart, bool forcedPart,
                                 const std::atomic<bool>* closing)
    : TxPartAllThread(std::move(network), setForcedPart, forcedPart, closing, Timing())
{
}

TxPartAllThread::TxPartAllThread(std::shared_ptr<TxIrcNetwork> network, bool setForcedPart, bool forcedPart,
                                 const std::atomic<bool>* closing, Timing timing)
    : TxShortThread(closing, QStringLiteral("[TxPartAllThread.Execute]")), m_network(std::move(network)),
      m_setForcedPart(setForcedPart), m_forcedPart(forcedPart), m_timing(timing)
{
    // A null network leaves the list empty, and Execute returns at once, so nothing dereferences
    // it.
    if (!m_network)
        return;
    const auto items = m_network->Channels.Items();
    m_channels.reserve(size_t(items.Count()));
    for (const auto& item : items)
        m_channels.emplace_back(item.Object, item.Object->Name);
}

TxPartAllThread::~TxPartAllThread()
{
    StopAndJoin();
}

bool TxPartAllThread::PartChannel(TxIrcChannel& channel, const QString& name)
{
    // The flag is set before the status is read, so a channel that is already Leaving or Left
    // still gets it.
    if (m_setForcedPart)
        channel.ForcedPart = m_forcedPart;
    ChannelStatus status = channel.Status();
    if (status == ChannelStatus::Joining) {
        // joinWaitMs counts from the thread's start, not from this channel. With the default 10000
        // ms, a second Joining channel reached after 9 s gets only about 1 s.
        while (channel.Status() == ChannelStatus::Joining && ElapsedMs() < m_timing.joinWaitMs) {
            // False ends the whole run, so later channels are not parted.
            if (Closing() || !Sleep(m_timing.pollMs))
                return false;
        }
        status = channel.Status();
        // As with a single part: a channel that never got Joined is put on
        // the counters that its Leaving-to-Left change takes it off again.
        if (status == ChannelStatus::Joining)
            channel.CountAsJoined();
    }
    // A channel that is Leaving, Left or in any other status gets no PART.
    if (status == ChannelStatus::Joined || status == ChannelStatus::Joining) {
        channel.SetStatus(ChannelStatus::Leaving);
        m_network->Part(name);
    }
    return true;
}

void TxPartAllThread::Execute()
{
    if (!m_network)
        return;
    for (const auto& [channel, name] : m_channels) {
        if (StopRequested() || Closing())
            return;
        // An error on one channel is traced, and the loop goes on to the next channel; a stop,
        // unlike an error, ends the run.
        try {
            if (!PartChannel(*channel, name))
                return;
        } catch (...) {
            Trace(QStringLiteral("[TxPartAllThread.Execute]"));
        }
    }
    // The bound starts after the last PART: with countWaitMs 60000 and the PARTs done at 2 s,
    // polling ends by about 62 s. Closing ends it at the next check.
    const qint64 until = ElapsedMs() + m_timing.countWaitMs;
    while (m_network->JoinedCount.load() > 0 && ElapsedMs() < until && !Closing()) {
        if (!Sleep(m_timing.countPollMs))
            return;
    }
}

} // namespace quillon
