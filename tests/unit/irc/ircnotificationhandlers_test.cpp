/*
 * Drives IrcNotificationHandlers through a real TMsgPump. Tests post notification records as a
 * connection thread would, then spin the Qt event loop so the pump hands each record to the
 * registered handlers. The fixture wires an IrcContext whose showMessage collects shown lines and
 * whose logs folder is a temp directory. RecordingHooks writes each download and offers call as a
 * line of text, so a test can compare the calls and their order in one assertion. Assertions then
 * check network and channel status, counters, user tables, window sinks, captions, the network's
 * log file and captured trace lines. Records whose network or channel was released before delivery
 * are expected to be skipped with a trace.
 */
#include "irc/ircnotificationhandlers.h"

#include "common/irctext.h"
#include "app/engine.h"
#include "core/userprompt.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/tmsgpump.h"
#include "irc/txircnetwork.h"
#include "irc/txthread.h"
#include "support/tempdir.h"
#include "unit/common/tracecapture.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>

using namespace quillon;

namespace {

// Records what the handlers ask of the download and offers side.
class RecordingHooks : public IrcDownloadHooks
{
public:
    // Failure hooks record the network name and the failure text, so a case can tell which text
    // each kind of request received.
    void FailRequestsOfNetwork(TxIrcNetwork& network, const QString& text) override
    {
        calls << QStringLiteral("requests ") + network.Name + QStringLiteral(": ") + text;
    }
    void FailXdccListRequestsOfNetwork(TxIrcNetwork& network, const QString& text) override
    {
        calls << QStringLiteral("xdcc lists ") + network.Name + QStringLiteral(": ") + text;
    }
    void MarkBotsOfflineOfNetwork(TxIrcNetwork& network) override
    {
        calls << QStringLiteral("bots of ") + network.Name;
    }
    void MarkBotsOfflineOfChannel(TxIrcChannel& channel) override { calls << QStringLiteral("bots of ") + channel.Name; }
    void RefreshOffersViews() override { calls << QStringLiteral("refresh"); }

    // One entry per hook call, appended in call order. Tests compare the whole list, so an extra,
    // missing or reordered call fails them.
    QStringList calls;
};

class IrcHandlers : public ::testing::Test
{
protected:
    // m_handlers and m_pump are built from fields declared before them (the context and the
    // closing flag). The body only fills the context's fields and wires the handlers.
    IrcHandlers()
    {
        m_context.counters = &m_counters;
        m_context.closing = &m_closing;
        // LogLines reads "testnet.log" from this folder, so a network's log lands here under its
        // name.
        m_context.logsFolder = m_dir.path() + QStringLiteral("/");
        m_context.nickList = &m_nicks;
        m_context.showMessage = [this](const QString& text) { m_shown << text; };
        m_handlers.SetDownloadHooks(&m_hooks);
        // Without registration, posted records would stay pending and Deliver's final check would
        // fail.
        m_handlers.Register(m_pump);

        m_network = std::make_shared<TxIrcNetwork>(m_context);
        m_network->SetName(QStringLiteral("testnet"));
        m_network->AddServer(QStringLiteral("irc.test.net"), 6667);
        m_network->CurrentServer = m_network->FindServer(QStringLiteral("irc.test.net"));
        m_network->CurrentServer->CurrentIPText.set(QStringLiteral("10.0.0.1"));
        // Two channels are created: #a is the one tests join or open, and #b stays Left or closed,
        // so each test can see a record reach one channel but not the other.
        m_a = m_network->AddChannel(QStringLiteral("#a"));
        m_b = m_network->AddChannel(QStringLiteral("#b"));
    }

    ~IrcHandlers() override
    {
        // Channels refer to their network: they go first.
        m_a.reset();
        m_b.reset();
        m_network.reset();
        // The pump is shut down only after the network and channels are released.
        m_pump.Shutdown();
    }

    // Builds the record from the given constructor arguments and gives it to the pump. Nothing is
    // handled until Deliver.
    template <typename Rec, typename... Args> void Post(Args&&... args)
    {
        m_pump.Post(std::make_unique<Rec>(std::forward<Args>(args)...));
    }

    // Delivers everything posted so far.
    void Deliver()
    {
        // Bounded at 100 rounds so a record that is never dispatched fails the check below instead
        // of hanging the test.
        for (int i = 0; i < 100 && m_pump.Pending() > 0; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(m_pump.Pending(), 0);
    }

    void LogIn()
    {
        m_network->SetStatus(NetworkStatus::Connected);
        // The status goes through Connected before Loggedin, the order a real connection follows.
        m_network->SetStatus(NetworkStatus::Loggedin);
    }

    MessageDisplay ChatOf(const std::shared_ptr<TxIrcChannel>& channel)
    {
        return MessageDisplay::ChannelChat(m_network, channel);
    }

    QStringList LogLines()
    {
        // Closing the log puts its contents in the file before it is read.
        m_network->CloseLog();
        QFile file(m_dir.filePath(QStringLiteral("testnet.log")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        // Lines are split on CR LF and blank ones dropped. Each line starts with the 11-character
        // stamp, e.g. "[12:00:01] whois line" gives "whois line".
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            lines << line.mid(11); // without "[hh:mm:ss] "
        return lines;
    }

    test::TempDir m_dir;
    IrcCounters m_counters;
    std::atomic<bool> m_closing{false};
    // The nick list for the context starts with the single entry "me".
    Snapshot<QStringList> m_nicks{QStringList{QStringLiteral("me")}};
    IrcContext m_context;
    // Every text passed to the context's showMessage, in order.
    QStringList m_shown;
    RecordingHooks m_hooks;
    IrcNotificationHandlers m_handlers{m_context};
    // Handed the same closing flag that the context holds.
    TMsgPump m_pump{&m_closing};
    std::shared_ptr<TxIrcNetwork> m_network;
    std::shared_ptr<TxIrcChannel> m_a;
    std::shared_ptr<TxIrcChannel> m_b;
};

// Socket errors and disconnections, on networks that had logged in or not.
struct ConnectionEndCase
{
    const char* name;
    NotificationRecord::Kind kind;
    bool loggedIn;
    // Expected RecordingHooks lines, in order.
    QStringList hookCalls;
    // Expected status of #a afterwards. #b was never joined and must be Left in every case.
    ChannelStatus channelsAfter;
    // Expected shown text with IRC codes. The log must hold the same text with the codes stripped.
    QString shown;
};

// gtest prints a parameter with this overload in failure messages; printing only the name keeps
// them short.
void PrintTo(const ConnectionEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class IrcHandlersConnectionEnd : public IrcHandlers, public ::testing::WithParamInterface<ConnectionEndCase>
{
};

TEST_P(IrcHandlersConnectionEnd, FailsRequestsOnlyAfterLoginAndShowsTheLine)
{
    const ConnectionEndCase& c = GetParam();
    if (c.loggedIn)
        LogIn();
    else
        m_network->SetStatus(NetworkStatus::Connected);
    // Channel state as the connection left it: one joined, one left.
    m_a->SetStatus(ChannelStatus::Joined);
    // A connection thread is attached so the test can see the handler release it: Thread() must be
    // null afterwards.
    m_network->SetThread(std::make_unique<TxThread>(*m_network, ConnectionSettings{}, nullptr, nullptr));
    // The log must be open for the shown line to be written to testnet.log.
    ASSERT_TRUE(m_network->OpenLog());

    if (c.kind == NotificationRecord::SOCKETERROR)
        Post<TSocketErrorRec>(m_network, QStringLiteral("10061 Connection refused"));
    else
        Post<TDisconnectedRec>(m_network, QStringLiteral("Closed by peer"));
    Deliver();

    EXPECT_EQ(m_hooks.calls, c.hookCalls);
    EXPECT_EQ(m_a->Status(), c.channelsAfter);
    EXPECT_EQ(m_b->Status(), ChannelStatus::Left);
    EXPECT_EQ(m_network->Status(), NetworkStatus::Disconnected);
    EXPECT_EQ(m_network->Thread(), nullptr);
    EXPECT_EQ(m_counters.Value(IrcCounters::LoggedInNetworks), 0);
    // #a stays counted as joined only in the case where #a is still Joined afterwards, which the
    // table sets for a disconnect before login.
    EXPECT_EQ(m_counters.Value(IrcCounters::JoinedChannels), c.channelsAfter == ChannelStatus::Joined ? 1 : 0);
    EXPECT_EQ(m_shown, QStringList{c.shown});
    EXPECT_EQ(LogLines(), QStringList{StripIrcCodes(c.shown)});
}

const QString kNetworkDisconnection = QStringLiteral("Failed because of network disconnection");

// Before login, a socket error only marks the network's bots offline and refreshes the offers
// views. After login, XDCC list requests and then other requests are failed first. A disconnect
// before login calls no hook and leaves #a joined. A disconnect after login gives requests the
// shorter text "Failed because of disconnection". The socket error line names the network, while
// the termination line names the server host.
INSTANTIATE_TEST_SUITE_P(
    Cases, IrcHandlersConnectionEnd,
    ::testing::Values(
        ConnectionEndCase{"SocketErrorBeforeLogin", NotificationRecord::SOCKETERROR, false,
                          {"bots of testnet", "refresh"}, ChannelStatus::Left,
                          Bold(Col(4, "*** Socket Error: 10061 Connection refused (testnet) (10.0.0.1)"))},
        ConnectionEndCase{"SocketErrorAfterLogin", NotificationRecord::SOCKETERROR, true,
                          {"xdcc lists testnet: " + kNetworkDisconnection, "requests testnet: " + kNetworkDisconnection,
                           "bots of testnet", "refresh"},
                          ChannelStatus::Left,
                          Bold(Col(4, "*** Socket Error: 10061 Connection refused (testnet) (10.0.0.1)"))},
        ConnectionEndCase{"DisconnectedBeforeLogin", NotificationRecord::DISCONNECTED, false, {}, ChannelStatus::Joined,
                          Bold(Col(4, "*** Terminated: Closed by peer (irc.test.net) (10.0.0.1)"))},
        ConnectionEndCase{"DisconnectedAfterLogin", NotificationRecord::DISCONNECTED, true,
                          {"xdcc lists testnet: " + kNetworkDisconnection,
                           "requests testnet: Failed because of disconnection", "bots of testnet", "refresh"},
                          ChannelStatus::Left,
                          Bold(Col(4, "*** Terminated: Closed by peer (irc.test.net) (10.0.0.1)"))}),
    [](const ::testing::TestParamInfo<ConnectionEndCase>& info) { return std::string(info.param.name); });

// The sink takes chat and Messages routes and refuses the main log. The chat copy has no IP, while
// the Messages copy ends with it, and showMessage receives nothing.
TEST_F(IrcHandlers, SocketErrorShowsInTheMessagesWindowAndChatsWhenTheyAreOpen)
{
    LogIn();
    m_a->SetStatus(ChannelStatus::Joined);
    QStringList windows;
    m_handlers.SetWindowSink([&](const MessageDisplay& display, const QString& text) {
        if (display.Target == MessageDisplay::Where::MainLog)
            return false;
        // For a Messages route the weak channel reference locks to null, which the sink labels
        // "messages".
        const auto channel = display.Channel.lock();
        windows << (channel ? channel->Name : QStringLiteral("messages")) + QStringLiteral(": ") + text;
        return true;
    });
    Post<TSocketErrorRec>(m_network, QStringLiteral("104 Connection reset"));
    Deliver();

    // Only the channel that was still joined gets the line.
    EXPECT_EQ(windows, (QStringList{"#a: *** Socket Error: 104 Connection reset",
                                    "messages: *** Socket Error: 104 Connection reset (10.0.0.1)"}));
    EXPECT_TRUE(m_shown.isEmpty());
}

TEST_F(IrcHandlers, LoggedInSetsTheStatusAndShowsTheServer)
{
    // The host is set because the shown line names it.
    m_network->Host.set(QStringLiteral("irc.test.net"));
    m_network->SetStatus(NetworkStatus::Connected);
    // Set beforehand so the test can see that login clears it.
    m_network->ForcedDisconnect = true;
    Post<TLoggedInRec>(m_network);
    Deliver();

    EXPECT_EQ(m_network->Status(), NetworkStatus::Loggedin);
    EXPECT_FALSE(m_network->ForcedDisconnect.load());
    EXPECT_EQ(m_counters.Value(IrcCounters::LoggedInNetworks), 1);
    EXPECT_EQ(m_shown, QStringList{Bold(Col(3, "*** Connected to irc.test.net (10.0.0.1)"))});
}

TEST_F(IrcHandlers, OurJoinMakesTheChannelJoinedAndAnotherNickBecomesAUser)
{
    const QString ours = Col(3, "*** Successfully joined #a (Network=testnet)");
    const QString theirs = Col(3, "*** bob (b@host) has joined #a");
    // An empty nick marks our own join, which makes the channel Joined and is counted once in both
    // counters.
    Post<TJoinRec>(m_a, ours, MessageDisplay::MainLog(m_network), QString());
    // Another nick is added to the user table, and its line is shown.
    Post<TJoinRec>(m_a, theirs, ChatOf(m_a), QStringLiteral("bob"));
    // Already there: not shown again.
    Post<TJoinRec>(m_a, theirs, ChatOf(m_a), QStringLiteral("BOB"));
    Deliver();

    EXPECT_EQ(m_a->Status(), ChannelStatus::Joined);
    EXPECT_EQ(m_counters.Value(IrcCounters::JoinedChannels), 1);
    EXPECT_EQ(m_network->JoinedCount.load(), 1);
    EXPECT_TRUE(m_a->FindUser(QStringLiteral("bob")).has_value());
    EXPECT_EQ(m_a->UserTableSize(), 1);
    // No chat window: the chat's line falls back to the main log.
    EXPECT_EQ(m_shown, (QStringList{ours, theirs}));
}

struct LeaveCase
{
    const char* name;
    NotificationRecord::Kind kind;
    // Empty means we left; otherwise the nick of the user who left.
    QString user;
    QStringList hookCalls;
    ChannelStatus statusAfter;
    // Whether bob is still in #a's user table afterwards.
    bool bobRemains;
    // Whether the line reaches showMessage; the chat route falls back to it since no sink is set.
    bool shown;
};

void PrintTo(const LeaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class IrcHandlersLeave : public IrcHandlers, public ::testing::WithParamInterface<LeaveCase>
{
};

TEST_P(IrcHandlersLeave, PartAndKickOfUsAndOfOthers)
{
    const LeaveCase& c = GetParam();
    m_a->SetStatus(ChannelStatus::Joined);
    // bob is in the table before each event, so a case can show whether leaving removed him.
    m_a->AddUser(QStringLiteral("bob"), QString());
    const QString text = Col(4, "*** line");
    if (c.kind == NotificationRecord::PART)
        Post<TPartRec>(m_a, text, ChatOf(m_a), c.user);
    else
        Post<TKickRec>(m_a, text, ChatOf(m_a), c.user);
    Deliver();

    EXPECT_EQ(m_hooks.calls, c.hookCalls);
    EXPECT_EQ(m_a->Status(), c.statusAfter);
    EXPECT_EQ(m_a->FindUser(QStringLiteral("bob")).has_value(), c.bobRemains);
    EXPECT_EQ(m_shown, c.shown ? QStringList{text} : QStringList{});
}

// Only our own part or kick calls the hooks, for #a's bots and the refresh. "Bob" removes bob, so
// nicks match without case. A part by an unknown nick is not shown and leaves bob in the table.
INSTANTIATE_TEST_SUITE_P(
    Cases, IrcHandlersLeave,
    ::testing::Values(
        // Leaving clears the user table.
        LeaveCase{"WeParted", NotificationRecord::PART, "", {"bots of #a", "refresh"}, ChannelStatus::Left, false, true},
        LeaveCase{"WeWereKicked", NotificationRecord::KICK, "", {"bots of #a", "refresh"}, ChannelStatus::Left, false,
                  true},
        LeaveCase{"UserParted", NotificationRecord::PART, "Bob", {}, ChannelStatus::Joined, false, true},
        LeaveCase{"UserKicked", NotificationRecord::KICK, "bob", {}, ChannelStatus::Joined, false, true},
        LeaveCase{"UnknownUserParted", NotificationRecord::PART, "carol", {}, ChannelStatus::Joined, true, false}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) { return std::string(info.param.name); });

// The windows of the main thread as the handlers see them.
class OpenWindows : public IrcWindows
{
public:
    // A chat counts as open when its channel's name is listed in chats.
    bool ChatWindowOpen(const TxIrcChannel& channel) const override { return chats.contains(channel.Name); }
    bool MessagesWindowOpen(const TxIrcNetwork&) const override { return messages; }
    void SetChatCaption(const std::shared_ptr<TxIrcChannel>& channel, const QString& caption) override
    {
        // Each caption is recorded as "channel: caption" so tests can see which channel got it.
        captions << channel->Name + QStringLiteral(": ") + caption;
    }

    QStringList chats;
    bool messages = false;
    QStringList captions;
};

// Connection threads post where a line should go; the windows open when the
// record is handled decide where it goes.
TEST_F(IrcHandlers, RoutesOfLinesAreResolvedByTheWindowsOpenWhenHandled)
{
    OpenWindows windows;
    m_context.windows = &windows;
    QStringList chats;
    m_handlers.SetWindowSink([&](const MessageDisplay& display, const QString& text) {
        const auto channel = display.Channel.lock();
        if (display.Target != MessageDisplay::Where::ChannelChat || !channel ||
            !windows.chats.contains(channel->Name))
            return false;
        chats << channel->Name + QStringLiteral(": ") + text;
        return true;
    });
    const auto toChat = [&](const std::shared_ptr<TxIrcChannel>& channel) {
        // The route is built while no chat window is open; whether a chat is open is decided when
        // the record is handled.
        return DisplayRoute::ForChannel(m_network, channel, false, false);
    };

    // Posted while no chat window was open; #a's opens before the handling.
    Post<TShowMessageRec>(QStringLiteral("<bob> hi"), toChat(m_a));
    Post<TShowMessageRec>(QStringLiteral("<bob> there"), toChat(m_b));
    Post<TJoinRec>(m_a, QStringLiteral("carol joined"), toChat(m_a), QStringLiteral("carol"));
    Post<TJoinRec>(m_b, QStringLiteral("carol joined"), toChat(m_b), QStringLiteral("carol"));
    Post<TNamesRec>(m_a);
    Post<TTopicRec>(m_a, QStringLiteral("testnet - #a: news"));
    Post<TTopicRec>(m_b, QStringLiteral("testnet - #b: olds"));
    // A line for the network's Messages window, closed: the main log only with its flag.
    Post<TShowMessageRec>(QStringLiteral("motd"), DisplayRoute::ForNetwork(m_network, false));
    Post<TShowMessageRec>(QStringLiteral("error"), DisplayRoute::ForNetwork(m_network, true));
    // #a's chat opens after everything is posted but before delivery, so the handlers see it open.
    windows.chats = {QStringLiteral("#a")};
    Deliver();

    // #b's line, join and topic reach nothing because its chat is closed. carol is added only
    // where the chat is open, and only #a's caption changes. Of the two closed-Messages lines,
    // only the flagged "error" reaches showMessage.
    EXPECT_EQ(chats, (QStringList{"#a: <bob> hi", "#a: carol joined"}));
    EXPECT_TRUE(m_a->FindUser(QStringLiteral("carol")).has_value());
    EXPECT_FALSE(m_b->FindUser(QStringLiteral("carol")).has_value());
    EXPECT_EQ(windows.captions, QStringList{"#a: testnet - #a: news"});
    EXPECT_EQ(m_shown, QStringList{"error"});

    // Names lists are kept while the chat window is open, with their modes.
    auto names = std::make_unique<TNamesRec>(m_a);
    // Each pair is a nick and its mode prefix, with an empty mode for a plain user.
    names->Users = {{QStringLiteral("op"), QStringLiteral("@")}, {QStringLiteral("plain"), QString()}};
    m_pump.Post(std::move(names));
    auto closed = std::make_unique<TNamesRec>(m_b);
    closed->Users = {{QStringLiteral("op"), QStringLiteral("@")}};
    m_pump.Post(std::move(closed));
    Deliver();
    const auto op = m_a->FindUser(QStringLiteral("op"));
    ASSERT_TRUE(op.has_value());
    EXPECT_EQ(op->Mode, QStringLiteral("@"));
    EXPECT_TRUE(m_a->FindUser(QStringLiteral("plain")).has_value());
    // The names for #b are dropped because its chat is still closed.
    EXPECT_EQ(m_b->UserTableSize(), 0);

    // A line whose channel went before it was handled reaches nobody.
    test::TraceCapture traces;
    Post<TShowMessageRec>(QStringLiteral("<bob> late"), toChat(m_b));
    // The channel is removed from the network and the test's reference dropped before delivery, so
    // the record's weak route cannot reach it.
    ASSERT_TRUE(m_network->RemoveChannel(QStringLiteral("#b")));
    m_b.reset();
    Deliver();
    EXPECT_EQ(chats.size(), 2);
    EXPECT_EQ(m_shown, QStringList{"error"});
    EXPECT_TRUE(traces.Lines().contains(QStringLiteral("[SMSG] -> <bob> late")));
    // Cleared before the local windows object goes out of scope, since the context outlives it.
    m_context.windows = nullptr;
}

TEST_F(IrcHandlers, QuitAndNickReachEveryChannelAndShowInOpenChats)
{
    // bob is in both channels with mode "+", so the rename can be checked for keeping the mode.
    for (const auto& channel : {m_a, m_b})
        channel->AddUser(QStringLiteral("bob"), QStringLiteral("+"));
    m_a->AddUser(QStringLiteral("carol"), QString());
    QStringList chats;
    m_handlers.SetWindowSink([&](const MessageDisplay& display, const QString& text) {
        const auto channel = display.Channel.lock();
        if (display.Target != MessageDisplay::Where::ChannelChat || !channel)
            return false;
        chats << channel->Name + QStringLiteral(": ") + text;
        return true;
    });

    // Arguments are the line, the new nick, then the old nick.
    Post<TNickRec>(m_network, QStringLiteral("bob is now bobby"), QStringLiteral("bobby"), QStringLiteral("bob"));
    Post<TQuitRec>(m_network, QStringLiteral("carol quit"), QStringLiteral("carol"));
    // Our own quit changes nothing.
    Post<TQuitRec>(m_network, QStringLiteral("we quit"), QString());
    Deliver();

    for (const auto& channel : {m_a, m_b}) {
        EXPECT_FALSE(channel->FindUser(QStringLiteral("bob")).has_value());
        const auto renamed = channel->FindUser(QStringLiteral("bobby"));
        ASSERT_TRUE(renamed.has_value());
        EXPECT_EQ(renamed->Mode, QStringLiteral("+"));
    }
    EXPECT_FALSE(m_a->FindUser(QStringLiteral("carol")).has_value());
    // A line goes to each channel's chat where the user was: bob's rename to both, carol's quit
    // only to #a.
    EXPECT_EQ(chats, (QStringList{"#a: bob is now bobby", "#b: bob is now bobby", "#a: carol quit"}));
    EXPECT_TRUE(m_shown.isEmpty());
}

TEST_F(IrcHandlers, ModeChangesTheUserOrTracesWhenTheUserIsGone)
{
    test::TraceCapture traces;
    m_a->AddUser(QStringLiteral("bob"), QString());
    // The third argument is the mode to set on the user. bob ends with "@".
    Post<TModeRec>(m_a, QStringLiteral("+o bob"), QStringLiteral("@"), ChatOf(m_a), QStringLiteral("bob"));
    Post<TModeRec>(m_a, QStringLiteral("+v gone"), QStringLiteral("+"), ChatOf(m_a), QStringLiteral("gone"));
    Deliver();

    EXPECT_EQ(m_a->FindUser(QStringLiteral("bob"))->Mode, QStringLiteral("@"));
    EXPECT_EQ(m_shown, QStringList{QStringLiteral("+o bob")});
    // "gone" is not in the table, so its mode line is not shown and a trace is written instead.
    EXPECT_TRUE(traces.Lines().contains(QStringLiteral("[tmainform.ModeNotification]")));
}

TEST_F(IrcHandlers, UpdateChannelSetsTheStatusAndShowsOnlyAText)
{
    m_a->SetStatus(ChannelStatus::Joining);
    Post<TUpdateChannelRec>(m_a, QStringLiteral("*** Cannot join #a"), ChannelStatus::Left);
    // An empty text still sets the status but shows nothing.
    Post<TUpdateChannelRec>(m_b, QString(), ChannelStatus::Joining);
    Deliver();

    EXPECT_EQ(m_a->Status(), ChannelStatus::Left);
    EXPECT_EQ(m_b->Status(), ChannelStatus::Joining);
    EXPECT_EQ(m_shown, QStringList{QStringLiteral("*** Cannot join #a")});
}

TEST_F(IrcHandlers, RecordsOfRemovedNetworksAndChannelsAreSkippedWithATrace)
{
    test::TraceCapture traces;
    Post<TJoinRec>(m_b, QStringLiteral("joined"), ChatOf(m_b), QString());
    Post<TShowMessageRec>(QStringLiteral("to a closed chat"), ChatOf(m_b));
    Post<TSocketErrorRec>(m_network, QStringLiteral("111 refused"));
    Post<TQuitRec>(m_network, QStringLiteral("x quit"), QStringLiteral("x"));
    // The user removes the channel, then the whole network, before the main
    // thread gets to the records.
    ASSERT_TRUE(m_network->Channels.Remove(QStringLiteral("#b")));
    m_b.reset();
    m_a.reset();
    m_network.reset();
    Deliver();

    EXPECT_TRUE(m_shown.isEmpty());
    EXPECT_TRUE(m_hooks.calls.isEmpty());
    // Each skipped record writes its own trace line, in the order the records were posted, and no
    // hook is called.
    EXPECT_EQ(traces.Lines(), (QStringList{"[tmainform.JoinNotification] -> channel gone", "[SMSG] -> to a closed chat",
                                           "[tmainform.SocketErrorNotification] -> network gone",
                                           "[tmainform.QuitNotification-B] -> network gone"}));
}

TEST_F(IrcHandlers, ShownLinesOfANetworkGoToItsLogWithoutCodes)
{
    ASSERT_TRUE(m_network->OpenLog());
    // A line for the network's Messages window is shown with its colour codes and also written,
    // stripped, to the network's log.
    Post<TShowMessageRec>(Col(14, "whois line"), MessageDisplay::NetworkMessages(m_network));
    // A main-log line with no network is shown but not written to testnet.log.
    Post<TShowMessageRec>(QStringLiteral("general line"), MessageDisplay::MainLog());
    Deliver();

    EXPECT_EQ(m_shown, (QStringList{Col(14, "whois line"), "general line"}));
    EXPECT_EQ(LogLines(), QStringList{QStringLiteral("whois line")});
}

struct CtcpCase
{
    const char* name;
    QString command;
    QString argument;
    QString shown; // empty: nothing shown, the trace is written
};

void PrintTo(const CtcpCase& c, std::ostream* os)
{
    *os << c.name;
}

class IrcHandlersCtcp : public IrcHandlers, public ::testing::WithParamInterface<CtcpCase>
{
};

// Now is 1,000,000 s after 1970 plus 250 ms.
constexpr qint64 kNowMs = 1000000250;

TEST_P(IrcHandlersCtcp, ReplyTexts)
{
    const CtcpCase& c = GetParam();
    test::TraceCapture traces;
    m_network->Host.set(QStringLiteral("irc.test.net"));
    // A fixed clock makes the reply times in the table exact.
    m_handlers.SetClock([] { return kNowMs; });
    Post<TCTCPReplyRec>(m_network, QStringLiteral("bob"), QStringLiteral("b@host"), c.argument, c.command,
                        MessageDisplay::MainLog(m_network));
    Deliver();

    const QString trace = "[tmainform.CTCPReplyNotification] -> " + c.command + " " + c.argument;
    if (c.shown.isEmpty()) {
        EXPECT_TRUE(m_shown.isEmpty());
        EXPECT_EQ(traces.Lines(), QStringList{trace});
    } else {
        EXPECT_EQ(m_shown, QStringList{c.shown});
        EXPECT_TRUE(traces.Lines().isEmpty());
    }
}

// LAG takes milliseconds: 1000000250 − 999998000 = 2250 ms, shown as padded 2.2500 seconds. PING
// takes seconds: 1000000 − 999990 = 10. VERSION is shown as received. A PING or LAG argument that
// is not a number shows nothing and writes a trace with the command and argument.
INSTANTIATE_TEST_SUITE_P(
    Commands, IrcHandlersCtcp,
    ::testing::Values(
        CtcpCase{"Lag", "LAG", "999998000", Col(2, "*** Lag for server irc.test.net:     2.2500s")},
        CtcpCase{"Ping", "PING", "999990", Col(2, "*** CTCP PING reply from bob: 10secs")},
        CtcpCase{"Version", "VERSION", "someclient 1.0", Col(2, "*** CTCP VERSION reply from bob: someclient 1.0")},
        CtcpCase{"PingNotANumber", "PING", "abc", ""},
        CtcpCase{"LagNotANumber", "LAG", "12:30", ""}),
    [](const ::testing::TestParamInfo<CtcpCase>& info) { return std::string(info.param.name); });

// The engine owns the pump; on shutdown pending records are freed without
// their handlers touching anything.
TEST(EnginePump, PendingRecordsAreDroppedAtShutdown)
{
    test::TempDir dir;
    DefaultAnswerPrompt prompt;
    Engine engine(DataHome(dir.filePath(QStringLiteral("home"))), prompt);
    // Start creates the pump; before it, Pump() is null.
    EXPECT_EQ(engine.Pump(), nullptr);
    ASSERT_TRUE(engine.Start());
    ASSERT_NE(engine.Pump(), nullptr);
    QStringList log;
    QObject::connect(&engine, &Engine::messageLogged, [&](const QString& line) { log << line; });

    // The network uses the engine's IRC context, so its counters and the messageLogged signal are
    // the ones checked here.
    auto network = std::make_shared<TxIrcNetwork>(engine.Irc());
    network->SetName(QStringLiteral("net"));
    auto channel = network->AddChannel(QStringLiteral("#c"));
    channel->AddUser(QStringLiteral("bob"), QString());
    EXPECT_EQ(engine.Counters().Value(IrcCounters::Channels), 1);

    // Delivered while running.
    engine.Pump()->Post(std::make_unique<TShowMessageRec>(QStringLiteral("hello"), MessageDisplay::MainLog()));
    // The same bounded loop as Deliver in the fixture.
    for (int i = 0; i < 100 && engine.Pump()->Pending() > 0; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList{QStringLiteral("hello")});

    engine.Pump()->Post(std::make_unique<TJoinRec>(channel, QStringLiteral("joined"), MessageDisplay::MainLog(), QString()));
    engine.Pump()->Post(std::make_unique<TPartRec>(channel, QStringLiteral("bob left"), MessageDisplay::MainLog(),
                                                   QStringLiteral("bob")));
    engine.Pump()->Post(std::make_unique<TShowMessageRec>(QStringLiteral("late"), MessageDisplay::MainLog()));
    engine.Shutdown();
    QCoreApplication::processEvents();

    EXPECT_EQ(engine.Pump()->Pending(), 0);
    // The join was never handled, so the channel is still Left. bob is still listed because the
    // part was never handled, and "late" was never logged.
    EXPECT_EQ(channel->Status(), ChannelStatus::Left);
    EXPECT_TRUE(channel->FindUser(QStringLiteral("bob")).has_value());
    EXPECT_EQ(log, QStringList{QStringLiteral("hello")});
    // The channel is released before its network, as in the fixture's destructor.
    channel.reset();
    network.reset();
}

} // namespace
