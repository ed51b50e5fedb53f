// Where a line of a connection thread is shown, by target and flags, over
// the windows that are open.

#include "irc/irccontext.h"
#include "irc/ircwindows.h"
#include "irc/textout.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"

#include <gtest/gtest.h>
#include <set>

using namespace quillon;

namespace {

// Window layer for the tests. A chat or messages window counts as open when its name is in the
// matching set, and the active window is whatever the test assigns. Chats are matched by channel
// name alone, on any network.
class Windows : public IrcWindows
{
public:
    bool ChatWindowOpen(const TxIrcChannel& channel) const override { return chats.count(channel.Name) > 0; }
    bool MessagesWindowOpen(const TxIrcNetwork& network) const override
    {
        return messages.count(network.Name) > 0;
    }
    // A default ActiveIrcWindow is what the first ForNone expectations treat as having no active
    // window.
    ActiveIrcWindow ActiveWindow() const override { return active; }

    std::set<QString> chats;
    std::set<QString> messages;
    ActiveIrcWindow active;
};

// "none", or the display's kind and, for a chat, what it names.
QString Describe(const std::optional<MessageDisplay>& display)
{
    if (!display) return QStringLiteral("none");
    switch (display->Target) {
    case MessageDisplay::Where::MainLog:
        return QStringLiteral("main");
    case MessageDisplay::Where::NetworkMessages:
        return QStringLiteral("messages");
    case MessageDisplay::Where::ChannelChat: {
        // The display holds the channel weakly, so a channel that no longer exists prints as "chat
        // " with no name.
        const auto channel = display->Channel.lock();
        return QStringLiteral("chat ") + (channel ? channel->Name : QString());
    }
    case MessageDisplay::Where::PrivateChat:
        return QStringLiteral("private ") + display->Peer;
    }
    // Not reached for the four listed targets; it gives the function a return on every path.
    return {};
}

class TextOutTest : public ::testing::Test
{
protected:
    // m_foreign lives on a second network so that the last test can make another network's windows
    // active.
    TextOutTest()
    {
        m_network = std::make_shared<TxIrcNetwork>(m_context);
        m_network->SetName(QStringLiteral("net"));
        m_otherNetwork = std::make_shared<TxIrcNetwork>(m_context);
        m_otherNetwork->SetName(QStringLiteral("othernet"));
        m_chan = m_network->AddChannel(QStringLiteral("#chan"));
        m_foreign = m_otherNetwork->AddChannel(QStringLiteral("#foreign"));
    }

    // All four flag combinations, as "main-log,network-window".
    QStringList Channel()
    {
        // A new TextOut on each call, so each table reflects the window sets as they are at that
        // moment.
        const TextOut out(*m_network, m_windows);
        return {Describe(out.ForChannel(m_chan, false, false)), Describe(out.ForChannel(m_chan, false, true)),
                Describe(out.ForChannel(m_chan, true, false)), Describe(out.ForChannel(m_chan, true, true))};
    }
    QStringList None()
    {
        const TextOut out(*m_network, m_windows);
        return {Describe(out.ForNone(false, false)), Describe(out.ForNone(false, true)),
                Describe(out.ForNone(true, false)), Describe(out.ForNone(true, true))};
    }

    IrcContext m_context;
    Windows m_windows;
    std::shared_ptr<TxIrcNetwork> m_network;
    std::shared_ptr<TxIrcNetwork> m_otherNetwork;
    std::shared_ptr<TxIrcChannel> m_chan;
    std::shared_ptr<TxIrcChannel> m_foreign;
};

TEST_F(TextOutTest, ChannelLinesPreferTheChatThenTheMessagesWindowThenTheMainLog)
{
    // With no window open, the network-window flag alone finds nothing to show in. Only the
    // main-log flag gives "main". Once the messages window is open, that flag picks it, and the
    // main-log flag alone still falls back to "main".
    EXPECT_EQ(Channel(), (QStringList{"none", "none", "main", "main"}));
    m_windows.messages = {QStringLiteral("net")};
    EXPECT_EQ(Channel(), (QStringList{"none", "messages", "main", "messages"}));
    m_windows.chats = {QStringLiteral("#chan")};
    // An open chat takes every line of its channel, whatever the flags.
    EXPECT_EQ(Channel(), (QStringList{"chat #chan", "chat #chan", "chat #chan", "chat #chan"}));
}

TEST_F(TextOutTest, NetworkLinesGoToTheMessagesWindowOrTheMainLog)
{
    const TextOut out(*m_network, m_windows);
    // ForNetwork's single flag acts like the main-log flag: it only matters while no messages
    // window is open.
    EXPECT_EQ(Describe(out.ForNetwork(false)), "none");
    EXPECT_EQ(Describe(out.ForNetwork(true)), "main");
    m_windows.messages = {QStringLiteral("net")};
    EXPECT_EQ(Describe(out.ForNetwork(false)), "messages");
}

TEST_F(TextOutTest, LinesWithoutTargetFollowTheActiveWindowOfThisNetworkOnly)
{
    // No active window: nothing, even with the main-log flag.
    EXPECT_EQ(None(), (QStringList{"none", "none", "none", "none"}));

    // The fields are, in order, kind, network, channel and peer.
    m_windows.active = {ActiveIrcWindow::Kind::ChannelChat, m_network.get(), m_chan, {}};
    m_windows.chats = {QStringLiteral("#chan")};
    EXPECT_EQ(None(), (QStringList{"chat #chan", "chat #chan", "chat #chan", "chat #chan"}));
    // The channel's chat closed in between: its fallbacks.
    m_windows.chats.clear();
    m_windows.messages = {QStringLiteral("net")};
    // The active chat is closed, so the same table as a plain channel line with only the messages
    // window open applies.
    EXPECT_EQ(None(), (QStringList{"none", "messages", "main", "messages"}));

    m_windows.active = {ActiveIrcWindow::Kind::NetworkMessages, m_network.get(), nullptr, {}};
    // An open, active messages window takes every line. Once it is closed, only the main-log flag
    // gives a display.
    EXPECT_EQ(None(), (QStringList{"messages", "messages", "messages", "messages"}));
    m_windows.messages.clear();
    EXPECT_EQ(None(), (QStringList{"none", "none", "main", "main"}));

    m_windows.active = {ActiveIrcWindow::Kind::PrivateChat, m_network.get(), nullptr, QStringLiteral("peer")};
    // A private chat that is active takes the line under every flag, and no set of open windows is
    // consulted.
    EXPECT_EQ(None(), (QStringList{"private peer", "private peer", "private peer", "private peer"}));

    // Windows of another network give nothing.
    m_windows.messages = {QStringLiteral("net"), QStringLiteral("othernet")};
    m_windows.chats = {QStringLiteral("#foreign")};
    for (const auto kind : {ActiveIrcWindow::Kind::ChannelChat, ActiveIrcWindow::Kind::NetworkMessages,
                            ActiveIrcWindow::Kind::PrivateChat}) {
        // The active window belongs to m_otherNetwork. So even with its messages window and
        // #foreign's chat open, a TextOut for m_network shows nothing.
        m_windows.active = {kind, m_otherNetwork.get(), m_foreign, QStringLiteral("peer")};
        EXPECT_EQ(None(), (QStringList{"none", "none", "none", "none"})) << int(kind);
    }
}

TEST_F(TextOutTest, WithoutAWindowLayerTheNetworksMessagesDisplayIsThere)
{
    // The expectations show that the base IrcWindows reports the network's messages window as
    // open, but no chat and no active window.
    const IrcWindows none;
    const TextOut out(*m_network, none);
    EXPECT_EQ(Describe(out.ForNetwork(false)), "messages");
    EXPECT_EQ(Describe(out.ForChannel(m_chan, false, false)), "none");
    EXPECT_EQ(Describe(out.ForChannel(m_chan, false, true)), "messages");
    EXPECT_EQ(Describe(out.ForChannel(m_chan, true, false)), "main");
    EXPECT_EQ(Describe(out.ForNone(true, true)), "none");
}

} // namespace
