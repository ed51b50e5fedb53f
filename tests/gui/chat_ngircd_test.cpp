// The chat windows in a live session: the whole client (an engine and its
// main window) on a real IRC server (ngircd), with a second user played by a
// raw IRC connection. Channel chat both ways, /me, /whois, /ctcp, a private
// conversation, ignoring by mask, a nick change, a voice and a kick in the
// user list. A names list of 10,000 users comes from a scripted server: a
// real one would need 10,000 connections.

#include "app/engine.h"
#include "app/ui/mainwindow.h"
#include "downloadharness.h"
#include "irc/channelusersmodel.h"
#include "irc/ignorelist.h"
#include "irc/networkregistry.h"
#include "irc/pacedlinequeue.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "netlist/ui/networktreeview.h"
#include "irc/ui/chatinputedit.h"
#include "irc/ui/chatpanel.h"
#include "irc/ui/chatwindows.h"
#include "irc/ui/messageview.h"
#include "irc/ui/tchannelchat.h"
#include "irc/ui/tmessageform.h"
#include "irc/ui/tprivatemessage.h"
#include "offers/packlistnetworks.h"
#include "offers/offerscontroller.h"
#include "queue/downloadcontroller.h"
#include "queue/downloadqueue.h"
#include "queue/linkqueuer.h"
#include "queue/xdcclink.h"
#include "support/ngircdsuite.h"
#include "support/peers/rawircclient.h"
#include "unit/irc/fakepeer.h"

#include <QDir>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

namespace quillon::test {
namespace {

using namespace std::chrono_literals;

// Builds the pattern with default options, so the patterns passed to WaitForLine are read as
// regular expressions: \\x01 is the escape for the CTCP delimiter byte and a trailing $ ties the
// match to the end of the line.
QRegularExpression Re(const QString& pattern)
{
    return QRegularExpression(pattern);
}

// The display's lines without their time stamps.
QStringList Lines(MessageView& view)
{
    // Flush first, so that lines the view has not yet written into its document are there before
    // the blocks are read.
    view.Flush();
    // Strips one leading bracketed part and its space, e.g. "[12:34] <buddy> hi" becomes "<buddy>
    // hi"; any line that starts with bracketed text loses it the same way. Static, so it is
    // compiled once.
    static const QRegularExpression stamp(QStringLiteral("^\\[[^\\]]*\\] "));
    QStringList lines;
    // Empty blocks are skipped, so the document's blank first block never counts as a line.
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next())
        if (!block.text().isEmpty()) lines.append(block.text().remove(stamp));
    return lines;
}

// A substring test on the stamp-free lines: "kicked" matches any line holding that word anywhere.
bool HasLine(MessageView& view, const QString& part)
{
    for (const QString& line : Lines(view))
        if (line.contains(part)) return true;
    return false;
}

// Types the text and presses Return, as a user would; the panel then turns the text into outgoing
// lines.
void Type(ChatPanel& panel, const QString& text)
{
    // Replaces whatever is in the box, so a draft left there earlier does not mix into the new
    // line.
    panel.Input().setPlainText(text);
    QTest::keyClick(&panel.Input(), Qt::Key_Return);
    // One line at a time here: whatever the pace held back goes now.
    for (int i = 0; i < 10 && panel.Outgoing().Waiting() > 0; ++i)
        panel.Outgoing().SendNext();
}

// One client per test: each test calls Open first, and TearDown drops everything Open made. The
// IRC server comes from NgircdSuite as s_irc, except where a test runs its own scripted server.
class ChatSession : public NgircdSuite<>
{
protected:
    void Open(const QMap<QString, QString>& settings, quint16 port, const QString& channelName)
    {
        m_client = std::make_unique<DownloadHarness>(QStringLiteral("quill"), settings);
        ASSERT_TRUE(m_client->Start()) << m_client->errorString().toStdString();
        m_window = std::make_unique<Tmainform>(m_client->engine(), m_prompt);
        // Whatever wizard the window would run is replaced by a no-op, so showing the window runs
        // none.
        m_window->SetWizardRunner([] {});
        m_window->resize(1000, 700);
        m_window->show();
        // The network, its server and the channel, as an irc:// link adds them.
        QString error;
        const auto link = ParseLink(QStringLiteral("irc://127.0.0.1:%1/%2").arg(port).arg(channelName), &error);
        ASSERT_TRUE(link) << error.toStdString();
        Engine& engine = m_client->engine();
        RegistryPackListNetworks entries(engine.Networks());
        // The second AddLink argument is left empty; only the network and channel the link names
        // matter here, and any failure reason lands in error for the assertion below.
        LinkQueuer(engine.Networks(), entries, engine.Offers().Offers(), engine.Downloads().Queue())
            .AddLink(*link, {}, &error);
        m_network = engine.Networks().Find(QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(m_network) << error.toStdString();
        m_channel = m_network->FindChannel(QLatin1Char('#') + channelName);
        ASSERT_TRUE(m_channel);
    }

    // The window was built on the harness's engine, so it is destroyed first; the shared network
    // and channel handles are dropped before the harness goes as well.
    void TearDown() override
    {
        m_window.reset();
        m_channel.reset();
        m_network.reset();
        m_client.reset();
    }

    // Keeps processing events until the condition holds or the timeout ends. The 20 s default
    // covers a live server; the 10,000-user test passes 60 s.
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s)
    {
        return DownloadHarness::WaitFor(condition, timeout);
    }

    // Gives back the first line the raw peer receives that matches the pattern within 20 s, or an
    // empty optional, which EXPECT_TRUE and ASSERT_TRUE treat as failure.
    std::optional<QByteArray> WaitForLine(RawIrcClient& peer, const QString& pattern)
    {
        return DownloadHarness::WaitForLine(peer, Re(pattern), 20s);
    }

    // The rows as shown, with their mode prefix, e.g. "@quill" or "+zed". The checks compare the
    // whole list, so they test order as well as content.
    static QStringList UserRows(Tchannelchat& chat)
    {
        QStringList rows;
        for (int row = 0; row < chat.Users().rowCount(); ++row)
            rows.append(chat.Users().index(row).data().toString());
        return rows;
    }

    // Writes <QUILLON_SCREENSHOT_DIR>/<name>.png and creates the folder first, so a fresh build
    // tree works too.
    static void Save(QWidget& widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(QUILLON_SCREENSHOT_DIR));
        EXPECT_TRUE(widget.grab().save(QStringLiteral(QUILLON_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
    }

    DefaultAnswerPrompt m_prompt;
    std::unique_ptr<DownloadHarness> m_client;
    std::unique_ptr<Tmainform> m_window;
    std::shared_ptr<TxIrcNetwork> m_network;
    std::shared_ptr<TxIrcChannel> m_channel;
};

TEST_F(ChatSession, AChannelChatTalksBothWaysAndItsUserListFollowsTheChannel)
{
    Open({}, s_irc->port(), QStringLiteral("chat"));
    Tchannelchat* chat = m_window->Chats().OpenChannelChat(m_channel);
    ASSERT_TRUE(chat);
    m_client->Connect();
    ASSERT_TRUE(m_client->WaitJoined(QStringLiteral("127.0.0.1"), QStringLiteral("#chat")));
    // The names list of our join fills the list: we made the channel, so we lead it.
    ASSERT_TRUE(WaitFor([&] { return UserRows(*chat) == QStringList{"@quill"}; })) << UserRows(*chat).join(' ').toStdString();

    // The second user, a bare IRC connection, so the test sees exactly the lines the client sends.
    RawIrcClient buddy;
    ASSERT_TRUE(buddy.connectToHost(s_irc->host(), s_irc->port()));
    ASSERT_TRUE(buddy.login(QStringLiteral("buddy"))) << buddy.errorString().toStdString();
    ASSERT_TRUE(buddy.join(QStringLiteral("#chat")));
    // buddy comes after the operator row: the list is kept in rank order, not in order of joining.
    ASSERT_TRUE(WaitFor([&] { return UserRows(*chat) == QStringList({"@quill", "buddy"}); }));

    MessageView& display = chat->Panel().Display();
    // Markup in a received message is text, so the display must show the tags literally.
    ASSERT_TRUE(buddy.send("PRIVMSG #chat :hello from <b>buddy</b>"));
    ASSERT_TRUE(WaitFor([&] { return HasLine(display, "<buddy> hello from <b>buddy</b>"); }))
        << Lines(display).join('\n').toStdString();

    // The typed line goes to the server, and the client also echoes it into its own display,
    // because a server does not return our own PRIVMSG to us.
    Type(chat->Panel(), QStringLiteral("hi buddy"));
    EXPECT_TRUE(WaitForLine(buddy, QStringLiteral("PRIVMSG #chat :hi buddy$")));
    EXPECT_TRUE(HasLine(display, "<quill> hi buddy"));

    Type(chat->Panel(), QStringLiteral("/me waves"));
    // /me goes out as a CTCP ACTION wrapped in \x01 bytes and is shown in "* nick text" form.
    EXPECT_TRUE(WaitForLine(buddy, QStringLiteral("PRIVMSG #chat :\\x01ACTION waves\\x01$")));
    EXPECT_TRUE(HasLine(display, "* quill waves"));

    // The CTCP word is sent upper-cased: "version" goes out as VERSION.
    Type(chat->Panel(), QStringLiteral("/ctcp buddy version"));
    EXPECT_TRUE(WaitForLine(buddy, QStringLiteral("PRIVMSG buddy :\\x01VERSION\\x01$")));
    EXPECT_TRUE(HasLine(display, "-> {buddy} CTCP VERSION"));

    // The server's answer to WHOIS comes to the window in front ("Chat"
    // brings it there; the packet list opened over it at the first showing).
    ASSERT_EQ(m_window->Chats().OpenChannelChat(m_channel), chat);
    // The WHOIS reply goes to the window in front, so the channel chat must be the active one
    // before the command is typed.
    EXPECT_EQ(m_window->Chats().ActiveWindow().WindowKind, ActiveIrcWindow::Kind::ChannelChat);
    // Only lines added after this count are searched, so an earlier "buddy" line cannot satisfy
    // the wait.
    const qsizetype before = Lines(display).size();
    Type(chat->Panel(), QStringLiteral("/whois buddy"));
    // Any new line that names buddy passes. On failure, the active window kind and the harness log
    // are printed, to show where the reply went.
    ASSERT_TRUE(WaitFor([&] {
        const QStringList lines = Lines(display);
        return lines.size() > before && lines.mid(before).join('\n').contains("buddy");
    })) << Lines(display).join('\n').toStdString() << "\nactive kind "
        << int(m_window->Chats().ActiveWindow().WindowKind) << "\nlog:\n"
        << m_client->Log().join('\n').toStdString();

    // A nick change and a voice move buddy's row; a kick takes it away.
    ASSERT_TRUE(buddy.send("NICK zed"));
    // The nick change renames buddy's row in place; the row count stays at two.
    ASSERT_TRUE(WaitFor([&] { return UserRows(*chat) == QStringList({"@quill", "zed"}); }));
    // quill made the channel and holds operator status, so the server accepts the MODE and KICK
    // sent as raw lines.
    m_network->Raw(QStringLiteral("MODE #chat +v zed"));
    ASSERT_TRUE(WaitFor([&] { return UserRows(*chat) == QStringList({"@quill", "+zed"}); }));
    m_network->Raw(QStringLiteral("KICK #chat zed :enough"));
    // The matched text has spaces on both sides, so it only matches the KICK command itself, never
    // a nick or channel that merely contains it.
    EXPECT_TRUE(WaitForLine(buddy, QStringLiteral(" KICK #chat zed ")));
    ASSERT_TRUE(WaitFor([&] { return UserRows(*chat) == QStringList{"@quill"}; }));
    // The kick also writes a line into the channel display, besides removing the row.
    EXPECT_TRUE(WaitFor([&] { return HasLine(display, "kicked"); })) << Lines(display).join('\n').toStdString();
    buddy.quit();
}

TEST_F(ChatSession, ScreenshotOfAChannelChatWithItsUserList)
{
    Open({}, s_irc->port(), QStringLiteral("lounge"));
    // "Chat" and "Server Messages" of the network list's menu on the channel.
    QAbstractItemModel& tree = *m_window->Tree().model();
    // Waits until the network row at (0,0) has its channel row as the first child, the row
    // selected below.
    ASSERT_TRUE(WaitFor([&] { return tree.index(0, 0, tree.index(0, 0)).isValid(); }));
    // The context menu acts on the current row, so the channel row must be selected before the
    // menu is built.
    m_window->Tree().setCurrentIndex(tree.index(0, 0, tree.index(0, 0)));
    {
        // A fresh menu each time, destroyed at the end of the block; its actions are found by
        // object name.
        std::unique_ptr<QMenu> menu(m_window->Tree().BuildContextMenu());
        QAction* messages = menu->findChild<QAction*>(QStringLiteral("serverMessages"));
        ASSERT_TRUE(messages && messages->isEnabled());
        EXPECT_FALSE(messages->isChecked());
        // Checking "Server Messages" opens that network's Messages window; the MessagesWindow
        // assertion below relies on this.
        messages->setChecked(true);
        menu->findChild<QAction*>(QStringLiteral("chat"))->trigger();
    }
    Tchannelchat* chat = m_window->Chats().ChannelChat(*m_channel);
    ASSERT_TRUE(chat);
    Tmessageform* messages = m_window->Chats().MessagesWindow(*m_network);
    ASSERT_TRUE(messages);
    m_client->Connect();
    ASSERT_TRUE(m_client->WaitJoined(QStringLiteral("127.0.0.1"), QStringLiteral("#lounge")));
    // The network's server messages go to its Messages window, not the main log.
    EXPECT_TRUE(WaitFor([&] { return HasLine(messages->Display(), "*** Connected to 127.0.0.1"); }));
    {
        // A rebuilt menu shows the item checked now; unchecking it closes the Messages window,
        // which the next check confirms.
        std::unique_ptr<QMenu> menu(m_window->Tree().BuildContextMenu());
        QAction* item = menu->findChild<QAction*>(QStringLiteral("serverMessages"));
        EXPECT_TRUE(item->isChecked());
        item->setChecked(false);
    }
    EXPECT_FALSE(m_window->Chats().MessagesWindowOpen(*m_network));
    std::vector<std::unique_ptr<RawIrcClient>> others;
    // Seven users join; together with quill that makes the 8 rows waited for below.
    for (const char* nick : {"Aurora", "bitfarmer", "Kestrel", "moss", "PackRat", "quietone", "XferBot"}) {
        others.push_back(std::make_unique<RawIrcClient>());
        ASSERT_TRUE(others.back()->connectToHost(s_irc->host(), s_irc->port()));
        ASSERT_TRUE(others.back()->login(QString::fromLatin1(nick)));
        ASSERT_TRUE(others.back()->join(QStringLiteral("#lounge")));
    }
    ASSERT_TRUE(WaitFor([&] { return chat->Users().rowCount() == 8; }));
    m_network->Raw(QStringLiteral("MODE #lounge +o XferBot"));
    m_network->Raw(QStringLiteral("MODE #lounge +v Kestrel"));
    ASSERT_TRUE(others[0]->send("PRIVMSG #lounge :morning all, is the new list up yet?"));
    // \x02 is the IRC bold toggle, so the screenshot shows formatted text.
    ASSERT_TRUE(others[6]->send("PRIVMSG #lounge :\x02** 3 packs **\x02  1 of 2 slots open, use: /msg XferBot xdcc send #n"));
    // The literal is split after \x03: written as one, "\x0304" would be read as a single hex
    // escape and swallow the colour digits "04".
    ASSERT_TRUE(others[6]->send("PRIVMSG #lounge :\x03" "04#1\x03  12x [ 700M] debian-12.iso"));
    // Waits for the last line and for both mode changes, so the screenshot shows the final ranks.
    ASSERT_TRUE(WaitFor([&] { return HasLine(chat->Panel().Display(), "debian-12.iso") && UserRows(*chat).first() == "@quill"
                                     && UserRows(*chat).contains("+Kestrel") && UserRows(*chat).contains("@XferBot"); }));
    Type(chat->Panel(), QStringLiteral("thanks, grabbing #1 now"));
    Type(chat->Panel(), QStringLiteral("/me waves"));
    // Left in the box without Return, so the screenshot shows a typed command that was not sent.
    chat->Panel().Input().setPlainText(QStringLiteral("/msg XferBot xdcc send #1"));
    ASSERT_EQ(m_window->Chats().OpenChannelChat(m_channel), chat);
    // Maximised inside the child area, so the chat fills the shot.
    qobject_cast<QMdiSubWindow*>(chat->parentWidget())->showMaximized();
    // A condition that is never true just processes events for 300 ms, giving layout and painting
    // time before the grab.
    WaitFor([] { return false; }, 300ms);
    Save(*m_window, QStringLiteral("chat-channel"));
    for (auto& other : others)
        other->quit();
}

TEST_F(ChatSession, APrivateConversationOpensTalksAndIgnoringTheSenderSilencesIt)
{
    // With this setting on, an incoming private message opens a conversation window.
    Open({{QStringLiteral("allowprivatemessages"), QStringLiteral("1")}}, s_irc->port(), QStringLiteral("talk"));
    Tchannelchat* chat = m_window->Chats().OpenChannelChat(m_channel);
    m_client->Connect();
    ASSERT_TRUE(m_client->WaitJoined(QStringLiteral("127.0.0.1"), QStringLiteral("#talk")));

    RawIrcClient pal;
    ASSERT_TRUE(pal.connectToHost(s_irc->host(), s_irc->port()));
    ASSERT_TRUE(pal.login(QStringLiteral("pal"))) << pal.errorString().toStdString();
    ASSERT_TRUE(pal.join(QStringLiteral("#talk")));
    ASSERT_TRUE(pal.send("PRIVMSG quill :psst"));
    Tprivatemessage* talk = nullptr;
    // The lookup uses "PAL" while the nick is "pal": conversations are found whatever the case of
    // the nick.
    ASSERT_TRUE(WaitFor([&] { return (talk = m_window->Chats().Conversation(*m_network, "PAL")) != nullptr; }));
    // Exactly two lines: the header the window opens with, then the message itself.
    ASSERT_TRUE(WaitFor([&] { return Lines(talk->Panel().Display()).size() == 2; }));
    const QStringList lines = Lines(talk->Panel().Display());
    // Only the start and end of the header are checked; the text between the parentheses is left
    // unchecked.
    EXPECT_TRUE(lines[0].startsWith("*** Private chat with pal (")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(") on network 127.0.0.1")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "<pal> psst");

    // The open conversation gets the next line, and our answer goes to pal.
    ASSERT_TRUE(pal.send("PRIVMSG quill :still there?"));
    ASSERT_TRUE(WaitFor([&] { return HasLine(talk->Panel().Display(), "<pal> still there?"); }));
    // The answer is sent to pal and echoed into the conversation as our own line.
    Type(talk->Panel(), QStringLiteral("yes"));
    EXPECT_TRUE(WaitForLine(pal, QStringLiteral("PRIVMSG pal :yes$")));
    EXPECT_TRUE(HasLine(talk->Panel().Display(), "<quill> yes"));

    // Ignore by nick, close the conversation: pal's next message opens nothing.
    talk->IgnoreMenu().findChild<QAction*>(QStringLiteral("ignoreNick"))->trigger();
    // Ignoring by nick adds the mask nick!*@* to the engine's list.
    EXPECT_TRUE(m_client->engine().Ignored().Masks().contains(QStringLiteral("pal!*@*")));
    // Closing matters: with no open window, the next message would have to open a new
    // conversation, which the ignore must prevent.
    m_window->Chats().CloseAllConversations();
    ASSERT_TRUE(pal.send("PRIVMSG quill :PAL AGAIN"));
    // Lines of one connection are handled in order: once the channel line is
    // shown, the private one before it has been handled too.
    ASSERT_TRUE(pal.send("PRIVMSG #talk :marker"));
    // Once the marker shows, the private line sent before it on the same connection has been
    // handled too, so the checks below are not early.
    ASSERT_TRUE(WaitFor([&] { return HasLine(chat->Panel().Display(), "marker"); }));
    EXPECT_EQ(m_window->Chats().Conversation(*m_network, "pal"), nullptr);
    // The ignored line reached neither a window nor the client's log.
    EXPECT_FALSE(m_client->LogContains(QStringLiteral("PAL AGAIN")));
    pal.quit();
}

// A scripted server: welcome, the join, then a names list of `count` users
// (every tenth an operator, every tenth but one voiced), then it waits for
// the client to hang up.
std::unique_ptr<FakePeer> NamesServer(int count)
{
    // The lambda runs for each connection the client makes; each early return ends that
    // connection.
    return std::make_unique<FakePeer>([count](FakePeer::Connection& connection) {
        // Reads up to "USER " (10000 here, 5000 for the rest of the line); nothing read means the
        // client never logged in.
        if (connection.ReadUntil("USER ", 10000).isEmpty()) return;
        connection.ReadUntil("\r\n", 5000);
        connection.Write(":big.test 001 quill :Welcome\r\n");
        // The data read ends with "JOIN" only when the word was found in time; otherwise the
        // script gives up.
        if (!connection.ReadUntil("JOIN", 20000).endsWith("JOIN")) return;
        connection.ReadUntil("\r\n", 5000);
        // Echoes the join with quill as the joiner, as a server would.
        connection.Write(":quill!q@127.0.0.1 JOIN :#big\r\n");
        QByteArray batch;
        QByteArray line;
        for (int i = 0; i < count; ++i) {
            // Every tenth user, counting from 0, is an operator, and the one right after it is
            // voiced: for 10,000 users, 1,000 of each.
            const char* mode = i % 10 == 0 ? "@" : i % 10 == 1 ? "+" : "";
            // Nicks are scrambled rather than sorted: both numbers are prime, so i*7919 mod 100003
            // is distinct for each i below 100003, e.g. i=1 gives user7919 and i=13 gives user2944
            // (102947 - 100003).
            line += (line.isEmpty() ? "" : " ") + QByteArray(mode) + "user" + QByteArray::number(i * 7919 % 100003);
            // A 353 line is closed once its names pass 400 characters or the last user is in,
            // keeping each line with its prefix well under the IRC limit of 512 bytes.
            if (line.size() > 400 || i + 1 == count) {
                batch += ":big.test 353 quill = #big :" + line + "\r\n";
                line.clear();
            }
        }
        // 366 ends the names list, so the client can treat the 353 lines before it as complete.
        batch += ":big.test 366 quill #big :End of /NAMES list.\r\n";
        // The whole list goes in one write, so the client gets it as a single burst.
        connection.Write(batch);
        // Keeps the connection open until the client hangs up or 120000 pass, so the client does
        // not see a disconnect mid-test.
        connection.ReadToEnd(120000);
    });
}

TEST_F(ChatSession, ANamesListOfTenThousandUsersFillsAnOpenChatInRankOrder)
{
    constexpr int kUsers = 10000;
    auto server = NamesServer(kUsers);
    Open({}, server->Port(), QStringLiteral("big"));
    Tchannelchat* chat = m_window->Chats().OpenChannelChat(m_channel);
    m_client->Connect();
    // The timeout is longer than the default, since filling 10,000 rows can take long.
    ASSERT_TRUE(WaitFor([&] { return chat->Users().rowCount() == kUsers; }, 60s)) << chat->Users().rowCount();
    QString previous;
    for (int row = 0; row < kUsers; ++row) {
        const QModelIndex index = chat->Users().index(row);
        const QString nick = index.data(ChannelUsersModel::NickRole).toString();
        const QString shown = index.data().toString();
        // The prefix is what the shown text has before the nick, e.g. shown "@user0" with nick
        // "user0" gives "@".
        const QString key = ChannelUsersModel::SortKey(nick, shown.left(shown.size() - nick.size()));
        // Strictly increasing keys mean rank-then-nick order and no duplicate row.
        ASSERT_LT(previous, key) << row;
        previous = key;
    }
    EXPECT_EQ(chat->Users().index(0).data().toString().left(1), "@");
    // The 1,000 operators fill rows 0 to 999, so row 1000 (kUsers / 10) is the first voiced user.
    EXPECT_EQ(chat->Users().index(kUsers / 10).data().toString().left(1), "+");
    m_client->Shutdown();
}

} // namespace
} // namespace quillon::test
