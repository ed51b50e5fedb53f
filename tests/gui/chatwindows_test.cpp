// The chat windows offscreen, without a server: the input line's keys and
// history, the user list's and the display's pop-up menus, the private
// chat's Ignore tools, the windows' lifetimes in the child area and the
// routing of lines to them.

#include "common/irctext.h"
#include "irc/channelusersmodel.h"
#include "irc/irccontext.h"
#include "irc/notifications.h"
#include "irc/pacedlinequeue.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/ui/chatinputedit.h"
#include "irc/ui/chatpanel.h"
#include "irc/ui/chatwindows.h"
#include "irc/ui/messageview.h"
#include "irc/ui/tchannelchat.h"
#include "irc/ui/tmessageform.h"
#include "irc/ui/tprivatemessage.h"

#include <QApplication>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace quillon;

namespace {

// The lines as shown; the fixture's time stamp format is empty, so no stamp needs stripping.
QStringList DisplayLines(MessageView& view)
{
    view.Flush();
    QStringList lines;
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next())
        if (!block.text().isEmpty()) lines.append(block.text());
    return lines;
}

// Runs what is posted, window deletions included.
void Settle()
{
    // processEvents outside a running event loop leaves deleteLater requests pending. Sending the
    // DeferredDelete events destroys closed windows, so the lists and counts read afterwards no
    // longer include them.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Gives a null pointer when the menu has no action of that object name; the tests call through it,
// so a renamed action crashes the test.
QAction* Item(QMenu& menu, const QString& name)
{
    return menu.findChild<QAction*>(name);
}

// The input box alone, shown and focused so key clicks reach it. Lines handed over are recorded by
// a signal spy.
class ChatInputKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        input.show();
        input.setFocus();
    }

    // Joins the string lists of all linesEntered signals, in order.
    QStringList Entered() const
    {
        QStringList all;
        for (const auto& call : entered)
            all += call.at(0).toStringList();
        return all;
    }

    ChatInputEdit input;
    // Declared after input, so it is built once the box exists.
    QSignalSpy entered{&input, &ChatInputEdit::linesEntered};
};

TEST_F(ChatInputKeys, EnterHandsOverTheNonEmptyLinesAndEmptiesTheBox)
{
    QTest::keyClicks(&input, QStringLiteral("hello there"));
    QTest::keyClick(&input, Qt::Key_Return);
    EXPECT_EQ(Entered(), QStringList{"hello there"});
    EXPECT_TRUE(input.toPlainText().isEmpty());

    // A paste of several lines, blank ones among them.
    input.setPlainText(QStringLiteral("one\n\ntwo\r\nthree\n"));
    // Keypad Enter hands over lines the same way as Return.
    QTest::keyClick(&input, Qt::Key_Enter, Qt::KeypadModifier);
    // The paste splits on \n and \r\n, and blank lines, including the one after the trailing
    // newline, are dropped.
    EXPECT_EQ(Entered(), (QStringList{"hello there", "one", "two", "three"}));
    // Each handed-over line enters the history on its own.
    EXPECT_EQ(input.History().Lines(), (QStringList{"hello there", "one", "two", "three"}));

    // Enter on an empty box hands over nothing.
    QTest::keyClick(&input, Qt::Key_Return);
    // Two signals in all, one per Enter with text; the third Enter, on an empty box, emits
    // nothing.
    EXPECT_EQ(entered.count(), 2);
}

TEST_F(ChatInputKeys, UpAndDownWalkTheHistoryWithTheCaretAtTheEnd)
{
    // Up with an empty history leaves the box empty.
    QTest::keyClick(&input, Qt::Key_Up);
    EXPECT_TRUE(input.toPlainText().isEmpty());
    for (const char* line : {"first", "second", "third"}) {
        QTest::keyClicks(&input, QString::fromLatin1(line));
        QTest::keyClick(&input, Qt::Key_Return);
    }
    // Up stops at the oldest line, repeating "first"; Down past the newest line returns to an
    // empty box.
    const std::pair<Qt::Key, const char*> steps[] = {
        {Qt::Key_Up, "third"}, {Qt::Key_Up, "second"}, {Qt::Key_Up, "first"}, {Qt::Key_Up, "first"},
        {Qt::Key_Down, "second"}, {Qt::Key_Down, "third"}, {Qt::Key_Down, ""},
    };
    for (const auto& [key, expected] : steps) {
        QTest::keyClick(&input, key);
        EXPECT_EQ(input.toPlainText(), QString::fromLatin1(expected));
        // After each step the caret sits at the end, ready for typing on.
        EXPECT_EQ(input.textCursor().position(), input.toPlainText().size());
    }
    // Down at the end leaves what the user typed meanwhile.
    QTest::keyClicks(&input, QStringLiteral("draft"));
    // Down does nothing when the box is not showing a history line, so the draft survives.
    QTest::keyClick(&input, Qt::Key_Down);
    EXPECT_EQ(input.toPlainText(), "draft");
    // Shift+Up is no history key.
    QTest::keyClick(&input, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(input.toPlainText(), "draft");
}

TEST_F(ChatInputKeys, EscapeEmptiesTheBoxAndPageKeysScrollTheDisplay)
{
    QSignalSpy up(&input, &ChatInputEdit::pageUpPressed);
    QSignalSpy down(&input, &ChatInputEdit::pageDownPressed);
    QTest::keyClicks(&input, QStringLiteral("typed"));
    // Only a plain Escape clears the box; with Shift the text stays.
    QTest::keyClick(&input, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(input.toPlainText(), "typed") << "only a plain Escape empties";
    QTest::keyClick(&input, Qt::Key_Escape);
    EXPECT_TRUE(input.toPlainText().isEmpty());
    QTest::keyClick(&input, Qt::Key_PageUp);
    QTest::keyClick(&input, Qt::Key_PageDown);
    QTest::keyClick(&input, Qt::Key_PageDown);
    // Page keys are passed on as signals, one per press, for the display to scroll.
    EXPECT_EQ(up.count(), 1);
    EXPECT_EQ(down.count(), 2);
}

// caret is a QString position (UTF-16 units); after is the whole expected text.
struct WordCase
{
    const char* text;
    int caret;
    const char* after;
};

class CtrlBackspace : public ChatInputKeys, public ::testing::WithParamInterface<WordCase>
{
};

TEST_P(CtrlBackspace, DeletesBackOverSeparatorsThenOneRunOfLettersAndDigits)
{
    const WordCase& c = GetParam();
    input.setPlainText(QString::fromUtf8(c.text));
    QTextCursor cursor = input.textCursor();
    // The caret is placed before the key, since the deletion works back from it.
    cursor.setPosition(c.caret);
    input.setTextCursor(cursor);
    QTest::keyClick(&input, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(input.toPlainText(), QString::fromUtf8(c.after));
}

// In "get #12, now" with the caret at 7 (just after "12"), no separator lies before it, so only
// "12" goes and '#' stops the run. In "hello world  " the two spaces go first, then "world". Text
// after the caret stays (" two"), and the last case expects only "ve" to go.
INSTANTIATE_TEST_SUITE_P(Cases, CtrlBackspace,
                         ::testing::Values(WordCase{"hello world", 11, "hello "},
                                           WordCase{"hello world  ", 13, "hello "},
                                           WordCase{"get #12, now", 7, "get #, now"},
                                           WordCase{"abc", 3, ""},
                                           WordCase{"...", 3, ""},
                                           WordCase{"one two", 3, " two"},
                                           WordCase{"x", 0, "x"},
                                           WordCase{"naïve", 5, "naï"}));

// A network that is not connected: commands go nowhere, quietly.
class ChatWindowsOffline : public ::testing::Test
{
protected:
    // A network that is never connected, and hooks that record into the lists below instead of
    // acting: queued packs, added masks, messages shown to the user. The empty time stamp format
    // keeps display lines bare.
    ChatWindowsOffline()
    {
        m_network = std::make_shared<TxIrcNetwork>(m_context);
        m_network->SetName(QStringLiteral("Testnet"));
        m_network->Nick.set(QStringLiteral("me"));
        m_channel = m_network->AddChannel(QStringLiteral("#chat"));
        ChatWindows::Hooks hooks;
        hooks.timestampFormat = [] { return QString(); };
        // Records "bot/pack"; answering true lets the window report the pack as added to the
        // queue.
        hooks.queuePack = [this](const std::shared_ptr<TxIrcChannel>&, const QString& bot, const QString& pack) {
            m_queued.append(bot + QLatin1Char('/') + pack);
            return true;
        };
        hooks.ignore.add = [this](const QString& mask) {
            m_masks.append(mask);
            return true;
        };
        hooks.ignore.inform = [this](const QString& text) { m_told.append(text); };
        // Answers at once with the mask ManualMask builds from nick and host, with no user in the
        // loop.
        hooks.ignore.manual = [](const QString& nick, const QString&, const QString& host) {
            return std::optional<QString>(Tprivatemessage::ManualMask(nick, QString(), host));
        };
        m_windows = std::make_unique<ChatWindows>(m_area, std::move(hooks));
        m_area.resize(800, 500);
        m_area.show();
    }

    // The window manager goes before the area. Then the area's remaining subwindows are closed and
    // deleted.
    ~ChatWindowsOffline() override
    {
        m_windows.reset();
        m_area.closeAllSubWindows();
        for (QMdiSubWindow* sub : m_area.subWindowList())
            delete sub;
    }

    // Declared before the network, which is built on it; m_area precedes m_windows, whose
    // constructor takes the area.
    IrcContext m_context;
    std::shared_ptr<TxIrcNetwork> m_network;
    std::shared_ptr<TxIrcChannel> m_channel;
    QMdiArea m_area;
    std::unique_ptr<ChatWindows> m_windows;
    QStringList m_queued;
    QStringList m_masks;
    QStringList m_told;
};

TEST_F(ChatWindowsOffline, ChatOpensOneWindowPerChannelAndClosingItEndsTheUserTable)
{
    Tchannelchat* chat = m_windows->OpenChannelChat(m_channel);
    ASSERT_TRUE(chat);
    // A second open of the same channel brings back the same window; no second subwindow is made.
    EXPECT_EQ(m_windows->OpenChannelChat(m_channel), chat);
    EXPECT_EQ(m_area.subWindowList().size(), 1);
    EXPECT_EQ(chat->windowTitle(), "#chat");
    EXPECT_TRUE(m_windows->ChatWindowOpen(*m_channel));
    EXPECT_EQ(m_windows->ActiveWindow().WindowKind, ActiveIrcWindow::Kind::ChannelChat);

    m_channel->AddUser(QStringLiteral("amy"), QStringLiteral("@"));
    // Open, the window's user list follows the channel's user table.
    EXPECT_EQ(chat->Users().rowCount(), 1);
    m_area.subWindowList().front()->close();
    // Settle is needed: the closed subwindow is only destroyed by its deferred delete.
    Settle();
    EXPECT_FALSE(m_windows->ChatWindowOpen(*m_channel));
    // Closing the chat also empties the channel's user table.
    EXPECT_EQ(m_channel->UserTableSize(), 0);
    EXPECT_TRUE(m_area.subWindowList().isEmpty());
}

TEST_F(ChatWindowsOffline, TypedLinesAndCommandsShowWhatTheySendAndOtherCommandsDoNothing)
{
    Tchannelchat* chat = m_windows->OpenChannelChat(m_channel);
    ChatInputEdit& input = chat->Panel().Input();
    // Rows with nullptr show nothing. "#x" is no pack number, so that /msg is plain text, and
    // plain /msg, /whois and unknown commands add no line offline. Only the two XDCC SEND forms
    // call queuePack.
    const std::pair<const char*, const char*> cases[] = {
        {"hello all", "<me> hello all"},
        {"/me waves", "* me waves"},
        {"/ctcp bot version", "-> {bot} CTCP VERSION"},
        {"/msg Bot xdcc send #7", "-> {Bot} XDCC SEND : Added to the queue"},
        {"/ctcp Bot xdcc send #8", "-> {Bot} XDCC SEND : Added to the queue"},
        {"/msg Bot hello, how are you", nullptr},
        {"/msg Bot xdcc send #x", nullptr},
        {"/whois someone", nullptr},
        {"/nosuch thing", nullptr},
    };
    for (const auto& [typed, shown] : cases) {
        const QStringList before = DisplayLines(chat->Panel().Display());
        input.setPlainText(QString::fromUtf8(typed));
        QTest::keyClick(&input, Qt::Key_Return);
        // Each line here is alone: past the first few, the pace holds lines back.
        chat->Panel().Outgoing().SendNext();
        const QStringList after = DisplayLines(chat->Panel().Display());
        if (shown) {
            ASSERT_EQ(after.size(), before.size() + 1) << typed;
            EXPECT_EQ(after.last(), QString::fromUtf8(shown)) << typed;
        } else {
            EXPECT_EQ(after, before) << typed;
        }
    }
    // One queuePack call per XDCC SEND, with the bot and the pack number taken without '#'.
    EXPECT_EQ(m_queued, (QStringList{"Bot/7", "Bot/8"}));
}

TEST_F(ChatWindowsOffline, AMultiLinePasteLeavesInABurstThenAtAPace)
{
    Tchannelchat* chat = m_windows->OpenChannelChat(m_channel);
    ChatInputEdit& input = chat->Panel().Input();
    QStringList paste;
    for (int i = 1; i <= 9; ++i)
        paste.append(QStringLiteral("line %1").arg(i));
    input.setPlainText(paste.join(QLatin1Char('\n')));
    QTest::keyClick(&input, Qt::Key_Return);
    // Of the 9 lines, kBurst are sent and shown at once; the rest wait in the paced queue.
    EXPECT_EQ(DisplayLines(chat->Panel().Display()).size(), PacedLineQueue::kBurst);
    EXPECT_EQ(chat->Panel().Outgoing().Waiting(), 9 - PacedLineQueue::kBurst);
}

TEST_F(ChatWindowsOffline, TheUserMenuActsOnTheSelectedUserOnly)
{
    Tchannelchat* chat = m_windows->OpenChannelChat(m_channel);
    // A fixed clock, so whatever the menu sends does not depend on the time now.
    chat->SetClock([] { return qint64(1700000000); });
    // Ranked, bea the operator is row 0 and amy row 1; the selection further down picks amy.
    m_channel->AddUsers({{QStringLiteral("amy"), QString()}, {QStringLiteral("bea"), QStringLiteral("@")}});
    {
        // With no user selected, the items that act on a user are disabled.
        std::unique_ptr<QMenu> menu(chat->CreateUserMenu());
        for (const char* name : {"query", "whois"})
            EXPECT_FALSE(Item(*menu, QString::fromLatin1(name))->isEnabled()) << name;
    }
    chat->UserList().setCurrentIndex(chat->Users().index(1));
    std::unique_ptr<QMenu> menu(chat->CreateUserMenu());
    for (const char* name : {"query", "whois", "ctcpPING"})
        EXPECT_TRUE(Item(*menu, QString::fromLatin1(name))->isEnabled()) << name;
    // The CTCP items act on the selected user, amy, and show what they send.
    Item(*menu, QStringLiteral("ctcpPING"))->trigger();
    Item(*menu, QStringLiteral("ctcpVERSION"))->trigger();
    EXPECT_EQ(DisplayLines(chat->Panel().Display()),
              (QStringList{"-> {amy} CTCP PING", "-> {amy} CTCP VERSION"}));

    Item(*menu, QStringLiteral("query"))->trigger();
    // The query window is found by "AMY": nicks are matched whatever their case.
    Tprivatemessage* query = m_windows->Conversation(*m_network, QStringLiteral("AMY"));
    ASSERT_TRUE(query);
    EXPECT_EQ(DisplayLines(query->Panel().Display()), QStringList{"*** Private chat with amy on network Testnet"});
    EXPECT_EQ(m_windows->ActiveWindow().WindowKind, ActiveIrcWindow::Kind::PrivateChat);
}

TEST_F(ChatWindowsOffline, TheDisplayMenuClearsTheBufferAndChangesTheBackground)
{
    Tchannelchat* chat = m_windows->OpenChannelChat(m_channel);
    // The colour dialog is replaced with a chooser that always answers dark blue.
    chat->SetColourChooser([](const QColor&) { return QColor(Qt::darkBlue); });
    chat->Panel().Display().AddLine(QStringLiteral("something"));
    std::unique_ptr<QMenu> menu(chat->CreateDisplayMenu({5, 5}));
    Item(*menu, QStringLiteral("changeBackgroundColor"))->trigger();
    EXPECT_EQ(chat->Panel().Display().palette().color(QPalette::Base), QColor(Qt::darkBlue));
    Item(*menu, QStringLiteral("clearMessageBuffer"))->trigger();
    EXPECT_TRUE(DisplayLines(chat->Panel().Display()).isEmpty());
}

struct IgnoreCase
{
    const char* item;
    const char* userHost;
    // A mask is the exact text expected in the list and in the "Added ... to the ignore list."
    // notice.
    const char* mask; // empty: nothing added
};

class IgnoreTools : public ChatWindowsOffline, public ::testing::WithParamInterface<IgnoreCase>
{
};

TEST_P(IgnoreTools, EachToolAddsItsMaskAndSaysSo)
{
    const IgnoreCase& c = GetParam();
    // The user@host given here is what the Ignore tools build their masks from.
    ASSERT_TRUE(m_windows->OpenConversation(*m_network, QStringLiteral("pest"), QString::fromUtf8(c.userHost),
                                            QStringLiteral("*** opener")));
    Tprivatemessage* window = m_windows->Conversation(*m_network, QStringLiteral("pest"));
    ASSERT_TRUE(window);
    QAction* item = Item(window->IgnoreMenu(), QString::fromLatin1(c.item));
    ASSERT_TRUE(item);
    item->trigger();
    const QString mask = QString::fromUtf8(c.mask);
    if (mask.isEmpty()) {
        EXPECT_TRUE(m_masks.isEmpty());
        EXPECT_TRUE(m_told.isEmpty());
    } else {
        EXPECT_EQ(m_masks, QStringList{mask});
        EXPECT_EQ(m_told, QStringList{QStringLiteral("Added ") + mask + QStringLiteral(" to the ignore list.")});
    }
}

// ignoreHost takes the part after '@', and an empty user@host adds nothing and says nothing.
// ignoreManual goes through the fixture's hook: nick "pest" with host "host" gives "pest!*@host",
// and with no host "pest!*@*".
INSTANTIATE_TEST_SUITE_P(Cases, IgnoreTools,
                         ::testing::Values(IgnoreCase{"ignoreHost", "user@host.example.net", "*!*@host.example.net"},
                                           IgnoreCase{"ignoreHost", "", ""},
                                           IgnoreCase{"ignoreNick", "user@host", "pest!*@*"},
                                           IgnoreCase{"ignoreManual", "user@host", "pest!*@host"},
                                           IgnoreCase{"ignoreManual", "", "pest!*@*"}));

TEST_F(ChatWindowsOffline, AManualMaskThatHidesEveryoneIsAddedOnlyAfterAYes)
{
    QStringList asked;
    bool answer = false;
    // Hooks of its own, with a confirm step the fixture's set leaves out; answer decides what
    // confirm returns.
    Tprivatemessage::IgnoreHooks hooks;
    hooks.add = [this](const QString& mask) {
        m_masks.append(mask);
        return true;
    };
    hooks.confirm = [&](const QString& question) {
        asked.append(question);
        return answer;
    };
    hooks.manual = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>(Tprivatemessage::ManualMask(QString(), QStringLiteral(" "), QString()));
    };
    Tprivatemessage window(m_network, QStringLiteral("pest"), QStringLiteral("u@h"),
                           std::make_unique<ChatPanel>(std::make_unique<ChatCommands>(m_network, QStringLiteral("pest"))),
                           hooks);
    QAction* manual = Item(window.IgnoreMenu(), QStringLiteral("ignoreManual"));
    // First try: the question is asked once, the answer is no, and nothing is added.
    manual->trigger();
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(m_masks.isEmpty());
    answer = true;
    manual->trigger();
    EXPECT_EQ(m_masks, QStringList{"*!*@*"});
    // Masks of only wildcards in each part match everyone; any literal text, or a mask without all
    // three parts, does not.
    for (const char* mask : {"*!*@*", "**!*@***"})
        EXPECT_TRUE(Tprivatemessage::MatchesEveryone(QString::fromLatin1(mask))) << mask;
    for (const char* mask : {"*!*@*.net", "a*!*@*", "*!*", "*"})
        EXPECT_FALSE(Tprivatemessage::MatchesEveryone(QString::fromLatin1(mask))) << mask;
}

TEST_F(ChatWindowsOffline, ConversationsAreKeptByNetworkNameAndNickUpToACap)
{
    // Keyed by network name and nick, case-insensitively: "Peer", "peer" and "PEER" on "Testnet"
    // or "TESTNET" reach the same window.
    ASSERT_TRUE(m_windows->OpenConversation(*m_network, QStringLiteral("Peer"), QStringLiteral("u@h"),
                                            QStringLiteral("*** Private chat with Peer")));
    EXPECT_TRUE(m_windows->ShowInConversation(*m_network, QStringLiteral("peer"), QStringLiteral("<Peer> hi")));
    // Another network object of the same name (the network after a reconnect
    // elsewhere) finds the same conversation.
    auto again = std::make_shared<TxIrcNetwork>(m_context);
    again->SetName(QStringLiteral("TESTNET"));
    EXPECT_TRUE(m_windows->ShowInConversation(*again, QStringLiteral("PEER"), QStringLiteral("<Peer> again")));
    Tprivatemessage* window = m_windows->Conversation(*m_network, QStringLiteral("peer"));
    ASSERT_TRUE(window);
    EXPECT_EQ(DisplayLines(window->Panel().Display()),
              (QStringList{"*** Private chat with Peer", "<Peer> hi", "<Peer> again"}));

    // Starts at 1 because "Peer" is already open: 1 plus kMaxConversations - 1 makes the cap.
    for (int i = 1; i < ChatWindows::kMaxConversations; ++i)
        EXPECT_TRUE(m_windows->OpenConversation(*m_network, QStringLiteral("flood%1").arg(i), QString(), QString()));
    EXPECT_EQ(m_windows->ConversationCount(), ChatWindows::kMaxConversations);
    // At the cap a new nick is refused, but an already open conversation can still be reached.
    EXPECT_FALSE(m_windows->OpenConversation(*m_network, QStringLiteral("onemore"), QString(), QString()));
    EXPECT_TRUE(m_windows->OpenConversation(*m_network, QStringLiteral("peer"), QString(), QString()))
        << "an open one is no new one";

    // Closing all, then Settle for the deferred deletes, empties both the count and the child
    // area.
    m_windows->CloseAllConversations();
    Settle();
    EXPECT_EQ(m_windows->ConversationCount(), 0);
    EXPECT_TRUE(m_area.subWindowList().isEmpty());
}

TEST_F(ChatWindowsOffline, LinesReachTheWindowOfTheirDisplayOnlyWhileItIsOpen)
{
    const std::weak_ptr<TxIrcNetwork> network = m_network;
    // Displays are built from a weak pointer to the network, so they name it without keeping it
    // alive.
    const auto messages = MessageDisplay::NetworkMessages(network);
    const auto chat = MessageDisplay::ChannelChat(network, m_channel);
    // With no window open, Show reports false for every display, the main log included.
    EXPECT_FALSE(m_windows->Show(messages, QStringLiteral("x")));
    EXPECT_FALSE(m_windows->Show(chat, QStringLiteral("x")));
    EXPECT_FALSE(m_windows->Show(MessageDisplay::MainLog(network), QStringLiteral("x")));

    // Opening the network's Messages window; it takes the network's name as its title.
    m_windows->SetMessagesWindow(m_network, true);
    Tmessageform* window = m_windows->MessagesWindow(*m_network);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Testnet");
    // Text from the network is text: markup stays as typed.
    EXPECT_TRUE(m_windows->Show(messages, QStringLiteral("<b>not bold</b> &amp;")));
    EXPECT_EQ(DisplayLines(window->Display()), QStringList{"<b>not bold</b> &amp;"});
    // Closing it again makes later lines for this display go nowhere.
    m_windows->SetMessagesWindow(m_network, false);
    EXPECT_FALSE(m_windows->MessagesWindowOpen(*m_network));

    // The first line creates the dedicated window, titled "Private messages"; later lines append
    // to it in order.
    EXPECT_TRUE(m_windows->ShowInDedicatedWindow(QStringLiteral("[Testnet] <a> one")));
    EXPECT_TRUE(m_windows->ShowInDedicatedWindow(QStringLiteral("[Testnet] <b> two")));
    ASSERT_TRUE(m_windows->DedicatedWindow());
    EXPECT_EQ(DisplayLines(m_windows->DedicatedWindow()->Display()),
              (QStringList{"[Testnet] <a> one", "[Testnet] <b> two"}));
    EXPECT_EQ(m_windows->DedicatedWindow()->windowTitle(), "Private messages");
}

} // namespace
