#pragma once

#include <QSet>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;

// Networks and channels picked out together, for passes that take away
// everything lying on them (a removal of many channels or networks walks the
// requests, bots and packs once for all of them, not once for each). Plain
// addresses: the caller keeps the objects alive while a pass runs.
struct NetworkSelection
{
    QSet<const TxIrcNetwork*> Networks;
    QSet<const TxIrcChannel*> Channels;

    bool IsEmpty() const { return Networks.isEmpty() && Channels.isEmpty(); }
    // Something of this network and channel (either may be null) is picked.
    bool Holds(const TxIrcNetwork* network, const TxIrcChannel* channel) const
    {
        return (network && Networks.contains(network)) || (channel && Channels.contains(channel));
    }
};

} // namespace quillon
