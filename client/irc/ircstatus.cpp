/*
 * Maps each network and each channel status to the text of its enumerator name, with one case per
 * value.
 */
#include "irc/ircstatus.h"

namespace quillon {

QString NetworkStatusName(NetworkStatus status)
{
    switch (status) {
    case NetworkStatus::Disconnected: return QStringLiteral("Disconnected");
    case NetworkStatus::Connecting: return QStringLiteral("Connecting");
    case NetworkStatus::Loggedin: return QStringLiteral("Loggedin");
    case NetworkStatus::Connected: return QStringLiteral("Connected");
    case NetworkStatus::Disconnecting: return QStringLiteral("Disconnecting");
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum; the
    // result is then an empty string.
    return {};
}

QString ChannelStatusName(ChannelStatus status)
{
    switch (status) {
    case ChannelStatus::Joined: return QStringLiteral("Joined");
    case ChannelStatus::Left: return QStringLiteral("Left");
    case ChannelStatus::Joining: return QStringLiteral("Joining");
    case ChannelStatus::Leaving: return QStringLiteral("Leaving");
    }
    return {};
}

} // namespace quillon
