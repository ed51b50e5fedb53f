/*
 * Gives the default node icons, derived from the network and channel statuses, for when no window
 * layer answers from its tree.
 */
#include "irc/networklistview.h"

#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

namespace quillon {

NetworkListView::~NetworkListView() = default;

bool NetworkListView::NetworkShowsConnected(const TxIrcNetwork& network) const
{
    switch (network.Status()) {
    case NetworkStatus::Connected:
    case NetworkStatus::Loggedin:
        return true;
    // Example: Connected, then Disconnecting still shows connected, while Connecting, then
    // Disconnecting (a failed attempt) shows disconnected.
    case NetworkStatus::Disconnecting:
        // A connect that failed before Connected never changed the icon.
        return network.PrevStatus() == NetworkStatus::Connected || network.PrevStatus() == NetworkStatus::Loggedin;
    case NetworkStatus::Disconnected:
    case NetworkStatus::Connecting:
        break;
    }
    return false;
}

bool NetworkListView::ChannelShowsJoined(const TxIrcChannel& channel) const
{
    // Leaving after Joined still shows joined; Leaving after Joining does not.
    return channel.Status() == ChannelStatus::Joined
           || (channel.Status() == ChannelStatus::Leaving && channel.PrevStatus() == ChannelStatus::Joined);
}

bool NetworkListView::ChatWindowOpen(const TxIrcChannel&) const
{
    return false;
}

} // namespace quillon
