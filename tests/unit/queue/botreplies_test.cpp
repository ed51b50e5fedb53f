/*
 * Tests the handler that turns private messages from bots into request state changes, pack-detail
 * readings, trace lines and shown chat lines. The fixture builds on QueueFixture, gives BotReplies
 * an Environment of stubbed callbacks, and attaches DccOffers to the same queue, as the program
 * does. Each test puts requests into a chosen state with InState, feeds one line through Reply,
 * then checks the request's state, message and queue position, the bot's learnt flags, the trace
 * lines or the message log. The last suite swaps in RecordingWindows to check the order in which a
 * private message is routed to the chat windows.
 */
#include "queue/botreplies.h"
#include "irc/ircwindows.h"
#include <QSet>

#include "irc/notifications.h"
#include "offers/txircbot.h"
#include "offers/txircpack.h"
#include "queue/dccoffers.h"
#include "common/pumpingwait.h"
#include "unit/common/tracecapture.h"
#include "unit/queue/queuefixture.h"

namespace quillon::test {
namespace {

using S = RequestState;

// Bot replies handled as the program does: the DCC handlers attached, the
// advertisement reader and XDCC list requests stubbed.
class BotRepliesTest : public QueueFixture
{
protected:
    // QueueFixture::SetUp must run first because queue, model and offers come from it. The changed
    // callback is replaced by an empty value only after both objects are built, so tests start
    // with nothing attached there.
    void SetUp() override
    {
        QueueFixture::SetUp();
        BotReplies::Environment environment;
        // Any line whose lowercased text contains "advert" is claimed as an advertisement, so such
        // a line must never reach the request table.
        environment.handleBot = [this](TxIrcNetwork&, const QString&, const QString& lower, const QString&,
                                       const QString&) { return lower.contains(QStringLiteral("advert")); };
        // Claims a line only while listTakes is set and its lowercased text contains "total
        // offered". This lets a test switch a pending list request on and off.
        environment.xdccListReply = [this](const TxIrcNetwork&, const QString&, const QString&, const QString& lower) {
            return listTakes && lower.contains(QStringLiteral("total offered"));
        };
        // Only bots that exist in the fixture's offers count as known, so a bot gets that status
        // only after Add, here through InState, has created its pack.
        environment.isKnownBot = [this](const QString& nick) { return bool(offers.FindBot(nick)); };
        // Masks are matched as nick!user@host, so the nick "pest" is ignored and "friend" is not.
        environment.ignored = [](const QString& mask) { return mask.startsWith(QStringLiteral("pest!")); };
        dcc = std::make_unique<DccOffers>(*queue);
        replies = std::make_unique<BotReplies>(*queue, std::move(environment));
        queue->Context().changed = {};
        shownTo.clear();
    }

    // Builds a message from the nick with a fixed user@host on the model's first network and
    // passes the same text in both text fields. The call is synchronous, so assertions right after
    // it see the result.
    void Reply(const QString& text, const QString& nick = QStringLiteral("bot"))
    {
        TDoPrivMsgRec record(model.first, nick, QStringLiteral("user@host"), QStringLiteral("quilltest"), text, text);
        replies->XiRCPrivMsg(record);
    }

    // MaxAttempts is set high so that retries are not used up. The message "before" lets tests
    // tell whether a reply replaced Message. The DCC connector is attached as the program attaches
    // it.
    std::shared_ptr<TXiRCRequest> InState(S state, const QString& nick = QStringLiteral("bot"),
                                          const QString& packNo = QStringLiteral("#1"))
    {
        auto request = Add(nick, packNo);
        request->MaxAttempts = 99;
        request->SetState(state, {}, QStringLiteral("before"));
        dcc->CreateDCCConnector(*request);
        return request;
    }

    std::unique_ptr<DccOffers> dcc;
    std::unique_ptr<BotReplies> replies;
    // False by default, so list replies are only consumed by the stub in a test that sets it.
    bool listTakes = false;
    QStringList shownTo;
};

// One row: the state before, the bot's text, the expected state after, and the position, which is
// only compared when the request ends up Queued.
struct ReplyCase
{
    const char* name;
    S before;
    const char* text;
    S after;
    const char* position; // checked for Queued
};

// googletest calls this to print a row by its name instead of by its raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class ReplyTable : public BotRepliesTest, public ::testing::WithParamInterface<ReplyCase>
{
};

// A row that changes the state must also store the bot's text as Message. Rows that keep the
// state, such as Informational, leave Message unchecked.
TEST_P(ReplyTable, MovesTheBotsRequest)
{
    const ReplyCase& c = GetParam();
    auto request = InState(c.before);
    const QString text = QString::fromUtf8(c.text);
    Reply(text);
    EXPECT_EQ(request->CurrentState(), c.after) << c.text;
    if (c.after == S::Queued) {
        EXPECT_EQ(request->QueuePosition, QString::fromUtf8(c.position));
    }
    if (c.after != c.before) {
        EXPECT_EQ(request->Message, text);
    }
}

// Each test instance is named after its row by the last lambda. Example: "pack #3 queue in
// position #2" must give position "2", so the pack number is not taken as the position and the '#'
// is dropped.
INSTANTIATE_TEST_SUITE_P(
    Queue, ReplyTable,
    ::testing::Values(
        ReplyCase{"MainQueueMixedCase", S::Requesting,
                  "** You can only have 1 transfer at a time, Added You To The Main Queue In Position 5. To Remove "
                  "youself type /msg Bot xdcc remove",
                  S::Queued, "5"},
        ReplyCase{"PackQueueSlot", S::Requesting, "All slots full, Added you to pack #3 queue in position #2, wait",
                  S::Queued, "2"},
        ReplyCase{"QueueSlotNoRerequest", S::Requesting,
                  "Your request is accepted. It has been placed in queue slot #4, thanks", S::Queued, "4"},
        ReplyCase{"AlreadyRequestedPack", S::Requesting, "You already requested that pack", S::Queued, "99"},
        ReplyCase{"InvalidPack", S::Requesting, "** INVALID PACK NUMBER, try again", S::Fatal, ""},
        ReplyCase{"SlotsFull", S::Requesting,
                  "All send slots and queue slots are full. Please try again later!", S::QueueFull, ""},
        ReplyCase{"RemovedFromQueue", S::Queued, "Removed you from the queue for \"x\", you waited 3 minutes.",
                  S::Cancelled, ""},
        ReplyCase{"RemovedWhileRemoving", S::Removing, "You don't appear to be in a queue", S::Cancelled, ""},
        ReplyCase{"XdccDown", S::Requesting, "The XDCC is down, try again later.", S::LocallyQueued, ""},
        ReplyCase{"KnownChannel", S::Requesting,
                  "XDCC SEND denied, you must be on a known channel to request a pack", S::LocallyQueued, ""},
        ReplyCase{"CannotResumePastEnd", S::Resuming,
                  "You can't resume the transfer at a point greater than the size of the file", S::Cancelling, ""},
        ReplyCase{"DccTimeoutWhileCancelling", S::Cancelling, "Closing Connection: DCC Timeout", S::Cancelled, ""},
        ReplyCase{"DccTimeoutWhileTimingOut", S::TimingOut, "Closing Connection: DCC Timeout", S::TimedOut, ""},
        ReplyCase{"Informational", S::Requesting, "** Sending you pack #1 (\"x\"), which is 10MB (resume supported)",
                  S::Requesting, ""},
        ReplyCase{"PendingDcc", S::Requesting,
                  "** You have a DCC pending, Set your client to receive the transfer. (150 seconds remaining)",
                  S::Requesting, ""}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

// Besides queueing the request, a queue-slot reply marks the bot with NoReRequest.
TEST_F(BotRepliesTest, QueueSlotReplyStopsReRequests)
{
    auto request = InState(S::Requesting);
    Reply(QStringLiteral("Hi. It has been placed in queue slot #4, thanks"));
    EXPECT_TRUE(request->Pack->Bot->NoReRequest);
}

// Pins the delay at 15 for a text that names 10 minutes, and the request goes back to the local
// queue.
TEST_F(BotRepliesTest, NoNewConnectionsSetsTheRetryDelayFromTheBotsNumber)
{
    auto request = InState(S::Requesting);
    Reply(QStringLiteral("The Owner Has Requested That No New Connections Are Made In The Next 10 Minutes"));
    EXPECT_EQ(request->CurrentState(), S::LocallyQueued);
    EXPECT_EQ(request->RetryDelay, 15);
}

// With only one request for the bot, a request waiting in QueueFull is matched too and moves to
// Queued with position 3.
TEST_F(BotRepliesTest, WithASingleRequestTheWaitingStatesAreTriedToo)
{
    auto request = InState(S::QueueFull);
    Reply(QStringLiteral("All slots full, added queue in position 3."));
    EXPECT_EQ(request->CurrentState(), S::Queued);
    EXPECT_EQ(request->QueuePosition, QStringLiteral("3"));
}

// The bot has two requests, #1 in QueueFull and #2 in Done, so neither is matched and both keep
// their state.
TEST_F(BotRepliesTest, WithSeveralRequestsOnlyTheNamedStateIsTried)
{
    auto full = InState(S::QueueFull, QStringLiteral("bot"), QStringLiteral("#1"));
    auto done = InState(S::Done, QStringLiteral("bot"), QStringLiteral("#2"));
    Reply(QStringLiteral("All slots full, added queue in position 3."));
    EXPECT_EQ(full->CurrentState(), S::QueueFull);
    EXPECT_EQ(done->CurrentState(), S::Done);
}

// The bot has one Queued and one Requesting request. The reply must remove only the Requesting one
// and trigger exactly one more backup.
TEST_F(BotRepliesTest, AnAlreadyQueuedPackDropsTheSurplusRequest)
{
    auto queued = InState(S::Queued, QStringLiteral("bot"), QStringLiteral("#1"));
    auto requesting = InState(S::Requesting, QStringLiteral("bot"), QStringLiteral("#2"));
    const int backupsBefore = backups;
    Reply(QStringLiteral("Denied, You already have that item queued."));
    EXPECT_EQ(queue->Requests().Count(), 1);
    EXPECT_EQ(queue->Requests().Snapshot().front(), queued);
    EXPECT_EQ(backups, backupsBefore + 1);
}

// A Receiving request given a file size must end Failed, with the bot's closing text as its
// message.
TEST_F(BotRepliesTest, StopsTheTransferKeepingTheBotsText)
{
    auto request = InState(S::Receiving);
    request->FileSize = 100;
    Reply(QStringLiteral("Closing Connection: Under Min Speed"));
    EXPECT_EQ(request->CurrentState(), S::Failed);
    EXPECT_EQ(request->Message, QStringLiteral("Closing Connection: Under Min Speed"));
}

TEST_F(BotRepliesTest, TheFirstMatchingRowDecides)
{
    auto request = InState(S::Requesting);
    // Row 1 and the "invalid pack number" row both occur: row 1 wins.
    Reply(QStringLiteral("All slots full, added queue in position 2. invalid pack number"));
    EXPECT_EQ(request->CurrentState(), S::Queued);
}

using Md5InInfo = TXiRCBot::Md5InInfo;

// taken means the line is consumed, so the request stays Requesting with its message unchanged.
// answered is the expected flag afterwards, and md5 is the expected ExpectedMd5 in lowercase.
struct InfoCase
{
    const char* line;
    Md5InInfo known; // what the bot's earlier answers taught
    bool taken;
    bool answered;
    const char* md5;
};

class PackInfoLines : public BotRepliesTest, public ::testing::WithParamInterface<InfoCase>
{};

// While a request waits for the details it asked for, their lines are read
// (not shown as private messages): the MD5 is kept, and the MD5 or the last
// line ends the wait. Other lines go their usual way.
TEST_P(PackInfoLines, AreReadWhileARequestWaitsForThem)
{
    // Setting a shared flag to false opens the question that the info lines answer. known seeds
    // what the bot is believed to send.
    const InfoCase& c = GetParam();
    auto request = InState(S::Requesting);
    request->PackInfoAnswered = std::make_shared<std::atomic<bool>>(false);
    request->Pack->Bot->PackInfoMd5 = c.known;
    const QString before = request->Message;
    Reply(QString::fromUtf8(c.line));
    EXPECT_EQ(request->PackInfoAnswered->load(), c.answered);
    EXPECT_EQ(request->ExpectedMd5, QByteArray(c.md5));
    // When the line is not taken, the state is compared with itself, so only taken lines constrain
    // it.
    EXPECT_EQ(request->CurrentState(), c.taken ? S::Requesting : request->CurrentState());
    if (c.taken) {
        EXPECT_EQ(request->Message, before);
    }
}

// Example: the md5sum row gives an uppercase hash, which must be stored lowercased and close the
// wait. "Gets" only closes it for a bot known as No. The invalid-pack line goes to the reply table
// instead.
INSTANTIATE_TEST_SUITE_P(
    Lines, PackInfoLines,
    ::testing::Values(InfoCase{"Pack Info for Pack #1:", Md5InInfo::Unknown, true, false, ""},
                      InfoCase{" Filename       pack.bin", Md5InInfo::No, true, false, ""},
                      InfoCase{" Filesize       1048576 [1.0MB]", Md5InInfo::Unknown, true, false, ""},
                      InfoCase{" md5sum         F1FB2BE7C033B62BEBBD85D3007848E4", Md5InInfo::Unknown, true, true,
                               "f1fb2be7c033b62bebbd85d3007848e4"},
                      // iroffer's MD5 follows "Gets": only a bot known to give none ends there.
                      InfoCase{" Gets           0", Md5InInfo::No, true, true, ""},
                      InfoCase{" Gets           0", Md5InInfo::Yes, true, false, ""},
                      InfoCase{" Gets           0", Md5InInfo::Unknown, true, false, ""},
                      InfoCase{"** Invalid Pack Number, Try Again", Md5InInfo::Unknown, false, false, ""},
                      // iroffer's notice on a finished send names the MD5 too; it is still shown.
                      InfoCase{"** Transfer Completed (1024 KB, 0.002 sec, 512002.4 KB/sec, md5sum: "
                               "5B5CDC8AF740D575D26912912421192B)",
                               Md5InInfo::Unknown, false, true, "5b5cdc8af740d575d26912912421192b"}));

// A bot not known yet that sends no MD5 after "Gets" is waited for a moment,
// then remembered as one without; an MD5 makes it one with.
TEST_F(BotRepliesTest, WhetherABotNamesTheMd5IsLearnt)
{
    // After "Gets", a bot with unknown status is not answered at once. Events are pumped for up to
    // 30000 ms until a timer marks the request answered and the bot becomes No.
    auto request = InState(S::Requesting);
    request->PackInfoAnswered = std::make_shared<std::atomic<bool>>(false);
    Reply(QStringLiteral(" Gets           0"));
    ASSERT_TRUE(WaitWithMessagePumping([&] { return request->PackInfoAnswered->load(); }, 30000));
    EXPECT_EQ(request->Pack->Bot->PackInfoMd5, Md5InInfo::No);
    EXPECT_TRUE(request->ExpectedMd5.isEmpty());

    // A second bot sends its MD5 right after "Gets", before the timer can fire, so the wait ends
    // with the hash and the bot is learnt as Yes.
    auto other = InState(S::Requesting, QStringLiteral("other"));
    other->PackInfoAnswered = std::make_shared<std::atomic<bool>>(false);
    Reply(QStringLiteral(" Gets           0"), QStringLiteral("other"));
    Reply(QStringLiteral(" md5sum         f1fb2be7c033b62bebbd85d3007848e4"), QStringLiteral("other"));
    EXPECT_TRUE(other->PackInfoAnswered->load());
    EXPECT_EQ(other->Pack->Bot->PackInfoMd5, Md5InInfo::Yes);
}

// Without an open question the same lines are nobody's details.
TEST_F(BotRepliesTest, PackInfoLinesWithoutAQuestionAreLeftAlone)
{
    // No PackInfoAnswered flag is set up, so the md5sum line is not read as pack details and
    // ExpectedMd5 stays empty.
    auto request = InState(S::Requesting);
    Reply(QStringLiteral(" md5sum         f1fb2be7c033b62bebbd85d3007848e4"));
    EXPECT_TRUE(request->ExpectedMd5.isEmpty());
}

// The advert stub claims the first line, so its "invalid pack number" never moves the request.
// With listTakes set, "Total Offered" is consumed by the list stub and leaves no UNHANDLED trace.
TEST_F(BotRepliesTest, AdvertisementsAndListRepliesAreNotRequestReplies)
{
    auto request = InState(S::Requesting);
    Reply(QStringLiteral("advert: invalid pack number"));
    EXPECT_EQ(request->CurrentState(), S::Requesting);
    listTakes = true;
    TraceCapture traces;
    Reply(QStringLiteral("Total Offered: 1 GB"));
    EXPECT_FALSE(traces.Lines().join('\n').contains(QStringLiteral("UNHANDLED")));
}

// The known bot's unrecognised text must give exactly one UNHANDLED trace, with tag, nick and text
// joined by the QChar(0xB5) separator. The reply from the configured NickServ adds none.
TEST_F(BotRepliesTest, UnknownTextOfAKnownBotIsTracedAndNickServIsSilent)
{
    InState(S::Requesting);
    model.first->NickServName = QStringLiteral("NickServ");
    TraceCapture traces;
    Reply(QStringLiteral("something else entirely"));
    Reply(QStringLiteral("you are not registered"), QStringLiteral("NickServ"));
    const QStringList lines = traces.Lines();
    ASSERT_EQ(lines.filter(QStringLiteral("UNHANDLED")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("UNHANDLED"))
                    .first()
                    .contains(QStringLiteral("UNHANDLED") + QChar(0xB5) + QStringLiteral("bot") + QChar(0xB5) +
                              QStringLiteral("something else entirely")));
}

// There is no windows callback here, so shown lines land in the fixture's messages log as "<nick>
// text". The ignored pest is dropped even while messages are allowed, and after disallowing,
// friend's line is dropped too.
TEST_F(BotRepliesTest, PrivateMessagesAreShownOnlyWhenAllowedAndNotIgnored)
{
    settings.allowprivatemessages = true;
    Reply(QStringLiteral("hello there"), QStringLiteral("friend"));
    Reply(QStringLiteral("buy now"), QStringLiteral("pest"));
    EXPECT_TRUE(messages.join('\n').contains(QStringLiteral("<friend> hello there")));
    EXPECT_FALSE(messages.join('\n').contains(QStringLiteral("buy now")));
    settings.allowprivatemessages = false;
    Reply(QStringLiteral("second"), QStringLiteral("friend"));
    EXPECT_FALSE(messages.join('\n').contains(QStringLiteral("second")));
}

// Without a number of seconds the request still goes back to the local queue
// with the bot's text (the usual retry delay), and the time-out of the
// request it was never leaves the bot's way of being asked alone.
TEST_F(BotRepliesTest, ANumberlessNoConnectionsReplyIsTracedAndStillQueuesLocally)
{
    // The first retrydelay entry, 151, is expected when the reply names no number. The test then
    // fires Timeout by hand TimeoutLimit+1 times (ticks 0 to limit). Neither the bot's
    // RequestByCtcp nor the LocallyQueued state may change.
    settings.retrydelay = {151, 152, 153, 154};
    auto request = InState(S::Requesting);
    const bool byCtcp = request->Pack->Bot->RequestByCtcp;
    TraceCapture traces;
    const QString text =
        QStringLiteral("the owner has requested that no new connections are made in the next few minutes");
    Reply(text);
    EXPECT_EQ(request->CurrentState(), S::LocallyQueued);
    EXPECT_EQ(request->Message, text);
    EXPECT_EQ(request->RetryDelay, 151);
    EXPECT_FALSE(traces.Lines().filter(QStringLiteral("[Tmainform.XircPrivMsg] -> ")).isEmpty());
    EXPECT_FALSE(request->TimeoutTimer.isActive());
    for (int tick = 0; tick <= request->TimeoutLimit; ++tick)
        request->Timeout();
    EXPECT_EQ(request->Pack->Bot->RequestByCtcp, byCtcp);
    EXPECT_EQ(request->CurrentState(), S::LocallyQueued);
}

// sender is the nick the reply comes from. silenced means the line must not appear in the log.
struct NickServCase
{
    const char* name;
    // The network's NickServ name setting.
    const char* setting;
    const char* sender;
    bool silenced;
};

void PrintTo(const NickServCase& c, std::ostream* os)
{
    *os << c.name;
}

class NickServSilence : public BotRepliesTest, public ::testing::WithParamInterface<NickServCase>
{
};

// Only the network's own NickServ is kept quiet; a blank name means there is none.
TEST_P(NickServSilence, AppliesToTheConfiguredServiceOnly)
{
    // Messages are allowed, so an unsilenced line reaches the log. Its absence therefore shows
    // silencing.
    const NickServCase& c = GetParam();
    settings.allowprivatemessages = true;
    model.first->NickServName = QString::fromUtf8(c.setting);
    Reply(QStringLiteral("you are not registered"), QString::fromUtf8(c.sender));
    EXPECT_EQ(messages.join('\n').contains(QStringLiteral("you are not registered")), !c.silenced)
        << messages.join('\n').toStdString();
}

// The setting matches the sender regardless of case. A configured "Services" silences Services but
// not NickServ, and a blank or all-space setting silences nobody.
INSTANTIATE_TEST_SUITE_P(
    Queue, NickServSilence,
    ::testing::Values(NickServCase{"Configured", "NickServ", "NickServ", true},
                      NickServCase{"ConfiguredInOtherCase", "nickserv", "NickServ", true},
                      NickServCase{"OtherService", "Services", "Services", true},
                      NickServCase{"NickServWhenAnotherIsConfigured", "Services", "NickServ", false},
                      NickServCase{"BlankMeansNone", "", "NickServ", false},
                      NickServCase{"SpacesMeanNone", " ", "NickServ", false}),
    [](const ::testing::TestParamInfo<NickServCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillon::test

namespace quillon::test {
namespace {

// Conversations and the dedicated window as the chat windows keep them.
class RecordingWindows : public IrcWindows
{
public:
    // Refuses unless a conversation was opened under the lowercased nick, so the router falls
    // through to its next choice.
    bool ShowInConversation(const TxIrcNetwork&, const QString& nick, const QString& text) override
    {
        if (!open.contains(nick.toLower())) return false;
        shown.append(nick.toLower() + QStringLiteral(": ") + text);
        return true;
    }
    // full stands for the cap on open conversations: while it is set, nothing opens. Otherwise the
    // nick is recorded and the opener line is logged before any message.
    bool OpenConversation(TxIrcNetwork&, const QString& nick, const QString&, const QString& opener) override
    {
        if (full) return false;
        open.insert(nick.toLower());
        shown.append(nick.toLower() + QStringLiteral(": ") + opener);
        return true;
    }
    // Always accepts, so the dedicated window is the last stop in the routing order.
    bool ShowInDedicatedWindow(const QString& text) override
    {
        shown.append(QStringLiteral("dedicated: ") + text);
        return true;
    }

    // Holds nicks in lowercase, the form both methods look up.
    QSet<QString> open;
    QStringList shown;
    bool full = false;
};

// shown lists the expected window lines in order. NET stands for the first network's name and is
// replaced before comparing.
struct RouteCase
{
    const char* name;
    bool allow;
    bool dedicated;
    bool alreadyOpen;
    bool full;
    const char* sender;
    QStringList shown; // in the windows
};

void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class PrivateMessageRoute : public BotRepliesTest, public ::testing::WithParamInterface<RouteCase>
{
protected:
    // Replaces the BotReplies built by the base SetUp with one whose environment routes through
    // windows. Only "bot" is a known bot, and it is reported on channel "#chan".
    void SetUp() override
    {
        BotRepliesTest::SetUp();
        BotReplies::Environment environment;
        environment.isKnownBot = [](const QString& nick) { return nick == QLatin1String("bot"); };
        environment.botChannelOn = [](const TxIrcNetwork&, const QString& nick) {
            return nick == QLatin1String("bot") ? QStringLiteral("#chan") : QString();
        };
        environment.windows = [this] { return &windows; };
        replies = std::make_unique<BotReplies>(*queue, std::move(environment));
    }

    RecordingWindows windows;
};

// The order checked is: an open conversation takes the line even when messages are disallowed,
// then the dedicated window if chosen, then a new conversation unless the cap is hit, then the
// dedicated window. The markup in the text must pass through unchanged.
TEST_P(PrivateMessageRoute, AnOpenConversationFirstThenTheSettingsThenTheCap)
{
    const RouteCase& c = GetParam();
    settings.allowprivatemessages = c.allow;
    settings.dedicatedpmwindow = c.dedicated;
    windows.full = c.full;
    const QString sender = QString::fromLatin1(c.sender);
    if (c.alreadyOpen) windows.open.insert(sender);
    const qsizetype logged = messages.size();
    Reply(QStringLiteral("hi <b>there</b>"), sender);
    QStringList expected;
    // line is a copy, so replace leaves the row's list intact.
    for (QString line : c.shown)
        expected.append(line.replace(QStringLiteral("NET"), model.first->Name));
    EXPECT_EQ(windows.shown, expected);
    // Lines the windows took stay out of the main message log.
    EXPECT_EQ(messages.size(), logged) << messages.join('\n').toStdString();
}

// Example: with messages disallowed, the known "bot" still gets a new conversation whose opener
// names its channel "#chan", while "friend" in the same settings is dropped with nothing shown.
INSTANTIATE_TEST_SUITE_P(
    Queue, PrivateMessageRoute,
    ::testing::Values(
        RouteCase{"OpenConversationEvenWhenNotAllowed", false, false, true, false, "friend",
                  {"friend: <friend> hi <b>there</b>"}},
        RouteCase{"OpenConversationBeforeTheDedicatedWindow", true, true, true, false, "friend",
                  {"friend: <friend> hi <b>there</b>"}},
        RouteCase{"NewConversation", true, false, false, false, "friend",
                  {"friend: *** Private chat with friend (user@host) on network NET",
                   "friend: <friend> hi <b>there</b>"}},
        RouteCase{"DedicatedWindow", true, true, false, false, "friend", {"dedicated: [NET] <friend> hi <b>there</b>"}},
        RouteCase{"AboveTheCapTheDedicatedWindow", true, false, false, true, "friend",
                  {"dedicated: [NET] <friend> hi <b>there</b>"}},
        RouteCase{"NotAllowedDropped", false, false, false, false, "friend", {}},
        RouteCase{"NotAllowedButAKnownBotOfTheNetwork", false, false, false, false, "bot",
                  {"bot: *** Message from bot (user@host) on network NET (Channel=#chan)",
                   "bot: <bot> hi <b>there</b>"}}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quillon::test
