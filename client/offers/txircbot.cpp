/*
 * Presence is the atomic Online flag and LastSeen stamp that MarkSeen sets; the status of the
 * channel, reached through the weak channel reference, splits bots that are not online into
 * offline and disconnected.
 */
#include "offers/txircbot.h"

#include "irc/txircchannel.h"

namespace quillon {

TXiRCBot::TXiRCBot(const QString& nick, std::weak_ptr<TxIrcNetwork> network,
                   std::weak_ptr<TxIrcChannel> channel)
    : Nick(nick), Network(std::move(network)), Channel(std::move(channel))
{}

QDateTime TXiRCBot::LastSeenTime() const
{
    const qint64 ms = LastSeen.load();
    // Zero means never seen and gives an invalid QDateTime.
    return ms == 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

void TXiRCBot::MarkSeen(qint64 nowMs)
{
    LastSeen = nowMs;
    Online = true;
}

bool TXiRCBot::ChannelJoined() const
{
    const auto channel = Channel.lock();
    return channel && channel->Status() == ChannelStatus::Joined;
}

bool TXiRCBot::Offline() const
{
    return !Online && ChannelJoined();
}

bool TXiRCBot::Disconnected() const
{
    return !Online && !ChannelJoined();
}

} // namespace quillon
