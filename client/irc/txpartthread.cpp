/*
 * Parts one channel on a short thread and then makes sure it ends up Left. Execute reads the
 * status once: Left ends the run at once, Joined sends PART right away, and Joining is polled
 * until it changes or joinWaitMs from the start has passed. It then sleeps firstSleepMs and polls
 * until the message processing sets Left, and sets Left itself once boundMs from the start has
 * passed.
 */
#include "irc/txpartthread.h"

#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

namespace quillon {

TxPartThread::TxPartThread(TxIrcChannel& channel, const std::atomic<bool>* closing)
    : TxPartThread(channel, closing, Timing())
{
}

TxPartThread::TxPartThread(TxIrcChannel& channel, const std::atomic<bool>* closing, Timing timing)
    : TxShortThread(closing, QStringLiteral("[TxPartThread.Execute]")), m_channel(channel), m_name(channel.Name),
      m_timing(timing)
{
}

TxPartThread::~TxPartThread()
{
    StopAndJoin();
}

void TxPartThread::SendPart()
{
    // The network is read at send time. A channel without one sends nothing but still goes through
    // the wait below and may be set Left.
    if (TxIrcNetwork* network = m_channel.Network)
        network->Part(m_name);
}

void TxPartThread::Execute()
{
    const ChannelStatus status = m_channel.Status();
    if (status == ChannelStatus::Left)
        return;
    // A channel already Leaving matches neither branch: it gets no second PART, only the wait for
    // Left.
    if (status == ChannelStatus::Joined) {
        m_channel.SetStatus(ChannelStatus::Leaving);
        SendPart();
    } else if (status == ChannelStatus::Joining) {
        while (m_channel.Status() == ChannelStatus::Joining && ElapsedMs() < m_timing.joinWaitMs) {
            // A stop returns without setting Left and leaves the channel as it is.
            if (!Sleep(m_timing.pollMs))
                return;
        }
        const ChannelStatus now = m_channel.Status();
        if (now == ChannelStatus::Joined || now == ChannelStatus::Joining) {
            // Leaving then Left takes a joined channel off the counters: one
            // that never got Joined must be put on them first.
            if (now == ChannelStatus::Joining)
                m_channel.CountAsJoined();
            m_channel.SetStatus(ChannelStatus::Leaving);
            SendPart();
        }
    }

    if (!Sleep(m_timing.firstSleepMs))
        return;
    // boundMs counts from the start: with the defaults, a confirmation that never comes ends this
    // loop 60000 ms after Start, not 60000 ms after the PART.
    while (m_channel.Status() != ChannelStatus::Left && ElapsedMs() < m_timing.boundMs) {
        // Closing also returns without forcing Left; only an expired bound reaches the line below.
        if (Closing() || !Sleep(m_timing.pollMs))
            return;
    }
    if (m_channel.Status() != ChannelStatus::Left)
        m_channel.SetStatus(ChannelStatus::Left);
}

} // namespace quillon
