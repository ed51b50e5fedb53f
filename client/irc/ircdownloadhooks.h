#pragma once

#include <QString>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;

// What the IRC notification handlers ask of the request queue, the XDCC list
// requests and the offers database when a network or channel goes away. The
// defaults do nothing: they stand for subsystems that are not there. The
// download and offers work derive from this and hand their object to
// IrcNotificationHandlers::SetDownloadHooks. Every call is on the main thread;
// each takes the locks of the structure it walks.
class IrcDownloadHooks
{
public:
    virtual ~IrcDownloadHooks() = default;

    // Fails every request whose bot belongs to the network, with the text
    // (under the request list's lock).
    virtual void FailRequestsOfNetwork(TxIrcNetwork&, const QString&) {}
    // XDCC list requests of the network in state 1, 5 or 7 get state 6 with
    // the text (under the XDCC list request list's lock).
    virtual void FailXdccListRequestsOfNetwork(TxIrcNetwork&, const QString&) {}
    // Marks every bot seen on the network offline.
    virtual void MarkBotsOfflineOfNetwork(TxIrcNetwork&) {}
    // Marks every bot of the channel offline.
    virtual void MarkBotsOfflineOfChannel(TxIrcChannel&) {}
    // Queues a refresh of the offers views.
    virtual void RefreshOffersViews() {}
};

} // namespace quillon
