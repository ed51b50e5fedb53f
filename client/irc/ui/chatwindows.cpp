/*
 * Keeps the MDI sub-windows for channel chats, per-network message windows, private conversations
 * and one dedicated message window. Channel and message windows are indexed by raw object pointer
 * and drop their entry when destroyed. Conversations are indexed by a network and nick key as
 * QPointer, so closed ones leave null entries that are pruned when a new one opens. Follow ties
 * window lifetimes to the NetworkRegistry, and Show sends text to whichever window a
 * MessageDisplay names, returning false when that window is not open.
 */
#include "irc/ui/chatwindows.h"

#include "common/codepage.h"
#include "common/ui/icons.h"
#include "irc/networkchannels.h"
#include "irc/networkregistry.h"
#include "irc/notifications.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/ui/chatinputedit.h"
#include "irc/ui/chatpanel.h"
#include "irc/ui/messageview.h"
#include "irc/ui/tchannelchat.h"
#include "irc/ui/tmessageform.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace quillon {

ChatWindows::ChatWindows(QMdiArea& area, Hooks hooks, QObject* parent)
    : QObject(parent), m_area(area), m_hooks(std::move(hooks))
{
    connect(&m_area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        // Activation with null, which comes when the whole application loses focus, is ignored, so
        // m_front keeps the last window in front.
        if (sub) m_front = sub;
    });
}

ChatWindows::~ChatWindows() = default;

void ChatWindows::Follow(NetworkRegistry& registry)
{
    connect(&registry, &NetworkRegistry::channelAboutToBeRemoved, this,
            [this](TxIrcNetwork*, TxIrcChannel* channel) {
                // Removing a channel closes its chat window before the channel goes away.
                if (Tchannelchat* chat = ChannelChat(*channel)) CloseWindow(chat);
            });
    connect(&registry, &NetworkRegistry::networkAboutToBeRemoved, this,
            [this](const std::shared_ptr<TxIrcNetwork>& network) {
                for (const auto& channel : ChannelsOf(*network))
                    if (Tchannelchat* chat = channel ? ChannelChat(*channel) : nullptr) CloseWindow(chat);
                if (Tmessageform* messages = MessagesWindow(*network)) CloseWindow(messages);
                // Closing takes the entry out: walk a copy.
                const auto conversations = m_conversations.values();
                for (const auto& conversation : conversations)
                    if (conversation && conversation->Network() == network) CloseWindow(conversation);
            });
    connect(&registry, &NetworkRegistry::networkRenamed, this,
            [this](const std::shared_ptr<TxIrcNetwork>& network, const QString&) {
                // The keys are rebuilt from each conversation's own network name, so the renamed
                // network's entries follow its new name; null entries are dropped along the way.
                QHash<QString, QPointer<Tprivatemessage>> rekeyed;
                for (const auto& conversation : std::as_const(m_conversations)) {
                    if (!conversation) continue;
                    const auto owner = conversation->Network();
                    rekeyed.insert(ConversationKey(owner ? owner->Name : QString(), conversation->Nick()),
                                   conversation);
                }
                m_conversations = rekeyed;
                Q_UNUSED(network);
            });
}

QString ChatWindows::ConversationKey(const QString& networkName, const QString& nick)
{
    // Both parts go through UpperName, so lookups ignore case. The newline keeps ("ab", "c") apart
    // from ("a", "bc") for names without line breaks.
    return UpperName(networkName) + QLatin1Char('\n') + UpperName(nick);
}

QMdiSubWindow* ChatWindows::AddWindow(QWidget* window, const QIcon& icon)
{
    window->setWindowIcon(icon);
    QMdiSubWindow* sub = m_area.addSubWindow(window);
    // Closing a frame deletes it and its window, and the destroyed handlers then clear their map
    // entries.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(620, 380);
    connect(window, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
    return sub;
}

void ChatWindows::Bring(QWidget* window)
{
    // Only a window inside an MDI frame can become the active sub-window; m_front is updated at
    // once instead of waiting for the signal.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->show();
        m_area.setActiveSubWindow(sub);
        m_front = sub;
    }
    window->show();
    window->setFocus();
}

void ChatWindows::CloseWindow(QWidget* window)
{
    if (!window) return;
    // The frame takes its window along.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        delete sub;
    else
        delete window;
}

Tchannelchat* ChatWindows::OpenChannelChat(const std::shared_ptr<TxIrcChannel>& channel)
{
    // A null channel opens nothing and returns null.
    if (!channel) return nullptr;
    Tchannelchat* chat = ChannelChat(*channel);
    if (!chat) {
        auto panel = std::make_unique<ChatPanel>(std::make_unique<ChatCommands>(channel));
        panel->Commands().SetPackQueuer(m_hooks.queuePack);
        if (m_hooks.timestampFormat) panel->Display().SetTimestampFormat(m_hooks.timestampFormat());
        chat = new Tchannelchat(channel, std::move(panel));
        // The lambda holds only a weak pointer, so the chat window does not keep the channel
        // alive.
        connect(chat, &Tchannelchat::queryRequested, this, [this, weak = std::weak_ptr(channel)](const QString& nick) {
            const auto target = weak.lock();
            if (target && target->Network) OpenQuery(target->Network->shared_from_this(), nick);
        });
        m_channels.insert(channel.get(), chat);
        const TxIrcChannel* key = channel.get();
        // The raw pointer is captured as a key only and is never dereferenced, so this stays valid
        // after the channel is gone.
        connect(chat, &QObject::destroyed, this, [this, key] { m_channels.remove(key); });
        AddWindow(chat, Icon(IconId::ChannelJoined));
    }
    Bring(chat);
    chat->Panel().Input().setFocus();
    TxIrcNetwork* network = channel->Network;
    // A join or NAMES goes out only once the network is logged in.
    if (network && network->Status() == NetworkStatus::Loggedin) {
        if (channel->Status() == ChannelStatus::Left)
            channel->Join();
        else if (channel->Status() == ChannelStatus::Joined && channel->UserTableSize() == 0)
            // Joined before the window opened: the names then went unkept.
            network->Raw(QStringLiteral("NAMES ") + channel->Name);
    }
    return chat;
}

void ChatWindows::SetMessagesWindow(const std::shared_ptr<TxIrcNetwork>& network, bool open)
{
    if (!network) return;
    Tmessageform* window = MessagesWindow(*network);
    // Closing when no window is open does nothing, since CloseWindow ignores null.
    if (!open) {
        CloseWindow(window);
        return;
    }
    if (!window) {
        window = new Tmessageform(network);
        if (m_hooks.timestampFormat) window->Display().SetTimestampFormat(m_hooks.timestampFormat());
        m_messages.insert(network.get(), window);
        const TxIrcNetwork* key = network.get();
        connect(window, &QObject::destroyed, this, [this, key] { m_messages.remove(key); });
        AddWindow(window, Icon(IconId::NetworkAllJoined));
    }
    Bring(window);
}

Tprivatemessage* ChatWindows::NewConversation(const std::shared_ptr<TxIrcNetwork>& network, const QString& nick,
                                              const QString& userHost)
{
    auto panel = std::make_unique<ChatPanel>(std::make_unique<ChatCommands>(network, nick));
    if (m_hooks.timestampFormat) panel->Display().SetTimestampFormat(m_hooks.timestampFormat());
    auto* window = new Tprivatemessage(network, nick, userHost, std::move(panel), m_hooks.ignore);
    // Closed conversations leave empty entries behind (their pointers cleared).
    m_conversations.removeIf([](const auto& entry) { return entry.value().isNull(); });
    // This replaces any entry already stored under the same key.
    m_conversations.insert(ConversationKey(network->Name, nick), window);
    AddWindow(window, Icon(IconId::Program));
    return window;
}

Tprivatemessage* ChatWindows::OpenQuery(const std::shared_ptr<TxIrcNetwork>& network, const QString& nick)
{
    if (!network || nick.isEmpty()) return nullptr;
    Tprivatemessage* window = Conversation(*network, nick);
    if (!window) {
        // A window opened by the user gets a heading line; one opened by an incoming message gets
        // the opener instead.
        window = NewConversation(network, nick, QString());
        window->Panel().Display().AddLine(QStringLiteral("*** Private chat with ") + nick
                                          + QStringLiteral(" on network ") + network->Name);
    }
    Bring(window);
    window->Panel().Input().setFocus();
    return window;
}

void ChatWindows::CloseAllConversations()
{
    const auto conversations = m_conversations.values();
    for (const auto& conversation : conversations)
        CloseWindow(conversation);
    // Closed conversations leave null entries, so the map is emptied explicitly.
    m_conversations.clear();
}

Tchannelchat* ChatWindows::ChannelChat(const TxIrcChannel& channel) const
{
    return m_channels.value(&channel);
}

Tmessageform* ChatWindows::MessagesWindow(const TxIrcNetwork& network) const
{
    return m_messages.value(&network);
}

Tprivatemessage* ChatWindows::Conversation(const TxIrcNetwork& network, const QString& nick) const
{
    return m_conversations.value(ConversationKey(network.Name, nick));
}

Tmessageform* ChatWindows::DedicatedWindow() const
{
    return m_dedicated;
}

int ChatWindows::ConversationCount() const
{
    int count = 0;
    for (const auto& conversation : m_conversations)
        count += conversation ? 1 : 0;
    return count;
}

bool ChatWindows::ChatWindowOpen(const TxIrcChannel& channel) const
{
    return ChannelChat(channel) != nullptr;
}

bool ChatWindows::MessagesWindowOpen(const TxIrcNetwork& network) const
{
    return MessagesWindow(network) != nullptr;
}

ActiveIrcWindow ChatWindows::ActiveWindow() const
{
    ActiveIrcWindow active;
    // The window in front even while another program has the focus.
    QMdiSubWindow* sub = m_area.activeSubWindow();
    if (!sub) sub = m_front;
    QWidget* widget = sub ? sub->widget() : nullptr;
    // A field of the result is filled only while the window's channel or network still exists;
    // otherwise its kind stays at the default.
    if (auto* chat = qobject_cast<Tchannelchat*>(widget)) {
        if (const auto channel = chat->Channel()) {
            active.WindowKind = ActiveIrcWindow::Kind::ChannelChat;
            active.Network = channel->Network;
            active.Channel = channel;
        }
    } else if (auto* messages = qobject_cast<Tmessageform*>(widget)) {
        if (const auto network = messages->Network()) {
            active.WindowKind = ActiveIrcWindow::Kind::NetworkMessages;
            active.Network = network.get();
        }
    } else if (auto* conversation = qobject_cast<Tprivatemessage*>(widget)) {
        if (const auto network = conversation->Network()) {
            active.WindowKind = ActiveIrcWindow::Kind::PrivateChat;
            active.Network = network.get();
            active.Peer = conversation->Nick();
        }
    }
    return active;
}

void ChatWindows::SetChatCaption(const std::shared_ptr<TxIrcChannel>& channel, const QString& caption)
{
    if (Tchannelchat* chat = channel ? ChannelChat(*channel) : nullptr) chat->setWindowTitle(caption);
}

bool ChatWindows::Show(const MessageDisplay& display, const QString& text)
{
    switch (display.Target) {
    case MessageDisplay::Where::MainLog:
        // The main log is not a window here, so false tells the caller to show the text itself.
        return false;
    case MessageDisplay::Where::NetworkMessages: {
        const auto network = display.Network.lock();
        Tmessageform* window = network ? MessagesWindow(*network) : nullptr;
        if (!window) return false;
        window->Display().AddLine(text);
        return true;
    }
    case MessageDisplay::Where::ChannelChat: {
        const auto channel = display.Channel.lock();
        Tchannelchat* chat = channel ? ChannelChat(*channel) : nullptr;
        if (!chat) return false;
        chat->Panel().Display().AddLine(text);
        return true;
    }
    case MessageDisplay::Where::PrivateChat: {
        const auto network = display.Network.lock();
        return network && ShowInConversation(*network, display.Peer, text);
    }
    }
    return false;
}

bool ChatWindows::ShowInConversation(const TxIrcNetwork& network, const QString& nick, const QString& text)
{
    Tprivatemessage* window = Conversation(network, nick);
    if (!window) return false;
    window->Panel().Display().AddLine(text);
    return true;
}

bool ChatWindows::OpenConversation(TxIrcNetwork& network, const QString& nick, const QString& userHost,
                                   const QString& opener)
{
    if (Tprivatemessage* open = Conversation(network, nick)) {
        // An open window only gets its user host filled in when it has none yet.
        if (open->UserHost().isEmpty()) open->SetUserHost(userHost);
        return true;
    }
    // At the limit a new conversation is refused and false is returned; the caller must handle the
    // text another way.
    if (ConversationCount() >= kMaxConversations) return false;
    Tprivatemessage* window =
        NewConversation(network.shared_from_this(), nick, userHost);
    window->Panel().Display().AddLine(opener);
    // A message from outside opens its window without taking the focus
    // from what the user is typing into.
    window->parentWidget()->show();
    return true;
}

void ChatWindows::SetTimestampFormat(const QString& stored)
{
    // Every MessageView under the MDI area is updated, the dedicated window's included.
    for (MessageView* view : m_area.findChildren<MessageView*>())
        view->SetTimestampFormat(stored);
}

bool ChatWindows::ShowInDedicatedWindow(const QString& text)
{
    // The dedicated window is created on first use and has no network.
    if (!m_dedicated) {
        m_dedicated = new Tmessageform();
        if (m_hooks.timestampFormat) m_dedicated->Display().SetTimestampFormat(m_hooks.timestampFormat());
        QMdiSubWindow* sub = AddWindow(m_dedicated, Icon(IconId::Program));
        sub->show();
    }
    m_dedicated->Display().AddLine(text);
    // The text is always shown here, so the call always returns true.
    return true;
}

} // namespace quillon
