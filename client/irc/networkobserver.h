#pragma once

#include <QString>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;
class TxIrcServer;

// What networks and channels tell the program about themselves: servers and
// channels coming and going (main thread), and changes of status or users,
// which connection threads report too. The network registry listens and
// turns them into signals for views.
class NetworkObserver
{
public:
    virtual ~NetworkObserver() = default;

    virtual void ServerAdded(TxIrcNetwork& network, TxIrcServer& server) = 0;
    virtual void ServerAboutToBeRemoved(TxIrcNetwork& network, TxIrcServer& server) = 0;
    virtual void ServerRemoved(TxIrcNetwork& network, const QString& host) = 0;
    virtual void ChannelAdded(TxIrcNetwork& network, TxIrcChannel& channel) = 0;
    virtual void ChannelAboutToBeRemoved(TxIrcNetwork& network, TxIrcChannel& channel) = 0;
    virtual void ChannelRemoved(TxIrcNetwork& network, const QString& name) = 0;
    // Any thread.
    virtual void NetworkChanged(TxIrcNetwork& network) = 0;
    virtual void ChannelChanged(TxIrcChannel& channel) = 0;
    virtual void UsersChanged(TxIrcChannel& channel) = 0;
};

} // namespace quillon
