// The message processing of a connection thread, fed with split lines on the
// test's own thread: what it sends back, what it changes on the network and
// its channels, and which records it posts for the main thread.

#include "common/irctext.h"
#include "common/snapshot.h"
#include "irc/ircattention.h"
#include "irc/irccontext.h"
#include "irc/irccounters.h"
#include "irc/ircmessageprocessor.h"
#include "irc/ircnotificationhandlers.h"
#include "irc/textout.h"
#include "irc/tmsgpump.h"
#include "irc/txircchannel.h"
#include "irc/txircnetwork.h"
#include "irc/txircserver.h"
#include "unit/common/tracecapture.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <set>

using namespace quillon;

namespace {

// What the processor asks of the offers and download side, with answers the
// test chooses.
class RecordingProcessingHooks : public IrcProcessingHooks
{
public:
    // Logs every call and answers from bots, so tests can check both the order of the look-ups and
    // their effect.
    bool BotSeen(TxIrcNetwork&, const QString& nick) override
    {
        calls << QStringLiteral("seen ") + nick;
        return bots.count(nick) > 0;
    }
    // Answers with the nick itself for a known bot, and nullopt for anyone else.
    std::optional<QString> BotGone(TxIrcNetwork&, const QString& nick) override
    {
        calls << QStringLiteral("gone ") + nick;
        if (bots.count(nick) == 0) return std::nullopt;
        return nick;
    }
    // A missing request id is logged as -1. So "offline Bot 42" in a test shows that the id
    // FindPacket found was passed on.
    bool TakeBotOffline(TxIrcNetwork&, const QString& nick, std::optional<quint64> request) override
    {
        calls << QStringLiteral("offline %1 %2").arg(nick).arg(request ? qint64(*request) : -1);
        return bots.count(nick) > 0;
    }
    // Only the asked nick is lowered before the comparison, so requestBot must be set in lower
    // case. The state is logged as its number, so "findpacket Bot 1" records state 1.
    std::optional<quint64> FindPacket(const QString& nick, IrcRequestState state) override
    {
        calls << QStringLiteral("findpacket %1 %2").arg(nick).arg(quint8(state));
        if (nick.toLower() == requestBot) return requestId;
        return std::nullopt;
    }
    void FailXdccListRequest(TxIrcNetwork& network, const QString& nick, const QString& text) override
    {
        // Logs the network's name, the nick and the text the failure carries.
        calls << QStringLiteral("xdcclist ") + network.Name + QLatin1Char(' ') + nick + QStringLiteral(": ") + text;
    }
    std::unique_ptr<TIrcPackRec> IsPack(TxIrcNetwork& network, const QString& nick, const QString& clean,
                                        const QString& target) override
    {
        calls << QStringLiteral("ispack ") + nick + QStringLiteral(" ") + target + QStringLiteral(": ") +
                     clean;
        // Any clean text starting with "#1 " counts as pack 1. The rest of the text becomes its
        // name, with a size of 1M and no channel. Any other text is no pack.
        if (!clean.startsWith(QLatin1String("#1 "))) return nullptr;
        return std::make_unique<TIrcPackRec>(network.weak_from_this(), QStringLiteral("1"), clean.mid(3),
                                             QStringLiteral("1M"), target, nick, QString(),
                                             std::weak_ptr<TxIrcChannel>());
    }

    // Bot nicks are matched exactly, case included.
    std::set<QString> bots;
    QString requestBot;
    quint64 requestId = 0;
    // Every hook call in the order it came, as the tests compare it.
    QStringList calls;
};

class FakeWindows : public IrcWindows
{
public:
    // Chats are found by the channel's exact name.
    bool ChatWindowOpen(const TxIrcChannel& channel) const override { return chats.count(channel.Name) > 0; }
    bool MessagesWindowOpen(const TxIrcNetwork&) const override { return messages; }
    ActiveIrcWindow ActiveWindow() const override { return active; }
    void SetChatCaption(const std::shared_ptr<TxIrcChannel>&, const QString& caption) override
    {
        captions << caption;
    }

    std::set<QString> chats;
    // Open by default, so numerics normally show in the messages window.
    bool messages = true;
    // Default-constructed means no active window, which leaves lines routed only to the active
    // window with nowhere to go.
    ActiveIrcWindow active;
    QStringList captions;
};

// Gives the short word the expected strings use. A private chat carries its peer, as in "private
// peer".
QString Where(const MessageDisplay& display)
{
    switch (display.Target) {
    case MessageDisplay::Where::MainLog:
        return QStringLiteral("main");
    case MessageDisplay::Where::NetworkMessages:
        return QStringLiteral("messages");
    case MessageDisplay::Where::ChannelChat:
        return QStringLiteral("chat");
    case MessageDisplay::Where::PrivateChat:
        return QStringLiteral("private ") + display.Peer;
    }
    return {};
}

// "<gone>" marks a record whose channel was released before the record was handled.
QString ChannelName(const std::weak_ptr<TxIrcChannel>& channel)
{
    const auto locked = channel.lock();
    return locked ? locked->Name : QStringLiteral("<gone>");
}

// One line per record, with the fields that matter, so that a test compares
// the whole sequence the processor posted. Routes are resolved as the main
// thread does when it handles the record (the windows are those of the test
// at that moment); a record whose line leads nowhere changes nothing there
// and is left out (empty).
QString Describe(NotificationRecord& record, const IrcWindows& windows)
{
    const QString bar = QStringLiteral("|");
    QString where;
    const auto route = [&](const DisplayRoute& r) {
        const std::optional<MessageDisplay> display = TextOut::Resolve(r, windows);
        where = display ? Where(*display) : QString();
        return bool(display);
    };
    // Each branch casts to the record type of its kind. Records without a DisplayRoute (dcc,
    // privmsg, notice, botoffline, update, request, pack, quit, nick) are always listed. In each
    // line a "|" separates the header fields from the text.
    switch (record.RecordKind) {
    case NotificationRecord::SHOWMESSAGE: {
        auto& r = static_cast<TShowMessageRec&>(record);
        if (!route(r.Display)) return {};
        return QStringLiteral("show ") + where + bar + r.Text;
    }
    case NotificationRecord::LOGGEDIN:
        return QStringLiteral("loggedin");
    case NotificationRecord::SOCKETERROR:
        return QStringLiteral("socketerror|") + static_cast<TSocketErrorRec&>(record).Text;
    case NotificationRecord::DISCONNECTED:
        return QStringLiteral("disconnected|") + static_cast<TDisconnectedRec&>(record).Text;
    case NotificationRecord::UPDATEVTS:
        return QStringLiteral("updatevts");
    case NotificationRecord::PART: {
        auto& r = static_cast<TPartRec&>(record);
        if (!route(r.Display)) return {};
        return QStringLiteral("part %1 %2 user=%3|").arg(ChannelName(r.Channel), where, r.User) + r.Text;
    }
    case NotificationRecord::KICK: {
        auto& r = static_cast<TKickRec&>(record);
        if (!route(r.Display)) return {};
        return QStringLiteral("kick %1 %2 user=%3|").arg(ChannelName(r.Channel), where, r.User) + r.Text;
    }
    case NotificationRecord::DCC: {
        auto& r = static_cast<TDCCRec&>(record);
        return QStringLiteral("dcc %1 %2|").arg(r.Nick, r.UserHost) + r.Argument;
    }
    case NotificationRecord::JOIN: {
        auto& r = static_cast<TJoinRec&>(record);
        if (!route(r.Display)) return {};
        return QStringLiteral("join %1 %2 nick=%3|").arg(ChannelName(r.Channel), where, r.Nick) + r.Text;
    }
    case NotificationRecord::PRIVMSG: {
        auto& r = static_cast<TDoPrivMsgRec&>(record);
        return QStringLiteral("privmsg %1 %2 %3|").arg(r.Nick, r.UserHost, r.Target) + r.Text + bar +
               r.CleanText;
    }
    case NotificationRecord::CTCPREPLY: {
        auto& r = static_cast<TCTCPReplyRec&>(record);
        if (!route(r.Display)) return {};
        return QStringLiteral("ctcpreply %1 %2 %3|").arg(r.Command, r.Nick, where) + r.Argument;
    }
    case NotificationRecord::NOTICE: {
        auto& r = static_cast<TNoticeRec&>(record);
        return QStringLiteral("notice %1 %2 %3|").arg(r.Nick, r.UserHost, r.Target) + r.Text + bar +
               r.CleanText;
    }
    case NotificationRecord::BOTOFFLINE: {
        auto& r = static_cast<TBotOfflineRec&>(record);
        return QStringLiteral("botoffline %1 %2").arg(r.BotNick, r.NetworkName);
    }
    case NotificationRecord::UPDATECHANNEL: {
        auto& r = static_cast<TUpdateChannelRec&>(record);
        return QStringLiteral("update %1 %2|").arg(ChannelName(r.Channel), ChannelStatusName(r.NewStatus)) +
               r.Text;
    }
    case NotificationRecord::UPDATEREQUEST: {
        auto& r = static_cast<TUpdateRequestRec&>(record);
        return QStringLiteral("request %1 state %2|").arg(r.RequestId).arg(r.NewState) + r.Text;
    }
    case NotificationRecord::IRCPACK: {
        auto& r = static_cast<TIrcPackRec&>(record);
        return QStringLiteral("pack %1 %2 #%3").arg(r.Nick, r.Target, r.PackNumber);
    }
    case NotificationRecord::QUIT: {
        auto& r = static_cast<TQuitRec&>(record);
        return QStringLiteral("quit nick=%1|").arg(r.Nick) + r.Text;
    }
    case NotificationRecord::NICK: {
        auto& r = static_cast<TNickRec&>(record);
        return QStringLiteral("nick %1>%2|").arg(r.OldNick, r.NewNick) + r.Text;
    }
    case NotificationRecord::MODE: {
        auto& r = static_cast<TModeRec&>(record);
        if (!route(r.Display)) return {};
        return QStringLiteral("mode %1 %2 user=%3 mode=%4|")
                   .arg(ChannelName(r.Channel), where, r.User, r.NewMode) +
               r.Text;
    }
    case NotificationRecord::TOPIC:
    case NotificationRecord::NAMES:
        break; // handled by the real handlers
    }
    // Any kind without a branch here comes out as its number, so an unexpected record makes the
    // comparisons fail visibly.
    return QStringLiteral("kind %1").arg(int(record.RecordKind));
}

IrcLine Line(const QString& text)
{
    const std::optional<IrcLine> line = IrcLine::Split(text);
    EXPECT_TRUE(line) << text.toStdString();
    // A line Split ignores fails the current test and gives a default IrcLine, so the test goes on
    // instead of dereferencing an empty optional.
    return line.value_or(IrcLine());
}

// Suffix the processor adds to texts that name the network, matching the name set on the fixture's
// network.
const QString kNet = QStringLiteral(" (Network=testnet)");

class Processor : public ::testing::Test
{
protected:
    Processor()
    {
        m_context.counters = &m_counters;
        m_context.closing = &m_closing;
        m_context.nickList = &m_nicks;
        m_context.attention = &m_attention;
        m_context.processingHooks = &m_hooks;
        m_context.windows = &m_windows;
        // Every kind with a name gets the handler that describes it; kind 0 and kinds without a
        // name get none. TOPIC and NAMES get this handler too, but it is replaced right after the
        // loop.
        for (int kind = 1; kind < NotificationRecord::KindLimit; ++kind) {
            if (!KindName(NotificationRecord::Kind(kind)).isEmpty())
                m_pump.SetHandler(NotificationRecord::Kind(kind), [this](NotificationRecord& record) {
                    const QString line = Describe(record, m_windows);
                    if (!line.isEmpty()) m_posted << line;
                });
        }
        // Topics and names lists only reach the windows and the user table:
        // the real handlers show what becomes of them.
        m_pump.SetHandler(NotificationRecord::TOPIC, [this](NotificationRecord& record) {
            m_handlers.TopicNotification(static_cast<TTopicRec&>(record));
        });
        m_pump.SetHandler(NotificationRecord::NAMES, [this](NotificationRecord& record) {
            m_handlers.NamesNotification(static_cast<TNamesRec&>(record));
        });

        m_network = std::make_shared<TxIrcNetwork>(m_context);
        m_network->SetName(QStringLiteral("testnet"));
        m_network->AddServer(QStringLiteral("irc.test.net"), 6667);
        m_network->CurrentServer = m_network->FindServer(QStringLiteral("irc.test.net"));
        m_network->CurrentServer->CurrentIPText.set(QStringLiteral("10.0.0.1"));
        m_network->Nick.set(QStringLiteral("me"));
        m_chan = m_network->AddChannel(QStringLiteral("#chan"));
        m_other = m_network->AddChannel(QStringLiteral("#other"));

        IrcProcessingOptions options;
        options.versionReply = QStringLiteral("TestClient 1.0");
        options.fullName = QStringLiteral("Real Name");
        options.email = QStringLiteral("me@example.org");
        // A fixed clock, so the CTCP TIME answer is exactly "Tue Mar 05 09:07:03 2024".
        options.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 3)); };
        // Records each range asked for and answers m_random, or the top of the range while
        // m_random is negative. FINGER's idle time and each letter of a random nick are drawn
        // here, so m_random 4 gives "Idle 4 seconds".
        options.random = [this](int low, int high) {
            m_randomRanges << QStringLiteral("%1-%2").arg(low).arg(high);
            return m_random >= 0 ? m_random : high;
        };
        // The send callback collects outgoing lines in m_sent in place of a socket.
        m_processor = std::make_unique<IrcMessageProcessor>(
            *m_network, &m_pump, [this](const QString& line) { m_sent << line; }, options);
    }

    ~Processor() override
    {
        // The processor holds a reference to *m_network, so it goes first. The pump is shut down
        // only after the channels and the network are released.
        m_processor.reset();
        m_chan.reset();
        m_other.reset();
        m_network.reset();
        m_pump.Shutdown();
    }

    // Processes the lines and delivers what they posted.
    QStringList Feed(const QStringList& lines)
    {
        // Posted records reach the handlers only through the event loop. Feed runs it until the
        // pump has nothing pending, for at most a hundred rounds, and returns just what these
        // lines posted.
        m_posted.clear();
        for (const QString& text : lines)
            m_processor->Process(Line(text));
        for (int i = 0; i < 100 && m_pump.Pending() > 0; ++i)
            QCoreApplication::processEvents();
        return m_posted;
    }
    QStringList Feed(const QString& line) { return Feed(QStringList{line}); }

    QStringList Closed()
    {
        QStringList closed;
        // The list's lock is held for the whole loop, so the records cannot change while they are
        // read.
        auto lock = m_attention.ClosedList().Lock();
        for (const auto& record : m_attention.ClosedList())
            closed << record->Network + QLatin1Char('/') + record->Channel;
        return closed;
    }

    std::atomic<bool> m_closing{false};
    IrcCounters m_counters;
    // The nick-collision tests expect "NICK second" from the second entry, so the text after its
    // ":" is not part of the nick.
    Snapshot<QStringList> m_nicks{QStringList{QStringLiteral("me"), QStringLiteral("second:a comment")}};
    IrcAttention m_attention{&m_closing};
    RecordingProcessingHooks m_hooks;
    FakeWindows m_windows;
    IrcContext m_context;
    // Built from m_context, which is declared and therefore constructed before it.
    IrcNotificationHandlers m_handlers{m_context};
    TMsgPump m_pump{&m_closing};
    std::shared_ptr<TxIrcNetwork> m_network;
    std::shared_ptr<TxIrcChannel> m_chan;
    std::shared_ptr<TxIrcChannel> m_other;
    std::unique_ptr<IrcMessageProcessor> m_processor;
    QStringList m_posted;
    QStringList m_sent;
    QStringList m_randomRanges;
    // Negative makes the random hook answer the top of each range.
    int m_random = -1;
};

// ---- Join refusals ---------------------------------------------------------

struct RefusalCase
{
    const char* name;
    const char* line;
    QString update; // text of the channel update
    bool attention; // raised with the update text
    bool closed;    // remembered in the attention list
    // Whether the channel's ForcedPart flag ends up set.
    bool forcedPart;
    // Whether the network's TooManyChannels flag ends up set. Only 405 sets it, and it also leaves
    // #other, which was still joining.
    bool tooMany;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class JoinRefusal : public Processor, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(JoinRefusal, LeavesTheChannelWithItsTextAndFlags)
{
    const RefusalCase& c = GetParam();
    // #other is put in Joining so that 405 can show a joining channel being left too. For every
    // other code #other must stay as it is.
    m_other->SetStatus(ChannelStatus::Joining);
    const QString line = QString::fromUtf8(c.line);
    // The shown text is the line's Params, which for a numeric does not include the target.
    const QString params = Line(line).Params;

    QStringList expected;
    if (c.tooMany) expected << QStringLiteral("update #other Left|"); // the channel that was still joining
    // The channel update comes first, then the server's text in the messages window.
    expected << QStringLiteral("update #chan Left|") + c.update << QStringLiteral("show messages|") + params;

    EXPECT_EQ(Feed(line), expected);
    EXPECT_EQ(m_attention.Memo(), c.attention ? QStringList{c.update} : QStringList{});
    EXPECT_EQ(Closed(), c.closed ? QStringList{QStringLiteral("testnet/#chan")} : QStringList{});
    EXPECT_EQ(m_chan->ForcedPart.load(), c.forcedPart);
    EXPECT_EQ(m_network->TooManyChannels.load(), c.tooMany);
    // None of these refusals makes the processor send a line.
    EXPECT_TRUE(m_sent.isEmpty());
}

// The channel is found in any case (#Chan), and the word "channel" in the server's text, in any
// case, becomes the channel's name. So "Cannot join channel (+b)" reads "Cannot join #chan (+b)".
// Only 474 is coloured and remembered as closed. 471, 405, 437 and 476 raise no attention, and
// 405, 437 and 476 force no part.
INSTANTIATE_TEST_SUITE_P(
    Codes, JoinRefusal,
    ::testing::Values(
        RefusalCase{"Banned474", ":srv 474 me #Chan :Cannot join channel (+b)",
                    Col(4, QStringLiteral("*** Cannot join #chan (+b)") + kNet), true, true, true, false},
        RefusalCase{"InviteOnly473", ":srv 473 me #chan :Cannot join Channel (+i)",
                    QStringLiteral("*** Cannot join #chan (+i)") + kNet, true, false, true, false},
        RefusalCase{"BadKey475", ":srv 475 me #chan :Cannot join channel (+k)",
                    QStringLiteral("*** Cannot join #chan (+k)") + kNet, true, false, true, false},
        RefusalCase{"NoSuchChannel403", ":srv 403 me #chan :No such channel",
                    QStringLiteral("*** No such #chan") + kNet, true, false, true, false},
        RefusalCase{"Full471", ":srv 471 me #chan :Cannot join channel (+l)",
                    QStringLiteral("*** Cannot join #chan (+l)") + kNet, false, false, true, false},
        RefusalCase{"TooMany405", ":srv 405 me #chan :You have joined too many channels",
                    QStringLiteral("*** You have joined too many channels") + kNet, false, false, false,
                    true},
        RefusalCase{"Unavailable437", ":srv 437 me #chan :Nick/channel is temporarily unavailable",
                    QStringLiteral("*** Nick/#chan is temporarily unavailable") + kNet, false, false, false,
                    false},
        RefusalCase{"BadMask476", ":srv 476 me #chan :Bad Channel Mask",
                    QStringLiteral("*** Bad #chan Mask") + kNet, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Processor, RefusalForAChannelWeDoNotHaveDoesNothing)
{
    // A refusal for a channel the network does not have posts nothing and leaves the attention
    // memo and the closed list empty.
    EXPECT_TRUE(Feed(QStringLiteral(":srv 474 me #elsewhere :Cannot join channel (+b)")).isEmpty());
    EXPECT_TRUE(m_attention.Memo().isEmpty());
    EXPECT_TRUE(Closed().isEmpty());
}

TEST_F(Processor, NoSuchNickFailsTheBotsRequestsAndTakesItOffline)
{
    m_hooks.bots = {QStringLiteral("Bot")};
    m_hooks.requestBot = QStringLiteral("bot");
    m_hooks.requestId = 42;
    // The bot's pending request 42 moves to state 6 with the server's text, followed by a view
    // update.
    const QStringList posted = Feed(QStringLiteral(":srv 401 me Bot :No such nick/channel"));
    EXPECT_EQ(posted, (QStringList{QStringLiteral("request 42 state 6|No such nick/channel"),
                                   QStringLiteral("updatevts")}));
    // The log shows the order: the XDCC list request fails first, then the packet look-up in state
    // 1, then the bot goes offline with the id that look-up found.
    EXPECT_EQ(m_hooks.calls,
              (QStringList{QStringLiteral("xdcclist testnet Bot: No such nick"), QStringLiteral("findpacket Bot 1"),
                           QStringLiteral("offline Bot 42")}));

    // An unknown nick: the look-ups happen, nothing is posted (no active window).
    m_hooks.calls.clear();
    EXPECT_TRUE(Feed(QStringLiteral(":srv 401 me nobody :No such nick/channel")).isEmpty());
    // The three hooks still run for a nick that is no bot.
    EXPECT_EQ(m_hooks.calls.size(), 3);
}

// ---- Channels left by the server's word --------------------------------------

struct LeftCase
{
    const char* name;
    const char* line;
    QString update; // empty: the line is ignored
    bool shown;     // Params shown in the network's Messages display
    bool attention;
    bool closed;
    bool forcedPart;
};

void PrintTo(const LeftCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChannelLeft : public Processor, public ::testing::WithParamInterface<LeftCase>
{
};

TEST_P(ChannelLeft, ByTheReplysWording)
{
    const LeftCase& c = GetParam();
    const QString line = QString::fromUtf8(c.line);
    QStringList expected;
    // An empty update means the line was ignored. No case combines it with shown, so nothing at
    // all may be posted then.
    if (!c.update.isEmpty()) expected << QStringLiteral("update #chan Left|") + c.update;
    if (c.shown) expected << QStringLiteral("show messages|") + Line(line).Params;
    EXPECT_EQ(Feed(line), expected);
    EXPECT_EQ(m_attention.Memo(), c.attention ? QStringList{c.update} : QStringList{});
    EXPECT_EQ(Closed(), c.closed ? QStringList{QStringLiteral("testnet/#chan")} : QStringList{});
    EXPECT_EQ(m_chan->ForcedPart.load(), c.forcedPart);
}

// 485 counts only with the "Cannot join channel" wording, and 477 only with a registered-nick text
// or (+R). Other wordings of the same numbers post nothing. 470 and 439 keep the server's text
// after the channel, and 439 takes the channel from its second word. 442 only updates the channel:
// no shown text, flag or attention.
INSTANTIATE_TEST_SUITE_P(
    Codes, ChannelLeft,
    ::testing::Values(
        LeftCase{"Closed485", ":srv 485 me #chan :Cannot join channel (reserved)",
                 Col(4, QStringLiteral("*** Cannot join #chan (channel is closed) (Network=testnet)")), true,
                 true, true, true},
        LeftCase{"Closed485OtherWording",
                 ":srv 485 me #chan :You're not the original channel operator",
                 {},
                 false,
                 false,
                 false,
                 false},
        LeftCase{"Registered477", ":srv 477 me #chan :You need a registered nick to join that channel.",
                 QStringLiteral("*** You need to identify to a registered nick to join #chan") + kNet, true,
                 true, false, true},
        LeftCase{"Registered477PlusR", ":srv 477 me #chan :Cannot join channel (+R)",
                 QStringLiteral("*** You need to identify to a registered nick to join #chan") + kNet, true,
                 true, false, true},
        LeftCase{
            "Other477", ":srv 477 me #chan :Channel doesn't support modes", {}, false, false, false, false},
        LeftCase{"Full470", ":srv 470 me #chan :Channel has become full, you are redirected",
                 QStringLiteral("*** #chan :Channel has become full, you are redirected") + kNet, true, false,
                 false, true},
        LeftCase{"TargetChange439SecondWord", ":srv 439 me nick #chan :Target change too fast",
                 QStringLiteral("*** nick #chan :Target change too fast") + kNet, true, false, false, false},
        LeftCase{"NotOn442", ":srv 442 me #chan :You're not on that channel",
                 QStringLiteral("*** You're not on that channel (#chan)") + kNet, false, false, false,
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Error replies -----------------------------------------------------------

TEST_F(Processor, ErrorRepliesShowWhereTheirFirstWordSays)
{
    // 482 names a channel: it is shown for #chan and dropped for a channel the network lacks. 421
    // names a command and is shown with it.
    EXPECT_EQ(Feed(QStringLiteral(":srv 482 me #chan :You're not channel operator")),
              QStringList{QStringLiteral("show messages|#chan You're not channel operator") + kNet});
    EXPECT_TRUE(Feed(QStringLiteral(":srv 482 me #notours :You're not channel operator")).isEmpty());
    EXPECT_EQ(Feed(QStringLiteral(":srv 421 me FOO :Unknown command")),
              QStringList{QStringLiteral("show messages|FOO Unknown command") + kNet});
    // Neither of these replies stops reconnection.
    EXPECT_FALSE(m_network->ForcedDisconnect.load());

    EXPECT_EQ(Feed(QStringLiteral(":srv 465 me :You are banned from this server")),
              QStringList{QStringLiteral("show messages|You are banned from this server") + kNet});
    // 465, banned from the server, is the reply here that sets ForcedDisconnect.
    EXPECT_TRUE(m_network->ForcedDisconnect.load());
}

TEST_F(Processor, OtherNumericsShowTheirParametersOnlyWhereTheNetworksMessagesAre)
{
    EXPECT_EQ(Feed(QStringLiteral(":srv 372 me :- message of the day")),
              QStringList{QStringLiteral("show messages|- message of the day")});
    // With the messages window closed, an ordinary numeric goes nowhere.
    m_windows.messages = false;
    EXPECT_TRUE(Feed(QStringLiteral(":srv 372 me :- message of the day")).isEmpty());
    // Whois lines go to the active window only.
    EXPECT_TRUE(Feed(QStringLiteral(":srv 311 me bot user host * :Real")).isEmpty());
    // Whois 311 appears only once this network's messages window is active, in colour 14 and with
    // its trailing ":" kept.
    m_windows.active = {ActiveIrcWindow::Kind::NetworkMessages, m_network.get(), nullptr, {}};
    m_windows.messages = true;
    EXPECT_EQ(
        Feed(QStringLiteral(":srv 311 me bot user host * :Real")),
        QStringList{QStringLiteral("show messages|") + Col(14, QStringLiteral("bot user host * :Real"))});
}

// The server's statistics after login read as sentences: the trailing
// parameter's text follows the counts without its ":".
struct StatisticsCase
{
    const char* name;
    const char* line;
    const char* shown;
};

class ServerStatistics : public Processor, public ::testing::WithParamInterface<StatisticsCase>
{
};

TEST_P(ServerStatistics, ShowTheCountsAndTheirText)
{
    const StatisticsCase& c = GetParam();
    // Each line must give exactly one shown text in the messages window.
    EXPECT_EQ(Feed(QString::fromUtf8(c.line)), QStringList{QStringLiteral("show messages|") + QString::fromUtf8(c.shown)});
}

// 266 without counts shows only its text. The counts shown are the words between the target and
// the trailing parameter.
INSTANTIATE_TEST_SUITE_P(
    Numerics, ServerStatistics,
    ::testing::Values(StatisticsCase{"Operators252", ":srv 252 me 1 :operator(s) online", "1 operator(s) online"},
                      StatisticsCase{"Unknown253", ":srv 253 me 4 :unknown connection(s)", "4 unknown connection(s)"},
                      StatisticsCase{"Channels254", ":srv 254 me 1 :channels formed", "1 channels formed"},
                      StatisticsCase{"LocalUsers265", ":srv 265 me 2 5 :Current local users: 2, Max: 5",
                                     "2 5 Current local users: 2, Max: 5"},
                      StatisticsCase{"GlobalUsers266", ":srv 266 me :Current global users 2, max 5",
                                     "Current global users 2, max 5"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Login, server features --------------------------------------------------

TEST_F(Processor, WelcomeTakesNickAndServerNameAndAsksForOurMaskWhenMissing)
{
    // The welcome's target gives our nick (me_) and its prefix gives the server name. The
    // processor then asks for our mask with USERHOST and posts the login.
    EXPECT_EQ(Feed(QStringLiteral(":irc.test.net 001 me_ :Welcome to the network me_")),
              (QStringList{QStringLiteral("show messages|Welcome to the network me_"),
                           QStringLiteral("loggedin")}));
    EXPECT_EQ(m_sent, QStringList{QStringLiteral("USERHOST me_")});
    EXPECT_EQ(m_network->Nick.get(), "me_");
    EXPECT_EQ(m_network->ServerName.get(), "irc.test.net");
    EXPECT_TRUE(m_network->LoggedIn.load());

    // 251 after the welcome is only shown.
    EXPECT_EQ(Feed(QStringLiteral(":irc.test.net 251 me_ :There are 2 users")),
              QStringList{QStringLiteral("show messages|There are 2 users")});
}

TEST_F(Processor, DalnetIsLookedForUntilFoundAndOnlyThatIsShown)
{
    // A 005 line naming another network shows nothing and leaves IsDalnet false.
    EXPECT_TRUE(Feed(QStringLiteral(":srv 005 me CHANTYPES=# NETWORK=Other :are supported")).isEmpty());
    EXPECT_FALSE(m_network->IsDalnet.load());
    // Addressed to another nick: not examined.
    EXPECT_TRUE(Feed(QStringLiteral(":srv 005 you NETWORK=DALnet :are supported")).isEmpty());
    EXPECT_FALSE(m_network->IsDalnet.load());

    // The network name matches in any case (DalNet), and this finding is the only thing shown.
    EXPECT_EQ(Feed(QStringLiteral(":srv 005 me WATCH=128 NETWORK=DalNet :are supported")),
              QStringList{QStringLiteral("show messages|*** INFO: Dalnet server -> /DCCALLOW")});
    EXPECT_TRUE(m_network->IsDalnet.load());
    // Once known, later lines are not examined (and nothing is shown again).
    EXPECT_TRUE(Feed(QStringLiteral(":srv 005 me NETWORK=DALNET :are supported")).isEmpty());
    EXPECT_TRUE(m_network->IsDalnet.load());
}

// ---- Names and topics ------------------------------------------------------------

TEST_F(Processor, NamesListsAreJoinedUntilTheirEndAndGiveModes)
{
    m_windows.chats = {QStringLiteral("#chan")};
    m_hooks.bots = {QStringLiteral("Bot")};
    // Each 353 line for #chan is added to NamesBuffer with one blank between lines, keeping the
    // double blank inside a line. The line for #elsewhere is dropped.
    EXPECT_TRUE(Feed({QStringLiteral(":srv 353 me = #chan :@op +voice %half"),
                      QStringLiteral(":srv 353 me = #chan :~tilde plain  Bot"),
                      QStringLiteral(":srv 353 me = #elsewhere :stranger")})
                    .isEmpty());
    EXPECT_EQ(m_chan->NamesBuffer.get(), "@op +voice %half ~tilde plain  Bot");

    // 366 ends the list. The buffer is emptied, six users are counted despite the double blank,
    // and the view is asked to update.
    EXPECT_EQ(Feed(QStringLiteral(":srv 366 me #chan :End of /NAMES list.")), QStringList{"updatevts"});
    EXPECT_EQ(m_chan->UserCount.load(), 6);
    EXPECT_TRUE(m_chan->NamesBuffer.get().isEmpty());
    // @, + and % become the user's mode. ~ is no mode prefix here and stays in the nick.
    const std::pair<const char*, const char*> users[] = {{"op", "@"},    {"voice", "+"}, {"half", "%"},
                                                         {"~tilde", ""}, {"plain", ""},  {"Bot", ""}};
    for (const auto& [nick, mode] : users) {
        const auto user = m_chan->FindUser(QString::fromLatin1(nick));
        ASSERT_TRUE(user) << nick;
        EXPECT_EQ(user->Mode, QString::fromLatin1(mode)) << nick;
    }
    EXPECT_EQ(m_chan->UserTableSize(), 6);
    // BotSeen is asked about every user, in list order.
    EXPECT_EQ(m_hooks.calls,
              (QStringList{"seen op", "seen voice", "seen half", "seen ~tilde", "seen plain", "seen Bot"}));
}

TEST_F(Processor, NamesWithoutAChatWindowAreCountedButNotKept)
{
    // Without an open chat for #chan the two users are counted, but none is kept in the user
    // table.
    Feed({QStringLiteral(":srv 353 me = #chan :@op you"), QStringLiteral(":srv 366 me #chan :End")});
    EXPECT_EQ(m_chan->UserCount.load(), 2);
    EXPECT_EQ(m_chan->UserTableSize(), 0);
}

TEST_F(Processor, TopicsLoseTheirCodesAndAClosedOneNeedsAttention)
{
    m_windows.chats = {QStringLiteral("#chan")};
    // The control codes and colour numbers in the topic are removed, leaving "red bold hex", and
    // nothing is posted.
    EXPECT_TRUE(Feed(QString::fromUtf8(":srv 332 me #chan :\x03"
                                       "4,1red\x0f \x02"
                                       "bold\x02 \x04"
                                       "FF00FFhex"))
                    .isEmpty());
    EXPECT_EQ(m_chan->Topic.get(), "red bold hex");
    // The chat's caption reads "network - channel: topic".
    EXPECT_EQ(m_windows.captions, QStringList{"testnet - #chan: red bold hex"});

    // 331 clears the topic.
    EXPECT_TRUE(Feed(QStringLiteral(":srv 331 me #chan :No topic is set")).isEmpty());
    EXPECT_TRUE(m_chan->Topic.get().isEmpty());

    // A topic saying the channel is closed raises attention with this colour 4 text, shows it and
    // remembers the channel as closed.
    const QString attention =
        Col(4, QStringLiteral("*** Attention: #chan has \"IS CLOSED\" in topic") + kNet);
    EXPECT_EQ(Feed(QStringLiteral(":srv 332 me #chan :this channel is closed")),
              QStringList{QStringLiteral("show messages|") + attention});
    EXPECT_EQ(m_attention.Memo(), QStringList{attention});
    EXPECT_EQ(Closed(), QStringList{"testnet/#chan"});
    // 333 changes nothing.
    EXPECT_TRUE(Feed(QStringLiteral(":srv 333 me #chan setter 1700000000")).isEmpty());
    EXPECT_EQ(m_chan->Topic.get(), "this channel is closed");
}

// ---- Nick collisions -------------------------------------------------------------

TEST_F(Processor, NickCollisionsWalkTheNickListThenTakeRandomNicks)
{
    // NickIndex 1 points at "second", the second entry of the list. After it is sent the index
    // moves on to 2.
    m_network->NickIndex = 1;
    EXPECT_TRUE(Feed(QStringLiteral(":srv 433 * me :Nickname is already in use")).isEmpty());
    EXPECT_EQ(m_sent, QStringList{"NICK second"});
    EXPECT_EQ(m_network->Nick.get(), "second");
    EXPECT_EQ(m_network->NickIndex.load(), 2);

    // The list is used up: six letters from a to y (at login without a word about it).
    m_random = 24;
    EXPECT_TRUE(Feed(QStringLiteral(":srv 432 * second :Erroneous nickname")).isEmpty());
    EXPECT_EQ(m_sent.last(), "NICK yyyyyy");
    // Six draws, each over 0-24, one per letter. With m_random 24 every letter is "y".
    EXPECT_EQ(m_randomRanges, QStringList(6, QStringLiteral("0-24")));
    m_random = 0;
    Feed(QStringLiteral(":srv 436 * yyyyyy :Nickname collision"));
    EXPECT_EQ(m_network->Nick.get(), "aaaaaa");
    // Random nicks leave NickIndex where the list ran out.
    EXPECT_EQ(m_network->NickIndex.load(), 2);
}

// A refused nick before the welcome is routine and tried again silently;
// after it (a nick change the server refused) the new nick is reported.
struct NickRefusedCase
{
    const char* name;
    bool loggedIn;
    int nickIndex; // the list holds "me" and "second"
    const char* line;
    const char* sent;
    // Records expected from the line. Empty means the retry is silent.
    QStringList shown;
};

class NickRefusedAt : public Processor, public ::testing::WithParamInterface<NickRefusedCase>
{
};

TEST_P(NickRefusedAt, TriesTheNextNickAndSaysSoOnlyAfterLogin)
{
    const NickRefusedCase& c = GetParam();
    m_network->LoggedIn = c.loggedIn;
    m_network->NickIndex = c.nickIndex;
    m_random = 0;
    EXPECT_EQ(Feed(QString::fromUtf8(c.line)), c.shown);
    EXPECT_EQ(m_sent, QStringList{QString::fromUtf8(c.sent)});
}

// Only a refusal after login with the list used up shows anything: the generated nick. After login
// the server's reply has our nick as target, and the refused nick is the next word.
INSTANTIATE_TEST_SUITE_P(
    Nicks, NickRefusedAt,
    ::testing::Values(
        NickRefusedCase{"InUseAtLoginNextFromTheList", false, 1, ":srv 433 * me :Nickname already in use",
                        "NICK second", {}},
        NickRefusedCase{"InUseAtLoginListUsedUp", false, 2, ":srv 433 * second :Nickname already in use",
                        "NICK aaaaaa", {}},
        NickRefusedCase{"ErroneousAtLoginListUsedUp", false, 2, ":srv 432 * second :Erroneous nickname",
                        "NICK aaaaaa", {}},
        NickRefusedCase{"InUseAfterLoginNextFromTheList", true, 1, ":srv 433 me second :Nickname already in use",
                        "NICK second", {}},
        NickRefusedCase{"InUseAfterLoginListUsedUp", true, 2, ":srv 433 me other :Nickname already in use",
                        "NICK aaaaaa", {QStringLiteral("show messages|*** Generated Random nick: aaaaaa")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessorRandomNick, IsSixLettersFromAToY)
{
    std::atomic<bool> closing{false};
    IrcContext context;
    context.closing = &closing;
    auto network = std::make_shared<TxIrcNetwork>(context);
    // No pump and no options are given, so RandomNick draws from the processor's default source
    // rather than from the fixture's hook.
    IrcMessageProcessor processor(*network, nullptr, [](const QString&) {});
    const QRegularExpression shape(QStringLiteral("^[a-y]{6}$"));
    QString seen;
    // 200 nicks of six letters give the 1200 letters checked below.
    for (int i = 0; i < 200; ++i) {
        const QString nick = processor.RandomNick();
        ASSERT_TRUE(shape.match(nick).hasMatch()) << nick.toStdString();
        seen += nick;
    }
    // Over 1200 letters every one of the 25 turns up.
    for (char16_t c = u'a'; c <= u'y'; ++c)
        EXPECT_TRUE(seen.contains(QChar(c))) << char(c);
}

// ---- CTCP ------------------------------------------------------------------------

struct CtcpAnswerCase
{
    const char* name;
    const char* body; // between the two byte-1 characters
    QString answer;   // empty: nothing sent
};

void PrintTo(const CtcpAnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class CtcpQuery : public Processor, public ::testing::WithParamInterface<CtcpAnswerCase>
{
};

TEST_P(CtcpQuery, IsAnsweredByNotice)
{
    // Day and month names stay English whatever the user's locale.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // m_random 4 makes FINGER answer "Idle 4 seconds".
    m_random = 4;
    Feed(QStringLiteral(":peer!u@h PRIVMSG me :\x01") + QString::fromUtf8(GetParam().body) +
         QStringLiteral("\x01"));
    // The default locale is restored right after processing, before any check can fail and end the
    // test.
    QLocale::setDefault(previous);
    const QString ctcp(QChar(1));
    EXPECT_EQ(m_sent, GetParam().answer.isEmpty()
                          ? QStringList{}
                          : QStringList{QStringLiteral("NOTICE peer :") + ctcp + GetParam().answer + ctcp});
}

// Commands match only in upper case, so "version" gets no answer. PING echoes its arguments
// unchanged, TIME follows the fixed clock, and unknown queries are not answered.
INSTANTIATE_TEST_SUITE_P(
    Queries, CtcpQuery,
    ::testing::Values(CtcpAnswerCase{"Version", "VERSION", QStringLiteral("VERSION TestClient 1.0")},
                      CtcpAnswerCase{"Finger", "FINGER",
                               QStringLiteral("FINGER Real Name (me@example.org) Idle 4 seconds")},
                      CtcpAnswerCase{"Ping", "PING 1700000000 123", QStringLiteral("PING 1700000000 123")},
                      CtcpAnswerCase{"Time", "TIME", QStringLiteral("TIME Tue Mar 05 09:07:03 2024")},
                      CtcpAnswerCase{"LowerCaseIsNotACommand", "version", {}},
                      CtcpAnswerCase{"Unknown", "CLIENTINFO", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Processor, VersionWithAnEmptySettingAnswersTheEmptySetting)
{
    // The reply text is the setting as it stands; the settings dialog is what
    // fills an empty field in.
    IrcMessageProcessor processor(*m_network, &m_pump, [this](const QString& line) { m_sent << line; });
    processor.Process(Line(QStringLiteral(":peer!u@h PRIVMSG me :\x01VERSION\x01")));
    // The blank after VERSION stays even though the text after it is empty.
    EXPECT_EQ(m_sent, QStringList{QStringLiteral("NOTICE peer :\x01VERSION \x01")});
}

TEST_F(Processor, AFloodOfCtcpQueriesGetsOnlyAFewReplies)
{
    // A server drops a client that floods it: a thousand queries must not
    // become a thousand replies.
    for (int i = 0; i < 1000; ++i)
        m_processor->Process(Line(QStringLiteral(":peer!u@h PRIVMSG me :\x01VERSION\x01")));
    // The default clock gives real elapsed time, so some replies go out but far fewer than the
    // queries.
    EXPECT_GE(m_sent.size(), 1);
    EXPECT_LT(m_sent.size(), 50);
}

TEST_F(Processor, CtcpAnswersComeInBurstsThatRefillOncePerSecond)
{
    qint64 nowMs = 0;
    IrcProcessingOptions options;
    // Time is whatever nowMs says, so the refill can be stepped to the millisecond.
    options.elapsedMs = [&nowMs] { return nowMs; };
    auto processor = std::make_unique<IrcMessageProcessor>(
        *m_network, &m_pump, [this](const QString& line) { m_sent << line; }, options);
    quillon::test::TraceCapture traces;
    // Only trace lines that report drops count here.
    const auto dropTraces = [&traces] { return traces.Lines().filter(QStringLiteral("CTCP answers dropped")); };
    const IrcLine query = Line(QStringLiteral(":peer!u@h PRIVMSG me :\x01PING 1\x01"));
    const int burst = CtcpReplyLimiter::kBurst;

    // burst + 15 queries: the first burst are answered and 15 are dropped. No trace is written
    // yet, since the run of drops has not ended.
    for (int i = 0; i < burst + 15; ++i)
        processor->Process(query);
    EXPECT_EQ(m_sent.size(), burst);
    EXPECT_TRUE(dropTraces().isEmpty()) << "the burst of drops goes on";

    // One millisecond short of the refill still drops, which makes 16 drops.
    nowMs += CtcpReplyLimiter::kRefillMs - 1;
    processor->Process(query);
    EXPECT_EQ(m_sent.size(), burst);
    // At exactly kRefillMs one answer is allowed again. That ends the run of drops and logs it
    // once with its count of 15 + 1 = 16.
    nowMs += 1;
    processor->Process(query);
    EXPECT_EQ(m_sent.size(), burst + 1);
    // One trace line for the whole burst, with its count.
    ASSERT_EQ(dropTraces().size(), 1);
    EXPECT_TRUE(dropTraces()[0].contains(QStringLiteral("16 CTCP answers dropped"))) << dropTraces()[0].toStdString();

    // DCC offers are downloads, not answers: never held back.
    m_posted.clear();
    // Ten DCC offers in a row all reach the pump as records and add nothing to m_sent.
    for (int i = 0; i < 10; ++i)
        processor->Process(Line(QStringLiteral(":bot!b@h PRIVMSG me :\x01"
                                               "DCC SEND f 2130706433 5000 10\x01")));
    for (int i = 0; i < 100 && m_pump.Pending() > 0; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(m_posted.filter(QStringLiteral("dcc bot")).size(), 10);
    EXPECT_EQ(m_sent.size(), burst + 1);

    // A long quiet time saves up one burst, not more.
    nowMs += 3600 * 1000;
    m_sent.clear();
    // After an hour's quiet, burst + 3 queries still get only burst answers; the 3 others are
    // dropped.
    for (int i = 0; i < burst + 3; ++i)
        processor->Process(query);
    EXPECT_EQ(m_sent.size(), burst);
    // The connection ends in the middle of a burst of drops: it is reported too.
    processor.reset();
    // Destroying the processor writes the 3 pending drops as the second trace line.
    ASSERT_EQ(dropTraces().size(), 2);
    EXPECT_TRUE(dropTraces()[1].contains(QStringLiteral("3 CTCP answers dropped"))) << dropTraces()[1].toStdString();
}

TEST_F(Processor, FingerIdleIsTwoToSixSeconds)
{
    Feed(QStringLiteral(":peer!u@h PRIVMSG me :\x01"
                        "FINGER\x01"));
    // FINGER asks the random hook for its idle seconds within 2-6.
    EXPECT_EQ(m_randomRanges, QStringList{"2-6"});
}

TEST_F(Processor, QueriesShowWhoAskedInTheActiveWindowExceptOursAndDcc)
{
    // The active window is a private chat with peer, so peer's query is announced there in colour
    // 2.
    m_windows.active = {ActiveIrcWindow::Kind::PrivateChat, m_network.get(), nullptr, QStringLiteral("peer")};
    EXPECT_EQ(Feed(QStringLiteral(":peer!u@h PRIVMSG me :\x01VERSION\x01")),
              QStringList{QStringLiteral("show private peer|") +
                          Col(2, QStringLiteral("*** CTCP VERSION reply requested by peer (u@h)"))});
    // From ourselves: answered, not announced.
    m_sent.clear();
    // The query comes from our own nick. It is still answered, but not shown.
    EXPECT_TRUE(Feed(QStringLiteral(":me!u@h PRIVMSG me :\x01VERSION\x01")).isEmpty());
    EXPECT_EQ(m_sent.size(), 1);
    // DCC is handed over, not announced.
    EXPECT_EQ(Feed(QStringLiteral(":bot!b@h PRIVMSG me :\x01"
                                  "DCC SEND file.bin 2130706433 5000 1024\x01")),
              QStringList{QStringLiteral("dcc bot b@h|SEND file.bin 2130706433 5000 1024")});
}

TEST_F(Processor, CtcpRepliesOfOthersNeedAnActiveWindowAndOurPingGoesToTheMainLog)
{
    // With no active window, a CTCP reply from another user goes nowhere.
    EXPECT_TRUE(Feed(QStringLiteral(":peer!u@h NOTICE me :\x01VERSION Other 1.0\x01")).isEmpty());
    // Our own PING reply goes to the main log even with no active window.
    EXPECT_EQ(Feed(QStringLiteral(":me!u@h NOTICE me :\x01PING 1700000000\x01")),
              QStringList{"ctcpreply PING me main|1700000000"});
    m_windows.active = {ActiveIrcWindow::Kind::NetworkMessages, m_network.get(), nullptr, {}};
    // The reply's command reaches the record upper-cased ("version" becomes VERSION), unlike
    // queries, which must already be upper case.
    EXPECT_EQ(Feed(QStringLiteral(":peer!u@h NOTICE me :\x01version Other 1.0\x01")),
              QStringList{"ctcpreply VERSION peer messages|Other 1.0"});
}

// ---- Messages and notices ------------------------------------------------------

TEST_F(Processor, ChannelAndPrivateMessagesGoToTheirRecordsAndPacksToTheRecogniser)
{
    const QString coloured = QStringLiteral("\x03"
                                            "4hello\x03 there");
    // Without an open chat, a channel message becomes only a notice record. The channel keeps the
    // case it was written in (#Chan), and the second text is the copy with codes removed.
    EXPECT_EQ(
        Feed(QStringLiteral(":peer!u@h PRIVMSG #Chan :") + coloured),
        QStringList{QStringLiteral("notice peer u@h #Chan|") + coloured + QStringLiteral("|hello there")});
    m_windows.chats = {QStringLiteral("#chan")};
    // With the chat open, the message is also shown there as "<nick> text".
    EXPECT_EQ(Feed(QStringLiteral(":peer!u@h PRIVMSG #chan :hi")),
              (QStringList{"show chat|<peer> hi", "notice peer u@h #chan|hi|hi"}));
    // A message to us, in any case (ME), becomes a privmsg record.
    EXPECT_EQ(Feed(QStringLiteral(":peer!u@h PRIVMSG ME :psst")),
              QStringList{"privmsg peer u@h ME|psst|psst"});

    // A pack announcement: the pack record and the chat line, no notice record.
    EXPECT_EQ(Feed(QStringLiteral(":bot!b@h PRIVMSG #chan :#1 file.bin")),
              (QStringList{"pack bot #chan #1", "show chat|<bot> #1 file.bin"}));
    // The recogniser got the clean text with the channel as target.
    EXPECT_TRUE(m_hooks.calls.contains("ispack bot #chan: #1 file.bin"));
}

TEST_F(Processor, NoticesOfUsersAreOfferedAsPacksAndPostedEitherWay)
{
    // A notice to us is offered to IsPack and posted as a privmsg record whether it was a pack or
    // not.
    EXPECT_EQ(Feed(QStringLiteral(":bot!b@h NOTICE me :#1 file.bin")),
              (QStringList{"pack bot me #1", "privmsg bot b@h me|#1 file.bin|#1 file.bin"}));
    // A notice to a channel that is no pack becomes a notice record, and its clean copy loses the
    // codes.
    EXPECT_EQ(Feed(QStringLiteral(":bot!b@h NOTICE #chan :\x02queued\x02")),
              QStringList{QStringLiteral("notice bot b@h #chan|\x02queued\x02|queued")});
}

TEST_F(Processor, ServerNoticeAboutARefusedJoinLeavesTheChannel)
{
    // A server notice saying we cannot join a channel we have leaves that channel with an empty
    // update text and forces the part.
    EXPECT_EQ(Feed(QStringLiteral(":irc.test.net NOTICE me :*** You Can Not Join #chan: (banned)")),
              (QStringList{"update #chan Left|", "show messages|*** You Can Not Join #chan: (banned)"}));
    EXPECT_TRUE(m_chan->ForcedPart.load());
    // A notice without a prefix, such as NOTICE AUTH, is only shown in the messages window.
    EXPECT_EQ(Feed(QStringLiteral("NOTICE AUTH :*** Looking up your hostname")),
              QStringList{"show messages|*** Looking up your hostname"});
}

// ---- Joins, parts, kicks, quits, nicks, modes --------------------------------------

TEST_F(Processor, OurJoinMakesTheChannelJoinedAndARedirectionIsLeft)
{
    // Our join is matched to #chan despite the case, while the shown text keeps the name as the
    // server wrote it.
    EXPECT_EQ(Feed(QStringLiteral(":me!u@h JOIN :#Chan")),
              QStringList{QStringLiteral("join #chan messages nick=|") +
                          Col(3, QStringLiteral("*** Successfully joined #Chan") + kNet)});

    m_other->SetStatus(ChannelStatus::Joining);
    // We joined a channel the network does not have while #other was still joining. The processor
    // shows the redirection, leaves #other and sends PART for the joined channel.
    EXPECT_EQ(
        Feed(QStringLiteral(":me!u@h JOIN #redirected")),
        (QStringList{QStringLiteral("show messages|*** Leaving a redirection channel (#redirected)") + kNet,
                     "update #other Left|"}));
    EXPECT_EQ(m_sent, QStringList{"PART #redirected"});
}

TEST_F(Processor, OthersJoiningAreShownOnlyInAnOpenChatAndBotsComeOnline)
{
    m_hooks.bots = {QStringLiteral("bot")};
    // A bot joining without an open chat only asks for a view update.
    EXPECT_EQ(Feed(QStringLiteral(":bot!b@h JOIN #chan")), QStringList{"updatevts"});
    m_windows.chats = {QStringLiteral("#chan")};
    EXPECT_EQ(Feed(QStringLiteral(":peer!u@h JOIN #chan")),
              QStringList{QStringLiteral("join #chan chat nick=peer|") +
                          Col(3, QStringLiteral("*** peer (u@h) has joined #chan"))});
}

TEST_F(Processor, KickOfUsForcesThePartAndNeedsAttention)
{
    // Being kicked gives a colour 4 text with the kicker, the reason, the note that autojoin is
    // off and the network.
    const QString text =
        Col(4, QStringLiteral("*** You were kicked from #chan by op (Reason: go away) - autojoin "
                              "disabled") +
                   kNet);
    EXPECT_EQ(Feed(QStringLiteral(":op!o@h KICK #chan me :go away")),
              QStringList{QStringLiteral("kick #chan messages user=|") + text});
    EXPECT_TRUE(m_chan->ForcedPart.load());
    EXPECT_EQ(m_attention.Memo(), QStringList{text});
    EXPECT_EQ(Closed(), QStringList{"testnet/#chan"});
    // Only the channel we were kicked from is forced to part.
    EXPECT_FALSE(m_other->ForcedPart.load());
}

TEST_F(Processor, KickPartAndQuitOfABotTakeItOfflineAndUsersLeaveOpenChats)
{
    m_hooks.bots = {QStringLiteral("bot")};
    m_windows.chats = {QStringLiteral("#chan")};
    m_chan->AddUser(QStringLiteral("bot"), QString());
    // Each way a bot leaves posts botoffline before the record of the leaving itself.
    EXPECT_EQ(Feed(QStringLiteral(":op!o@h KICK #chan bot :bye")),
              (QStringList{"botoffline bot testnet",
                           QStringLiteral("kick #chan chat user=bot|") +
                               Col(4, QStringLiteral("*** bot (o@h) was kicked from #chan"))}));
    // A kick of someone else forces no part and raises no attention.
    EXPECT_FALSE(m_chan->ForcedPart.load());
    EXPECT_TRUE(m_attention.Memo().isEmpty());

    EXPECT_EQ(
        Feed(QStringLiteral(":bot!b@h PART #chan :later")),
        (QStringList{"botoffline bot testnet", QStringLiteral("part #chan chat user=bot|") +
                                                   Col(4, QStringLiteral("*** bot (b@h) has left #chan"))}));
    EXPECT_EQ(Feed(QStringLiteral(":bot!b@h QUIT :Ping timeout")),
              (QStringList{"botoffline bot testnet",
                           QStringLiteral("quit nick=bot|") +
                               Col(4, QStringLiteral("*** bot has quit IRC (Ping timeout)"))}));
    // A user the chat does not hold is not reported as leaving.
    EXPECT_TRUE(Feed(QStringLiteral(":stranger!s@h PART #chan")).isEmpty());
}

TEST_F(Processor, OurPartQuitAndNickChange)
{
    // Our own part and quit leave the user field empty and are worded for us. The nick change also
    // updates the network's Nick.
    EXPECT_EQ(Feed(QStringLiteral(":me!u@h PART #chan :done")),
              QStringList{QStringLiteral("part #chan messages user=|") +
                          Col(4, QStringLiteral("*** You left #chan (done)") + kNet)});
    EXPECT_EQ(Feed(QStringLiteral(":me!u@h NICK :me2")),
              QStringList{QStringLiteral("nick me>me2|") +
                          Col(3, QStringLiteral("*** You have changed you nick into me2"))});
    EXPECT_EQ(m_network->Nick.get(), "me2");
    EXPECT_EQ(Feed(QStringLiteral(":peer!u@h NICK peer2")),
              QStringList{QStringLiteral("nick peer>peer2|") +
                          Col(3, QStringLiteral("*** peer is now known as peer2"))});
    EXPECT_EQ(Feed(QStringLiteral(":me2!u@h QUIT :bye")),
              QStringList{QStringLiteral("quit nick=|") + Col(4, QStringLiteral("*** You have quit IRC"))});
}

TEST_F(Processor, ModeChangesOfOneUserInAnOpenChat)
{
    m_windows.chats = {QStringLiteral("#chan")};
    m_chan->AddUser(QStringLiteral("peer"), QString());
    // Builds the expected record for a change of peer's mode: the resulting mode symbol and a
    // colour 3 text.
    const auto mode = [](const char* modes, const char* mode) {
        return QStringLiteral("mode #chan chat user=peer mode=%1|").arg(QLatin1String(mode)) +
               Col(3, QStringLiteral("*** Mode change [%1 peer] on #chan by op").arg(QLatin1String(modes)) +
                          kNet);
    };
    // +o, +h and +v give @, % and +. Taking a mode away or setting a ban gives an empty mode.
    EXPECT_EQ(Feed(QStringLiteral(":op!o@h MODE #chan +o peer")), QStringList{mode("+o", "@")});
    EXPECT_EQ(Feed(QStringLiteral(":op!o@h MODE #chan +h peer")), QStringList{mode("+h", "%")});
    EXPECT_EQ(Feed(QStringLiteral(":op!o@h MODE #chan +v peer")), QStringList{mode("+v", "+")});
    EXPECT_EQ(Feed(QStringLiteral(":op!o@h MODE #chan -o peer")), QStringList{mode("-o", "")});
    EXPECT_EQ(Feed(QStringLiteral(":op!o@h MODE #chan +b peer")), QStringList{mode("+b", "")});
    // Several arguments, another user, a user mode: nothing.
    EXPECT_TRUE(Feed(QStringLiteral(":op!o@h MODE #chan +ov peer other")).isEmpty());
    EXPECT_TRUE(Feed(QStringLiteral(":op!o@h MODE #chan +o other")).isEmpty());
    EXPECT_TRUE(Feed(QStringLiteral(":me MODE me :+i")).isEmpty());
}

// ---- PING, ERROR, KILL, the end of the connection -----------------------------------

TEST_F(Processor, PingIsAnsweredAndShownOnlyWhenAskedFor)
{
    // A PING is answered with PONG and the server's parameter, and by default nothing is shown.
    EXPECT_TRUE(Feed(QStringLiteral("PING :irc.test.net")).isEmpty());
    EXPECT_EQ(m_sent, QStringList{"PONG irc.test.net"});

    IrcProcessingOptions options;
    // With showPingPong and the messages window closed, the exchange shows in the main log with
    // codes removed. The PONG echoes the parameter codes and all.
    options.showPingPong = true;
    m_windows.messages = false;
    IrcMessageProcessor shown(
        *m_network, &m_pump, [this](const QString& line) { m_sent << line; }, options);
    shown.Process(Line(QStringLiteral("PING :\x02irc\x02.test.net")));
    EXPECT_EQ(Feed(QStringList{}), QStringList{"show main|*** PING/PONG irc.test.net"});
    EXPECT_EQ(m_sent.last(), QStringLiteral("PONG \x02irc\x02.test.net"));
}

struct ErrorCase
{
    const char* params;
    bool forced;
};

class ServerError : public Processor, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(ServerError, DisablesReconnectionForBans)
{
    // Host names the server in the shown text. LastAttempt starts invalid, so the test can see the
    // ERROR set it.
    m_network->Host.set(QStringLiteral("irc.test.net"));
    m_network->LastAttempt.set(QDateTime());
    const QString params = QString::fromUtf8(GetParam().params);
    const QString expected = Bold(Col(4, QStringLiteral("*** ERROR [irc.test.net]: ") + params +
                                             (GetParam().forced ? QStringLiteral(" (reconnection disabled)")
                                                                : QStringLiteral(" (reconnection enabled)")) +
                                             QStringLiteral(" (10.0.0.1)")));
    EXPECT_EQ(Feed(QStringLiteral("ERROR :") + params),
              QStringList{QStringLiteral("show messages|") + expected});
    EXPECT_EQ(m_network->ForcedDisconnect.load(), GetParam().forced);
    EXPECT_TRUE(m_network->LastAttempt.get().isValid());
}

// Bans, a bad password and a missing ident response disable reconnection. An ordinary quit or a
// ping timeout leaves it enabled.
INSTANTIATE_TEST_SUITE_P(Texts, ServerError,
                         ::testing::Values(ErrorCase{"Closing Link: me (Quit: bye)", false},
                                           ErrorCase{"Closing Link: me (K-Lined: You are BANNED)", true},
                                           ErrorCase{"Closing Link: me (Z:Lined)", true},
                                           ErrorCase{"Closing Link: me (Bad Password)", true},
                                           ErrorCase{"Closing Link: me (No Ident response)", true},
                                           ErrorCase{"Closing Link: me (Ping timeout: 20 seconds)", false}));

TEST_F(Processor, KillAndUnknownLinesDoNothing)
{
    // A KILL and an unknown command post nothing.
    EXPECT_TRUE(Feed({QStringLiteral(":op!o@h KILL me :go"), QStringLiteral(":srv FOO bar baz")}).isEmpty());
    // They send nothing either.
    EXPECT_TRUE(m_sent.isEmpty());
}

TEST_F(Processor, EndOfConnectionPostsItsNotification)
{
    // A socket error comes from no server line, so the line is built by hand with the code and the
    // error text as Params.
    IrcLine line;
    line.Code = kCodeSocketError;
    line.Params = QStringLiteral("104 Connection reset by peer");
    m_processor->Process(line);
    EXPECT_EQ(Feed(QStringList{}), QStringList{"socketerror|104 Connection reset by peer"});
    // Besides posting the error, the processor moves the network to Disconnecting.
    EXPECT_EQ(m_network->Status(), NetworkStatus::Disconnecting);
}

} // namespace
