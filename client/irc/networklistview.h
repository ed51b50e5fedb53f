#pragma once

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;

// What the network list commands read from the network list window: the
// icons of the tree nodes (the commands act by what the user sees) and
// whether a channel has its chat window open. The defaults derive the icons
// from the statuses the way the tree sets them, and no chat window is ever
// open; the window layer derives from this and answers from its tree.
class NetworkListView
{
public:
    virtual ~NetworkListView();

    // The node shows the network connected (partly or all joined): from
    // Connected on, until Disconnected after a login or a disconnect.
    virtual bool NetworkShowsConnected(const TxIrcNetwork& network) const;
    // The node shows the channel joined: from Joined until Left.
    virtual bool ChannelShowsJoined(const TxIrcChannel& channel) const;
    virtual bool ChatWindowOpen(const TxIrcChannel& channel) const;
};

} // namespace quillon
