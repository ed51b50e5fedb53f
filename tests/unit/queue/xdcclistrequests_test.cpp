/*
 * Checks XdccListRequests, the list of XDCC LIST requests. It covers how a bot's lines move a
 * request to receiving, done or denied, and how Tick times requests out, asks again and ends
 * silent ones. It also covers how engine events and the user's operations change or remove
 * requests, the pop-up menu's state and the item model that shows the list. The ListRequests
 * fixture gives the list the offers database and a clock lambda that reads now in milliseconds, so
 * tests move time with Advance and call Tick themselves. Changes reach XdccListModel through
 * announcements delivered by processing events.
 */
#include "queue/xdcclistmenustate.h"
#include "queue/xdcclistmodel.h"
#include "queue/xdcclistrequests.h"

#include "offers/txircbot.h"
#include "offers/txircoffers.h"
#include "unit/offers/offersfixture.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <thread>

namespace quillon::test {
namespace {

using L = XdccListState;

// The list requests over the two-network IRC model (both channels joined),
// with the clock in the test's hands.
class ListRequests : public ::testing::Test
{
protected:
    // The lambda captures this, so every read of the clock sees the fixture's current now.
    ListRequests() : lists(offers, [this] { return now; }) {}

    // Uses the first network and its channel, or the second's when second is set; the pool is
    // empty unless given.
    std::shared_ptr<XdccListRequest> Add(const QString& nick = QStringLiteral("Bot"), bool second = false,
                                         const QString& pool = {})
    {
        return lists.AddXdccListRequest(second ? model.second : model.first,
                                        second ? model.secondChannel : model.firstChannel, nick, pool);
    }

    // Forces the state directly after adding. The message "before" shows whether a later step
    // replaced it.
    std::shared_ptr<XdccListRequest> InState(L state, const QString& nick = QStringLiteral("Bot"),
                                             bool second = false)
    {
        auto request = Add(nick, second);
        lists.SetListState(*request, state, QStringLiteral("before"));
        return request;
    }

    // Feeds a line from the nick on one network along with its lower-case copy. The result tells
    // whether some request took the line.
    bool Line(const QString& text, const QString& nick = QStringLiteral("Bot"), bool second = false)
    {
        return lists.BotLine(second ? *model.second : *model.first, nick, text, text.toLower());
    }

    // Seconds become the clock's milliseconds.
    void Advance(int seconds) { now += qint64(seconds) * 1000; }

    // The list's announcements reach their listeners.
    static void Announce() { QCoreApplication::processEvents(); }

    IrcModel model;
    TxIrcOffers offers;
    // A fixed start in milliseconds, so tests can compare stamps with now exactly.
    qint64 now = 1'700'000'000'000;
    XdccListRequests lists;
};

// ---- The bot's lines -------------------------------------------------------

struct LinesCase
{
    const char* name;
    std::vector<const char*> lines;
    L after;
};

void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

class BotLines : public ListRequests, public ::testing::WithParamInterface<LinesCase>
{
};

TEST_P(BotLines, EndTheRequestAsTheAnswerSays)
{
    const LinesCase& c = GetParam();
    auto request = InState(L::ListRequesting);
    QString last;
    for (const char* line : c.lines) {
        last = QString::fromUtf8(line);
        // Each line of a row is taken by the one request.
        EXPECT_TRUE(Line(last)) << line;
    }
    EXPECT_EQ(request->State, c.after);
    EXPECT_EQ(request->StateText, XdccListStateText(c.after));
    // The bot's last line becomes the message.
    EXPECT_EQ(request->Message, last);
}

// A pack line starting with "#" starts receiving, and a Total Offered or MOTD line ends the list.
// Denied, disabled, STFU and the owner's no-lists notice mark the request denied, matched without
// regard to case.
INSTANTIATE_TEST_SUITE_P(
    Table, BotLines,
    ::testing::Values(
        LinesCase{"pack_line_starts_receiving", {"#1  0x [1.0G] some file"}, L::ListReceiving},
        LinesCase{"pack_lines_then_total_offered_is_done",
                  {"#1  0x [1.0G] a", "#2  3x [ 10M] b", "Total Offered: 1034.0 MB  Total Transferred: 0.00 MB"},
                  L::ListDone},
        LinesCase{"motd_line_is_done", {"#1 a", "** MOTD: be nice"}, L::ListDone},
        LinesCase{"denied_is_denied", {"XDCC LIST Denied. Wait for the public list in the channel."}, L::ListDenied},
        LinesCase{"disabled_is_denied", {"Lists are disabled here"}, L::ListDenied},
        LinesCase{"stfu_is_denied", {"STFU"}, L::ListDenied},
        LinesCase{"owner_refusal_is_denied",
                  {"The Owner Has Requested That No Lists Be Sent In The Next 10 Minutes"}, L::ListDenied},
        // A refusal that also reads like the end of a list is still a refusal.
        LinesCase{"denied_with_motd_is_denied", {"List denied, read the MOTD"}, L::ListDenied},
        LinesCase{"denied_with_total_offered_is_denied", {"denied (total offered: 0)"}, L::ListDenied}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListRequests, AnAnswerIsMatchedByNickAndNetwork)
{
    auto onFirst = InState(L::ListRequesting, QStringLiteral("Bot"));
    auto onSecond = InState(L::ListRequesting, QStringLiteral("Other"), true);

    // The same nick on the other network is someone else.
    EXPECT_FALSE(Line(QStringLiteral("#1 a"), QStringLiteral("Bot"), true));
    EXPECT_EQ(onFirst->State, L::ListRequesting);
    EXPECT_FALSE(Line(QStringLiteral("#1 a"), QStringLiteral("Other")));
    EXPECT_EQ(onSecond->State, L::ListRequesting);

    // Nicks compare ignoring case.
    EXPECT_TRUE(Line(QStringLiteral("#1 a"), QStringLiteral("bOT")));
    EXPECT_EQ(onFirst->State, L::ListReceiving);
    EXPECT_TRUE(Line(QStringLiteral("#1 a"), QStringLiteral("other"), true));
    EXPECT_EQ(onSecond->State, L::ListReceiving);
}

TEST_F(ListRequests, OnlyARequestWaitingForTheBotTakesItsLines)
{
    for (const L state : {L::ListLocallyQueued, L::ListDone, L::ListCancelled, L::ListPaused, L::ListTimedOut,
                          L::ListFailed, L::ListDenied}) {
        auto request = InState(state);
        EXPECT_FALSE(Line(QStringLiteral("#1 a"))) << int(state);
        EXPECT_EQ(request->State, state);
        // A request in any of these states is deleted at once, and the second call repeats the
        // removal on a request already gone, so each round starts with an empty list.
        lists.RemoveRequest(request);
        lists.RemoveRequest(request);
    }
}

TEST_F(ListRequests, TheFirstWaitingRequestOfTheBotTakesTheLine)
{
    auto done = InState(L::ListDone);
    auto whole = InState(L::ListRequesting);
    // Same bot and network but a named pool, so Add gives a separate request, which is also
    // Requesting.
    auto pooled = Add(QStringLiteral("Bot"), false, QStringLiteral("movies"));
    ASSERT_NE(whole, pooled);
    // The line goes to the earliest Requesting request of the bot; the done one before it and the
    // pooled one after it are skipped.
    EXPECT_TRUE(Line(QStringLiteral("#1 a")));
    EXPECT_EQ(done->State, L::ListDone);
    EXPECT_EQ(whole->State, L::ListReceiving);
    EXPECT_EQ(pooled->State, L::ListRequesting);
}

// ---- The tick ----------------------------------------------------------------

struct TickCase
{
    const char* name;
    L before;
    int seconds;
    L after;
    int attemptsAdded;
    const char* message;
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class Tick : public ListRequests, public ::testing::WithParamInterface<TickCase>
{
};

TEST_P(Tick, MovesRequestsAfterTheirTime)
{
    const TickCase& c = GetParam();
    auto request = InState(c.before);
    const int attempts = request->Attempts;
    Advance(c.seconds);
    lists.Tick();
    EXPECT_EQ(request->State, c.after);
    EXPECT_EQ(request->Attempts, attempts + c.attemptsAdded);
    EXPECT_EQ(request->Message, QString::fromUtf8(c.message));
    // LastTime is compared only when the state changed, as a change stamps it with now.
    if (c.after != c.before) {
        EXPECT_EQ(request->LastTime, now);
    }
}

// Requesting times out after 180 s without an answer. TimedOut and Failed ask again after 180 s
// with one more attempt, and Receiving ends as Done after 60 s of silence. LocallyQueued asks on
// the first tick once its channel is joined, and the finished states and Paused don't move.
INSTANTIATE_TEST_SUITE_P(
    Table, Tick,
    ::testing::Values(
        TickCase{"requesting_waits_179s", L::ListRequesting, 179, L::ListRequesting, 0, "before"},
        TickCase{"requesting_times_out_at_180s", L::ListRequesting, 180, L::ListTimedOut, 0, "Request timed out"},
        TickCase{"timed_out_waits_179s", L::ListTimedOut, 179, L::ListTimedOut, 0, "before"},
        TickCase{"timed_out_asks_again_at_180s", L::ListTimedOut, 180, L::ListRequesting, 1,
                 "Requesting XDCC List"},
        TickCase{"failed_asks_again_at_180s", L::ListFailed, 180, L::ListRequesting, 1, "Requesting XDCC List"},
        TickCase{"receiving_waits_59s", L::ListReceiving, 59, L::ListReceiving, 0, "before"},
        // The bot's last line stays the message.
        TickCase{"receiving_is_done_after_60s_of_silence", L::ListReceiving, 60, L::ListDone, 0, "before"},
        TickCase{"locally_queued_asks_when_joined", L::ListLocallyQueued, 0, L::ListRequesting, 1,
                 "Requesting XDCC List"},
        TickCase{"paused_waits_for_ever", L::ListPaused, 100000, L::ListPaused, 0, "before"},
        TickCase{"done_stays", L::ListDone, 100000, L::ListDone, 0, "before"},
        TickCase{"denied_stays", L::ListDenied, 100000, L::ListDenied, 0, "before"},
        TickCase{"cancelled_stays", L::ListCancelled, 100000, L::ListCancelled, 0, "before"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListRequests, EachBotLineRestartsTheSilence)
{
    auto request = InState(L::ListRequesting);
    // A line every 50 s keeps the 60 s silence from running out, though 500 s pass in all; the
    // request ends only 60 s after its last line.
    for (int i = 0; i < 10; ++i) {
        Advance(50);
        Line(QStringLiteral("#%1 a pack").arg(i + 1));
        lists.Tick();
        ASSERT_EQ(request->State, L::ListReceiving) << i;
    }
    Advance(59);
    lists.Tick();
    EXPECT_EQ(request->State, L::ListReceiving);
    Advance(1);
    lists.Tick();
    EXPECT_EQ(request->State, L::ListDone);
    EXPECT_EQ(request->Message, QStringLiteral("#10 a pack"));
}

TEST_F(ListRequests, AChannelNotJoinedKeepsTheRequestQueuedUntilItIs)
{
    // With the channel left, Add keeps the request LocallyQueued and makes no attempt, however
    // much time passes.
    model.firstChannel->SetStatus(ChannelStatus::Left);
    auto request = Add();
    EXPECT_EQ(request->State, L::ListLocallyQueued);
    EXPECT_EQ(request->StateText, QString());
    EXPECT_EQ(request->Message, QStringLiteral("Locally queued"));
    EXPECT_EQ(request->Attempts, 0);
    Advance(1000);
    lists.Tick();
    EXPECT_EQ(request->State, L::ListLocallyQueued);

    // Once the channel is joined, the next tick sends the request.
    model.firstChannel->SetStatus(ChannelStatus::Joined);
    Advance(1);
    lists.Tick();
    EXPECT_EQ(request->State, L::ListRequesting);
    EXPECT_EQ(request->Attempts, 1);
}

TEST_F(ListRequests, SilenceAlternatesTheWayOfAskingAndLeavesTheBotsPackMethod)
{
    for (const bool botByCtcp : {false, true}) {
        auto request = Add(botByCtcp ? QStringLiteral("CtcpBot") : QStringLiteral("MsgBot"));
        const auto bot = offers.FindBot(request->Nick);
        ASSERT_TRUE(bot) << "the bot enters the offers database before it is asked";
        bot->RequestByCtcp = botByCtcp;
        // ways starts with how the first ask went, then records each re-ask.
        std::vector<bool> ways{lists.AsksByCtcp(*request)};
        for (int round = 0; round < 3; ++round) {
            // 180 s times the request out, and another 180 s asks again.
            Advance(180);
            lists.Tick();
            ASSERT_EQ(request->State, L::ListTimedOut);
            Advance(180);
            lists.Tick();
            ASSERT_EQ(request->State, L::ListRequesting);
            ways.push_back(lists.AsksByCtcp(*request));
        }
        // Each re-ask switches between CTCP and message, starting from the bot's own way.
        EXPECT_EQ(ways, (std::vector<bool>{botByCtcp, !botByCtcp, botByCtcp, !botByCtcp}));
        EXPECT_EQ(bot->RequestByCtcp, botByCtcp) << "pack requests keep their way";
        // One ask on adding and three re-asks.
        EXPECT_EQ(request->Attempts, 4);
    }
}

TEST_F(ListRequests, ATimeOutOfAnUnknownBotStillTimesOut)
{
    auto request = lists.AddXdccListRequest(model.first, model.firstChannel, QStringLiteral("Gone"), {});
    // With the bot gone from the offers database, the 180 s timeout still applies.
    offers.ClearBots();
    ASSERT_FALSE(offers.FindBot(QStringLiteral("Gone")));
    Advance(180);
    lists.Tick();
    EXPECT_EQ(request->State, L::ListTimedOut);
}

TEST_F(ListRequests, AutoClearInsideTheTickRemovesAfterTheWalk)
{
    XdccListModel listModel(lists);
    // Fatal mode makes any inconsistent model signal fail the test at once.
    QAbstractItemModelTester tester(&listModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    lists.SetAutoClear(true);
    auto first = InState(L::ListReceiving, QStringLiteral("One"));
    auto second = InState(L::ListReceiving, QStringLiteral("Two"));
    auto cancelled = InState(L::ListCancelled, QStringLiteral("Three"));
    auto waiting = InState(L::ListRequesting, QStringLiteral("Four"));
    // Rows appear only once the queued announcements are delivered.
    Announce();
    ASSERT_EQ(listModel.rowCount(), 4);
    QSignalSpy removed(&lists, &XdccListRequests::requestsRemoved);

    // 60 s of silence finishes both receiving requests; auto-clear then removes them and the
    // cancelled one, leaving the Requesting one.
    Advance(60);
    lists.Tick();
    EXPECT_EQ(first->State, L::ListDone);
    EXPECT_EQ(second->State, L::ListDone);
    EXPECT_EQ(lists.Count(), 1);
    EXPECT_EQ(lists.Snapshot().front(), waiting);
    EXPECT_EQ(removed.count(), 1) << "one removal, after the walk";
    Announce();
    EXPECT_EQ(listModel.rowCount(), 1);
}

TEST_F(ListRequests, AutoClearOffKeepsFinishedRequests)
{
    auto request = InState(L::ListReceiving);
    // A Total Offered line ends the list, and with auto-clear off the done request stays.
    Line(QStringLiteral("Total offered: 5 MB"));
    EXPECT_EQ(request->State, L::ListDone);
    EXPECT_EQ(lists.Count(), 1);
    lists.SetAutoClear(true);
    auto next = Add(QStringLiteral("Next"));
    // With auto-clear on, finishing Next leaves the list empty, the request that finished earlier
    // included.
    Line(QStringLiteral("Total offered: 5 MB"), QStringLiteral("Next"));
    EXPECT_EQ(lists.Count(), 0);
}

// ---- Events of the engine ------------------------------------------------------

struct EventCase
{
    const char* name;
    L before;
    L afterNoSuchNick;
    L afterDisconnect;
};

void PrintTo(const EventCase& c, std::ostream* os) { *os << c.name; }

class Events : public ListRequests, public ::testing::WithParamInterface<EventCase>
{
};

TEST_P(Events, NoSuchNickFailsOnlyARequestTheBotShouldAnswer)
{
    const EventCase& c = GetParam();
    auto request = InState(c.before);
    // Same nick and state, but on the second network.
    auto elsewhere = InState(c.before, QStringLiteral("Bot"), true);
    // The nick comes in upper case from the first network and still matches Bot there.
    lists.NoSuchNick(*model.first, QStringLiteral("BOT"), QStringLiteral("No such nick"));
    EXPECT_EQ(request->State, c.afterNoSuchNick);
    EXPECT_EQ(elsewhere->State, c.before) << "another network's bot of that nick";
    // The event's text becomes the message only when the state changed.
    if (c.afterNoSuchNick != c.before) {
        EXPECT_EQ(request->Message, QStringLiteral("No such nick"));
    }
}

TEST_P(Events, DisconnectionFailsTheNetworksWaitingRequests)
{
    const EventCase& c = GetParam();
    auto request = InState(c.before);
    auto elsewhere = InState(c.before, QStringLiteral("Bot"), true);
    lists.FailRequestsOfNetwork(*model.first, QStringLiteral("Failed because of network disconnection"));
    EXPECT_EQ(request->State, c.afterDisconnect);
    EXPECT_EQ(elsewhere->State, c.before);
}

// No such nick fails only Requesting and Receiving; a disconnection also fails TimedOut. The other
// states stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, Events,
    ::testing::Values(EventCase{"requesting", L::ListRequesting, L::ListFailed, L::ListFailed},
                      EventCase{"receiving", L::ListReceiving, L::ListFailed, L::ListFailed},
                      EventCase{"timed_out", L::ListTimedOut, L::ListTimedOut, L::ListFailed},
                      // A finished request never comes back to life.
                      EventCase{"done", L::ListDone, L::ListDone, L::ListDone},
                      EventCase{"denied", L::ListDenied, L::ListDenied, L::ListDenied},
                      EventCase{"cancelled", L::ListCancelled, L::ListCancelled, L::ListCancelled},
                      EventCase{"paused", L::ListPaused, L::ListPaused, L::ListPaused},
                      EventCase{"locally_queued", L::ListLocallyQueued, L::ListLocallyQueued, L::ListLocallyQueued},
                      EventCase{"failed", L::ListFailed, L::ListFailed, L::ListFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListRequests, NoSuchNickFromAConnectionThreadIsHandledOnTheMainThread)
{
    auto request = InState(L::ListRequesting);
    const std::weak_ptr<TxIrcNetwork> network = model.first;
    // Posts from a plain thread that holds only a weak pointer to the network.
    std::thread poster([this, network] {
        lists.PostNoSuchNick(network, QStringLiteral("Bot"), QStringLiteral("No such nick"));
    });
    // After join the post is complete, yet the state must not have changed.
    poster.join();
    EXPECT_EQ(request->State, L::ListRequesting) << "nothing changes on the posting thread";
    QElapsedTimer waited;
    waited.start();
    // Pumps the event loop in 50 ms slices, for at most 10 s, until the posted event is handled.
    while (request->State == L::ListRequesting && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(request->State, L::ListFailed);
}

TEST_F(ListRequests, RemovedNetworksAndChannelsTakeTheirRequests)
{
    auto first = Add(QStringLiteral("One"));
    auto second = Add(QStringLiteral("Two"), true);
    auto third = Add(QStringLiteral("Three"), true);
    // Removing the first channel takes only its request; the second network's two go when their
    // network is removed.
    lists.RemoveRequestsOfChannel(*model.firstChannel);
    EXPECT_EQ(lists.Snapshot(), (std::vector<XdccListRequests::Request>{second, third}));
    lists.RemoveRequestsOfNetwork(*model.second);
    EXPECT_EQ(lists.Count(), 0);
}

// ---- The user's operations ----------------------------------------------------

TEST_F(ListRequests, RemoveCancelsWhatTheBotWorksOnAndDeletesTheRest)
{
    // A request the bot is working on is first cancelled with a message, and a second removal
    // deletes it.
    for (const L state : {L::ListRequesting, L::ListReceiving}) {
        auto request = InState(state);
        lists.RemoveRequest(request);
        EXPECT_EQ(request->State, L::ListCancelled);
        EXPECT_EQ(request->Message, QStringLiteral("Manually cancelled"));
        lists.RemoveRequest(request);
        EXPECT_EQ(lists.Count(), 0);
    }
    // A request in any other state, Cancelled included, is deleted at once.
    for (const L state : {L::ListLocallyQueued, L::ListDone, L::ListPaused, L::ListTimedOut, L::ListFailed,
                          L::ListDenied, L::ListCancelled}) {
        auto request = InState(state);
        lists.RemoveRequest(request);
        EXPECT_EQ(lists.Count(), 0) << int(state);
    }
}

TEST_F(ListRequests, ResetPauseAndClear)
{
    auto request = InState(L::ListFailed);
    request->Attempts = 7;
    // Reset starts over: attempts go back to 1 and the bot is asked again at once.
    lists.ResetRequest(request);
    EXPECT_EQ(request->State, L::ListRequesting);
    EXPECT_EQ(request->Attempts, 1);
    EXPECT_EQ(request->Message, QStringLiteral("Requesting XDCC List"));

    lists.SetListState(*request, L::ListTimedOut);
    // Pausing works from TimedOut and replaces the message.
    lists.SetPaused(request, true);
    EXPECT_EQ(request->State, L::ListPaused);
    EXPECT_EQ(request->Message, QStringLiteral("Pausing request"));
    // Unpausing asks again and counts one more attempt, 2 here.
    lists.SetPaused(request, false);
    EXPECT_EQ(request->State, L::ListRequesting);
    EXPECT_EQ(request->Attempts, 2);

    // Clear drops only Done, Cancelled and Denied and keeps the rest in their order.
    std::vector<XdccListRequests::Request> kept{request};
    for (const L state : {L::ListDone, L::ListCancelled, L::ListDenied})
        InState(state, QStringLiteral("Finished%1").arg(int(state)));
    for (const L state : {L::ListLocallyQueued, L::ListPaused, L::ListTimedOut, L::ListFailed, L::ListReceiving})
        kept.push_back(InState(state, QStringLiteral("Kept%1").arg(int(state))));
    // true when something was removed; the second call finds nothing to remove.
    EXPECT_TRUE(lists.Clear());
    EXPECT_EQ(lists.Snapshot(), kept);
    EXPECT_FALSE(lists.Clear());
}

TEST_F(ListRequests, AddingAsksAtOnceAndOnlyOncePerBotAndPool)
{
    auto request = Add(QStringLiteral("Bot"), false, QStringLiteral(" movies "));
    EXPECT_EQ(request->State, L::ListRequesting);
    EXPECT_EQ(request->StateText, QStringLiteral("Requesting"));
    EXPECT_EQ(request->Attempts, 1);
    EXPECT_EQ(request->Pool, QStringLiteral("movies"));
    EXPECT_EQ(request->LastTime, now);
    // The same bot and pool, written in another case, return the existing request instead of a new
    // one.
    EXPECT_EQ(Add(QStringLiteral("bot"), false, QStringLiteral("MOVIES")), request);
    EXPECT_NE(Add(QStringLiteral("bot")), request) << "another pool";
    EXPECT_NE(Add(QStringLiteral("bot"), true, QStringLiteral("movies")), request) << "another network";
    lists.SetListState(*request, L::ListDone);
    EXPECT_NE(Add(QStringLiteral("bot"), false, QStringLiteral("movies")), request) << "a finished one is asked anew";
    // A blank nick gives no request.
    EXPECT_FALSE(lists.AddXdccListRequest(model.first, model.firstChannel, QStringLiteral("  "), {}));
}

TEST_F(ListRequests, ARequestWithoutNetworkOrChannelIsNeverSent)
{
    // With no channel the request is kept but never sent, and the bot is not added to the offers
    // database.
    auto request = lists.AddXdccListRequest(model.first, nullptr, QStringLiteral("Bot"), {});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Attempts, 0);
    EXPECT_FALSE(offers.FindBot(QStringLiteral("Bot")));
    Advance(1000);
    lists.Tick();
    EXPECT_EQ(request->Attempts, 0);
}

// ---- The pop-up menu -------------------------------------------------------------

struct MenuCase
{
    const char* name;
    std::optional<L> focused;
    int rows;
    // Which menu entries are enabled, and whether Pause shows as checked.
    bool pause, pauseChecked, reset, searchOnBot, remove;
    const char* removeCaption;
    const char* removeHint;
    bool clear;
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class Menu : public ::testing::TestWithParam<MenuCase>
{
};

TEST_P(Menu, FollowsTheFocusedRequest)
{
    const MenuCase& c = GetParam();
    // For takes the focused row's state, if any, and the row count.
    const XdccListMenuState menu = XdccListMenuState::For(c.focused, c.rows);
    EXPECT_EQ(menu.pause, c.pause);
    EXPECT_EQ(menu.pauseChecked, c.pauseChecked);
    EXPECT_EQ(menu.reset, c.reset);
    EXPECT_EQ(menu.searchOnBot, c.searchOnBot);
    EXPECT_EQ(menu.remove, c.remove);
    EXPECT_EQ(menu.removeCaption, QString::fromUtf8(c.removeCaption));
    EXPECT_EQ(menu.removeHint, QString::fromUtf8(c.removeHint));
    EXPECT_EQ(menu.clear, c.clear);
}

constexpr const char* kRemove = "Remove request";
constexpr const char* kRemoves = "Removes request";
constexpr const char* kCancel = "Cancel request";
constexpr const char* kCancels = "Cancels request";

// Clear needs at least one row, and every other entry needs a focused row. Requesting and
// Receiving offer Cancel instead of Remove and allow neither pause nor reset. Every other focused
// state allows both, with Pause checked only when Paused.
INSTANTIATE_TEST_SUITE_P(
    Table, Menu,
    ::testing::Values(MenuCase{"no_rows", std::nullopt, 0, false, false, false, false, false, kRemove, kRemoves, false},
                      MenuCase{"no_focus", std::nullopt, 3, false, false, false, false, false, kRemove, kRemoves, true},
                      MenuCase{"requesting", L::ListRequesting, 1, false, false, false, true, true, kCancel, kCancels,
                               true},
                      MenuCase{"receiving", L::ListReceiving, 1, false, false, false, true, true, kCancel, kCancels,
                               true},
                      MenuCase{"paused", L::ListPaused, 1, true, true, true, true, true, kRemove, kRemoves, true},
                      MenuCase{"locally_queued", L::ListLocallyQueued, 1, true, false, true, true, true, kRemove,
                               kRemoves, true},
                      MenuCase{"done", L::ListDone, 1, true, false, true, true, true, kRemove, kRemoves, true},
                      MenuCase{"timed_out", L::ListTimedOut, 1, true, false, true, true, true, kRemove, kRemoves,
                               true},
                      MenuCase{"denied", L::ListDenied, 1, true, false, true, true, true, kRemove, kRemoves, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The model ---------------------------------------------------------------------

TEST_F(ListRequests, ModelShowsAndSortsByValue)
{
    XdccListModel listModel(lists);
    QAbstractItemModelTester tester(&listModel, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto request = Add(QStringLiteral("Bot"));
    request->Attempts = 12;
    Announce();
    ASSERT_EQ(listModel.rowCount(), 1);
    const auto cell = [&](int column, int role = Qt::DisplayRole) { return listModel.index(0, column).data(role); };
    EXPECT_EQ(cell(XdccListModel::BotColumn).toString(), QStringLiteral("Bot"));
    EXPECT_EQ(cell(XdccListModel::NetworkColumn).toString(), QStringLiteral("first"));
    EXPECT_EQ(cell(XdccListModel::ChannelColumn).toString(), QStringLiteral("#xdcc"));
    EXPECT_EQ(cell(XdccListModel::StatusColumn).toString(), QStringLiteral("Requesting"));
    EXPECT_EQ(cell(XdccListModel::AttemptsColumn).toString(), QStringLiteral("12"));
    // Sorting uses raw values: the integer 12 here, the lower-cased nick for the bot and the
    // milliseconds for the last time.
    EXPECT_EQ(cell(XdccListModel::AttemptsColumn, XdccListModel::SortRole).toInt(), 12);
    EXPECT_EQ(cell(XdccListModel::LastTimeColumn, XdccListModel::SortRole).toLongLong(), now);
    EXPECT_EQ(cell(XdccListModel::BotColumn, XdccListModel::SortRole).toString(), QStringLiteral("bot"));
    EXPECT_EQ(cell(0, XdccListModel::MessageRole).toString(), QStringLiteral("Requesting XDCC List"));
    // A LastTime of 0 means never and shows as n/a.
    request->LastTime = 0;
    EXPECT_EQ(cell(XdccListModel::LastTimeColumn).toString(), QStringLiteral("n/a"));
    // Expected header captions in column order, one per column of the model.
    const QStringList headers{"Bot", "Network", "Channel", "Status", "#", "Last response/request"};
    for (int column = 0; column < XdccListModel::ColumnCount; ++column)
        EXPECT_EQ(listModel.headerData(column, Qt::Horizontal).toString(), headers[column]);
}

} // namespace
} // namespace quillon::test
