#pragma once

#include "irc/chatcommands.h"
#include "irc/ircwindows.h"
#include "irc/ui/tprivatemessage.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMdiArea;
class QMdiSubWindow;

namespace quillon {

class NetworkRegistry;
class Tchannelchat;
class Tmessageform;

// The chat and message windows in the main window's child area, and what
// the engine asks of them: which are open and active, and lines to show.
// One chat window per channel, one Messages window per network, one private
// chat per network and nick (kept by the network's name, so a reconnect to
// another server of the network finds it), and one window of all private
// messages. Above kMaxConversations open private chats no new one opens: the
// engine then shows the line in the dedicated window. Main thread.
class ChatWindows : public QObject, public IrcWindows
{
    Q_OBJECT

public:
    static constexpr int kMaxConversations = 20;

    struct Hooks
    {
        // The "timestampsformat" setting now.
        std::function<QString()> timestampFormat;
        // "/msg bot XDCC SEND #n" of a channel chat.
        ChatCommands::PackQueuer queuePack;
        Tprivatemessage::IgnoreHooks ignore;
    };

    ChatWindows(QMdiArea& area, Hooks hooks, QObject* parent = nullptr);
    ~ChatWindows() override;

    // Closes the windows of channels and networks that leave the list.
    void Follow(NetworkRegistry& registry);

    // "Chat": the channel's window in front (made when there is none), the
    // input line focused; a Left channel of a logged-in network is joined.
    Tchannelchat* OpenChannelChat(const std::shared_ptr<TxIrcChannel>& channel);
    // "Server Messages" checked or unchecked.
    void SetMessagesWindow(const std::shared_ptr<TxIrcNetwork>& network, bool open);
    // "Query": the conversation in front, opened when there is none.
    Tprivatemessage* OpenQuery(const std::shared_ptr<TxIrcNetwork>& network, const QString& nick);
    // "Close all PM windows".
    void CloseAllConversations();
    // A new "timestampsformat": every open chat and message display stamps in it.
    void SetTimestampFormat(const QString& stored);

    Tchannelchat* ChannelChat(const TxIrcChannel& channel) const;
    Tmessageform* MessagesWindow(const TxIrcNetwork& network) const;
    Tprivatemessage* Conversation(const TxIrcNetwork& network, const QString& nick) const;
    Tmessageform* DedicatedWindow() const;
    int ConversationCount() const;

    // IrcWindows
    bool ChatWindowOpen(const TxIrcChannel& channel) const override;
    bool MessagesWindowOpen(const TxIrcNetwork& network) const override;
    ActiveIrcWindow ActiveWindow() const override;
    void SetChatCaption(const std::shared_ptr<TxIrcChannel>& channel, const QString& caption) override;
    bool Show(const MessageDisplay& display, const QString& text) override;
    bool ShowInConversation(const TxIrcNetwork& network, const QString& nick, const QString& text) override;
    bool OpenConversation(TxIrcNetwork& network, const QString& nick, const QString& userHost,
                          const QString& opener) override;
    bool ShowInDedicatedWindow(const QString& text) override;

private:
    static QString ConversationKey(const QString& networkName, const QString& nick);
    QMdiSubWindow* AddWindow(QWidget* window, const QIcon& icon);
    void Bring(QWidget* window);
    Tprivatemessage* NewConversation(const std::shared_ptr<TxIrcNetwork>& network, const QString& nick,
                                     const QString& userHost);
    void CloseWindow(QWidget* window);

    QMdiArea& m_area;
    Hooks m_hooks;
    QHash<const TxIrcChannel*, QPointer<Tchannelchat>> m_channels;
    QHash<const TxIrcNetwork*, QPointer<Tmessageform>> m_messages;
    QHash<QString, QPointer<Tprivatemessage>> m_conversations;
    QPointer<Tmessageform> m_dedicated;
    // The child window last brought to the front: the area forgets its
    // active one while the main window is not active.
    QPointer<QMdiSubWindow> m_front;
};

} // namespace quillon
