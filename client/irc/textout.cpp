/*
 * Turns a route posted by a connection thread into a display, falling back from chat window to
 * Messages window to main log as the flags allow. Resolve locks the route's weak network and
 * channel, builds a temporary TextOut for that network and picks a method by the route's choice;
 * each For method asks IrcWindows which windows are open or active.
 */
#include "irc/textout.h"

#include "irc/ircwindows.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

namespace quillon {

TextOut::TextOut(TxIrcNetwork& network, const IrcWindows& windows) : m_network(network), m_windows(windows) {}

std::optional<MessageDisplay> TextOut::Resolve(const DisplayRoute& route, const IrcWindows& windows)
{
    // A fixed route needs no network.
    if (route.RouteChoice == DisplayRoute::Choice::Fixed) return route.Fixed;
    const auto network = route.Network.lock();
    // A network that has gone still yields its Messages display, built from the expired reference,
    // rather than nothing.
    if (!network) return MessageDisplay::NetworkMessages(route.Network);
    const TextOut out(*network, windows);
    switch (route.RouteChoice) {
    case DisplayRoute::Choice::Channel: {
        const auto channel = route.Channel.lock();
        if (!channel) return MessageDisplay::ChannelChat(route.Network, route.Channel);
        return out.ForChannel(channel, route.UseMainLog, route.UseNetworkWindow);
    }
    case DisplayRoute::Choice::Network:
        return out.ForNetwork(route.UseMainLog);
    case DisplayRoute::Choice::Active:
        return out.ForNone(route.UseMainLog, route.UseNetworkWindow);
    case DisplayRoute::Choice::Fixed:
        break;
    }
    // Reached only for Fixed, which already returned at the top; it keeps every path returning a
    // value.
    return route.Fixed;
}

std::optional<MessageDisplay> TextOut::MessagesOrMainLog(bool useMainLog) const
{
    if (m_windows.MessagesWindowOpen(m_network))
        return MessageDisplay::NetworkMessages(m_network.weak_from_this());
    if (useMainLog) return MessageDisplay::MainLog(m_network.weak_from_this());
    return std::nullopt;
}

std::optional<MessageDisplay> TextOut::ForChannel(const std::shared_ptr<TxIrcChannel>& channel,
                                                  bool useMainLog, bool useNetworkWindow) const
{
    if (!channel) return std::nullopt;
    if (m_windows.ChatWindowOpen(*channel))
        return MessageDisplay::ChannelChat(m_network.weak_from_this(), channel);
    // Example: with the chat closed, useNetworkWindow false and useMainLog true, an open Messages
    // window is skipped and the line goes to the main log.
    if (useNetworkWindow && m_windows.MessagesWindowOpen(m_network))
        return MessageDisplay::NetworkMessages(m_network.weak_from_this());
    if (useMainLog) return MessageDisplay::MainLog(m_network.weak_from_this());
    return std::nullopt;
}

std::optional<MessageDisplay> TextOut::ForNetwork(bool useMainLog) const
{
    return MessagesOrMainLog(useMainLog);
}

std::optional<MessageDisplay> TextOut::ForNone(bool useMainLog, bool useNetworkWindow) const
{
    const ActiveIrcWindow active = m_windows.ActiveWindow();
    // Compared by address: the active window must belong to this very network object.
    if (active.Network != &m_network) return std::nullopt;
    switch (active.WindowKind) {
    case ActiveIrcWindow::Kind::ChannelChat:
        // The channel must belong to this network as well.
        if (!active.Channel || active.Channel->Network != &m_network) return std::nullopt;
        return ForChannel(active.Channel, useMainLog, useNetworkWindow);
    case ActiveIrcWindow::Kind::NetworkMessages:
        return MessagesOrMainLog(useMainLog);
    case ActiveIrcWindow::Kind::PrivateChat:
        // A private chat with no peer falls back to the main log only.
        if (!active.Peer.isEmpty())
            return MessageDisplay::PrivateChat(m_network.weak_from_this(), active.Peer);
        if (useMainLog) return MessageDisplay::MainLog(m_network.weak_from_this());
        return std::nullopt;
    case ActiveIrcWindow::Kind::None:
        break;
    }
    return std::nullopt;
}

} // namespace quillon
