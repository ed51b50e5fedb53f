#pragma once

#include <QString>
#include <memory>

namespace quillon {

class TxIrcChannel;
class TxIrcNetwork;
struct MessageDisplay;

// The window of the main window's MDI area that is active, as far as the
// message processing cares: which kind, and whose.
struct ActiveIrcWindow
{
    enum class Kind { None, ChannelChat, NetworkMessages, PrivateChat };

    Kind WindowKind = Kind::None;
    // The network the window belongs to (channel's network, Messages
    // window's network, conversation's network).
    const TxIrcNetwork* Network = nullptr;
    std::shared_ptr<TxIrcChannel> Channel;
    // The peer of a private chat.
    QString Peer;
};

// Which message windows are open, asked on the main thread when the record
// of a connection thread is handled and its line's route is resolved
// (TextOut). The window layer derives from this and hands its object to the
// engine; every call comes from the main thread. Without a window layer no chat window is ever open and
// nothing is active, while every network's Messages display counts as present: the main-thread Show puts its
// lines into the main message log.
class IrcWindows
{
public:
    virtual ~IrcWindows() = default;

    virtual bool ChatWindowOpen(const TxIrcChannel&) const { return false; }
    virtual bool MessagesWindowOpen(const TxIrcNetwork&) const { return true; }
    virtual ActiveIrcWindow ActiveWindow() const { return {}; }
    // Caption of the channel's open chat window after a topic change.
    virtual void SetChatCaption(const std::shared_ptr<TxIrcChannel>&, const QString&) {}

    // Shows the line in the window of the display; false when that window
    // is not open (the line then goes to the main message log).
    virtual bool Show(const MessageDisplay&, const QString&) { return false; }
    // Private conversations are kept by network name and nick (a reconnect,
    // to any server of the network, finds the same one). The line goes to
    // the open conversation with the nick; false when none is open.
    virtual bool ShowInConversation(const TxIrcNetwork&, const QString& /*nick*/, const QString& /*text*/)
    {
        return false;
    }
    // Opens a conversation showing its first line; false when no more may
    // open (too many are open) or there are no windows.
    virtual bool OpenConversation(TxIrcNetwork&, const QString& /*nick*/, const QString& /*userHost*/,
                                  const QString& /*opener*/)
    {
        return false;
    }
    // The one window of all private messages; false without windows.
    virtual bool ShowInDedicatedWindow(const QString& /*text*/) { return false; }
};

} // namespace quillon
