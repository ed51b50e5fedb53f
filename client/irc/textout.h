#pragma once

#include "irc/notifications.h"

#include <memory>
#include <optional>

namespace quillon {

class IrcWindows;
class TxIrcChannel;
class TxIrcNetwork;

// Picks the message display a line of a connection thread goes to, by its
// target (a channel of the network, the network, or none) and two flags: may
// it fall back to the main message log, and may a channel line fall back to
// the network's Messages window. No display (nullopt) means the line is not
// shown. Channel: its chat window, else the network's Messages window (with
// the network-window flag), else the main log (with the main-log flag).
// Network: its Messages window, else the main log (with the main-log flag).
// None: whatever the active window of this network is (a channel chat, the
// Messages window or a private chat); another network's window, or no window,
// gives nothing even with the main-log flag. Asks the windows, so it runs on
// the main thread only: connection threads post a DisplayRoute and the
// handler of the record resolves it here.
class TextOut
{
public:
    TextOut(TxIrcNetwork& network, const IrcWindows& windows);

    // The display a route leads to now. A route whose network or channel
    // has gone leads to a display that says so (MessageDisplay::Gone).
    static std::optional<MessageDisplay> Resolve(const DisplayRoute& route, const IrcWindows& windows);

    std::optional<MessageDisplay> ForChannel(const std::shared_ptr<TxIrcChannel>& channel, bool useMainLog,
                                             bool useNetworkWindow) const;
    std::optional<MessageDisplay> ForNetwork(bool useMainLog) const;
    std::optional<MessageDisplay> ForNone(bool useMainLog, bool useNetworkWindow) const;

private:
    std::optional<MessageDisplay> MessagesOrMainLog(bool useMainLog) const;

    TxIrcNetwork& m_network;
    const IrcWindows& m_windows;
};

} // namespace quillon
