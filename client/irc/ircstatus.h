#pragma once

#include <QString>

namespace quillon {

// Connection state of a network, in the order the network list shows them.
enum class NetworkStatus : quint8 { Disconnected = 0, Connecting = 1, Loggedin = 2, Connected = 3, Disconnecting = 4 };

// State of one channel on its network.
enum class ChannelStatus : quint8 { Joined = 0, Left = 1, Joining = 2, Leaving = 3 };

QString NetworkStatusName(NetworkStatus status);
QString ChannelStatusName(ChannelStatus status);

} // namespace quillon
